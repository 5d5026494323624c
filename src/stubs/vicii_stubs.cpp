// Stand-in for the VIC-II until the real chip exists: a register file, a raster counter derived
// from the main CPU clock and the video standard, and the raster-compare flag and interrupt, so
// that the Kernal's PAL/NTSC detection and everything timed by the raster run. No fetches, no
// stolen cycles, no picture.

#include <cstring>

#include "c64/c64.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/vsync.h"
#include "frame/resources.h"

namespace {

struct vicii_standin_t {
    BYTE regs[0x40];
    BYTE irq_flags;       // $D019 latch: bit 0 raster, bit 7 any enabled source
    unsigned int irq_line;  // raster compare line
    int cycles_per_line;
    int lines_per_frame;
    int vbank;
    alarm_t *raster_alarm;
    alarm_t *frame_alarm;
    int int_num;
    bool initialized;
};

vicii_standin_t vicii = {{0}, 0, 0, 63, 312, 0, nullptr, nullptr, -1, false};

unsigned int raster_line(void)
{
    return (maincpu_clk / (CLOCK)vicii.cycles_per_line) % (CLOCK)vicii.lines_per_frame;
}

// The counter still shows the last line in cycle 0 of line 0.
unsigned int raster_line_for_read(void)
{
    unsigned int line = raster_line();
    if (line == 0 && maincpu_clk % (CLOCK)vicii.cycles_per_line == 0) {
        return (unsigned int)vicii.lines_per_frame - 1;
    }
    return line;
}

void update_irq_line(void)
{
    if (vicii.irq_flags & vicii.regs[0x1a] & 0x0f) {
        vicii.irq_flags |= 0x80;
    } else {
        vicii.irq_flags &= 0x7f;
    }
    if (vicii.int_num >= 0) {
        interrupt_set_irq(maincpu_int_status, vicii.int_num, (vicii.irq_flags & 0x80) ? IK_IRQ : 0, maincpu_clk);
    }
}

// The compare fires at the start of its line (cycle 1 for line 0).
void arm_raster_compare(void)
{
    if (vicii.raster_alarm == nullptr) {
        return;
    }
    if (vicii.irq_line >= (unsigned int)vicii.lines_per_frame) {
        alarm_unset(vicii.raster_alarm);
        return;
    }
    CLOCK frame = (CLOCK)(vicii.cycles_per_line * vicii.lines_per_frame);
    CLOCK frame_start = maincpu_clk - maincpu_clk % frame;
    CLOCK due = frame_start + (CLOCK)vicii.irq_line * (CLOCK)vicii.cycles_per_line + (vicii.irq_line == 0 ? 1 : 0);
    if (due <= maincpu_clk) {
        due += frame;
    }
    alarm_set(vicii.raster_alarm, due);
}

void raster_alarm_handler(CLOCK offset, void *data)
{
    (void)data;
    vicii.irq_flags |= 0x01;
    update_irq_line();
    CLOCK frame = (CLOCK)(vicii.cycles_per_line * vicii.lines_per_frame);
    alarm_set(vicii.raster_alarm, maincpu_clk - offset + frame);
}

CLOCK frame_cycles(void)
{
    return (CLOCK)(vicii.cycles_per_line * vicii.lines_per_frame);
}

// Frame pacing, the machine's per-frame hook and the host events run at the start of a frame.
void arm_frame(void)
{
    if (vicii.frame_alarm != nullptr) {
        alarm_set(vicii.frame_alarm, maincpu_clk - maincpu_clk % frame_cycles() + frame_cycles());
    }
}

void frame_alarm_handler(CLOCK offset, void *data)
{
    (void)data;
    alarm_set(vicii.frame_alarm, maincpu_clk - offset + frame_cycles());
    vsync_do_vsync(nullptr, 0);
}

void set_irq_line(unsigned int line)
{
    if (line != vicii.irq_line) {
        vicii.irq_line = line;
        arm_raster_compare();
    }
}

BYTE read_register(unsigned int reg, bool peek)
{
    switch (reg) {
    case 0x11:
        return (BYTE)((vicii.regs[0x11] & 0x7f) | ((raster_line_for_read() & 0x100) >> 1));
    case 0x12:
        return (BYTE)(raster_line_for_read() & 0xff);
    case 0x13:
    case 0x14:
        return 0;
    case 0x16:
        return vicii.regs[0x16] | 0xc0;
    case 0x18:
        return vicii.regs[0x18] | 0x01;
    case 0x19:
        return vicii.irq_flags | 0x70;
    case 0x1a:
        return vicii.regs[0x1a] | 0xf0;
    case 0x1e:
    case 0x1f:
        return 0;
    default:
        break;
    }
    (void)peek;
    if (reg >= 0x20 && reg <= 0x2e) {
        return vicii.regs[reg] | 0xf0;
    }
    if (reg >= 0x2f) {
        return 0xff;
    }
    return vicii.regs[reg];
}

}  // namespace

BYTE vicii_read(WORD addr)
{
    return read_register(addr & 0x3f, false);
}

BYTE vicii_peek(WORD addr)
{
    return read_register(addr & 0x3f, true);
}

