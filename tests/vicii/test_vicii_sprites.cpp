// The VIC-II's sprites: screen positions and their wrap per standard, the drawing over one raster
// line driven directly with a fixture (patterns, the cut at the data fetch, priority, collisions,
// the pattern of freshly started DMA), X changes behind the beam, and the sprite register stores
// with their cycle effects.
#include <gtest/gtest.h>

#include "support/bare_machine.h"

#include <cstring>
#include <vector>

#include "c64/c64mem.h"
#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "frame/resources.h"
#include "vicii/viciitypes.h"

namespace {

constexpr BYTE kBack = 6;

class ViciiSprites : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        bare_machine::set_up(true);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NE(vicii_init(0), nullptr);
        mem_initialize_memory();
    }

    void SetUp() override
    {
        ASSERT_EQ(resources_set_int("VICIIBorderMode", 0), 0);
        ASSERT_EQ(resources_set_int("VICIICheckSsColl", 1), 0);
        standard(MACHINE_SYNC_PAL);
    }

    static void standard(int value)
    {
        ASSERT_EQ(resources_set_int("MachineVideoStandard", value), 0);
        maincpu_rmw_flag = 0;
        maincpu_clk = 0;
        interrupt_cpu_status_reset(maincpu_int_status);
        vicii_reset();
        vicii_reset_registers();
        vicii.irq_flags = 0;
        vicii_irq_set_line();
        raster_changes_remove_all(vicii.raster.changes);
        vicii.store_count = vicii.prev_store_count = 0;
        vicii.ss_collisions = vicii.sb_collisions = 0;
    }

    static void run_to(CLOCK clk)
    {
        while (alarm_context_next_pending_clk(maincpu_alarm_context) <= clk) {
            maincpu_clk = alarm_context_next_pending_clk(maincpu_alarm_context);
            alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
        }
        maincpu_clk = clk;
    }

    static CLOCK at(unsigned int line, unsigned int cycle, unsigned int frame = 0)
    {
        return (CLOCK)((frame * vicii.lines_per_frame + line) * vicii.cycles_per_line + cycle);
    }

    static raster_sprite_status_t *status() { return vicii.raster.sprite_status; }
    static raster_sprite_t *sprite(int n) { return &status()->sprites[n]; }
    static int lbw() { return vicii.left_border_width; }

    // One line of sprite coordinates, painted with the background, with an empty foreground mask.
    struct Line {
        std::vector<BYTE> buf;
        BYTE mask[256] = {};
        BYTE *line;
        Line() : buf((size_t)vicii.sprite_wrap_x, kBack), line(buf.data() + 136 - vicii.left_border_width) {}
        BYTE at(int x) const { return line[x]; }
        // Foreground pixel at screen x (fine scroll 0).
        void foreground(int x)
        {
            int k = x - vicii.left_border_width + 200;
            mask[k >> 3] |= (BYTE)(0x80 >> (k & 7));
        }
        void draw()
        {
            vicii_sprites_reset_sprline();
            vicii_sprites_draw_line(line, mask);
        }
        // Colours from x on, as hex digits, '.' for the background.
        std::string colors(int x, int n) const
        {
            std::string s;
            for (int i = 0; i < n; i++) {
                BYTE c = line[x + i];
                s += c == kBack ? '.' : "0123456789abcdef"[c & 15];
            }
            return s;
        }
        // Sprite pixels (not background) from x on, as a string of '#' and '.'.
        std::string row(int x, int n) const
        {
            std::string s;
            for (int i = 0; i < n; i++) {
                s += line[x + i] == kBack ? '.' : '#';
            }
            return s;
        }
    };

    // Sprite n shown on this line at screen x with its three data bytes.
    static void show(int n, int x, BYTE d0, BYTE d1, BYTE d2, int color = 1)
    {
        raster_sprite_t *sp = sprite(n);
        sp->x = x;
        sp->color = color;
        BYTE *d = reinterpret_cast<BYTE *>(status()->data) + 4 * n;
        d[0] = d0;
        d[1] = d1;
        d[2] = d2;
        status()->visible_mask |= (BYTE)(1 << n);
    }

    static void clear_sprites()
    {
        raster_sprite_status_reset(status(), vicii_sprite_offset());
        for (int n = 0; n < 8; n++) {
            sprite(n)->x = vicii.sprite_wrap_x;
        }
        status()->sprite_sprite_collisions = status()->sprite_background_collisions = 0;
        vicii.ss_collisions = vicii.sb_collisions = 0;
    }
};

}  // namespace

