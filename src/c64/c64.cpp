// The C64 machine: the fixed lists that start, reset and stop its parts, its settings and
// options, video-standard timing and models.

#include "c64/c64.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "c64/c64cia.h"
#include "c64/c64gluelogic.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "c64/c64memrom.h"
#include "c64/c64parts.h"
#include "c64/c64rom.h"
#include "c64/joystick.h"
#include "c64/kbdbuf.h"
#include "c64/keyboard.h"
#include "c64/lightpen.h"
#include "c64/mouse.h"
#include "core/chips/ciacore.h"
#include "core/clkguard.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/monitor_interface.h"
#include "core/traps.h"
#include "core/vsync.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/network.h"
#include "frame/resources.h"
#include "frame/runmode.h"
#include "frame/translate.h"
#include "frame/util.h"
#include "sound/sid.h"

// Ties the parts of a C64 together by calling their init, reset and shutdown functions in a fixed
// order, and owns the settings for timing, ROM names and CIA models. The shared state is
// c64_timing: machine_change_timing copies a table row into it, hands the figures to the video,
// sound, drive and CIA code and requests a hard reset. The video standard setting reaches that
// path through its setter, and c64model_set changes a whole model by writing several settings.
// When zsid_mode is set, a shorter list of parts runs for SID tunes, so the flag must stay the
// same from init through reset.
machine_context_t machine_context;
const char *machine_name = "C64";
int machine_class = 1;
int machine_keymap_index;
// Slots are symbolic, positional and symbolic German, in the order of the -keymap numbers 0 to 2.
// The rows in resources_string pass the slot number as the setter's parameter, so the two must be
// changed together.
char *machine_keymap_file_list[3];

namespace {

// LOG_ERR doubles as the mark for "not opened yet", which lets machine_specific_init open the log
// just once.
log_t c64_log = LOG_ERR;
// PAL until the first timing change, so that no caller ever divides by a zero frame.
machine_timing_t c64_timing = {63, 19656, 985248, 50.124542124542124, 312};

char *chargen_rom_name;
char *basic_rom_name;
char *kernal_rom_name;
int romset_chargen_name;
int romset_kernal_name;
int romset_basic_name;
// Starts at 0, which is no valid standard. The first valid value therefore counts as a change in
// set_sync_factor and sends the timing to the other parts.
int sync_factor;
// The largest unsigned value stands for "nothing shown yet", so that second 0 of a tune differs
// from it and is displayed.
unsigned int last_psid_seconds = (unsigned int)-1;

struct timing_row_t {
    int standard;
    machine_timing_t timing;
};

// The columns depend on each other: cycles per frame is line cycles times lines (PAL 63 x 312 =
// 19656), and the frame rate is cycles per second divided by cycles per frame (985248 / 19656 =
// 50.1245). Change one and the others must follow.
constexpr timing_row_t timing_rows[] = {
    {MACHINE_SYNC_PAL, {63, 19656, 985248, 50.124542124542124, 312}},
    {MACHINE_SYNC_NTSC, {65, 17095, 1022730, 59.82626498976309, 263}},
    {MACHINE_SYNC_NTSCOLD, {64, 16768, 1022730, 60.99296278625955, 262}},
    {MACHINE_SYNC_PALN, {65, 20280, 1023440, 50.465483234714, 312}},
};

// Video standard, VICIINewLuminances, CIA model of both, SID model, SID model for engine 7.
struct c64_model_row_t {
    int video;
    int luma;
    // One value serves both CIAs, so a machine with two different CIA models matches no row.
    int cia;
    int sid;
    // Used in place of sid when the engine is SID_ENGINE_FP. Both columns of a row must give the
    // same answer from is_8580, or c64model_get would stop recognising the model under one of the
    // engines.
    int sid_fp;
};

// The row index is the model number that c64_model_names, c64model_get and c64model_set use.
// Inserting a row in the middle renumbers the models after it, and the name table must then be
// adjusted.
constexpr c64_model_row_t c64_model_rows[] = {
    {MACHINE_SYNC_PAL, 1, 0, 0, 11},
    {MACHINE_SYNC_PAL, 1, 1, 1, 16},
    {MACHINE_SYNC_PAL, 0, 0, 0, 11},
    {MACHINE_SYNC_NTSC, 1, 0, 0, 11},
    {MACHINE_SYNC_NTSC, 1, 1, 1, 16},
    {MACHINE_SYNC_NTSCOLD, 0, 0, 0, 11},
    {MACHINE_SYNC_PALN, 1, 0, 0, 11},
};
constexpr int NUM_MODELS = (int)(sizeof(c64_model_rows) / sizeof(c64_model_rows[0]));
constexpr int SID_ENGINE_FP = 7;

struct model_name_t {
    const char *name;
    int model;
};

// Several names may lead to one row index. The search in c64model_from_name stops at the null
// name, so that row has to stay last.
constexpr model_name_t c64_model_names[] = {
    {"c64", 0}, {"breadbox", 0}, {"pal", 0}, {"c64c", 1}, {"c64new", 1}, {"newpal", 1},
    {"c64old", 2}, {"oldpal", 2}, {"ntsc", 3}, {"c64ntsc", 3}, {"c64cntsc", 4}, {"newntsc", 4},
    {"c64newntsc", 4}, {"oldntsc", 5}, {"c64oldntsc", 5}, {"paln", 6}, {"drean", 6},
    {nullptr, C64MODEL_UNKNOWN},
};

// Reduces the model numbers of the different engines to one of two chip families, so that 1 and 16
// compare as equal in kind. Numbers not listed, such as 0 and 11, count as the other family.
bool is_8580(int sid_model)
{
    switch (sid_model) {
    case 1: case 2: case 16: case 17: case 18: case 19:
        return true;
    default:
        return false;
    }
}

// Serial and tape traps of the Kernal; their handlers belong to the serial and tape layers.
const trap_t c64_serial_traps[] = {
    {"SerialListen", 0xed24, 0xedab, {0x20, 0x97, 0xee}, serial_attention_handler, c64memrom_trap_read, c64memrom_trap_store},
    {"SerialSaListen", 0xed37, 0xedab, {0x20, 0x8e, 0xee}, serial_attention_handler, c64memrom_trap_read, c64memrom_trap_store},
    {"SerialSendByte", 0xed41, 0xedab, {0x20, 0x97, 0xee}, serial_send_handler, c64memrom_trap_read, c64memrom_trap_store},
    {"SerialReceiveByte", 0xee14, 0xedab, {0xa9, 0x00, 0x85}, serial_receive_handler, c64memrom_trap_read, c64memrom_trap_store},
    {"SerialReady", 0xeea9, 0xedab, {0xad, 0x00, 0xdd}, serial_ready_handler, c64memrom_trap_read, c64memrom_trap_store},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr},
};

