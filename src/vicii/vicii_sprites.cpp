// The eight sprites as they reach the picture: X positions in the chip's sprite coordinates and
// their wrap, mid-line X changes at each sprite's latch pixel, and the drawing over a raster line
// or segment with hires and multicolour patterns, X expansion, the pattern cut where the chip
// fetches the next line's data, priority against the foreground and both kinds of collision.
// Fetching the data and the DMA counters live with the other fetches. Checked by the sprite
// tests (lines drawn from a fixture), the timing program's sprite DMA cases and the picture of
// the BASIC sprite program.

#include <bit>
#include <cstdint>
#include <cstring>

#include "frame/lib.h"
#include "vicii/viciitypes.h"

BYTE vicii_sprites_mc_mask_table[256];
int vicii_sprites_x_expand_table[65536];

namespace {

// One byte per pixel of a line in sprite coordinates; bit n = sprite n covers the pixel.
BYTE *sprline = nullptr;
int sprline_size = 0;

int latch_pixel(int n)
{
    return vicii.left_border_width + 16 * n + 342;
}

int mod(int v, int m)
{
    int r = v % m;
    return r < 0 ? r + m : r;
}

// The byte on the bus while the chip fetches sprite n's pointer on a line where its DMA has just
// started: what the CPU last wrote to the top of the bank before that cycle.
BYTE idle_fetch_byte(int n)
{
    const int cpl = vicii.cycles_per_line;
    const CLOCK line = vicii.raster.current_line;
    const CLOCK cycle = (CLOCK)((2 * n + 57) % cpl);
    auto search = [&](const vicii_store_log_entry_t *log, int count, BYTE *out) {
        for (int i = count - 1; i >= 0; i--) {
            CLOCK clk = log[i].clk;
            if ((clk / (CLOCK)cpl) % (CLOCK)vicii.lines_per_frame <= line && clk % (CLOCK)cpl <= cycle) {
                *out = (BYTE)log[i].value;
                return true;
            }
        }
        return false;
    };
    BYTE b;
    if (vicii.store_log != nullptr) {
        if (search(vicii.store_log, vicii.store_count, &b) || search(vicii.prev_store_log, vicii.prev_store_count, &b)) {
            return b;
        }
    }
    return vicii.ram_phi2[(vicii.vbank_phi2 + 0x3fff) & 0xffff];
}

struct line_context_t {
    BYTE *line;
    const BYTE *gfx_mask;
    int sprline_origin;  // screen x of sprline[0]
    int mask_origin;     // screen x of foreground-mask bit 0
};

// Offsets of a sprite are bits of a 64-bit word, offset 0 at bit 63.
constexpr uint64_t offset_bit(int off)
{
    return (uint64_t)1 << (63 - off);
}

uint64_t offsets_from(int lo, int hi)
{
    if (lo > hi) {
        return 0;
    }
    return (~(uint64_t)0 >> lo) & (~(uint64_t)0 << (63 - hi));
}

// Draws sprite n at screen position p over offsets a .. b.
void draw_one(const line_context_t &ctx, int n, int p, int a, int b)
{
    raster_sprite_status_t *st = vicii.raster.sprite_status;
    raster_sprite_t *sp = &st->sprites[n];
    const int lbw = vicii.left_border_width;
    const int w = vicii.sprite_wrap_x;
    const BYTE bit = (BYTE)(1u << n);

    const BYTE *d;
    if ((st->visible_mask & bit) && p <= lbw + 331) {
        d = reinterpret_cast<const BYTE *>(st->data) + 4 * n;
    } else if ((st->dma_mask & bit) && p > lbw + 331) {
        BYTE *cur = reinterpret_cast<BYTE *>(st->data) + 4 * n;
        if (!(st->visible_mask & bit)) {
            cur[0] = 0xff;
            cur[1] = idle_fetch_byte(n);
            cur[2] = 0xff;
        }
        d = p > latch_pixel(n) ? reinterpret_cast<const BYTE *>(st->new_data) + 4 * n : cur;
    } else {
        return;
    }

    const bool mc = sp->multicolor != 0;
    const bool exp = sp->x_expanded != 0;
    const int pw = exp ? 2 : 1;  // pixels per pattern bit
    uint32_t bits = ((uint32_t)d[0] << 16) | ((uint32_t)d[1] << 8) | d[2];
    if (mc && exp && (sp->mc_phase & 1) && a >= 0) {
        int idx = (a >> 1) + 1;
        if (idx < 24) {
            bits &= ~(1u << (23 - idx));
        }
    }
    const int shift = (mc && (sp->mc_phase & 2)) ? pw : 0;

    uint32_t m24 = mc ? ((uint32_t)vicii_sprites_mc_mask_table[bits >> 16] << 16)
                            | ((uint32_t)vicii_sprites_mc_mask_table[(bits >> 8) & 0xff] << 8)
                            | vicii_sprites_mc_mask_table[bits & 0xff]
                      : bits;
    uint64_t opaque = exp ? ((uint64_t)(uint32_t)vicii_sprites_x_expand_table[m24 >> 8] << 32)
                                | ((uint64_t)((uint32_t)vicii_sprites_x_expand_table[m24 & 0xff] & 0xffff) << 16)
                          : (uint64_t)m24 << 40;
    opaque >>= shift;
    int width = 24 * pw + shift;

    // Pattern value at an offset: 0 transparent, 1 multicolour 1, 2 the sprite's colour, 3 multicolour 2.
    auto value_at = [&](int off) -> int {
        int idx = off - shift;
        if (idx < 0 || idx >= 24 * pw) {
            return 0;
        }
        if (mc) {
            int pair = idx / (2 * pw);
            return (int)((bits >> (22 - 2 * pair)) & 3);
        }
        return ((bits >> (23 - idx / pw)) & 1) ? 2 : 0;
    };

    // The cut where the chip fetches the next line's data: g pattern pixels, then seven that
    // repeat the last one shown.
    bool cut = false;
    int g = 0, g_eff = 0, rep = 0;
    {
        const int q = mod(p, w);
        const int k = w >= 512 ? 8 : 0;
        const int lo = lbw + 16 * n + (exp ? 282 : 306) + k;
        const int hi = lbw + 16 * n + 343 + k;
        if (lo < q && q < hi) {
            g = lbw + 16 * n + 331 + k - q;
            if (g <= 0) {
                return;
            }
            cut = true;
            g_eff = g;
            if (mc) {
                int idx = g - 1 - shift;
                if (idx >= 0 && idx < 24 * pw) {
                    int s0 = shift + (idx / (2 * pw)) * 2 * pw;
                    rep = value_at(g - 1);
                    if (g - s0 == 1) {
                        // The pair split by the cut keeps its first bit only.
                        rep &= 2;
                        g_eff = g - 1;
                    }
                }
            } else {
                rep = value_at(g - 1);
            }
            opaque &= g_eff > 0 ? ~(~(uint64_t)0 >> g_eff) : 0;
            if (rep != 0) {
                opaque |= offsets_from(g_eff, g + 6);
            }
            width = g + 7;
        }
    }

    int lo_off = a < 0 ? 0 : a;
    int hi_off = b < width - 1 ? b : width - 1;
    opaque &= offsets_from(lo_off, hi_off);
    if (opaque == 0) {
        return;
    }

    const int colors[4] = {0, st->mc_color_1, sp->color, st->mc_color_2};
    BYTE collided = 0;
    bool background_hit = false;
    const bool behind = sp->in_background != 0;
    while (opaque != 0) {
        int off = std::countl_zero(opaque);
        opaque &= ~offset_bit(off);
        int x = p + off;
        BYTE *cover = &sprline[x - ctx.sprline_origin];
        BYTE s = *cover;
        *cover = (BYTE)(s | bit);
        collided |= s;
        int kbit = x - ctx.mask_origin;
        bool fg = (ctx.gfx_mask[kbit >> 3] >> (7 - (kbit & 7))) & 1;
        // Repeated multicolour pixels are shown over the foreground and never collide with it.
        bool repeated = cut && off >= g;
        bool free_of_priority = mc && repeated;
        if (fg && !free_of_priority) {
            background_hit = true;
        }
        if (s == 0 && !(behind && fg && !free_of_priority)) {
            int v = (cut && off >= g_eff) ? rep : value_at(off);
            ctx.line[x] = (BYTE)colors[mc ? v : 2];
        }
    }
    if (collided != 0) {
        st->sprite_sprite_collisions |= (BYTE)(collided | bit);
    }
    if (background_hit) {
        st->sprite_background_collisions |= bit;
    }
}

}  // namespace

