// The VIC-II's memory side and drawing without the CPU running: the sprite fetch table, stores
// against the matrix fetch, the first-phase bus, sprite DMA by line, the store log, and one
// character cell of each video mode drawn by the mode table's operations.
#include <gtest/gtest.h>

#include "support/bare_machine.h"

#include <cstring>
#include <vector>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "core/alarm.h"
#include "core/chips/ciacore.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "frame/resources.h"
#include "vicii/viciitypes.h"

namespace {

class ViciiFetch : public testing::Test {
protected:
    // Once for the program: the drawing tests' suite shares the machine.
    static void SetUpTestSuite()
    {
        static bool ready = false;
        if (ready) {
            return;
        }
        bare_machine::set_up(true);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NE(vicii_init(0), nullptr);
        mem_initialize_memory();
        ready = true;
    }

    void SetUp() override
    {
        ASSERT_EQ(resources_set_int("MachineVideoStandard", MACHINE_SYNC_PAL), 0);
        restart();
    }

    void TearDown() override
    {
        vicii.raster.sprite_status->enabled = 0;
        vicii.raster.sprite_status->visible_mask = 0;
    }

    static void restart()
    {
        maincpu_rmw_flag = 0;
        maincpu_clk = 0;
        last_opcode_info = 0xea;
        ciacore_reset(machine_context.cia1);
        ciacore_reset(machine_context.cia2);
        interrupt_cpu_status_reset(maincpu_int_status);
        vicii_reset();
        vicii_reset_registers();
        raster_sprite_status_reset(vicii.raster.sprite_status, vicii.left_border_width - 24);
        maincpu_int_status->global_pending_int = 0;
    }

    // Runs the main CPU's alarms up to clk; stolen cycles move the clock on.
    static void run_to(CLOCK clk)
    {
        while (alarm_context_next_pending_clk(maincpu_alarm_context) <= clk) {
            CLOCK due = alarm_context_next_pending_clk(maincpu_alarm_context);
            if (maincpu_clk < due) {
                maincpu_clk = due;
            }
            alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
        }
        if (maincpu_clk < clk) {
            maincpu_clk = clk;
        }
    }

    static CLOCK at(unsigned int line, unsigned int cycle, unsigned int frame = 0)
    {
        return (CLOCK)((frame * vicii.lines_per_frame + line) * vicii.cycles_per_line + cycle);
    }

    // Screen at $0400 with the display on and fine scroll 3 from frame 1 on, in which line 51 is
    // the first bad line (frame 0 begins with the counters of the reset, not of a whole frame).
    static void display_on(void)
    {
        run_to(at(10, 0, 1));
        mem_store(0xd018, 0x14);
        mem_store(0xd011, 0x1b);
    }

    static WORD screen_address(int index)
    {
        return (WORD)(vicii.screen_base_phi2 - vicii.ram_phi2 + index);
    }
};

}  // namespace

TEST_F(ViciiFetch, SpriteFetchTableRows)
{
    struct row_t {
        int cycle, num, first, last;
    };
    const struct {
        int mask;
        std::vector<row_t> rows;
    } cases[] = {
        {0x00, {}},
        {0x01, {{0, 5, 0, 0}}},
        {0x05, {{0, 9, 0, 2}}},
        {0x09, {{0, 5, 0, 0}, {6, 5, 3, 3}}},
        {0x24, {{4, 5, 2, 2}, {10, 5, 5, 5}}},
        {0x49, {{0, 5, 0, 0}, {6, 5, 3, 3}, {12, 5, 6, 6}}},
        {0x55, {{0, 17, 0, 6}}},
        {0x80, {{14, 5, 7, 7}}},
        {0xff, {{0, 19, 0, 7}}},
    };
    for (const auto &c : cases) {
        const auto &t = vicii_sprites_fetch_table[c.mask];
        size_t i = 0;
        for (; i < c.rows.size(); i++) {
            EXPECT_EQ(t[i].cycle, c.rows[i].cycle) << "mask " << c.mask << " row " << i;
            EXPECT_EQ(t[i].num, c.rows[i].num) << "mask " << c.mask << " row " << i;
            EXPECT_EQ(t[i].first, c.rows[i].first) << "mask " << c.mask << " row " << i;
            EXPECT_EQ(t[i].last, c.rows[i].last) << "mask " << c.mask << " row " << i;
        }
        EXPECT_EQ(t[i].cycle, -1) << "mask " << c.mask << " ends after " << i << " rows";
        EXPECT_EQ(t[i].num, -1) << "mask " << c.mask;
    }
    // No mask needs more than three runs and the end row.
    for (int mask = 0; mask < 256; mask++) {
        const auto &t = vicii_sprites_fetch_table[mask];
        int n = 0;
        while (n < 4 && t[n].cycle >= 0) {
            n++;
        }
        EXPECT_LT(n, 4) << "mask " << mask;
    }
}