// Not installed by a call of its own: it travels inside tapeinit to tape_init, while the serial
// table goes straight to serial_init. Neither is installed in zsid_mode.
const trap_t c64_tape_traps[] = {
    {"TapeFindHeader", 0xf72f, 0xf732, {0x20, 0x41, 0xf8}, tape_find_header_trap, c64memrom_trap_read, c64memrom_trap_store},
    {"TapeReceive", 0xf8a1, 0xfc93, {0x20, 0xbd, 0xfc}, tape_receive_trap, c64memrom_trap_read, c64memrom_trap_store},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr},
};

// The values are matched to fields by position alone. 0x277 and 0xc6 are the Kernal's keyboard
// buffer and its character count, the same addresses that machine_specific_init gives to
// kbdbuf_init.
const tape_init_t tapeinit = {
    0xb2, 0x90, 0x93, 0x29f, 0, 0xc1, 0xae, 0x277, 0xc6, c64_tape_traps, 288, 432, 440, 584, 592, 800,
};

// Settings.

// A ROM that does not load leaves the name as it was: the old ROM is still in place, and a
// settings save must not write a name the next start cannot load.
int set_rom_name(char **var, const char *name, int (*load)(const char *))
{
    // A copy is taken because util_string_set is about to replace the string behind var. had_name
    // keeps a null name apart from an empty one, so that a rollback restores exactly what was
    // there.
    std::string old_name = *var != nullptr ? *var : "";
    bool had_name = *var != nullptr;
    // A negative result ends the call as a success without loading any ROM.
    if (util_string_set(var, name) < 0) {
        return 0;
    }
    if (load(*var) < 0) {
        util_string_set(var, had_name ? old_name.c_str() : nullptr);
        return -1;
    }
    return 0;
}

int set_chargen_rom_name(const char *val, void *param)
{
    (void)param;
    return set_rom_name(&chargen_rom_name, val, c64rom_load_chargen);
}

int set_kernal_rom_name(const char *val, void *param)
{
    (void)param;
    return set_rom_name(&kernal_rom_name, val, c64rom_load_kernal);
}