void vicii_store(WORD addr, BYTE value)
{
    unsigned int reg = addr & 0x3f;
    switch (reg) {
    case 0x11:
        vicii.regs[0x11] = value;
        set_irq_line((vicii.irq_line & 0xff) | ((value & 0x80u) << 1));
        return;
    case 0x12:
        vicii.regs[0x12] = value;
        set_irq_line((vicii.irq_line & 0x100) | value);
        return;
    case 0x19:
        vicii.irq_flags &= (BYTE)~((value & 0x0f) | 0x80);
        update_irq_line();
        return;
    case 0x1a:
        vicii.regs[0x1a] = value & 0x0f;
        update_irq_line();
        return;
    case 0x13:
    case 0x14:
    case 0x1e:
    case 0x1f:
        return;
    default:
        if (reg < 0x2f) {
            vicii.regs[reg] = value;
        }
        return;
    }
}

// Without the chip's fetches the bus carries the idle fetch from the top of the VIC bank.
BYTE vicii_read_phi1(void)
{
    return mem_ram[(vicii.vbank << 14) | 0x3fff];
}

BYTE vicii_read_phi1_lowlevel(void)
{
    return vicii_read_phi1();
}

void vicii_mem_vbank_store(WORD addr, BYTE value)
{
    mem_ram[addr] = value;
}

void vicii_mem_vbank_39xx_store(WORD addr, BYTE value)
{
    mem_ram[addr] = value;
}

void vicii_mem_vbank_3fxx_store(WORD addr, BYTE value)
{
    mem_ram[addr] = value;
}

void vicii_set_vbank(int num_vbank)
{
    vicii.vbank = num_vbank & 3;
}

void vicii_set_chargen_addr_options(WORD mask, WORD value)
{
    (void)mask;
    (void)value;
}

void vicii_handle_pending_alarms_external(int num_write_cycles)
{
    (void)num_write_cycles;
}

void vicii_handle_pending_alarms_external_write(void)
{
}

int vicii_dump(void)
{
    return -1;
}

struct video_canvas_s *vicii_init(unsigned int flag)
{
    (void)flag;
    if (!vicii.initialized) {
        vicii.raster_alarm = alarm_new(maincpu_alarm_context, "VicIIRasterIrq", raster_alarm_handler, nullptr);
        vicii.frame_alarm = alarm_new(maincpu_alarm_context, "VicIIFrame", frame_alarm_handler, nullptr);
        vicii.int_num = interrupt_cpu_status_int_new(maincpu_int_status, "VICII");
        vicii.initialized = true;
    }
    return nullptr;
}

void vicii_reset(void)
{
    vicii.irq_flags = 0;
    update_irq_line();
    arm_raster_compare();
    arm_frame();
}

void vicii_reset_registers(void)
{
    for (WORD reg = 0; reg < 0x40; reg++) {
        vicii_store((WORD)(0xd000 + reg), 0);
    }
}

void vicii_shutdown(void)
{
}

namespace {

int border_mode;
int new_luminances;

int set_border_mode(int value, void *param)
{
    (void)param;
    if (value < 0 || value > 2) {
        return -1;
    }
    border_mode = value;
    return 0;
}

int set_new_luminances(int value, void *param)
{
    (void)param;
    new_luminances = value != 0;
    return 0;
}

// The two settings the machine's timing and models read.
const resource_int_t resources_int[] = {
    {"VICIIBorderMode", 0, RES_EVENT_NO, 0, &border_mode, set_border_mode, nullptr},
    {"VICIINewLuminances", 1, RES_EVENT_NO, 0, &new_luminances, set_new_luminances, nullptr},
    RESOURCE_INT_LIST_END,
};

}  // namespace

int vicii_resources_init(void)
{
    return resources_register_int(resources_int);
}

int vicii_cmdline_options_init(void)
{
    return 0;
}

void vicii_change_timing(struct machine_timing_s *timing, int border_mode)
{
    (void)border_mode;
    vicii.cycles_per_line = timing->line_cycles;
    vicii.lines_per_frame = timing->frame_lines;
    arm_raster_compare();
    arm_frame();
}

void vicii_set_light_pen(CLOCK mclk, int state)
{
    (void)mclk;
    (void)state;
}

void vicii_trigger_light_pen(CLOCK mclk)
{
    (void)mclk;
}

CLOCK vicii_lightpen_timing(int x, int y)
{
    (void)x;
    (void)y;
    return 0;
}

void vicii_update_memory_ptrs_external(void)
{
}

int vicii_screenshot(struct screenshot_s *screenshot)
{
    (void)screenshot;
    return -1;
}

struct video_canvas_s *vicii_get_canvas(void)
{
    return nullptr;
}

void vicii_snapshot_prepare(void)
{
}

// The stand-in writes no module; its counter follows the CPU clock, so after a read only the
// compare alarm has to follow the restored clock.
int vicii_snapshot_write_module(struct snapshot_s *s)
{
    (void)s;
    return 0;
}

int vicii_snapshot_read_module(struct snapshot_s *s)
{
    (void)s;
    arm_raster_compare();
    arm_frame();
    return 0;
}

// The stand-in fetches nothing, so the memory it would fetch from does not matter.
void vicii_set_ram_base(BYTE *base)
{
    (void)base;
}