TEST_F(ViciiSprites, Tables)
{
    EXPECT_EQ(vicii_sprites_mc_mask_table[0x00], 0x00);
    EXPECT_EQ(vicii_sprites_mc_mask_table[0x41], 0xc3);
    EXPECT_EQ(vicii_sprites_mc_mask_table[0x2c], 0x3c);
    EXPECT_EQ(vicii_sprites_mc_mask_table[0xff], 0xff);
    EXPECT_EQ((unsigned int)vicii_sprites_x_expand_table[0x8001], 0xc0000003u);
    EXPECT_EQ(vicii_sprites_x_expand_table[0x00a5], 0xcc33);
    EXPECT_EQ((unsigned int)vicii_sprites_x_expand_table[0xffff], 0xffffffffu);
}

TEST_F(ViciiSprites, RegisterXToScreen)
{
    struct {
        int standard, reg_x, screen;  // screen relative to the left border; 9999: not shown
    } cases[] = {
        {MACHINE_SYNC_PAL, 24, 0},          {MACHINE_SYNC_PAL, 0, -24},
        {MACHINE_SYNC_PAL, 391, 367},       {MACHINE_SYNC_PAL, 392, 392 - 24 - 504},
        {MACHINE_SYNC_PAL, 503, 503 - 24 - 504}, {MACHINE_SYNC_PAL, 504, 9999},
        {MACHINE_SYNC_PAL, 511, 9999},      {MACHINE_SYNC_NTSC, 24, 0},
        {MACHINE_SYNC_NTSC, 391, 367},      {MACHINE_SYNC_NTSC, 392, 376},
        {MACHINE_SYNC_NTSC, 399, 383},      {MACHINE_SYNC_NTSC, 400, 384 - 520},
        {MACHINE_SYNC_NTSC, 511, 495 - 520}, {MACHINE_SYNC_NTSCOLD, 392, 368},
        {MACHINE_SYNC_NTSCOLD, 400, 376 - 512},
    };
    for (const auto &c : cases) {
        standard(c.standard);
        int want = c.screen == 9999 ? vicii.sprite_wrap_x : c.screen + lbw();
        EXPECT_EQ(vicii_sprites_screen_x(c.reg_x), want) << c.standard << " X " << c.reg_x;
    }
    // Through the register: X 24 puts the first pixel on the first pixel of the graphics window.
    standard(MACHINE_SYNC_PAL);
    clear_sprites();
    run_to(at(10, 5));
    mem_store(0xd000, 24);
    EXPECT_EQ(sprite(0)->x, lbw());
    status()->visible_mask = 1;
    BYTE *d = reinterpret_cast<BYTE *>(status()->data);
    d[0] = 0x80;
    d[1] = d[2] = 0;
    Line l;
    l.draw();
    EXPECT_EQ(l.row(lbw() - 1, 3), ".#.");
}

TEST_F(ViciiSprites, HiresMulticolourAndExpansion)
{
    struct Run {
        int from, to;
        char color;
    };
    struct {
        int multicolor, expanded;
        BYTE d0, d1, d2;
        std::vector<Run> runs;  // of the first 50 pixels from the sprite's position
    } cases[] = {
        {0, 0, 0xa0, 0x00, 0x01, {{0, 0, '2'}, {2, 2, '2'}, {23, 23, '2'}}},
        {0, 1, 0xa0, 0x00, 0x01, {{0, 1, '2'}, {4, 5, '2'}, {46, 47, '2'}}},
        {1, 0, 0x6c, 0x00, 0x00, {{0, 1, 'c'}, {2, 3, '2'}, {4, 5, 'b'}}},
        {1, 1, 0x40, 0x00, 0x03, {{0, 3, 'c'}, {44, 47, 'b'}}},
    };
    for (const auto &c : cases) {
        clear_sprites();
        status()->mc_color_1 = 12;
        status()->mc_color_2 = 11;
        show(0, lbw() + 40, c.d0, c.d1, c.d2, 2);
        sprite(0)->multicolor = c.multicolor;
        sprite(0)->x_expanded = c.expanded;
        Line l;
        l.draw();
        std::string want(50, '.');
        for (const Run &r : c.runs) {
            for (int i = r.from; i <= r.to; i++) {
                want[i] = r.color;
            }
        }
        EXPECT_EQ(l.colors(lbw() + 40, 50), want) << c.multicolor << c.expanded;
    }
}