int set_basic_rom_name(const char *val, void *param)
{
    (void)param;
    return set_rom_name(&basic_rom_name, val, c64rom_load_basic);
}

int set_kernal_revision(const char *val, void *param)
{
    (void)param;
    util_string_set(&kernal_revision, val);
    return 0;
}

int set_sync_factor(int val, void *param)
{
    (void)param;
    // The standards run from -4 (PAL-N) to -1 (PAL), so the lower bound is PALN and the upper one
    // PAL.
    if (val < MACHINE_SYNC_PALN || val > MACHINE_SYNC_PAL) {
        return -1;
    }
    int change = val != sync_factor;
    sync_factor = val;
    // machine_change_timing always requests a hard reset, so setting the same standard again must
    // not reach it.
    if (change) {
        int border_mode = 0;
        // c64_resources_init runs before vicii_resources_init, so this setting may not be
        // registered yet. Mode 0 then stands in.
        if (resources_get_int("VICIIBorderMode", &border_mode) < 0) {
            border_mode = 0;
        }
        // The border mode is folded in above the standard's low bits: PAL with mode 1 is -1 ^
        // 0x1000 = -4097, which machine_change_timing takes apart again.
        machine_change_timing(val ^ ((int64_t)border_mode * 0x1000));
    }
    return 0;
}

// One setter serves the three Romset settings: each row passes the address of its own variable as
// param. Any integer is accepted.
int set_romset_flag(int val, void *param)
{
    *(int *)param = val;
    return 0;
}

int set_cia1_model(int val, void *param)
{
    (void)param;
    if (val < 0 || val > 1) {
        return -1;
    }
    // The new value is stored before the update call, so the chip code can read it from
    // cia1_model, and an unchanged value leaves the running chip alone.
    int old = cia1_model;
    cia1_model = val;
    if (old != val) {
        cia1_update_model();
    }
    return 0;
}

int set_cia2_model(int val, void *param)
{
    (void)param;
    if (val < 0 || val > 1) {
        return -1;
    }
    int old = cia2_model;
    cia2_model = val;
    if (old != val) {
        cia2_update_model();
    }
    return 0;
}

const resource_string_t resources_string[] = {
    {"ChargenName", "chargen", RES_EVENT_NO, nullptr, &chargen_rom_name, set_chargen_rom_name, nullptr},
    {"KernalName", "kernal", RES_EVENT_NO, nullptr, &kernal_rom_name, set_kernal_rom_name, nullptr},
    {"BasicName", "basic", RES_EVENT_NO, nullptr, &basic_rom_name, set_basic_rom_name, nullptr},
    {"KernalRev", "", RES_EVENT_SAME, nullptr, &kernal_revision, set_kernal_revision, nullptr},
    {"KeymapSymFile", "sdl_sym.zkm", RES_EVENT_NO, nullptr, &machine_keymap_file_list[0], keyboard_set_keymap_file, (void *)0},
    {"KeymapPosFile", "sdl_pos.zkm", RES_EVENT_NO, nullptr, &machine_keymap_file_list[1], keyboard_set_keymap_file, (void *)1},
    {"KeymapSymDeFile", "sdl_sym.zkm", RES_EVENT_NO, nullptr, &machine_keymap_file_list[2], keyboard_set_keymap_file, (void *)2},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"MachineVideoStandard", MACHINE_SYNC_PAL, RES_EVENT_SAME, 0, &sync_factor, set_sync_factor, nullptr},
    {"RomsetChargenName", 0, RES_EVENT_NO, 0, &romset_chargen_name, set_romset_flag, &romset_chargen_name},
    {"RomsetKernalName", 0, RES_EVENT_NO, 0, &romset_kernal_name, set_romset_flag, &romset_kernal_name},
    {"RomsetBasicName", 0, RES_EVENT_NO, 0, &romset_basic_name, set_romset_flag, &romset_basic_name},
    {"CIA1Model", 0, RES_EVENT_SAME, 0, &cia1_model, set_cia1_model, nullptr},
    {"CIA2Model", 0, RES_EVENT_SAME, 0, &cia2_model, set_cia2_model, nullptr},
    {"KeymapIndex", 0, RES_EVENT_NO, 0, &machine_keymap_index, keyboard_set_keymap_index, nullptr},
    {"SidStereoAddressStart", 0xde00, RES_EVENT_SAME, 0, &sid_stereo_address_start, sid_set_stereo_address, nullptr},
    RESOURCE_INT_LIST_END,
};

// Options.