int vicii_sprite_offset(void)
{
    return vicii.left_border_width - 24;
}

void vicii_sprites_init(void)
{
    for (int b = 0; b < 256; b++) {
        BYTE m = 0;
        for (int group = 0xc0; group != 0; group >>= 2) {
            if (b & group) {
                m |= (BYTE)group;
            }
        }
        vicii_sprites_mc_mask_table[b] = m;
    }
    for (int v = 0; v < 65536; v++) {
        uint32_t e = 0;
        for (int i = 0; i < 16; i++) {
            if (v & (1 << i)) {
                e |= 3u << (2 * i);
            }
        }
        vicii_sprites_x_expand_table[v] = (int)e;
    }
    raster_sprite_status_t *st = vicii.raster.sprite_status;
    raster_sprite_status_set_draw_function(st, vicii_sprites_draw_line);
    raster_sprite_status_set_cache_function(st, vicii_sprites_cache_collisions);
    raster_sprite_status_set_draw_partial_function(st, vicii_sprites_draw_partial);
}

void vicii_sprites_init_sprline(void)
{
    if (vicii.sprite_wrap_x != sprline_size) {
        sprline = static_cast<BYTE *>(lib_realloc(sprline, (size_t)vicii.sprite_wrap_x));
        sprline_size = vicii.sprite_wrap_x;
    }
    memset(sprline, 0, (size_t)sprline_size);
}