TEST_F(ViciiFetch, StoreInTheCycleOfTheMatrixFetchIsSeenByIt)
{
    // The write cycle is maincpu_clk - 1 in a store.
    for (int late : {0, 1}) {
        restart();
        display_on();
        WORD a = 0x0400;
        mem_ram[a] = 0x11;
        run_to(at(51, 0, 1));
        EXPECT_EQ(screen_address(0), a);
        maincpu_clk = at(51, 11, 1) + 1 + (CLOCK)late;
        mem_store(a, 0x42);
        EXPECT_EQ(vicii.bad_line, 1);
        EXPECT_EQ(vicii.vbuf[0], late ? 0x11 : 0x42) << (late ? "a cycle after" : "in the cycle of") << " the fetch";
        EXPECT_EQ(mem_ram[a], 0x42);
    }
}

TEST_F(ViciiFetch, BadLineTakesItsCyclesAtCycle11)
{
    display_on();
    run_to(at(51, 11, 1));
    EXPECT_EQ(vicii.bad_line, 1);
    EXPECT_EQ(maincpu_clk, at(51, 11, 1) + 43) << "the CPU runs again in cycle 54";
    EXPECT_EQ(vicii.raster.row_counter, 0);
    // Not on the next line, and not at all with the screen blanked before line 48.
    run_to(at(52, 11, 1));
    EXPECT_EQ(maincpu_clk, at(52, 11, 1));
    mem_store(0xd011, 0x0b);
    run_to(at(51, 12, 2));
    EXPECT_EQ(maincpu_clk, at(51, 12, 2));
    EXPECT_EQ(vicii.bad_line, 0);
}

TEST_F(ViciiFetch, FirstPhaseBytes)
{
    // Bank 0: ($D018 AND $F0) x 64 = $0400 for the sprite pointers.
    mem_store(0xd018, 0x14);
    mem_ram[0x07f8] = 0x5a;
    mem_ram[0x07fb] = 0x5b;
    mem_ram[0x3fff] = 0x3f;
    mem_ram[0x3ffe] = 0x3e;
    mem_ram[0x3ffa] = 0x3a;
    struct {
        unsigned int line, cycle;
        BYTE want;
        const char *what;
    } cases[] = {
        {100, 57, 0x5a, "sprite 0 pointer, sprite 0 off"},
        {100, 0, 0x5b, "sprite 3 pointer"},
        {100, 58, 0x3f, "idle fetch between pointers"},
        {0, 10, 0x3f, "refresh of line 0, cycle 10"},
        {0, 11, 0x3e, "refresh of line 0, cycle 11"},
        {1, 10, 0x3a, "refresh of line 1, cycle 10"},
        {260, 20, 0x3f, "graphics in idle state, text mode"},
    };
    unsigned int frame = 1;
    for (const auto &c : cases) {
        run_to(at(c.line, c.cycle, frame++));
        EXPECT_EQ(vicii_read_phi1(), c.want) << c.what;
    }
    // Extended colour mode fetches its idle byte from $39FF.
    mem_ram[0x39ff] = 0x39;
    mem_store(0xd011, 0x40);
    run_to(at(260, 30, frame));
    EXPECT_EQ(vicii_read_phi1(), 0x39);

    // The two extra cycles of an NTSC line carry $40.
    ASSERT_EQ(resources_set_int("MachineVideoStandard", MACHINE_SYNC_NTSC), 0);
    restart();
    run_to(at(100, 63, 1));
    EXPECT_EQ(vicii_read_phi1(), 0x40);
    run_to(at(101, 64, 1));
    EXPECT_EQ(vicii_read_phi1(), 0x40);
}