TEST_F(ViciiSprites, OverlapPriorityAndCollisions)
{
    // Sprite 0 is on top of sprite 1; both bits reach the accumulator.
    clear_sprites();
    show(0, lbw() + 100, 0xff, 0, 0, 3);
    show(1, lbw() + 104, 0xff, 0, 0, 5);
    Line l;
    l.draw();
    EXPECT_EQ(l.at(lbw() + 103), 3);
    EXPECT_EQ(l.at(lbw() + 104), 3);
    EXPECT_EQ(l.at(lbw() + 108), 5);
    EXPECT_EQ(status()->sprite_sprite_collisions, 0x03);
    EXPECT_EQ(vicii.ss_collisions, 0x03);
    EXPECT_EQ(status()->sprite_background_collisions, 0);

    // Sprite 0 behind the foreground: the graphics show, and sprite 0 still hides sprite 1 there.
    clear_sprites();
    show(0, lbw() + 100, 0xff, 0, 0, 3);
    show(1, lbw() + 104, 0xff, 0, 0, 5);
    sprite(0)->in_background = 1;
    Line m;
    m.foreground(lbw() + 105);
    m.line[lbw() + 105] = 9;  // the foreground pixel's colour
    m.draw();
    EXPECT_EQ(m.at(lbw() + 104), 3);
    EXPECT_EQ(m.at(lbw() + 105), 9);
    EXPECT_EQ(m.at(lbw() + 106), 3);
    EXPECT_EQ(status()->sprite_sprite_collisions, 0x03);
    EXPECT_EQ(status()->sprite_background_collisions, 0x03);
    EXPECT_EQ(vicii.sb_collisions, 0x03);
}

TEST_F(ViciiSprites, CutAtTheDataFetch)
{
    // Sprite 0 at lbw + 321: the fetch cuts it after g = 10 pixels, seven repeat the last one.
    struct {
        int multicolor;
        BYTE d0, d1, d2;
        const char *row;
    } cases[] = {
        {0, 0xff, 0xc0, 0xff, "#################......."},
        {0, 0xff, 0x80, 0xff, "#########..............."},
        {0, 0x00, 0x40, 0xff, ".........########......."},
        {1, 0x00, 0xc0, 0xff, "........#########......."},
        {1, 0x00, 0x30, 0xff, "........................"},
    };
    for (const auto &c : cases) {
        clear_sprites();
        show(0, lbw() + 321, c.d0, c.d1, c.d2);
        sprite(0)->multicolor = c.multicolor;
        Line l;
        l.draw();
        EXPECT_EQ(l.row(lbw() + 321, 24), c.row) << c.multicolor << " " << std::hex << (int)c.d1;
    }

    // A multicolour pair split by the cut (g = 9) keeps its first bit: pair %11 reads %10.
    clear_sprites();
    status()->mc_color_2 = 11;
    show(0, lbw() + 322, 0x00, 0xc0, 0x00, 2);
    sprite(0)->multicolor = 1;
    Line l;
    l.draw();
    EXPECT_EQ(l.colors(lbw() + 322, 18), "........22222222..");

    // Behind the foreground: repeated multicolour pixels show and do not collide; repeated hires
    // pixels obey the priority and collide.
    for (int mc : {1, 0}) {
        clear_sprites();
        show(0, lbw() + 321, 0x00, mc ? 0xc0 : 0x40, 0x00, 2);
        sprite(0)->multicolor = mc;
        sprite(0)->in_background = 1;
        status()->mc_color_2 = 2;
        Line m;
        m.foreground(lbw() + 321 + 12);
        m.draw();
        EXPECT_EQ(m.at(lbw() + 321 + 12), mc ? 2 : kBack) << mc;
        EXPECT_EQ(status()->sprite_background_collisions, mc ? 0 : 1) << mc;
    }
}