int set_video_standard_option(const char *value, void *param)
{
    (void)value;
    // The standard travels inside the pointer parameter, and the cast through intptr_t brings the
    // negative value back. Going through the resource layer lets set_sync_factor check it and
    // change the timing.
    return resources_set_int("MachineVideoStandard", (int)(intptr_t)param);
}

int set_cia_model_option(const char *value, void *param)
{
    (void)param;
    int model = atoi(value);
    set_cia1_model(model, nullptr);
    set_cia2_model(model, nullptr);
    return 0;
}

int set_model_option(const char *value, void *param)
{
    (void)param;
    // The name is resolved before any setting is touched, so an unknown name fails with the
    // machine unchanged.
    int model = c64model_from_name(value);
    if (model == C64MODEL_UNKNOWN) {
        return -1;
    }
    c64model_set(model);
    return 0;
}

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_CALL("-pal", 0, set_video_standard_option, MACHINE_SYNC_PAL, nullptr, "Use PAL sync factor"),
    CMDLINE_ROW_CALL("-ntsc", 0, set_video_standard_option, MACHINE_SYNC_NTSC, nullptr, "Use NTSC sync factor"),
    CMDLINE_ROW_CALL("-ntscold", 0, set_video_standard_option, MACHINE_SYNC_NTSCOLD, nullptr,
             "Use old NTSC sync factor"),
    CMDLINE_ROW_CALL("-paln", 0, set_video_standard_option, MACHINE_SYNC_PALN, nullptr, "Use PAL-N sync factor"),
    CMDLINE_ROW_SET_ARG("-kernal", "KernalName", "<name>", "Specify name of Kernal ROM image"),
    CMDLINE_ROW_SET_ARG("-basic", "BasicName", "<name>", "Specify name of BASIC ROM image"),
    CMDLINE_ROW_SET_ARG("-chargen", "ChargenName", "<name>", "Specify name of character generator ROM image"),
    CMDLINE_ROW_SET_ARG("-kernalrev", "KernalRev", "<revision>", "Patch the Kernal ROM to the specified <revision>"),
    CMDLINE_ROW_SET_ARG("-keymap", "KeymapIndex", "<number>",
            "Specify index of keymap file (0=symbolic, 1=positional, 2=symbolic German)"),
    CMDLINE_ROW_SET_ARG("-symkeymap", "KeymapSymFile", "<name>", "Specify name of symbolic keymap file"),
    CMDLINE_ROW_SET_ARG("-symdekeymap", "KeymapSymDeFile", "<name>", "Specify name of symbolic German keymap file"),
    CMDLINE_ROW_SET_ARG("-poskeymap", "KeymapPosFile", "<name>", "Specify name of positional keymap file"),
    CMDLINE_ROW_CALL("-ciamodel", 1, set_cia_model_option, 0, "<model>", "Set both CIA models (0 = old 6526, 1 = new 6526A)"),
    CMDLINE_ROW_SET_ARG("-cia1model", "CIA1Model", "<model>", "Set CIA 1 model (0 = old 6526, 1 = new 6526A)"),
    CMDLINE_ROW_SET_ARG("-cia2model", "CIA2Model", "<model>", "Set CIA 2 model (0 = old 6526, 1 = new 6526A)"),
    CMDLINE_ROW_CALL("-model", 1, set_model_option, 0, "<model>",
             "Set C64 model (c64/c64c/c64old, ntsc/newntsc/oldntsc, drean)"),
    CMDLINE_LIST_END,
};

// Per frame: the SID player's clock, or drives, autostart and screenshots; then the clock guard.
void machine_vsync_hook(void)
{
    // Only the clock guard is shared with the normal path. Drives and autostart are skipped, since
    // machine_specific_init does not set them up in this mode.
    if (zsid_mode) {
        unsigned int seconds = c64_psid_seconds(psid_increment_frames(), c64_timing.cycles_per_frame,
                                                c64_timing.cycles_per_second);
        // The hook runs every frame, but the display needs a new value only about once in 50 PAL
        // frames.
        if (seconds != last_psid_seconds) {
            zsid_ui_display_time(seconds);
            last_psid_seconds = seconds;
        }
        clk_guard_prevent_overflow(maincpu_clk_guard);
        return;
    }

    network_hook();
    drive_vsync_hook();
    autostart_advance();
    screenshot_record();
    // The main clock's guard runs first because its result is what the drive CPUs receive, so that
    // their clocks are adjusted by the same amount.
    CLOCK sub = clk_guard_prevent_overflow(maincpu_clk_guard);
    drivecpu_prevent_clk_overflow_all(sub);
}

}  // namespace

