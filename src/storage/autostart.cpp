// Autostart: recognise the file, reset, then type LOAD and RUN as the screen asks for them.

#include "storage/autostart.h"

#include <cstring>
#include <string>

#include "c64/c64.h"
#include "c64/c64fanout.h"
#include "c64/c64hooks.h"
#include "c64/kbdbuf.h"
#include "core/event.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "frame/archdep.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "storage/attach.h"
#include "storage/datasette.h"
#include "storage/fileio.h"
#include "storage/imagecontents.h"
#include "storage/tapeimage.h"
#include "storage/vdrive.h"

// Set to 1 just before autostart resets the machine itself, so that autostart_reset does not take
// this reset for a user's and cancel the start. autostart_reset puts it back to 0.
int autostart_ignore_reset = 0;

namespace {

log_t autostart_log = LOG_ERR;

// Follows the delay given to autostart_reinit: a delay of 0 switches autostart off.
int autostart_enabled;
CLOCK autostart_initial_delay_cycles;
// True only when both the machine and the user's setting allow autostart to switch true drive
// emulation; recomputed whenever either changes.
int handle_drive_true_emulation_overridden;
int handle_drive_true_emulation_by_machine;
// Addresses in the machine's memory that autostart_screen_check reads: a cursor flag, the two-byte
// pointer to the screen line, the cursor column, and the line length. A negative autostart_lnmx is
// not an address but the fixed length itself.
int autostart_blnsw;
int autostart_pnt;
int autostart_pntr;
int autostart_lnmx;

// The step autostart_advance works on next. Between calls it carries all the progress, as each
// call does at most one step.
autostart_state_t autoload_state = AUTOSTART_NONE;
// Owned here; null stands for the first program. It is freed once the LOAD text has been typed or
// the snapshot read.
char *autostart_program_name;
int autostart_run_mode;  // 1: load only
// 1 from the reset request until the CPU clock is seen below the initial delay.
int autostart_wait_for_reset;
// Whether check_rom_area has seen the CPU in the ROM since loading began.
int entered_rom;
// The user's values from before autostart changed them, to be put back at the end; -1 means not
// read yet.
int orig_drive_true_emulation_state = -1;
int orig_warp_mode = -1;

// Settings.
int basic_load;
int run_with_colon;
int handle_tde_setting;
int autostart_warp;
int prg_mode;
char *prg_disk_image;
char *prg_disk_image_factory;

// Shared setter for on/off settings: param points to the variable, and any nonzero value is stored
// as 1.
int set_flag(int value, void *param)
{
    *static_cast<int *>(param) = value ? 1 : 0;
    return 0;
}

int set_handle_tde(int value, void *)
{
    handle_tde_setting = value ? 1 : 0;
    handle_drive_true_emulation_overridden = handle_drive_true_emulation_by_machine && handle_tde_setting;
    return 0;
}

int set_prg_mode(int value, void *)
{
    prg_mode = value;
    return 0;
}

int set_prg_disk_image(const char *value, void *)
{
    util_string_set(&prg_disk_image, value != nullptr ? value : "");
    return 0;
}

// Not const, because autostart_resources_init fills in the factory value, a path known only at run
// time.
resource_string_t resources_string[] = {
    {"AutostartPrgDiskImage", nullptr, RES_EVENT_NO, nullptr, &prg_disk_image, set_prg_disk_image, nullptr},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"AutostartBasicLoad", 0, RES_EVENT_NO, 0, &basic_load, set_flag, &basic_load},
    {"AutostartRunWithColon", 0, RES_EVENT_NO, 0, &run_with_colon, set_flag, &run_with_colon},
    {"AutostartHandleTrueDriveEmulation", 0, RES_EVENT_NO, 0, &handle_tde_setting, set_handle_tde, nullptr},
    {"AutostartWarp", 1, RES_EVENT_NO, 0, &autostart_warp, set_flag, &autostart_warp},
    {"AutostartPrgMode", 0, RES_EVENT_NO, 0, &prg_mode, set_prg_mode, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-basicload", "AutostartBasicLoad", 1, "On autostart, load to BASIC start (without ',1')"),
    CMDLINE_ROW_SET("+basicload", "AutostartBasicLoad", 0, "On autostart, load with ',1'"),
    CMDLINE_ROW_SET("-autostartwithcolon", "AutostartRunWithColon", 1,
                    "On autostart, use the 'RUN' command with a colon, i.e., 'RUN:'"),
    CMDLINE_ROW_SET("+autostartwithcolon", "AutostartRunWithColon", 0,
                    "On autostart, do not use the 'RUN' command with a colon; i.e., 'RUN'"),
    CMDLINE_ROW_SET("-autostart-handle-tde", "AutostartHandleTrueDriveEmulation", 1,
                    "Handle True Drive Emulation on autostart"),
    CMDLINE_ROW_SET("+autostart-handle-tde", "AutostartHandleTrueDriveEmulation", 0,
                    "Do not handle True Drive Emulation on autostart"),
    CMDLINE_ROW_SET("-autostart-warp", "AutostartWarp", 1, "Enable warp mode during autostart"),
    CMDLINE_ROW_SET("+autostart-warp", "AutostartWarp", 0, "Disable warp mode during autostart"),
    CMDLINE_ROW_SET_ARG("-autostartprgmode", "AutostartPrgMode", "<mode>", "Set autostart mode for PRG files"),
    CMDLINE_ROW_SET_ARG("-autostartprgdiskimage", "AutostartPrgDiskImage", "<name>",
                        "Set disk image for autostart of PRG files"),
    CMDLINE_LIST_END,
};

const char *run_text(void)
{
    return run_with_colon ? "RUN:\r" : "RUN\r";
}

void release_name(void)
{
    lib_free(autostart_program_name);
    autostart_program_name = nullptr;
}

// An unknown setting reads as 0, so callers treat it as switched off.
int get_setting(const char *name)
{
    int value = 0;
    if (resources_get_int(name, &value) < 0) {
        return 0;
    }
    return value;
}

void set_true_drive_emulation(int on)
{
    resources_set_int("DriveTrueEmulation", on);
    ui_update_menus();
}

// Warp is switched off only if autostart found it off and switched it on. A user who was already
// in warp mode keeps it.
void disable_warp_if_was_requested(void)
{
    if (autostart_warp && orig_warp_mode == 0) {
        log_message(autostart_log, "Turning Warp mode off");
        resources_set_int("WarpMode", 0);
        ui_update_menus();
    }
}

void enable_warp_if_requested(void)
{
    if (!autostart_warp) {
        return;
    }
    orig_warp_mode = get_setting("WarpMode");
    if (!orig_warp_mode) {
        log_message(autostart_log, "Turning Warp mode on");
        resources_set_int("WarpMode", 1);
        ui_update_menus();
    }
}

// Catches programs that start themselves, so that no READY. ever appears. Successive calls first
// see the CPU above $dfff and later back in RAM; the second sighting means the loaded code is
// running, and autostart ends without typing RUN.
void check_rom_area(void)
{
    if (!entered_rom) {
        if (reg_pc > 0xdfff) {
            log_message(autostart_log, "Entered ROM at $%04x", reg_pc);
            entered_rom = 1;
        }
    } else if (machine_addr_in_ram(reg_pc)) {
        log_message(autostart_log, "Left ROM for $%04x", reg_pc);
        disable_warp_if_was_requested();
        autoload_state = AUTOSTART_DONE;
    }
}

// Ends with an error but leaves warp alone, which suits the snapshot start, as that never turns
// warp on. The other steps use fail.
void stop_step(void)
{
    autoload_state = AUTOSTART_ERROR;
    release_name();
    log_error(autostart_log, "Turned off.");
}

void fail(void)
{
    disable_warp_if_was_requested();
    stop_step();
}

// Ends a disk load done through the virtual drive and gives the user back the true drive emulation
// and warp state. It runs as the bus end-of-file callback and also from autostart_reset when a
// start is cut short.
void finish_step(void)
{
    if (handle_drive_true_emulation_overridden) {
        // The program was loaded by the virtual drive, so the emulated drive knows nothing of the
        // disk. The disk ID and last sector are fetched before the switch and written into the
        // memory of unit 8's drive after it, so a program that goes on loading finds the drive as
        // if it had done the work.
        if (orig_drive_true_emulation_state) {
            log_message(autostart_log, "Turning true drive emulation on.");
            BYTE id[2] = {0, 0};
            unsigned int track = 0;
            unsigned int sector = 0;
            BYTE *buffer = nullptr;
            vdrive_bam_get_disk_id(8, id);
            vdrive_get_last_read(&track, &sector, &buffer);
            set_true_drive_emulation(1);
            drive_set_disk_memory(id, track, sector, drive_context[0]);
            drive_set_last_read(track, sector, buffer, drive_context[0]);
        } else {
            set_true_drive_emulation(0);
        }
    }
    // autostart_reset sets the state to none before calling, which keeps a cancelled start from
    // being reported as loaded.
    if (autoload_state != AUTOSTART_NONE) {
        log_message(autostart_log, autostart_run_mode ? "Program loaded." : "Starting program.");
    }
    machine_bus_eof_callback_set(nullptr);
    disable_warp_if_was_requested();
    autoload_state = AUTOSTART_DONE;
}

// Runs at the first bus attention after LOAD. RUN is queued now and waits in the keyboard buffer
// while the load goes on. The callback then removes itself, so RUN is typed once, and leaves the
// end of the file to finish_step.
void bus_attention(void)
{
    if (!autostart_run_mode) {
        kbdbuf_feed(run_text());
    }
    machine_bus_attention_callback_set(nullptr);
    machine_bus_eof_callback_set(finish_step);
}

// Types the LOAD command for unit 8 and chooses how to follow the load. Drive emulation is settled
// before the keys are fed, because the command must meet the drive that is to serve it.
void disk_load_step(void)
{
    log_message(autostart_log, "Loading program '%s'", autostart_program_name ? autostart_program_name : "*");
    orig_drive_true_emulation_state = get_setting("DriveTrueEmulation");
    int traps;
    // When autostart may switch the drive, virtual devices decide: if they are on, true drive
    // emulation goes off for a fast load, otherwise it goes on. When it may not, the load counts
    // as virtual only if true drive emulation is already off.
    if (handle_drive_true_emulation_overridden) {
        traps = get_setting("VirtualDevices");
        if (traps) {
            if (orig_drive_true_emulation_state) {
                log_message(autostart_log, "Turning true drive emulation off.");
            }
            set_true_drive_emulation(0);
        } else {
            if (!orig_drive_true_emulation_state) {
                log_message(autostart_log, "Turning true drive emulation on.");
            }
            set_true_drive_emulation(1);
        }
    } else {
        traps = !orig_drive_true_emulation_state;
    }
    // Without a name and with default settings this types LOAD"*",8,1: and a return. With
    // basic_load the ",1" is left out, so the program goes to the BASIC start instead of its own
    // address.
    std::string text = "LOAD\"";
    text.append(autostart_program_name ? autostart_program_name : "*");
    text.append(basic_load ? "\",8:\r" : "\",8,1:\r");
    kbdbuf_feed(text.c_str());
    // A virtual load is followed by bus callbacks. A true drive load with warp is followed on the
    // screen, since warp has to be switched off at its end. Without warp nothing is left to undo,
    // so RUN is queued behind LOAD and the work is done.
    if (traps) {
        autoload_state = AUTOSTART_LOADINGDISK;
        machine_bus_attention_callback_set(bus_attention);
    } else if (autostart_warp) {
        autoload_state = AUTOSTART_WAITSEARCHINGFOR;
    } else {
        if (!autostart_run_mode) {
            kbdbuf_feed(run_text());
        }
        autoload_state = AUTOSTART_DONE;
    }
    release_name();
}

// Runs as a CPU trap after autostart_advance has already set the state to done, so the file name
// has to stay allocated until here.
void load_snapshot_trap(WORD, void *)
{
    if (machine_read_snapshot(autostart_program_name, 0) < 0) {
        ui_error("Cannot load snapshot file.");
    }
    ui_update_menus();
    release_name();
}

// The common end of the starting functions: resets the machine and leaves the state from which
// autostart_advance goes on. For a snapshot, program_name is the file name.
void reboot_for_autostart(const char *program_name, autostart_state_t state, int runmode)
{
    if (!autostart_enabled) {
        return;
    }
    log_message(autostart_log, "Resetting the machine to autostart '%s'",
                program_name != nullptr && *program_name ? program_name : "*");
    mem_powerup();
    // Comes before the reset is triggered, or autostart_reset could cancel the start being
    // prepared.
    autostart_ignore_reset = 1;
    release_name();
    // An empty name is kept as null, which disk_load_step turns into "*" and the tape step into a
    // plain LOAD.
    if (program_name != nullptr && *program_name) {
        autostart_program_name = lib_stralloc(program_name);
    }
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    autostart_wait_for_reset = 1;
    autoload_state = state;
    autostart_run_mode = runmode;
    // A snapshot has no loading phase to speed up, and its steps never switch warp back.
    if (state != AUTOSTART_HASSNAPSHOT) {
        enable_warp_if_requested();
    }
}

// Autostart resets the machine and changes media, so it is refused while a history is recorded or
// played.
bool refused(void)
{
    return event_record_active() || event_playback_active() || !autostart_enabled;
}

// The name cut at its first shifted space.
std::string cut_name(const char *name)
{
    std::string s = name != nullptr ? name : "";
    const size_t a0 = s.find('\xa0');
    return a0 == std::string::npos ? s : s.substr(0, a0);
}

// Tries the file as a disk image; the attach is what decides. The name given wins over the number,
// and "*" is used when there is neither. A number with no directory entry fails before the disk in
// the drive is touched.
int autostart_disk(const char *file_name, const char *program_name, unsigned int program_number, int runmode)
{
    if (refused() || file_name == nullptr) {
        return -1;
    }
    std::string name;
    if (program_name != nullptr) {
        name = cut_name(program_name);
    } else if (program_number > 0) {
        image_contents_t *contents = diskcontents_filesystem_read(file_name);
        char *n = contents != nullptr ? image_contents_filename_by_number(contents, program_number) : nullptr;
        if (n == nullptr) {
            autoload_state = AUTOSTART_ERROR;
            release_name();
            return -1;
        }
        name = cut_name(n);
        lib_free(n);
    } else {
        name = "*";
    }
    if (file_system_attach_disk(8, file_name) < 0) {
        autoload_state = AUTOSTART_ERROR;
        release_name();
        return -1;
    }
    log_message(autostart_log, "Attached file `%s' as a disk image.", file_name);
    reboot_for_autostart(name.c_str(), AUTOSTART_HASDISK, runmode);
    return 0;
}

// Tries the file as a tape image. Unlike with a disk, a number that cannot be resolved does not
// fail but leaves the name empty, so the next program on the tape is loaded.
int autostart_tape(const char *file_name, const char *program_name, unsigned int program_number, int runmode)
{
    if (refused() || file_name == nullptr) {
        return -1;
    }
    std::string name;
    if (program_name != nullptr) {
        name = program_name;
    } else if (program_number > 0) {
        image_contents_t *contents = tapecontents_read(file_name);
        char *n = contents != nullptr ? image_contents_filename_by_number(contents, program_number) : nullptr;
        if (n != nullptr) {
            name = n;
            lib_free(n);
        }
    }
    if (tape_image_attach(1, file_name) < 0) {
        autoload_state = AUTOSTART_ERROR;
        return -1;
    }
    log_message(autostart_log, "Attached file `%s' as a tape image.", file_name);
    if (tape_tap_attched()) {
        // A TAP image is wound to the wanted program, counted from 0, so number 3 seeks to 2. The
        // name is cleared because the tape position already selects the program. Without a number
        // the tape starts from the beginning.
        if (program_number > 0) {
            name.clear();
            tape_seek_to_file(tape_image_dev1, program_number - 1);
        } else {
            tape_seek_start(tape_image_dev1);
        }
    }
    resources_set_int("VirtualDevices", 1);
    reboot_for_autostart(name.c_str(), AUTOSTART_HASTAPE, runmode);
    return 0;
}

// Opens the file only to find out whether it is a snapshot for this machine, then closes it. The
// contents are read after the reset, by load_snapshot_trap.
int autostart_snapshot(const char *file_name)
{
    if (refused() || file_name == nullptr) {
        return -1;
    }
    release_name();
    BYTE major;
    BYTE minor;
    snapshot_t *snap = snapshot_open(file_name, &major, &minor, machine_get_name());
    if (snap == nullptr) {
        autoload_state = AUTOSTART_ERROR;
        return -1;
    }
    log_message(autostart_log, "Loading snapshot file `%s'.", file_name);
    snapshot_close(snap);
    reboot_for_autostart(file_name, AUTOSTART_HASSNAPSHOT, 0);
    return 0;
}

// Takes the file as a raw or P00 program and prepares it in the way prg_mode selects. Machine and
// memory are reset only if that worked; injection itself waits until after the reset.
int autostart_prg(const char *file_name, int runmode)
{
    if (event_record_active() || event_playback_active()) {
        return -1;
    }
    fileio_file_t *fh = fileio_open(file_name, nullptr, FILEIO_FORMAT_RAW | FILEIO_FORMAT_P00,
                                    FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME, 2);
    if (fh == nullptr) {
        log_error(autostart_log, "Cannot open `%s'.", file_name);
        return -1;
    }
    int rc;
    const char *name = nullptr;
    autostart_state_t state = AUTOSTART_HASDISK;
    std::string cbm_name;
    switch (prg_mode) {
    case AUTOSTART_PRG_MODE_INJECT:
        log_message(autostart_log, "Loading PRG file `%s' with direct RAM injection.", file_name);
        rc = autostart_prg_with_ram_injection(file_name, fh, autostart_log);
        state = AUTOSTART_INJECT;
        break;
    case AUTOSTART_PRG_MODE_DISK:
        log_message(autostart_log, "Loading PRG file `%s' with autostart disk image.", file_name);
        rc = autostart_prg_with_disk_image(file_name, fh, autostart_log, prg_disk_image);
        name = "*";
        break;
    case AUTOSTART_PRG_MODE_VFS:
        log_message(autostart_log, "Loading PRG file `%s' with virtual FS on unit #8.", file_name);
        rc = autostart_prg_with_virtual_fs(file_name, fh, autostart_log);
        // The name comes from the opened file with an explicit length. The string is declared
        // outside the switch so that the pointer in name still holds when reboot_for_autostart
        // copies it.
        cbm_name.assign(fh->name, fh->length);
        name = cbm_name.c_str();
        break;
    default:
        log_error(autostart_log, "Invalid PRG autostart mode: %d", prg_mode);
        rc = -1;
        break;
    }
    if (rc == 0) {
        ui_update_menus();
        reboot_for_autostart(name, state, runmode);
    }
    fileio_close(fh);
    return rc;
}

}  // namespace

