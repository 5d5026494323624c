// The VIC-II in the machine without the CPU running: timing tables and geometry, the alarms
// after reset and the frames they start, register reads and stores at known beam positions,
// the raster compare and its immediate-match rules, the light pen and the monitor summary.
// links fake_monout in place of zuvo_monitor
#include <gtest/gtest.h>

#include "support/bare_machine.h"

#include <string>
#include <vector>

#include "c64/c64.h"
#include "c64/c64cia.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "core/alarm.h"
#include "core/chips/ciacore.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/vsync.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "startup/init_hooks.h"
#include "vicii/viciitypes.h"

namespace {

class Vicii : public testing::Test {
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
        standard(MACHINE_SYNC_PAL);
    }

    // A standard from clock 0 on, as after the machine's reset, with the registers cleared.
    static void standard(int value)
    {
        ASSERT_EQ(resources_set_int("MachineVideoStandard", value), 0);
        restart();
    }

    static void restart()
    {
        maincpu_rmw_flag = 0;
        maincpu_clk = 0;
        ciacore_reset(machine_context.cia1);
        ciacore_reset(machine_context.cia2);
        interrupt_cpu_status_reset(maincpu_int_status);
        vicii_reset();
        vicii_reset_registers();
        vicii.irq_flags = 0;
        vicii_irq_set_line();
        maincpu_int_status->global_pending_int = 0;
    }

    // Runs the main CPU's alarms up to clk.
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
};

}  // namespace

TEST_F(Vicii, CanvasSizePerStandardAndBorderMode)
{
    struct {
        int standard;
        unsigned int w[3], h[3];
    } cases[] = {
        {MACHINE_SYNC_PAL, {384, 404, 504}, {272, 293, 312}},
        {MACHINE_SYNC_PALN, {384, 404, 520}, {272, 293, 312}},
        {MACHINE_SYNC_NTSC, {384, 420, 520}, {247, 253, 263}},
        {MACHINE_SYNC_NTSCOLD, {384, 420, 512}, {247, 253, 262}},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(resources_set_int("MachineVideoStandard", c.standard), 0);
        for (int mode = 0; mode < 3; mode++) {
            ASSERT_EQ(resources_set_int("VICIIBorderMode", mode), 0);
            const video_draw_buffer_t *db = vicii.raster.canvas->draw_buffer;
            EXPECT_EQ(db->canvas_width, c.w[mode]) << c.standard << " mode " << mode;
            EXPECT_EQ(db->canvas_height, c.h[mode]) << c.standard << " mode " << mode;
            // The draw-buffer line is always the sprite wrap width.
            const geometry_t *g = vicii.raster.geometry;
            EXPECT_EQ(g->extra_border_left + (int)g->screen_width + g->extra_border_right, vicii.sprite_wrap_x);
        }
    }
    // A mode the machine does not know is stored; the timing stays and the border is normal.
    // 0x100001 would fold to the full border in 32 bits.
    for (int mode : {5, 0x100001, -1}) {
        int frame = machine_get_cycles_per_frame();
        testing::internal::CaptureStdout();
        EXPECT_EQ(resources_set_int("VICIIBorderMode", mode), 0);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("Unknown machine timing."), std::string::npos) << mode << ": " << log;
        int stored = 0;
        resources_get_int("VICIIBorderMode", &stored);
        EXPECT_EQ(stored, mode);
        EXPECT_EQ(machine_get_cycles_per_frame(), frame);
        const video_draw_buffer_t *db = vicii.raster.canvas->draw_buffer;
        EXPECT_EQ(db->canvas_width, 384) << mode;
        EXPECT_EQ(db->canvas_height, 247) << mode;
    }
}

TEST_F(Vicii, AlarmsAfterReset)
{
    EXPECT_EQ(vicii.draw_clk, 63u);
    EXPECT_EQ(vicii.fetch_clk, 11u);
    // Line 0 compares in its cycle 1, then at cycle 0 of line 0 one frame apart.
    run_to(0);
    EXPECT_EQ(vicii.irq_flags & 1, 0);
    run_to(1);
    EXPECT_EQ(vicii.irq_flags & 1, 1);
    EXPECT_EQ(vicii.irq_clk, at(0, 0, 1));
}