TEST_F(ViciiFetch, IdleByteStoresChangeTheNextCharacter)
{
    // Idle state outside the display: a store to $3FFF in cycle 30 changes the idle byte at
    // column 15; in extended colour mode only a store to $39FF does.
    run_to(at(260, 0, 1));
    ASSERT_EQ(vicii.idle_byte_source, 1);
    raster_change_list_t *fg = vicii.raster.changes->foreground;
    unsigned int before = fg->count;
    maincpu_clk = at(260, 30, 1);
    mem_store(0x3fff, 0x81);
    ASSERT_EQ(fg->count, before + 1);
    EXPECT_EQ(fg->actions[before].x, 15);
    EXPECT_EQ(fg->actions[before].target.i, &vicii.idle_byte);
    EXPECT_EQ(fg->actions[before].value.i, 0x81);

    mem_store(0xd011, 0x40);
    run_to(at(261, 0, 1));
    ASSERT_EQ(vicii.idle_byte_source, 2);
    before = fg->count;
    maincpu_clk = at(261, 30, 1);
    mem_store(0x3fff, 0x82);
    EXPECT_EQ(fg->count, before) << "$3FFF is not shown in extended colour mode";
    mem_store(0x39ff, 0x83);
    ASSERT_EQ(fg->count, before + 1);
    EXPECT_EQ(fg->actions[before].value.i, 0x83);
}

TEST_F(ViciiFetch, SpriteDmaStartsOnTheLowEightBitsOfTheLine)
{
    raster_sprite_status_t *s = vicii.raster.sprite_status;
    raster_sprite_t *sp = &s->sprites[0];
    s->enabled = 0x01;
    sp->y = 10;
    const int check = vicii.sprite_fetch_cycle;
    run_to(at(10, check) - 1);
    EXPECT_EQ(sp->dma_active, 0);
    run_to(at(10, check));
    EXPECT_EQ(sp->dma_active, 1);
    EXPECT_EQ(s->dma_mask & 1, 1);
    EXPECT_EQ(sp->memptr, 0);
    // 21 lines of 3 bytes, then off until line 266.
    run_to(at(31, check + 1));
    EXPECT_EQ(sp->dma_active, 0);
    EXPECT_EQ(sp->memptr, 63);
    run_to(at(265, check + 1));
    EXPECT_EQ(sp->dma_active, 0);
    run_to(at(266, check + 1));
    EXPECT_EQ(sp->dma_active, 1);

    // Reaching 63 on a line that matches Y starts DMA again at once.
    sp->y = 100;
    run_to(at(99, check + 1, 1));
    sp->dma_active = 1;
    sp->memptr = 60;
    sp->memptr_inc = 3;
    sp->exp_flop = 1;
    run_to(at(100, check + 1, 1));
    EXPECT_EQ(sp->dma_active, 1);
    EXPECT_EQ(sp->memptr, 0);
}

TEST_F(ViciiFetch, SpriteFetchReadsThePointerAndThreeBytes)
{
    raster_sprite_status_t *s = vicii.raster.sprite_status;
    mem_store(0xd018, 0x14);
    mem_ram[0x07f8] = 0x80;  // data at $2000
    for (int i = 0; i < 64; i++) {
        mem_ram[0x2000 + i] = (BYTE)(0xa0 + i);
    }
    s->enabled = 0x01;
    s->sprites[0].y = 100;
    run_to(at(100, vicii.sprite_fetch_cycle) - 1);
    CLOCK before = maincpu_clk;
    run_to(at(100, vicii.sprite_fetch_cycle + 1));
    const BYTE *d = reinterpret_cast<const BYTE *>(&s->new_data[0]);
    EXPECT_EQ(d[0], 0xa0);
    EXPECT_EQ(d[1], 0xa1);
    EXPECT_EQ(d[2], 0xa2);
    EXPECT_EQ(maincpu_clk - before, 1u + 5u) << "one sprite takes 5 cycles";
}