// A 64-bit product: frames x cycles per frame passes 2^32 after about 72 minutes of PAL.
unsigned int c64_psid_seconds(unsigned int frames, int cycles_per_frame, int cycles_per_second)
{
    unsigned long long cycles = (unsigned long long)frames * (unsigned long long)cycles_per_frame;
    // The division rounds down: 50 PAL frames are 982800 cycles and give 0, while 51 frames are
    // 1002456 cycles and give 1. A rate of zero or less gives 0 instead of a division by zero.
    return cycles_per_second > 0 ? (unsigned int)(cycles / (unsigned long long)cycles_per_second) : 0;
}

int c64_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void c64_resources_shutdown(void)
{
    lib_free(chargen_rom_name);
    lib_free(basic_rom_name);
    lib_free(kernal_rom_name);
    lib_free(kernal_revision);
    // Cleared after the release so that no setting is left pointing at freed memory. The loop
    // below takes its entries by reference for the same reason, so the null lands in the array
    // itself.
    chargen_rom_name = basic_rom_name = kernal_rom_name = kernal_revision = nullptr;
    for (char *&name : machine_keymap_file_list) {
        lib_free(name);
        name = nullptr;
    }
}

int c64_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

const machine_timing_t *c64_get_timing(void)
{
    return &c64_timing;
}

void machine_change_timing(int64_t timeval)
{
    int border_mode = 0;
    int64_t standard = timeval;
    // XOR with 0x1000 moves the four standards as a block to -4100 through -4097, and 0x2000 moves
    // them to -8196 through -8193. The ranges do not overlap, and a second XOR gives the plain
    // standard back.
    if (timeval >= (MACHINE_SYNC_PALN ^ 0x1000) && timeval <= (MACHINE_SYNC_PAL ^ 0x1000)) {
        border_mode = 1;
        standard = timeval ^ 0x1000;
    } else if (timeval >= (MACHINE_SYNC_PALN ^ 0x2000) && timeval <= (MACHINE_SYNC_PAL ^ 0x2000)) {
        border_mode = 2;
        standard = timeval ^ 0x2000;
    }

    bool known = false;
    for (const timing_row_t &row : timing_rows) {
        if (row.standard == standard) {
            c64_timing = row.timing;
            known = true;
        }
    }
    // An unknown value leaves the previous timing in c64_timing. The calls below still send it
    // out, and the reset still follows.
    if (!known) {
        log_error(c64_log, "Unknown machine timing.");
    }

    // From here on the parts read the row just copied into c64_timing, so the table lookup has to
    // come first.
    vsync_set_machine_parameter(c64_timing.frame_rate, c64_timing.cycles_per_second);
    sound_set_machine_parameter(c64_timing.cycles_per_second, c64_timing.cycles_per_frame);
    debug_set_machine_parameter((unsigned int)c64_timing.line_cycles, (unsigned int)c64_timing.frame_lines);
    drive_set_machine_parameter(c64_timing.cycles_per_second);
    serial_iec_device_set_machine_parameter(c64_timing.cycles_per_second);
    sid_set_machine_parameter(c64_timing.cycles_per_second);
    // Settings can be registered and defaulted before the scheduler exists (tests of the frame).
    if (maincpu_clk_guard != nullptr) {
        clk_guard_set_clk_base(maincpu_clk_guard, (CLOCK)c64_timing.cycles_per_frame);
    }
    vicii_change_timing(&c64_timing, border_mode);
    cia1_set_timing(machine_context.cia1, c64_timing.cycles_per_frame);
    cia2_set_timing(machine_context.cia2, c64_timing.cycles_per_frame);

    machine_trigger_reset(MACHINE_RESET_MODE_HARD);
}

// Compares exactly, including case. A null or unlisted name gives C64MODEL_UNKNOWN, which lies
// outside the row indices.
int c64model_from_name(const char *name)
{
    if (name == nullptr) {
        return C64MODEL_UNKNOWN;
    }
    for (int i = 0; c64_model_names[i].name != nullptr; i++) {
        if (strcmp(c64_model_names[i].name, name) == 0) {
            return c64_model_names[i].model;
        }
    }
    return C64MODEL_UNKNOWN;
}