TEST_F(Vicii, OneFrameHandedOverPerFrame)
{
    for (int s : {MACHINE_SYNC_PAL, MACHINE_SYNC_NTSC, MACHINE_SYNC_NTSCOLD, MACHINE_SYNC_PALN}) {
        standard(s);
        unsigned long before = vsync_frame_counter;
        run_to(at(0, 0, 10));
        EXPECT_EQ(vsync_frame_counter - before, 10u) << s;
    }
    // With NTSC's normal borders the frame ends when line 12 begins.
    standard(MACHINE_SYNC_NTSC);
    unsigned long before = vsync_frame_counter;
    run_to(at(12, 0) - 1);
    EXPECT_EQ(vsync_frame_counter, before);
    run_to(at(12, 0));
    EXPECT_EQ(vsync_frame_counter, before + 1);
    EXPECT_EQ(vicii.vc_base, 0);
}

TEST_F(Vicii, ReadMasks)
{
    run_to(at(100, 30));
    // What each register reads after 0 and after $FF was stored.
    for (BYTE v : {0x00, 0xff}) {
        restart();
        run_to(at(100, 30));
        for (unsigned int reg = 0; reg < 0x40; reg++) {
            if (reg != 0x19) {
                mem_store((WORD)(0xd000 + reg), v);
            }
        }
        mem_store(0xd019, 0xff);
        for (unsigned int reg = 0; reg < 0x40; reg++) {
            BYTE want;
            if (reg == 0x11) {
                want = v & 0x7f;
            } else if (reg == 0x12) {
                want = 100;
            } else if (reg == 0x13 || reg == 0x14 || reg == 0x1e || reg == 0x1f) {
                want = 0;
            } else if (reg == 0x16) {
                want = v | 0xc0;
            } else if (reg == 0x18) {
                want = v | 0x01;
            } else if (reg == 0x19) {
                want = 0x70;
            } else if (reg >= 0x1a && reg <= 0x2e && (reg == 0x1a || reg >= 0x20)) {
                want = v | 0xf0;
            } else if (reg >= 0x2f) {
                want = 0xff;
            } else {
                want = v;
            }
            EXPECT_EQ(mem_read((WORD)(0xd000 + reg)), want) << "register $" << std::hex << reg << " after " << (int)v;
        }
        // The registers repeat every 64 bytes.
        EXPECT_EQ(mem_read(0xd040), mem_read(0xd000));
        EXPECT_EQ(mem_read(0xd3c0), mem_read(0xd000));
    }
    // The colour image keeps its upper nibble; a store there changes nothing else.
    mem_store(0xd020, 0xfe);
    EXPECT_EQ(vicii.regs[0x20], 0x0e);
    EXPECT_EQ(mem_read(0xd020), 0xfe);
}

TEST_F(Vicii, RasterCounterFollowsTheClock)
{
    run_to(at(100, 5));
    EXPECT_EQ(mem_read(0xd012), 100);
    EXPECT_EQ(mem_read(0xd011) & 0x80, 0);
    run_to(at(300, 1));
    EXPECT_EQ(mem_read(0xd012), 300 - 256);
    EXPECT_EQ(mem_read(0xd011) & 0x80, 0x80);
    // In cycle 0 of line 0 the counter still shows the last line.
    run_to(at(0, 0, 7));
    EXPECT_EQ(mem_read(0xd012), 0x37);
    EXPECT_EQ(mem_read(0xd011) & 0x80, 0x80);
    EXPECT_EQ(vicii.raster.current_line, 0u) << "the line engine is at line 0";
    run_to(at(0, 1, 7));
    EXPECT_EQ(mem_read(0xd012), 0);
    EXPECT_EQ(mem_read(0xd011) & 0x80, 0);
    unsigned int line, cycle;
    int half;
    run_to(at(10, 7, 9));
    machine_get_line_cycle(&line, &cycle, &half);
    EXPECT_EQ(line, 10u);
    EXPECT_EQ(cycle, 7u);
    EXPECT_EQ(half, -1);
}