TEST_F(ViciiSprites, FreshDmaShowsTheIdleFetch)
{
    // Sprite 2 not shown on the previous line, DMA started on this one, right of lbw + 331:
    // $FF, the byte at the top of the bank, $FF.
    clear_sprites();
    mem_ram[(vicii.vbank_phi2 + 0x3fff) & 0xffff] = 0x81;
    sprite(2)->x = lbw() + 335;
    sprite(2)->color = 1;
    status()->dma_mask = 0x04;
    Line l;
    l.draw();
    EXPECT_EQ(l.row(lbw() + 335, 24), "#########......#########");
    const BYTE *d = reinterpret_cast<const BYTE *>(status()->data) + 8;
    EXPECT_EQ(d[0], 0xff);
    EXPECT_EQ(d[1], 0x81);
    EXPECT_EQ(d[2], 0xff);

    // A CPU write to the top of the bank logged up to the fetch cycle (61) is what the bus carried.
    clear_sprites();
    sprite(2)->x = lbw() + 335;
    status()->dma_mask = 0x04;
    vicii.raster.current_line = 100;
    vicii.store_log[0] = {at(100, 58), 0x18};
    vicii.store_log[1] = {at(100, 62), 0x00};
    vicii.store_count = 2;
    Line m;
    m.draw();
    EXPECT_EQ(m.row(lbw() + 335, 24), "########...##...########");
    // Failing that, the previous line's log.
    vicii.store_count = 0;
    vicii.prev_store_log[0] = {at(100, 20), 0x24};
    vicii.prev_store_count = 1;
    clear_sprites();
    sprite(2)->x = lbw() + 335;
    status()->dma_mask = 0x04;
    Line n;
    n.draw();
    EXPECT_EQ(n.row(lbw() + 335, 24), "########..#..#..########");
    vicii.prev_store_count = 0;

    // Left of lbw + 331 nothing is drawn yet.
    clear_sprites();
    sprite(2)->x = lbw() + 300;
    status()->dma_mask = 0x04;
    Line o;
    o.draw();
    EXPECT_EQ(o.row(lbw() + 300, 24), std::string(24, '.'));
}

TEST_F(ViciiSprites, WrapAtTheLineEnd)
{
    // PAL X 384: the sprite starts 8 pixels before the end of the line and goes on at its start;
    // right of its latch pixel it already shows the data fetched for the next line.
    clear_sprites();
    show(0, vicii_sprites_screen_x(384), 0xff, 0xff, 0xff);
    status()->dma_mask = 1;
    BYTE *next = reinterpret_cast<BYTE *>(status()->new_data);
    next[0] = 0xaa;
    next[1] = next[2] = 0;
    Line l;
    l.draw();
    EXPECT_EQ(l.row(lbw() + 360, 8), "#.#.#.#.");
    EXPECT_EQ(l.row(lbw() - 136, 17), "################.");
}

TEST_F(ViciiSprites, XWriteBehindTheBeam)
{
    // Sprite 0 at lbw + 200, the beam at lbw + 104 (cycle 30), latch pixel lbw + 342.
    struct {
        int new_x;  // register value
        int now;    // x right after the store, relative to lbw; 9999: not shown
    } cases[] = {
        {74, 9999},  // lbw + 50: passed while the old position is still ahead
        {250, 226},  // still ahead: at once
    };
    for (const auto &c : cases) {
        standard(MACHINE_SYNC_PAL);
        clear_sprites();
        raster_changes_remove_all(vicii.raster.changes);
        run_to(at(100, 5));
        mem_store(0xd000, 224);
        ASSERT_EQ(sprite(0)->x, lbw() + 200);
        run_to(at(100, 30));
        mem_store(0xd000, (BYTE)c.new_x);
        EXPECT_EQ(sprite(0)->x, c.now == 9999 ? vicii.sprite_wrap_x : lbw() + c.now) << c.new_x;
        // From the latch pixel on the sprite is at its new place.
        const raster_change_list_t *list = vicii.raster.changes->sprites;
        ASSERT_GE(list->count, 1u);
        const raster_change_t &e = list->actions[list->count - 1];
        EXPECT_EQ(e.x, lbw() + 342);
        EXPECT_EQ(e.target.i, &sprite(0)->x);
        EXPECT_EQ(e.value.i, vicii_sprites_screen_x(c.new_x));
    }
}