void vicii_sprites_reset_sprline(void)
{
    if (sprline != nullptr) {
        memset(sprline, 0, (size_t)sprline_size);
    }
}

void vicii_sprites_shutdown(void)
{
    lib_free(sprline);
    sprline = nullptr;
    sprline_size = 0;
}

void vicii_sprites_reset_xshift(void)
{
    raster_sprite_status_t *st = vicii.raster.sprite_status;
    for (unsigned int n = 0; n < st->count; n++) {
        st->sprites[n].mc_phase = 0;
        st->sprites[n].x_shift = 0;
        st->sprites[n].x_shift_sum = 0;
    }
    st->sprite_sprite_collisions = 0;
    st->sprite_background_collisions = 0;
}

void vicii_sprites_draw_line(BYTE *line, BYTE *gfx_mask)
{
    const int lbw = vicii.left_border_width;
    vicii_sprites_draw_partial(line, gfx_mask, lbw - 136, lbw + 8 * vicii.cycles_per_line - 137);
}

void vicii_sprites_draw_partial(BYTE *line, BYTE *gfx_mask, int xs, int xe)
{
    raster_sprite_status_t *st = vicii.raster.sprite_status;
    if ((st->visible_mask | st->dma_mask) == 0 || sprline == nullptr) {
        return;
    }
    const int lbw = vicii.left_border_width;
    const int w = vicii.sprite_wrap_x;
    // The segment stays inside the line the sprite coordinates cover.
    if (xs < lbw - 136) {
        xs = lbw - 136;
    }
    if (xe > w + lbw - 137) {
        xe = w + lbw - 137;
    }
    const line_context_t ctx = {line, gfx_mask, lbw - 136, lbw + vicii.raster.sprite_x_scroll - 200};
    for (int n = 0; n < 8; n++) {
        raster_sprite_t *sp = &st->sprites[n];
        if (sp->x < w) {
            int e = sp->x + sp->x_shift;
            int bound = sp->x_expanded ? lbw + 23 : lbw - 1;
            if (xe - e >= 0 && xs - e < bound) {
                draw_one(ctx, n, e, xs - e, xe - e);
            }
            if (xe - e + w >= 0 && xs - e + w < bound) {
                draw_one(ctx, n, e - w, xs - e + w, xe - e + w);
            }
        }
        sp->mc_phase = 0;
    }
    vicii.ss_collisions |= st->sprite_sprite_collisions;
    vicii.sb_collisions |= st->sprite_background_collisions;
}

void vicii_sprites_cache_collisions(raster_cache_t *cache)
{
    vicii.ss_collisions |= cache->sprite_sprite_collisions;
    vicii.sb_collisions |= cache->sprite_background_collisions;
}

int vicii_sprites_screen_x(int reg_x)
{
    const int lbw = vicii.left_border_width;
    const int w = vicii.sprite_wrap_x;
    int xs = reg_x + lbw - 24;
    if (w > 512 && reg_x >= 0x188) {
        xs += w - 512;
    }
    if (xs >= w + lbw - 24) {
        return w;
    }
    if (xs >= w + lbw - 136) {
        xs -= w;
    }
    return xs;
}

void vicii_sprites_queue_x_change(raster_t *raster, int pixel, raster_sprite_t *sprite, int value)
{
    // The sprites list takes a change at once left of the line and on the next line right of it.
    raster_changes_add_sprites(raster, pixel, &sprite->x, value);
}

void vicii_sprites_set_x_position(int n, int new_x, int beam_x)
{
    raster_sprite_t *sp = &vicii.raster.sprite_status->sprites[n];
    const int w = vicii.sprite_wrap_x;
    const int p = latch_pixel(n);
    const int xs = vicii_sprites_screen_x(new_x);
    const int old = sp->x;

    const int new_rel = mod(xs - p + w, w);
    const int old_rel = old == w ? w : mod(old - p + 2 * w, w);
    const int cur_rel = mod(beam_x + 8 - p + 2 * w, w);

    if (new_rel >= old_rel) {
        if (cur_rel <= old_rel) {
            if (beam_x + 7 < xs) {
                sp->x = xs;
            }
        } else if (cur_rel >= new_rel) {
            if (beam_x + 8 < old && beam_x + 8 < xs) {
                sp->x = xs;
            }
        }
    } else {
        if (cur_rel <= new_rel) {
            if (beam_x + 7 < xs) {
                sp->x = xs;
            }
        } else if (cur_rel <= old_rel) {
            // The beam has passed the new position but not the old one: not shown again on this line.
            sp->x = w;
        } else if (beam_x + 8 < xs && beam_x + 8 < old) {
            sp->x = xs;
        }
    }
    vicii_sprites_queue_x_change(&vicii.raster, p, sp, xs);
}