TEST_F(Vicii, RasterCompareOncePerFrame)
{
    mem_store(0xd019, 0xff);
    mem_store(0xd01a, 0x00);
    mem_store(0xd011, 0x9b);  // compare line bit 8 set ...
    mem_store(0xd012, 0x37);  // ... line 311, which PAL has: the Kernal's PAL test
    run_to(at(311, 0) - 1);
    EXPECT_EQ(mem_read(0xd019) & 0x01, 0);
    run_to(at(311, 0));
    EXPECT_EQ(mem_read(0xd019), 0x71);
    EXPECT_EQ(maincpu_int_status->nirq, 0) << "not enabled: no IRQ";
    mem_store(0xd019, 0x01);
    run_to(at(310, 62, 1));
    EXPECT_EQ(mem_read(0xd019) & 0x01, 0) << "once per frame";

    // Enabled, the next frame's compare raises the IRQ; acknowledging drops it.
    mem_store(0xd01a, 0x01);
    run_to(at(311, 0, 1));
    EXPECT_EQ(mem_read(0xd019), 0xf1);
    EXPECT_EQ(maincpu_int_status->nirq, 1);
    mem_store(0xd019, 0x01);
    EXPECT_EQ(maincpu_int_status->nirq, 0);

    // Line 0 compares in cycle 1.
    mem_store(0xd011, 0x1b);
    mem_store(0xd012, 0x00);
    run_to(at(311, 10, 2));
    mem_store(0xd019, 0xff);
    run_to(at(0, 0, 3));
    EXPECT_EQ(vicii.irq_flags & 1, 0);
    run_to(at(0, 1, 3));
    EXPECT_EQ(vicii.irq_flags & 1, 1);
    mem_store(0xd01a, 0x00);

    // NTSC has no line 300: the compare is disarmed.
    standard(MACHINE_SYNC_NTSC);
    mem_store(0xd011, 0x9b);
    mem_store(0xd012, 300 - 256);
    EXPECT_EQ(vicii.irq_clk, CLOCK_MAX);
    run_to(at(0, 0, 3));
    EXPECT_EQ(mem_read(0xd019) & 0x01, 0);
}

TEST_F(Vicii, CompareWrittenWithTheCurrentLine)
{
    // Enabled: the flag at once; disabled: nothing.
    for (BYTE enable : {0x01, 0x00}) {
        restart();
        mem_store(0xd01a, enable);
        run_to(at(120, 20));
        mem_store(0xd019, 0xff);
        mem_store(0xd012, 120);
        EXPECT_EQ(vicii.irq_flags & 1, enable) << (int)enable;
    }
}

TEST_F(Vicii, ReadModifyWriteOfD019)
{
    mem_store(0xd01a, 0x0f);
    mem_store(0xd012, 200);
    run_to(at(200, 5));
    ASSERT_EQ(mem_read(0xd019), 0x81 | 0x70);
    // Between the read and the write the light pen latches.
    vicii_trigger_light_pen(maincpu_clk);
    ASSERT_EQ(vicii.irq_flags & 0x08, 0x08);
    // INC $D019 writes $F2: first the byte as read acknowledges bit 0, then $F2 bit 1.
    maincpu_rmw_flag = 1;
    mem_store(0xd019, 0xf2);
    maincpu_rmw_flag = 0;
    EXPECT_EQ(vicii.irq_flags, 0x88);

    // A compare due two cycles before the write is dropped, three before it is raised.
    for (int early : {2, 3}) {
        restart();
        mem_store(0xd012, 50);
        CLOCK due = vicii.irq_clk;
        run_to(due - 1);
        maincpu_clk = due + (CLOCK)early;  // the compare alarm has not run yet
        vicii.last_read_byte = 0x70;
        maincpu_rmw_flag = 1;
        mem_store(0xd019, 0x00);
        maincpu_rmw_flag = 0;
        EXPECT_EQ(vicii.irq_flags & 1, early == 2 ? 0 : 1) << early;
        EXPECT_EQ(vicii.irq_clk, due + at(0, 0, 1)) << early;
    }
}

TEST_F(Vicii, LightPenLatch)
{
    run_to(at(100, 0));
    vicii_trigger_light_pen(at(100, 13));
    EXPECT_EQ(mem_read(0xd013), 2);
    EXPECT_EQ(mem_read(0xd014), 100);
    EXPECT_EQ(vicii.irq_flags & 0x08, 0x08);
    // One latch per frame, again from line 0 on.
    vicii_trigger_light_pen(at(120, 0));
    EXPECT_EQ(mem_read(0xd013), 2);
    run_to(at(0, 5, 1));
    vicii_trigger_light_pen(at(1, 0, 1));
    EXPECT_EQ(mem_read(0xd013), 202);
    EXPECT_EQ(mem_read(0xd014), 1);
    // Left of the border less 24 pixels there is no latch.
    EXPECT_EQ(vicii_lightpen_timing(vicii.left_border_width - 25, 10), 0u);
    EXPECT_NE(vicii_lightpen_timing(vicii.left_border_width - 24, 10), 0u);
}