TEST_F(ViciiSprites, EnableRearmsTheDmaCheck)
{
    // In cycle 55 (PAL) on the sprite's Y line the check runs again at once.
    run_to(at(100, 5));
    mem_store(0xd001, 100);
    run_to(at(100, 55));
    mem_store(0xd015, 0x01);
    EXPECT_EQ(vicii.fetch_state, 1);
    EXPECT_EQ(vicii.fetch_clk, at(100, 55));
    run_to(at(100, 56));
    EXPECT_EQ(status()->dma_mask & 1, 1) << "the sprite starts on this line";
    EXPECT_EQ(sprite(0)->dma_active, 1);

    // All sprites off outside the DMA window: the check moves to this line's fetch cycle before
    // it, to the next line's after it.
    struct {
        unsigned int cycle;
        CLOCK want;
    } cases[] = {{20, at(10, 54)}, {60, at(11, 54)}};
    for (const auto &c : cases) {
        standard(MACHINE_SYNC_PAL);
        run_to(at(10, c.cycle));
        mem_store(0xd015, 0x04);
        EXPECT_EQ(vicii.fetch_state, 1) << c.cycle;
        EXPECT_EQ(vicii.fetch_clk, c.want) << c.cycle;
    }
    // Inside the window nothing moves.
    standard(MACHINE_SYNC_PAL);
    run_to(at(100, 60));
    CLOCK before = vicii.fetch_clk;
    mem_store(0xd015, 0x04);
    EXPECT_EQ(vicii.fetch_clk, before);
    EXPECT_EQ(status()->enabled, 0x04);
}

TEST_F(ViciiSprites, YExpansionCrunch)
{
    struct {
        unsigned int cycle;
        int inc;
    } cases[] = {{15, 8}, {20, 0}, {10, 3}, {54, 3}};
    for (const auto &c : cases) {
        standard(MACHINE_SYNC_PAL);
        run_to(at(100, 5));
        mem_store(0xd017, 0x01);
        sprite(0)->memptr = 13;
        sprite(0)->memptr_inc = 0;
        sprite(0)->exp_flop = 0;
        run_to(at(100, c.cycle));
        mem_store(0xd017, 0x00);
        EXPECT_EQ(sprite(0)->memptr_inc, c.inc) << c.cycle;
        EXPECT_EQ(sprite(0)->exp_flop, 1) << c.cycle;
        EXPECT_EQ(sprite(0)->y_expanded, 0);
    }
}

TEST_F(ViciiSprites, PriorityOfAStartedSpriteFromTheNextLine)
{
    clear_sprites();
    raster_changes_remove_all(vicii.raster.changes);
    sprite(0)->x = lbw() + 40;
    sprite(1)->x = lbw() + 200;
    run_to(at(100, 30));
    mem_store(0xd01b, 0x03);
    EXPECT_EQ(sprite(0)->in_background, 0);
    EXPECT_EQ(sprite(1)->in_background, 2);
    raster_changes_apply_all(vicii.raster.changes->next_line);
    EXPECT_EQ(sprite(0)->in_background, 1);
}