// An enable or Y store in the cycle after the check runs it again for sprites that start now;
// a sprite already in DMA keeps its place in the data and its buffers, and is fetched once.
TEST_F(ViciiFetch, StoreInTheCycleAfterTheCheckOnlyStartsSprites)
{
    raster_sprite_status_t *s = vicii.raster.sprite_status;
    const CLOCK check = (CLOCK)vicii.sprite_fetch_cycle;
    struct {
        WORD addr;
        BYTE value;
        uint8_t mask;
        CLOCK cpu_after;  // from cycle check + 1: one fetch of the sprites in DMA
    } cases[] = {
        {0xd015, 0x03, 0x03, 7},  // sprite 0 starts late and is fetched together with sprite 1
        {0xd003, 100, 0x02, 1 + 5},  // sprite 1's Y: nothing starts
    };
    for (const auto &c : cases) {
        restart();
        mem_store(0xd018, 0x14);
        mem_ram[0x07f9] = 0x80;  // sprite 1's data at $2000
        for (int i = 0; i < 64; i++) {
            mem_ram[0x2000 + i] = (BYTE)i;
        }
        mem_store(0xd001, 100);
        mem_store(0xd003, 90);
        mem_store(0xd015, 0x02);
        run_to(at(100, (unsigned int)check + 1));
        ASSERT_EQ(s->sprites[1].memptr, 30) << c.addr;
        const int *drawn = s->data;

        mem_store(c.addr, c.value);
        run_to(at(100, (unsigned int)check + 2));
        EXPECT_EQ(maincpu_clk, at(100, (unsigned int)check + 1) + c.cpu_after) << c.addr;
        EXPECT_EQ(s->dma_mask, c.mask) << c.addr;
        EXPECT_EQ(s->sprites[0].dma_active, c.mask & 1) << c.addr;
        EXPECT_EQ(s->sprites[1].memptr, 30) << c.addr;
        EXPECT_EQ(s->data, drawn) << c.addr;
        const BYTE *d = reinterpret_cast<const BYTE *>(&s->new_data[1]);
        EXPECT_EQ(d[0], 30) << c.addr;
        EXPECT_EQ(d[2], 32) << c.addr;
    }
}

TEST_F(ViciiFetch, LateBadLineReadsLostBytesInsideRam)
{
    // A $D011 store in cycle 12 makes line 50 a bad line that loses one character: its colour
    // is what the CPU reads at the program counter, which may have run past $FFFF.
    display_on();
    run_to(at(50, 0, 1));
    const unsigned int pc = reg_pc;
    reg_pc = 0x10005;
    mem_ram[0x0005] = 0x4c;
    mem_ram[screen_address(1)] = 0x77;
    mem_color_ram_vicii[1] = 0x09;
    maincpu_clk = at(50, 12, 1);
    mem_store(0xd011, 0x1a);
    reg_pc = pc;
    EXPECT_EQ(vicii.bad_line, 1);
    EXPECT_EQ(vicii.vbuf[0], 0xff);
    EXPECT_EQ(vicii.cbuf[0], 0x0c);
    EXPECT_EQ(vicii.vbuf[1], 0x77);
    EXPECT_EQ(vicii.cbuf[1], 0x09);
    EXPECT_EQ(maincpu_clk, at(50, 12, 1) + 42);
}

TEST_F(ViciiFetch, D011StoresStartingABadLine)
{
    // Fine scroll 3, and the store makes its line's low bits the scroll: line 50 is still in
    // idle state, line 52 follows the bad line 51 in display state.
    struct {
        unsigned int line, cycle;
        CLOCK stolen;
        int vbuf_shift, vc_inc, force_display;
        int first_ff, last_ff;  // columns read as lost bytes
    } cases[] = {
        {52, 20, 34, 0, 40, 0, 6, 8},     // display state: columns 6-39
        {50, 20, 34, 6, 34, 0, 0, 2},     // idle state: columns 0-33, drawn from column 6
        {50, 12, 42, 0, 40, 0, 0, 0},
        {50, 13, 41, 0, 40, 0, 0, 1},
        {50, 55, 0, 0, 0, 0, -1, -1},     // no fetch; the row does not count on
        {50, 60, 0, 0, 40, 1, -1, -1},    // only leaves idle state at the line's end
    };
    for (const auto &c : cases) {
        restart();
        display_on();
        run_to(at(c.line, 0, 1));
        memset(mem_ram + 0x0400, 0x20, 1000);
        memset(vicii.vbuf, 0x20, sizeof vicii.vbuf);
        maincpu_clk = at(c.line, c.cycle, 1);
        mem_store(0xd011, (BYTE)(0x18 | (c.line & 7)));
        SCOPED_TRACE(testing::Message() << "line " << c.line << " cycle " << c.cycle);
        EXPECT_EQ(maincpu_clk - at(c.line, c.cycle, 1), c.stolen);
        EXPECT_EQ(vicii.vbuf_shift, c.vbuf_shift);
        EXPECT_EQ(vicii.vc_inc, c.vc_inc);
        EXPECT_EQ(vicii.force_display, c.force_display);
        for (int col = 0; col < 40; col++) {
            bool lost = col >= c.first_ff && col <= c.last_ff;
            if (lost) {
                EXPECT_EQ(vicii.vbuf[col], 0xff) << "column " << col;
            } else {
                EXPECT_NE(vicii.vbuf[col], 0xff) << "column " << col;
            }
        }
    }
}