// ---- set-up

int autostart_resources_init(void)
{
    // Freed first so that a second call does not lose the earlier path. The new one has to live as
    // long as the setting, whose table entry points to it.
    lib_free(prg_disk_image_factory);
    prg_disk_image_factory = archdep_default_autostart_disk_image_file_name();
    resources_string[0].factory_value = prg_disk_image_factory;
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void autostart_resources_shutdown(void)
{
    lib_free(prg_disk_image);
    prg_disk_image = nullptr;
    lib_free(prg_disk_image_factory);
    prg_disk_image_factory = nullptr;
}

int autostart_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

// Can be called again when the machine changes. The combined drive flag is recomputed, because the
// machine's half of it may have changed.
void autostart_reinit(CLOCK min_cycles, int handle_drive_true_emulation, int blnsw, int pnt, int pntr, int lnmx)
{
    autostart_blnsw = blnsw;
    autostart_pnt = pnt;
    autostart_pntr = pntr;
    autostart_lnmx = lnmx;
    autostart_initial_delay_cycles = min_cycles;
    handle_drive_true_emulation_by_machine = handle_drive_true_emulation;
    handle_drive_true_emulation_overridden = handle_drive_true_emulation_by_machine && handle_tde_setting;
    autostart_enabled = min_cycles != 0;
}

int autostart_init(CLOCK min_cycles, int handle_drive_true_emulation, int blnsw, int pnt, int pntr, int lnmx)
{
    autostart_prg_init();
    autostart_reinit(min_cycles, handle_drive_true_emulation, blnsw, pnt, pntr, lnmx);
    // The log is opened once and kept over later calls; only a log that cannot be opened makes
    // this fail.
    if (autostart_log == LOG_ERR) {
        autostart_log = log_open("AUTOSTART");
        if (autostart_log == LOG_ERR) {
            return -1;
        }
    }
    return 0;
}

void autostart_shutdown(void)
{
    release_name();
    autostart_prg_shutdown();
}

// ---- the screen

int autostart_screen_check(const char *text, int above_cursor)
{
    // The pointer is stored low byte first: $f0 and $04 give the address $04f0.
    WORD addr = (WORD)(mem_read((WORD)autostart_pnt) | (mem_read((WORD)(autostart_pnt + 1)) << 8));
    const int column = mem_read((WORD)autostart_pntr);
    // A value of -40 means 40 columns. Otherwise the byte at that address holds the last column,
    // so 39 also gives 40.
    const int line_length = autostart_lnmx < 0 ? -autostart_lnmx : mem_read((WORD)autostart_lnmx) + 1;
    // While typed keys are still waiting, the text on the screen belongs to an earlier moment and
    // proves nothing.
    if (!kbdbuf_is_empty()) {
        return AUTOSTART_NOT_YET;
    }
    // READY. is looked for one line above a cursor resting in column 0 with a zero cursor flag, so
    // a prompt still being printed does not count. With 40 columns and a cursor line at $04f0, the
    // text is read from $04c8.
    if (above_cursor) {
        if (column != 0 || mem_read((WORD)autostart_blnsw) != 0) {
            return AUTOSTART_NOT_YET;
        }
        addr = (WORD)(addr - line_length);
    }
    for (size_t i = 0; text[i] != '\0'; i++) {
        const BYTE screen = mem_read((WORD)(addr + i));
        // Upper-case letters become screen codes modulo 64: R is 82 in ASCII and 18 on the screen.
        // The first difference decides: a space means the text may still come, anything else means
        // that something different is there.
        if (screen != (BYTE)(text[i] % 64)) {
            return screen == 0x20 ? AUTOSTART_NOT_YET : AUTOSTART_NO;
        }
    }
    return AUTOSTART_YES;
}

// ---- running

int autostart_autodetect(const char *file_name, const char *program_name, unsigned int program_number,
                         unsigned int runmode)
{
    if (event_record_active() || event_playback_active() || file_name == nullptr) {
        return -1;
    }
    if (!autostart_enabled) {
        log_error(autostart_log, "Autostart is not available on this setup.");
        return -1;
    }
    log_message(autostart_log, "Autodetecting image type of `%s'.", file_name);
    // The order matters: each try returns -1 if the file is not its kind, and the next follows.
    // The program format comes last because it also takes raw files, which have no header to
    // recognise them by.
    if (autostart_disk(file_name, program_name, program_number, (int)runmode) == 0) {
        log_message(autostart_log, "`%s' recognized as disk image.", file_name);
        return 0;
    }
    if (autostart_tape(file_name, program_name, program_number, (int)runmode) == 0) {
        log_message(autostart_log, "`%s' recognized as tape image.", file_name);
        return 0;
    }
    if (autostart_snapshot(file_name) == 0) {
        log_message(autostart_log, "`%s' recognized as snapshot image.", file_name);
        return 0;
    }
    if (autostart_prg(file_name, (int)runmode) == 0) {
        log_message(autostart_log, "`%s' recognized as program/p00 file.", file_name);
        return 0;
    }
    log_error(autostart_log, "`%s' is not a valid file.", file_name);
    return -1;
}

// Starts from what is already attached: unit 8 loads "*", and unit 1 loads the next program on
// tape. Other units are refused.
int autostart_device(int num)
{
    if (refused()) {
        return -1;
    }
    switch (num) {
    case 8:
        reboot_for_autostart(nullptr, AUTOSTART_HASDISK, 0);
        return 0;
    case 1:
        reboot_for_autostart(nullptr, AUTOSTART_HASTAPE, 0);
        return 0;
    default:
        return -1;
    }
}

// Has to be called repeatedly while the machine runs. Each call looks at the screen once; a result
// of not yet leaves the state as it is, so the same check is made at the next call. A wrong text
// ends the start with an error in nearly every state.
void autostart_advance(void)
{
    if (!autostart_enabled) {
        return;
    }
    if (orig_drive_true_emulation_state == -1) {
        orig_drive_true_emulation_state = get_setting("DriveTrueEmulation");
    }
    // The clock falls below the delay only after a reset. If a start is asked for at clock 9000000
    // with a delay of 3000000, calls return at the wait flag until the reset has restarted the
    // clock, and again until the machine has had its 3000000 cycles to boot.
    if (maincpu_clk < autostart_initial_delay_cycles) {
        autostart_wait_for_reset = 0;
        return;
    }
    if (autostart_wait_for_reset) {
        return;
    }
    switch (autoload_state) {
    case AUTOSTART_HASTAPE:
        switch (autostart_screen_check("READY.", 1)) {
        case AUTOSTART_YES: {
            log_message(autostart_log, "Loading file.");
            std::string text = "LOAD";
            // Gives LOAD"NAME": or plain LOAD: and then a return.
            if (autostart_program_name != nullptr) {
                text.push_back('"');
                text.append(autostart_program_name);
                text.push_back('"');
            }
            text.append(":\r");
            kbdbuf_feed(text.c_str());
            // A TAP image is loaded by the tape routines of the machine, which ask for the play
            // key; other images go straight to loading.
            autoload_state = tape_tap_attched() ? AUTOSTART_PRESSPLAYONTAPE : AUTOSTART_LOADINGTAPE;
            // Forgets the ROM visits of an earlier start, so check_rom_area begins afresh with
            // this load.
            entered_rom = 0;
            release_name();
            break;
        }
        case AUTOSTART_NO: fail(); break;
        default: break;
        }
        break;
    case AUTOSTART_PRESSPLAYONTAPE:
        switch (autostart_screen_check("PRESS PLAY ON TAPE", 0)) {
        case AUTOSTART_YES:
            autoload_state = AUTOSTART_LOADINGTAPE;
            // Presses play on the emulated datasette in answer to the prompt.
            datasette_control(1);
            break;
        case AUTOSTART_NO: fail(); break;
        default: break;
        }
        break;
    case AUTOSTART_LOADINGTAPE:
        switch (autostart_screen_check("READY.", 1)) {
        case AUTOSTART_YES:
            disable_warp_if_was_requested();
            autoload_state = AUTOSTART_DONE;
            if (!autostart_run_mode) {
                log_message(autostart_log, "Starting program.");
                kbdbuf_feed(run_text());
            }
            break;
        case AUTOSTART_NO: fail(); break;
        // No prompt yet can also mean that the program has started itself, so the CPU's position
        // is checked as well.
        default: check_rom_area(); break;
        }
        break;
    case AUTOSTART_HASDISK:
        switch (autostart_screen_check("READY.", 1)) {
        case AUTOSTART_YES: disk_load_step(); break;
        case AUTOSTART_NO:
            // Read again because disk_load_step has not run, so the restore at the end of this
            // function writes back the current value and not one from an earlier start.
            orig_drive_true_emulation_state = get_setting("DriveTrueEmulation");
            fail();
            break;
        default: break;
        }
        break;
    case AUTOSTART_HASSNAPSHOT:
        switch (autostart_screen_check("READY.", 1)) {
        case AUTOSTART_YES:
            autoload_state = AUTOSTART_DONE;
            log_message(autostart_log, "Restoring snapshot.");
            // Reading a snapshot replaces the whole machine state, so it is left to a CPU trap
            // instead of being done in the middle of this call.
            interrupt_maincpu_trigger_trap(load_snapshot_trap, nullptr);
            break;
        case AUTOSTART_NO: stop_step(); break;
        default: break;
        }
        break;
    case AUTOSTART_WAITLOADREADY:
        switch (autostart_screen_check("READY.", 1)) {
        case AUTOSTART_YES:
            log_message(autostart_log, "Ready");
            disable_warp_if_was_requested();
            autoload_state = AUTOSTART_DONE;
            if (!autostart_run_mode) {
                kbdbuf_feed(run_text());
                log_message(autostart_log, "Running program");
            }
            break;
        case AUTOSTART_NO:
            log_message(autostart_log, "NO Ready");
            fail();
            break;
        default: check_rom_area(); break;
        }
        break;
    case AUTOSTART_WAITLOADING:
        switch (autostart_screen_check("LOADING", 0)) {
        case AUTOSTART_YES:
            log_message(autostart_log, "Loading");
            autoload_state = AUTOSTART_WAITLOADREADY;
            entered_rom = 0;
            break;
        case AUTOSTART_NO:
            // The previous message may still be on the cursor's line. Only if that is not there
            // either has the load gone wrong.
            if (autostart_screen_check("SEARCHING FOR", 0) == AUTOSTART_NO) {
                log_message(autostart_log, "NO Loading");
                fail();
            }
            break;
        default: break;
        }
        break;
    case AUTOSTART_WAITSEARCHINGFOR:
        switch (autostart_screen_check("SEARCHING FOR", 0)) {
        case AUTOSTART_YES:
            log_message(autostart_log, "Searching for ...");
            autoload_state = AUTOSTART_WAITLOADING;
            break;
        case AUTOSTART_NO:
            log_message(autostart_log, "NO Searching for ...");
            fail();
            break;
        default: break;
        }
        break;
    case AUTOSTART_INJECT:
        // The program is put into RAM without waiting for the prompt; the next state then waits
        // for READY. and types RUN as after a real load.
        if (autostart_prg_perform_injection(autostart_log) == 0) {
            autoload_state = AUTOSTART_WAITLOADREADY;
        } else {
            fail();
        }
        break;
    default:
        return;
    }
    // disk_load_step may have switched the drive emulation before the failure, so the user's value
    // is put back here for every state that ends in an error.
    if (autoload_state == AUTOSTART_ERROR && handle_drive_true_emulation_overridden) {
        log_message(autostart_log, "Now turning true drive emulation %s.", orig_drive_true_emulation_state ? "on" : "off");
        set_true_drive_emulation(orig_drive_true_emulation_state);
    }
}

// Tells a reset by the user from the one autostart asked for. A foreign reset cancels a start in
// progress and restores the settings changed for it; autostart's own reset only clears the ignore
// flag.
void autostart_reset(void)
{
    if (!autostart_enabled) {
        return;
    }
    if (!autostart_ignore_reset && autoload_state != AUTOSTART_NONE && autoload_state != AUTOSTART_ERROR) {
        const autostart_state_t old = autoload_state;
        // Set before finish_step to suppress its message, and again after it because finish_step
        // leaves the state at done.
        autoload_state = AUTOSTART_NONE;
        if (old != AUTOSTART_DONE) {
            finish_step();
        }
        autoload_state = AUTOSTART_NONE;
        release_name();
        log_message(autostart_log, "Turned off.");
    }
    autostart_ignore_reset = 0;
}

// A failed autostart no longer counts: it would refuse every history until the next success.
int autostart_in_progress(void)
{
    return autoload_state != AUTOSTART_NONE && autoload_state != AUTOSTART_ERROR && autoload_state != AUTOSTART_DONE;
}

autostart_state_t autostart_state(void)
{
    return autoload_state;
}