TEST_F(ViciiSprites, ExpansionAndMulticolourInsideTheSprite)
{
    // X expansion switched at x6 = lbw + 110 inside a sprite that started at lbw + 100.
    struct {
        BYTE before, after;
        int sum;
    } cases[] = {{0, 1, -10}, {1, 0, 5}};
    for (const auto &c : cases) {
        standard(MACHINE_SYNC_PAL);
        clear_sprites();
        run_to(at(100, 5));
        mem_store(0xd01d, c.before);
        raster_changes_remove_all(vicii.raster.changes);
        sprite(0)->x = lbw() + 100;
        run_to(at(100, 30));
        mem_store(0xd01d, c.after);
        EXPECT_EQ(sprite(0)->x_shift_sum, c.sum);
        const raster_change_list_t *list = vicii.raster.changes->sprites;
        ASSERT_EQ(list->count, 2u);
        EXPECT_EQ(list->actions[0].x, lbw() + 110);
        EXPECT_EQ(list->actions[0].target.i, &sprite(0)->x_expanded);
        EXPECT_EQ(list->actions[1].target.i, &sprite(0)->x_shift);
        EXPECT_EQ(list->actions[1].value.i, c.sum);
    }

    // Multicolour on at cycle 20 in a sprite at X 33 (odd): phase 2 and the mode at xc + 6.
    standard(MACHINE_SYNC_PAL);
    clear_sprites();
    run_to(at(100, 5));
    mem_store(0xd000, 33);
    raster_changes_remove_all(vicii.raster.changes);
    run_to(at(100, 20));
    mem_store(0xd01c, 0x01);
    const raster_change_list_t *list = vicii.raster.changes->sprites;
    ASSERT_EQ(list->count, 2u);
    EXPECT_EQ(list->actions[0].x, lbw() + 30);
    EXPECT_EQ(list->actions[0].target.i, &sprite(0)->mc_phase);
    EXPECT_EQ(list->actions[0].value.i, 2);
    EXPECT_EQ(list->actions[1].target.i, &sprite(0)->multicolor);
    EXPECT_EQ(list->actions[1].value.i, 1);
}

TEST_F(ViciiSprites, ColoursAtTheNextPixel)
{
    raster_changes_remove_all(vicii.raster.changes);
    run_to(at(100, 30));
    mem_store(0xd027, 0x1e);
    mem_store(0xd027, 0x0e);
    EXPECT_EQ(vicii.regs[0x27], 0x0e);
    const raster_change_list_t *list = vicii.raster.changes->sprites;
    ASSERT_EQ(list->count, 1u) << "the same value queues nothing";
    EXPECT_EQ(list->actions[0].x, lbw() + 8 * 13 + 1);
    EXPECT_EQ(list->actions[0].value.i, 14);
    mem_store(0xd025, 0x07);
    ASSERT_EQ(list->count, 2u);
    EXPECT_EQ(list->actions[1].target.i, &status()->mc_color_1);
}

TEST_F(ViciiSprites, CollisionInterruptOncePerLatch)
{
    // Sprites 0 and 1 on top of each other on every line.
    clear_sprites();
    for (int n = 0; n < 2; n++) {
        show(n, lbw() + 100, 0xff, 0xff, 0xff);
        vicii.screen_base_phi1[0x3f8 + n] = 0x80;
        vicii.screen_base_phi2[0x3f8 + n] = 0x80;
    }
    memset(&mem_ram[(vicii.vbank_phi1 + 0x2000) & 0xffff], 0xff, 64);
    BYTE *next = reinterpret_cast<BYTE *>(status()->new_data);
    memset(next, 0xff, 8);
    status()->dma_mask = 0x03;
    mem_store(0xd01a, 0x04);
    run_to(at(12, 0));
    EXPECT_EQ(vicii_peek(0xd01e), 0x03);
    EXPECT_EQ(vicii.irq_flags & 0x84, 0x84);
    mem_store(0xd019, 0x04);
    run_to(at(20, 0));
    EXPECT_EQ(vicii.irq_flags & 0x04, 0) << "the latch still holds the first collision";
    EXPECT_EQ(mem_read(0xd01e), 0x03);
    EXPECT_EQ(vicii_peek(0xd01e), 0x00);
    run_to(at(21, 0));
    EXPECT_EQ(vicii.irq_flags & 0x04, 0x04) << "a collision after the read raises it again";

    // With the check off the register reads 0 while the latch fills.
    ASSERT_EQ(resources_set_int("VICIICheckSsColl", 0), 0);
    mem_store(0xd019, 0x04);
    EXPECT_EQ(mem_read(0xd01e), 0x00);
    run_to(at(22, 0));
    EXPECT_EQ(vicii_peek(0xd01e), 0x03);
    EXPECT_EQ(mem_read(0xd01e), 0x00);
    EXPECT_EQ(vicii.irq_flags & 0x04, 0);
    mem_store(0xd01a, 0x00);
}