// Works the model out from the current settings instead of remembering the last choice, so
// changing a single setting can turn it into C64MODEL_UNKNOWN. It returns -1 if a setting cannot
// be read.
int c64model_get(void)
{
    int video, sid_model, cia1, cia2, luma;
    if (resources_get_int("MachineVideoStandard", &video) < 0 || resources_get_int("SidModel", &sid_model) < 0
        || resources_get_int("CIA1Model", &cia1) < 0 || resources_get_int("CIA2Model", &cia2) < 0
        || resources_get_int("VICIINewLuminances", &luma) < 0) {
        return -1;
    }
    if (cia1 != cia2) {
        return C64MODEL_UNKNOWN;
    }
    int sid_8580 = is_8580(sid_model);
    for (int i = 0; i < NUM_MODELS; i++) {
        const c64_model_row_t &row = c64_model_rows[i];
        // For example PAL, new luminances, CIA model 1 and SID model 16 match row 1. With old
        // luminances, CIA model 0 and SID model 0, PAL matches row 2. The SID is compared by
        // family, so the engine in use does not matter.
        if (row.video == video && row.luma == luma && row.cia == (cia1 == 1) && (row.sid == 1) == (sid_8580 != 0)) {
            return i;
        }
    }
    return C64MODEL_UNKNOWN;
}

void c64model_set(int model)
{
    // Choosing the current model again does nothing, which avoids a needless hard reset. The -1
    // and 99 that c64model_get can return never equal a model that passed the range check.
    if (model < 0 || model >= NUM_MODELS || model == c64model_get()) {
        return;
    }
    const c64_model_row_t &row = c64_model_rows[model];
    resources_set_int("MachineVideoStandard", row.video);
    resources_set_int("CIA1Model", row.cia);
    resources_set_int("CIA2Model", row.cia);
    resources_set_int("VICIINewLuminances", row.luma);

    int engine = 0, old_model = 0;
    resources_get_int("SidEngine", &engine);
    resources_get_int("SidModel", &old_model);
    int new_model = engine == SID_ENGINE_FP ? row.sid_fp : row.sid;
    // Engine 7 wants the row's exact model, so 17 becomes 16. The other engines switch only when
    // the chip family changes: with engine 0, model 2 stays in place for a row that asks for 1.
    if ((engine == SID_ENGINE_FP && new_model != old_model) || is_8580(old_model) != is_8580(new_model)) {
        sid_set_engine_model(engine, new_model);
    }
}

// Machine interface.

void machine_setup_context(void)
{
    cia1_setup_context(&machine_context);
    cia2_setup_context(&machine_context);
    cartridge_setup_context(&machine_context);
    machine_printer_setup_context(&machine_context);
}

int machine_resources_init(void)
{
    // The chain stops at the first module that fails, and those after it are not registered.
    // Modules registered earlier are not undone here.
    if (traps_resources_init() < 0 || vsync_resources_init() < 0 || machine_video_resources_init() < 0
        || c64_resources_init() < 0 || c64export_resources_init() < 0 || plus60k_resources_init() < 0
        || plus256k_resources_init() < 0 || c64_256k_resources_init() < 0 || vicii_resources_init() < 0
        || sound_resources_init() < 0 || sid_resources_init() < 0 || rs232drv_resources_init() < 0
        || rsuser_resources_init() < 0 || serial_resources_init() < 0 || printer_resources_init() < 0
        || mouse_resources_init() < 0 || lightpen_resources_init() < 0 || drive_resources_init() < 0
        || datasette_resources_init() < 0 || c64_glue_resources_init() < 0 || cartridge_resources_init() < 0) {
        return -1;
    }
    if (zsid_mode && psid_init_resources() < 0) {
        return -1;
    }
    return 0;
}

int machine_cmdline_options_init(void)
{
    // Tune playing offers only the options for sound, SID, the player and frame timing.
    if (zsid_mode) {
        if (sound_cmdline_options_init() < 0 || sid_cmdline_options_init() < 0 || psid_init_cmdline_options() < 0
            || vsync_cmdline_options_init() < 0) {
            return -1;
        }
        return 0;
    }
    if (traps_cmdline_options_init() < 0 || vsync_cmdline_options_init() < 0 || video_init_cmdline_options() < 0
        || c64_cmdline_options_init() < 0 || plus60k_cmdline_options_init() < 0
        || plus256k_cmdline_options_init() < 0 || c64_256k_cmdline_options_init() < 0
        || vicii_cmdline_options_init() < 0 || sound_cmdline_options_init() < 0 || sid_cmdline_options_init() < 0
        || rs232drv_cmdline_options_init() < 0 || rsuser_cmdline_options_init() < 0
        || serial_cmdline_options_init() < 0 || printer_cmdline_options_init() < 0
        || mouse_cmdline_options_init() < 0 || lightpen_cmdline_options_init() < 0
        || drive_cmdline_options_init() < 0 || datasette_cmdline_options_init() < 0
        || c64_glue_cmdline_options_init() < 0 || cartridge_cmdline_options_init() < 0) {
        return -1;
    }
    return 0;
}