TEST_F(Vicii, MonitorShowsTheCharacterRom)
{
    for (auto [d018, text] : {std::pair<BYTE, const char *>{0x15, "Character Set:     $d000"},
                              std::pair<BYTE, const char *>{0x17, "Character Set:     $d800"},
                              std::pair<BYTE, const char *>{0x1d, "Character Set:     $3000"}}) {
        mem_store(0xd018, d018);
        testing::internal::CaptureStdout();
        EXPECT_EQ(vicii_dump(), 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(text), std::string::npos) << out;
    }
}

TEST_F(Vicii, MemoryPointersChangeWhereTheBeamIs)
{
    // Before the draw alarm of the line is due in cycle 10: at once; in cycle 30: from column 15;
    // in cycle 60: on the next line.
    run_to(at(100, 10));
    mem_store(0xd018, 0x25);
    EXPECT_EQ(vicii.screen_ptr, mem_ram + 0x0800);
    run_to(at(101, 30));
    mem_store(0xd018, 0x35);
    EXPECT_EQ(vicii.screen_ptr, mem_ram + 0x0800);
    ASSERT_EQ(vicii.raster.changes->foreground->count, 1u);
    EXPECT_EQ(vicii.raster.changes->foreground->actions[0].x, 15);
    run_to(at(102, 60));
    mem_store(0xd018, 0x85);
    EXPECT_EQ(vicii.raster.changes->foreground->count, 0u);
    EXPECT_EQ(vicii.screen_ptr, mem_ram + 0x0c00);
    ASSERT_EQ(vicii.raster.changes->next_line->count, 1u);
    run_to(at(103, 1));
    EXPECT_EQ(vicii.screen_ptr, mem_ram + 0x2000);
    // $1000-$1FFF of banks 0 and 2 is the character ROM.
    mem_store(0xd018, 0x45);
    EXPECT_EQ(vicii.screen_base_phi2, mem_chargen_rom_ptr);
}

TEST_F(Vicii, FineScrollRaisedInCycle30)
{
    run_to(at(100, 30));
    mem_store(0xd016, 0xcb);
    const raster_changes_t *c = vicii.raster.changes;
    ASSERT_GE(c->foreground->count, 1u);
    EXPECT_EQ(c->foreground->actions[0].x, 14);
    EXPECT_EQ(c->foreground->actions[0].target.i, &vicii.raster.x_scroll);
    EXPECT_EQ(c->foreground->actions[0].value.i, 3);
    ASSERT_GE(c->background->count, 1u);
    EXPECT_EQ(c->background->actions[0].x, 136);
    EXPECT_EQ(c->background->actions[0].target.i, &vicii.raster.x_scroll_fill);
    EXPECT_EQ(c->background->actions[0].value.i, 3);
    run_to(at(101, 1));
    EXPECT_EQ(vicii.raster.x_scroll, 3);
}

TEST_F(Vicii, RowSelectAndDisplayEnableByLine)
{
    // 24 rows selected on line 251 after cycle 0 closes the border; on line 250 only the stop line
    // moves.
    struct {
        unsigned int line;
        int vertical_border;
    } rsel[] = {{251, 1}, {250, 0}};
    for (const auto &r : rsel) {
        restart();
        mem_store(0xd011, 0x1b);
        run_to(at(r.line, 5));
        vicii.raster.vertical_border = 0;
        mem_store(0xd011, 0x13);
        EXPECT_EQ(vicii.raster.vertical_border, r.vertical_border) << r.line;
        EXPECT_EQ(vicii.raster.display_ystop, 247) << r.line;
    }
    // DEN set anywhere from cycle 1 of line 48 to cycle 0 of line 49 allows bad lines; only a
    // write in cycle 0 of line 48 can forbid them.
    struct {
        unsigned int line, cycle;
        BYTE d011;
        int allowed;
    } den[] = {{48, 62, 0x1b, 1}, {49, 0, 0x1b, 1}, {48, 0, 0x0b, 0}, {49, 1, 0x1b, 0}};
    for (const auto &d : den) {
        restart();
        mem_store(0xd011, 0x0b);
        run_to(at(d.line, d.cycle));
        vicii.allow_bad_lines = 0;
        mem_store(0xd011, d.d011);
        EXPECT_EQ(vicii.allow_bad_lines, d.allowed) << d.line << "/" << d.cycle;
    }
}
