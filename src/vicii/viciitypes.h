#ifndef ZUVO_VICII_VICIITYPES_H
#define ZUVO_VICII_VICIITYPES_H

// The state of the machine's one VIC-II and the functions its modules share.

#include <array>

#include "core/alarm.h"
#include "core/maincpu.h"
#include "frame/log.h"
#include "frame/types.h"
#include "raster/raster.h"
#include "video/video.h"

struct machine_timing_s;

enum vicii_video_mode_t {
    VICII_NORMAL_TEXT_MODE = 0,
    VICII_MULTICOLOR_TEXT_MODE = 1,
    VICII_HIRES_BITMAP_MODE = 2,
    VICII_MULTICOLOR_BITMAP_MODE = 3,
    VICII_EXTENDED_TEXT_MODE = 4,
    VICII_ILLEGAL_TEXT_MODE = 5,
    VICII_ILLEGAL_BITMAP_MODE_1 = 6,
    VICII_ILLEGAL_BITMAP_MODE_2 = 7,
    VICII_IDLE_MODE = 19,
    VICII_NUM_VMODES = 20
};

enum vicii_border_mode_t { VICII_NORMAL_BORDERS = 0, VICII_FULL_BORDERS = 1, VICII_DEBUG_BORDERS = 2 };

struct vicii_store_log_entry_t {
    CLOCK clk;
    int value;
};

constexpr int vicii_store_log_entries = 64;

struct vicii_t {
    int ready;
    raster_t raster;
    BYTE regs[0x50];
    int irq_flags;
    unsigned int irq_line;

    BYTE *ram_phi1, *ram_phi2;
    // The RAM both bases lie in: the C64 RAM or a RAM expansion's.
    BYTE *ram_block;
    unsigned int ram_block_size;
    WORD addr_mask_phi1, addr_mask_phi2;
    WORD addr_or_phi1, addr_or_phi2;
    WORD chargen_mask_phi1, chargen_mask_phi2;
    WORD chargen_value_phi1, chargen_value_phi2;
    BYTE *screen_ptr;
    BYTE *chargen_ptr;
    BYTE *bitmap_low_ptr, *bitmap_high_ptr;
    BYTE *screen_base_phi1, *screen_base_phi2;

    int vbuf_shift;
    BYTE vbuf[40];
    BYTE cbuf[40];
    int allow_bad_lines;
    BYTE ss_collisions, sb_collisions;
    int bg_color_ext[3];
    int video_mode;
    int idle_state;
    int force_display;
    int matrix_fetch_state;
    int vc_base, vc, vc_inc;
    int bad_line;
    int rc_checked;
    int force_black_bg;
    int last_matrix_byte;

    int lp_state, lp_triggered;
    int lp_x, lp_y, lp_x_extra;

    int vbank_phi1, vbank_phi2;
    int idle_byte;
    int idle_byte_source;

    log_t log;
    alarm_t *fetch_alarm, *draw_alarm, *irq_alarm;
    int fetch_state;
    int sprite_fetch_idx, sprite_fetch_msk;
    CLOCK fetch_clk, draw_clk, irq_clk, line_clk, sprite_check_clk;

    // Timing block.
    int lines_per_frame;
    int first_displayed_line, last_displayed_line;
    int row25_start_line, row25_stop_line, row24_start_line, row24_stop_line;
    int left_border_width, right_border_width;
    int cycles_per_line;
    int draw_cycle;
    int sprite_fetch_cycle;
    int sprite_wrap_x;
    int first_dma_line, last_dma_line;

    int xsmooth_color_source;

    CLOCK pending_store_clk;
    WORD pending_store_addr;
    BYTE pending_store_value;
    int store_count;
    vicii_store_log_entry_t *store_log;
    int prev_store_count;
    vicii_store_log_entry_t *prev_store_log;

    BYTE last_read_byte;
    video_capability_t *video_capability;
    int irq_source;
};

extern vicii_t vicii;