int machine_specific_init(void)
{
    if (c64_log == LOG_ERR) {
        c64_log = log_open("C64");
    }

    // Memory contents come first: if they cannot be loaded, init ends before any device has been
    // started.
    if (mem_load() < 0) {
        return -1;
    }

    if (!zsid_mode) {
        traps_init();
        if (serial_init(c64_serial_traps) < 0) {
            return -1;
        }
        serial_trap_init(0xa4);
        serial_iec_bus_init();
        rs232drv_init();
        c64_rsuser_init();
        printer_init();
        tape_init(&tapeinit);
        datasette_init();
        drive_init();
        // The first argument is three seconds of the PAL clock whatever the standard, which is
        // about 2.89 seconds at the NTSC rate.
        autostart_init((CLOCK)(3 * 985248), 1, 0xcc, 0xd1, 0xd3, 0xd5);
    }

    // The call is made in every mode, and a null result is accepted only when video is disabled.
    if (vicii_init(0) == nullptr && !video_disabled_mode) {
        return -1;
    }

    c64_mem_init();
    cia1_init(machine_context.cia1);
    cia2_init(machine_context.cia2);

    if (!zsid_mode) {
        c64keyboard_init();
    }

    // Static storage keeps these valid after this function returns, since monitor_init is given
    // their addresses.
    static monitor_cpu_type_t asm6502;
    static monitor_interface_t *drive_interfaces[4];
    static monitor_cpu_type_t *asmarray[2];
    asm6502_init(&asm6502);
    for (unsigned int dnr = 0; dnr < 4; dnr++) {
        drive_interfaces[dnr] = drivecpu_monitor_interface_get(dnr);
    }
    asmarray[0] = &asm6502;
    // The null entry marks the end of the list of CPU types.
    asmarray[1] = nullptr;
    monitor_init(maincpu_monitor_interface_get(), drive_interfaces, asmarray);

    vsync_init(machine_vsync_hook);
    // The timing may have been set by a setting before vsync_init ran, so the current figures are
    // handed over again.
    vsync_set_machine_parameter(c64_timing.frame_rate, c64_timing.cycles_per_second);
    sound_init((unsigned int)c64_timing.cycles_per_second, (unsigned int)c64_timing.cycles_per_frame);
    // The last argument is cycles per frame times frames per second, which comes to one second of
    // machine time, about 985248 cycles for PAL.
    kbdbuf_init(0x277, 0xc6, 10, (CLOCK)((double)c64_timing.cycles_per_frame * c64_timing.frame_rate));

    if (!console_mode) {
        if (zsid_mode) {
            zsid_ui_init();
        } else {
            c64ui_init();
        }
    }

    c64_glue_init();

    if (!zsid_mode) {
        plus60k_init();
        plus256k_init();
        c64_256k_init();
        mouse_init();
        lightpen_init();
        // The light pen code reaches the VIC-II only through these two callbacks, registered once
        // both sides have been initialised.
        lightpen_register_timing_callback(vicii_lightpen_timing, 0);
        lightpen_register_trigger_callback(vicii_trigger_light_pen);
        c64iec_init();
        c64fastiec_init();
        cartridge_init();
    }

    machine_drive_stub();
    return 0;
}

void machine_specific_reset(void)
{
    serial_traps_reset();
    // A core test may run the CPU without the machine's chips.
    if (machine_context.cia1 != nullptr) {
        ciacore_reset(machine_context.cia1);
        ciacore_reset(machine_context.cia2);
    }
    sid_reset();
    if (!zsid_mode) {
        rs232drv_reset();
        rsuser_reset();
        printer_reset();
    }
    vicii_reset();
    // The driver and tune are set up only after the chips above have been reset. The early return
    // skips devices that machine_specific_init did not start in this mode.
    if (zsid_mode) {
        psid_init_driver();
        psid_init_tune();
        return;
    }
    cartridge_reset();
    drive_reset();
    datasette_reset();
    plus60k_reset();
    plus256k_reset();
    // Has to follow vicii_reset, because an enabled 256K expansion points the VIC-II at its own
    // RAM here.
    c64_256k_reset();
}