TEST_F(ViciiFetch, StoreLogKeepsTheNewest64)
{
    // A DMA burst can store to bank + $3FFF far more often than the CPU.
    vicii.raster.sprite_status->enabled = 0x01;
    run_to(at(260, 5));
    for (int i = 0; i < 200; i++) {
        mem_store(0x3fff, (BYTE)i);
    }
    ASSERT_EQ(vicii.store_count, vicii_store_log_entries);
    EXPECT_EQ(vicii.store_log[0].value, 200 - vicii_store_log_entries);
    EXPECT_EQ(vicii.store_log[vicii_store_log_entries - 1].value, 199);
    EXPECT_EQ(mem_ram[0x3fff], 199);
}

// ---- Drawing --------------------------------------------------------------------------------------

namespace {

class ViciiDraw : public ViciiFetch {
protected:
    BYTE line[512];
    BYTE chars[0x800];
    BYTE bitmap[0x2000];
    BYTE *saved_line = nullptr, *saved_chargen = nullptr, *saved_low = nullptr, *saved_high = nullptr;

    void SetUp() override
    {
        ViciiFetch::SetUp();
        raster_t *r = &vicii.raster;
        saved_line = r->line_ptr;
        saved_chargen = vicii.chargen_ptr;
        saved_low = vicii.bitmap_low_ptr;
        saved_high = vicii.bitmap_high_ptr;
        memset(line, 0xee, sizeof line);
        memset(chars, 0, sizeof chars);
        memset(bitmap, 0, sizeof bitmap);
        r->line_ptr = line;
        r->x_scroll = 0;
        r->row_counter = 0;
        r->background_color = 6;
        r->x_scroll_color = 6;
        r->previous_video_mode = -1;
        r->fg_mask_shift = 0;
        r->x_scroll_fill = 0;
        vicii.bg_color_ext[0] = 2;
        vicii.bg_color_ext[1] = 5;
        vicii.bg_color_ext[2] = 7;
        vicii.vbuf_shift = 0;
        vicii.vc_base = 0;
        vicii.chargen_ptr = chars;
        vicii.bitmap_low_ptr = bitmap;
        vicii.bitmap_high_ptr = bitmap + 0x1000;
        // Column 0: matrix byte $93 (bitmap colours 9 and 3, extended colour $D023), colour 13.
        memset(vicii.vbuf, 0, sizeof vicii.vbuf);
        memset(vicii.cbuf, 0, sizeof vicii.cbuf);
        vicii.vbuf[0] = 0x93;
        vicii.cbuf[0] = 13;
        chars[0x93 * 8] = 0xe4;        // text pattern
        chars[0x13 * 8] = 0x0f;        // extended-colour text pattern
        bitmap[0] = 0x1b;              // bitmap pattern: pairs 00 01 10 11
    }

    void TearDown() override
    {
        vicii.raster.line_ptr = saved_line;
        vicii.chargen_ptr = saved_chargen;
        vicii.bitmap_low_ptr = saved_low;
        vicii.bitmap_high_ptr = saved_high;
        ViciiFetch::TearDown();
    }

    const raster_mode_t &mode(int m)
    {
        vicii.raster.video_mode = m;
        return vicii.raster.modes->table[m];
    }