struct vicii_resources_t {
    int border_mode;
    int sprite_sprite_collisions_enabled;
    int sprite_background_collisions_enabled;
    int new_luminances;
};

extern vicii_resources_t vicii_resources;

// Timing and geometry.
void vicii_timing_set(struct machine_timing_s *timing, int border_mode);
void vicii_set_geometry(void);

// Core.
void vicii_update_memory_ptrs(unsigned int cycle);
void vicii_update_video_mode(unsigned int cycle);
void vicii_handle_pending_alarms(int offset);
void vicii_raster_draw_alarm_handler(CLOCK offset, void *data);
int vicii_color_update_palette(video_canvas_t *canvas);
void vicii_async_refresh(canvas_refresh_t *refresh);
void vicii_delay_clk(void);
void vicii_change_background(int x, int *field, int value);
void vicii_change_foreground(int column, int *field, int value);

// Interrupts and light pen.
void vicii_irq_init(void);
void vicii_irq_set_raster_line(unsigned int line);
void vicii_irq_next_frame(void);
void vicii_irq_alarm_handler(CLOCK offset, void *data);
void vicii_irq_check_state(BYTE value, unsigned int is_d011);
void vicii_irq_set_line(void);
void vicii_irq_raster_set(CLOCK clk);
void vicii_irq_lightpen_set(CLOCK clk);
void vicii_irq_sscoll_set(void);
void vicii_irq_sbcoll_set(void);
void vicii_irq_sscoll_clear(void);
void vicii_irq_sbcoll_clear(void);

// Fetches, bad lines, sprites and line drawing (their own modules).
void vicii_fetch_init(void);
void vicii_fetch_alarm_handler(CLOCK offset, void *data);
void vicii_badline_check_state(BYTE value, int cycle, unsigned int line, int old_allow_bad_lines);
void vicii_draw_init(void);
void vicii_sprites_init(void);
void vicii_sprites_init_sprline(void);
void vicii_sprites_reset_sprline(void);
void vicii_sprites_reset_xshift(void);
void vicii_sprites_shutdown(void);
void vicii_sprites_store(unsigned int reg, BYTE value);

// Per DMA mask (bit n = sprite n fetched): the runs of sprites fetched together, ended by a row
// with cycle -1.
struct vicii_sprites_fetch_t {
    int cycle;   // offset from the sprite DMA check
    int num;     // cycles taken from the CPU
    int first, last;
};
extern const std::array<std::array<vicii_sprites_fetch_t, 4>, 256> vicii_sprites_fetch_table;
extern const int vicii_sprites_crunch_table[64];
void vicii_fetch_matrix(int offset, int count, int lost, int cycle);

// Sprites: coordinates, X changes and the raster's draw hooks.
int vicii_sprite_offset(void);
int vicii_sprites_screen_x(int reg_x);
void vicii_sprites_set_x_position(int n, int new_x, int beam_x);
void vicii_sprites_queue_x_change(raster_t *raster, int pixel, raster_sprite_t *sprite, int value);
void vicii_sprites_draw_line(BYTE *line, BYTE *gfx_mask);
void vicii_sprites_draw_partial(BYTE *line, BYTE *gfx_mask, int xs, int xe);
void vicii_sprites_cache_collisions(raster_cache_t *cache);
// Entry b: both bits of every non-zero 2-bit group of b (the opaque pixels of a multicolour byte).
extern BYTE vicii_sprites_mc_mask_table[256];
// Entry v: v with every bit doubled.
extern int vicii_sprites_x_expand_table[65536];

// Beam position of the current clock.
inline unsigned int vicii_raster_cycle(void)
{
    return (unsigned int)(maincpu_clk % (CLOCK)vicii.cycles_per_line);
}

inline unsigned int vicii_raster_y(void)
{
    return (unsigned int)((maincpu_clk / (CLOCK)vicii.cycles_per_line) % (CLOCK)vicii.lines_per_frame);
}

#endif