void machine_specific_powerup(void)
{
    vicii_reset_registers();
}

void machine_specific_shutdown(void)
{
    // Tape and cartridge images are detached while the chips and the cartridge code are still up.
    tape_image_detach_internal(1);
    cartridge_detach_image(-1);
    ciacore_shutdown(machine_context.cia1);
    ciacore_shutdown(machine_context.cia2);
    // Cleared so that the null check in machine_specific_reset recognises a machine whose CIAs are
    // gone.
    machine_context.cia1 = nullptr;
    machine_context.cia2 = nullptr;
    vicii_shutdown();
    plus60k_shutdown();
    plus256k_shutdown();
    c64_256k_shutdown();
    cartridge_shutdown();
    if (zsid_mode) {
        zsid_ui_close();
    }
    c64ui_shutdown();
}

// Belongs after machine_specific_shutdown: c64_256k_shutdown there still hands over the expansion
// record with its image name, and c64_256k_resources_shutdown frees that name here.
void machine_resources_shutdown(void)
{
    serial_shutdown();
    video_resources_shutdown();
    c64_resources_shutdown();
    plus60k_resources_shutdown();
    plus256k_resources_shutdown();
    c64_256k_resources_shutdown();
    sound_resources_shutdown();
    rs232drv_resources_shutdown();
    printer_resources_shutdown();
    drive_resources_shutdown();
    cartridge_resources_shutdown();
}

long machine_get_cycles_per_second(void)
{
    return c64_timing.cycles_per_second;
}

long machine_get_cycles_per_frame(void)
{
    return c64_timing.cycles_per_frame;
}

void machine_get_line_cycle(unsigned int *line, unsigned int *cycle, int *half_cycle)
{
    CLOCK cpl = (CLOCK)(c64_timing.line_cycles > 0 ? c64_timing.line_cycles : 63);
    CLOCK lines = (CLOCK)(c64_timing.frame_lines > 0 ? c64_timing.frame_lines : 312);
    *line = (unsigned int)((maincpu_clk / cpl) % lines);
    *cycle = (unsigned int)(maincpu_clk % cpl);
    *half_cycle = -1;
}

int machine_has_restore_key(void)
{
    return 1;
}

void machine_set_restore_key(int pressed)
{
    c64keyboard_restore_key(pressed);
}

int machine_num_keyboard_mappings(void)
{
    // Must agree with the size of machine_keymap_file_list.
    return 3;
}

int machine_tape_type_default(void)
{
    return 3;
}

const char *machine_get_name(void)
{
    return zsid_mode ? "ZSID" : machine_name;
}

int machine_addr_in_ram(unsigned int addr)
{
    // Judges by address alone and ignores which banks are switched in: the BASIC and Kernal ranges
    // never count as RAM, while 0xc000 through 0xdfff always do.
    if ((addr >= 0xa000 && addr <= 0xbfff) || addr >= 0xe000) {
        return 0;
    }
    if (addr >= 0x8000 && addr <= 0x9fff) {
        int type;
        // The range from 0x8000 counts as RAM when the cartridge type is -1 or the setting cannot
        // be read.
        if (resources_get_int("CartridgeType", &type) == 0 && type != -1) {
            return 0;
        }
    }
    return 1;
}

struct image_contents_s *machine_diskcontents_bus_read(unsigned int unit)
{
    return diskcontents_iec_read(unit);
}

void machine_update_memory_ptrs(void)
{
    vicii_update_memory_ptrs_external();
}

int machine_screenshot(struct screenshot_s *screenshot, struct video_canvas_s *canvas)
{
    // Null is tested separately, because without a VIC-II canvas two null pointers would compare
    // as equal.
    if (canvas == nullptr || canvas != vicii_get_canvas()) {
        return -1;
    }
    vicii_screenshot(screenshot);
    return 0;
}

void machine_play_psid(int tune)
{
    psid_set_tune(tune);
}

int machine_autodetect_psid(const char *name)
{
    if (name == nullptr) {
        return -1;
    }
    return psid_load_file(name);
}

int machine_read_snapshot(const char *name, int event_mode)
{
    return c64_snapshot_read(name, event_mode);
}

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode)
{
    return c64_snapshot_write(name, save_roms, save_disks, event_mode);
}

void machine_handle_pending_alarms(int num_write_cycles)
{
    vicii_handle_pending_alarms_external(num_write_cycles);
}