    std::vector<int> cell(int column = 0)
    {
        const BYTE *p = line + vicii.left_border_width + vicii.raster.x_scroll + 8 * column;
        return std::vector<int>(p, p + 8);
    }

    BYTE mask(int column = 0) { return vicii.raster.gfx_mask[25 + column]; }
};

}  // namespace

TEST_F(ViciiDraw, OneCellPerMode)
{
    struct {
        int mode;
        BYTE color;
        std::vector<int> pixels;
        BYTE mask;
    } cases[] = {
        {0, 13, {13, 13, 13, 6, 6, 13, 6, 6}, 0xe4},
        {1, 13, {5, 5, 5, 5, 2, 2, 6, 6}, 0xf0},   // colour bit 3: pairs 11 10 01 00
        {1, 5, {5, 5, 5, 6, 6, 5, 6, 6}, 0xe4},    // hires cell
        {2, 13, {3, 3, 3, 9, 9, 3, 9, 9}, 0x1b},
        {3, 13, {6, 6, 9, 9, 3, 3, 13, 13}, 0x0f},
        {4, 13, {5, 5, 5, 5, 13, 13, 13, 13}, 0x0f},
        {5, 13, {0, 0, 0, 0, 0, 0, 0, 0}, 0x0f},
        {6, 13, {0, 0, 0, 0, 0, 0, 0, 0}, 0x1b},
        {7, 13, {0, 0, 0, 0, 0, 0, 0, 0}, 0x0f},
    };
    for (const auto &c : cases) {
        vicii.cbuf[0] = c.color;
        vicii.vbuf[5] = 0;
        const raster_mode_t &m = mode(c.mode);
        memset(line, 0xee, sizeof line);
        m.draw_line();
        EXPECT_EQ(cell(), c.pixels) << "whole line, mode " << c.mode << " colour " << (int)c.color;
        EXPECT_EQ(mask(), c.mask) << "whole line, mode " << c.mode;
        // The same cell drawn in the two passes of a line with changes.
        memset(line, 0xee, sizeof line);
        vicii.raster.gfx_mask[25] = 0;
        m.draw_background(0, (int)vicii.raster.geometry->screen_width - 1);
        m.draw_foreground(0, 0);
        EXPECT_EQ(cell(), c.pixels) << "background and foreground, mode " << c.mode << " colour " << (int)c.color;
        EXPECT_EQ(mask(), c.mask) << "background and foreground, mode " << c.mode;
        // And from the line cache.
        raster_cache_t rec;
        raster_cache_new(&rec, vicii.raster.sprite_status);
        int xs = 0, xe = 0;
        memset(line, 0xee, sizeof line);
        EXPECT_EQ(m.fill_cache(&rec, &xs, &xe, 1), 1);
        m.draw_line_cached(&rec, xs, xe);
        EXPECT_EQ(cell(), c.pixels) << "cached, mode " << c.mode;
        EXPECT_EQ(rec.gfx_mask[25], c.mask) << "cached, mode " << c.mode;
        EXPECT_EQ(m.fill_cache(&rec, &xs, &xe, 0), 0) << "unchanged, mode " << c.mode;
        vicii.vbuf[5] = 0x93;
        xs = 99;
        EXPECT_EQ(m.fill_cache(&rec, &xs, &xe, 0), 1) << "a matrix byte changed, mode " << c.mode;
        EXPECT_EQ(xs, 5);
        EXPECT_EQ(xe, 5);
        raster_cache_destroy(&rec, vicii.raster.sprite_status);
    }
}

TEST_F(ViciiDraw, ModeChangeShowsTheOldFetchForTwoColumns)
{
    struct {
        int mode, previous;
        std::vector<int> pixels;
    } cases[] = {
        {0, 4, {6, 6, 6, 6, 13, 13, 13, 13}},   // extended-colour text pattern $0F
        {0, 2, {6, 6, 6, 13, 13, 6, 13, 13}},   // bitmap pattern $1B
        {3, 1, {13, 13, 3, 3, 9, 9, 6, 6}},     // text pattern $E4 in bitmap colours
        {2, 0, {9, 9, 9, 3, 3, 9, 3, 3}},
    };
    for (const auto &c : cases) {
        const raster_mode_t &m = mode(c.mode);
        vicii.raster.previous_video_mode = c.previous;
        m.draw_background(0, (int)vicii.raster.geometry->screen_width - 1);
        m.draw_foreground(0, 0);
        EXPECT_EQ(cell(), c.pixels) << "mode " << c.mode << " after " << c.previous;
    }
    // Whole lines ignore it.
    vicii.raster.previous_video_mode = 4;
    mode(0).draw_line();
    EXPECT_EQ(mask(), 0xe4);
}

TEST_F(ViciiDraw, InvalidBitmapModesClearAddressBits9And10)
{
    // Row counter 7 of matrix position $3C0: bitmap address $1E07.
    vicii.vc_base = 0x3c0;
    vicii.raster.row_counter = 7;
    bitmap[0x1e07] = 0xaa;
    bitmap[0x1807] = 0x55;
    mode(2).draw_line();
    EXPECT_EQ(mask(), 0xaa);
    mode(6).draw_line();
    EXPECT_EQ(mask(), 0x55);
    // The same in the two multicolour bitmap modes: $AA has all pairs set, $55 none.
    mode(3).draw_foreground(0, 0);
    EXPECT_EQ(mask(), 0xff);
    mode(7).draw_foreground(0, 0);
    EXPECT_EQ(mask(), 0x00);
}

TEST_F(ViciiDraw, FineScrollChangedWithinTheLine)
{
    // Lowered by 3 at this cell: hires loses its three last pattern bits.
    const raster_mode_t &text = mode(0);
    text.draw_background(0, (int)vicii.raster.geometry->screen_width - 1);
    vicii.raster.fg_mask_shift = 3;
    text.draw_foreground(0, 0);
    EXPECT_EQ(cell(), (std::vector<int>{13, 13, 13, 6, 6, 6, 6, 6}));
    EXPECT_EQ(mask(), 0xe0);

    // Multicolour is drawn whole, then its last pixels take the cell's earlier first colour.
    const raster_mode_t &mc = mode(3);
    memset(line, 1, sizeof line);
    vicii.raster.fg_mask_shift = 2;
    mc.draw_foreground(0, 0);
    EXPECT_EQ(cell(), (std::vector<int>{1, 1, 9, 9, 3, 3, 1, 1}));
    EXPECT_EQ(mask(), 0x0c);
    vicii.raster.fg_mask_shift = 0;

    // Raised by 2 at column 0: the gap 8 pixels on shows the column's background, in hires
    // bitmap the matrix byte's low nibble.
    const raster_mode_t &bm = mode(2);
    memset(line, 0xee, sizeof line);
    int x = vicii.left_border_width;
    vicii.raster.x_scroll_fill = 2;
    bm.draw_background(x, x + 15);
    EXPECT_EQ(line[x + 7], 6);
    EXPECT_EQ(line[x + 8], 3);
    EXPECT_EQ(line[x + 9], 3);
    EXPECT_EQ(line[x + 10], 6);
    EXPECT_EQ(vicii.raster.x_scroll_fill, 0);
}

TEST_F(ViciiDraw, IdleStateShowsNoPatternInTheVerticalBorder)
{
    const raster_mode_t &idle = vicii.raster.modes->table[VICII_IDLE_MODE];
    vicii.raster.video_mode = 0;
    vicii.raster.idle_background_color = 6;
    vicii.idle_byte = 0xf0;
    vicii.raster.vertical_border = 0;
    idle.draw_line();
    EXPECT_EQ(cell(), (std::vector<int>{0, 0, 0, 0, 6, 6, 6, 6}));
    EXPECT_EQ(mask(), 0xf0);
    vicii.raster.vertical_border = 1;
    idle.draw_line();
    EXPECT_EQ(cell(), (std::vector<int>{6, 6, 6, 6, 6, 6, 6, 6}));
    EXPECT_EQ(mask(), 0x00);
    // Multicolour bitmap: pairs 00 in the background colour, the others black.
    vicii.raster.vertical_border = 0;
    vicii.raster.video_mode = 3;
    vicii.raster.background_color = 11;
    vicii.idle_byte = 0x4c;  // 01 00 11 00
    idle.draw_line();
    EXPECT_EQ(cell(), (std::vector<int>{0, 0, 11, 11, 0, 0, 11, 11}));
    EXPECT_EQ(mask(), 0x0c);
}
