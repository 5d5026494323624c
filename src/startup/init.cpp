/*
 * Brings the emulator up in a fixed order, runs the main CPU loop and shuts the machine down once
 * at exit. main_program calls startup_run, which scans the arguments for mode switches, registers
 * resources and then options from two tables, applies defaults and settings, and finally starts
 * the subsystems through init_main. The mode flags set at the start decide which tables, video and
 * drive steps run. A negative result from a checked step ends the startup. A tool can use
 * startup_run with settings of its own and without the exit handler.
 */
#include "startup/init.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/archdep.h"
#include "frame/cmdline.h"
#include "frame/console.h"
#include "startup/init_hooks.h"
#include "startup/initcmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/network.h"
#include "frame/resources.h"
#include "frame/romset.h"
#include "frame/signals.h"
#include "frame/sysfile.h"
#include "frame/version.h"

namespace {

// Runs one step under its own name, so a trace shows what really ran.
#define STEP(func, ...) (trace(#func), func(__VA_ARGS__))

// The hook is called before the step runs, so the last name traced is the step that failed or did
// not return.
void trace(const char *step)
{
    if (init_trace != nullptr) {
        init_trace(step);
    }
}

// name goes to the trace and word into the error message; a negative result from func stops the
// startup.
struct registration_t {
    const char *name;
    int (*func)(void);
    const char *word;
};

// Takes the trace name from the function itself, so the two cannot drift apart.
#define REG(func, word) { #func, func, word }

// Registered from top to bottom, stopping at the first failure.
const registration_t resource_list[] = {
    REG(log_resources_init, "log"),
    REG(sysfile_resources_init, "system file locator"),
    REG(autostart_resources_init, "autostart"),
    REG(romset_resources_init, "romset"),
    REG(ui_resources_init, "UI"),
    REG(fliplist_resources_init, "flip list"),
    REG(file_system_resources_init, "file system"),
    REG(fsdevice_resources_init, "file system device"),
    REG(disk_image_resources_init, "disk image"),
    REG(event_resources_init, "event"),
    REG(debug_resources_init, "debug"),
    REG(machine_resources_init, "machine"),
    REG(joystick_init_resources, "joystick"),
    REG(ram_resources_init, "RAM"),
    REG(gfxoutput_resources_init, "GFXOUTPUT"),
    REG(network_resources_init, "network"),
};

// Modes in which an option table is registered.
constexpr unsigned int in_normal = 1;
// Each mode is one bit, so a table's modes can be joined with | and tested with a single &.
constexpr unsigned int in_zsid = 2;
constexpr unsigned int in_zsid_console = 4;
constexpr unsigned int in_all = in_normal | in_zsid | in_zsid_console;

struct option_registration_t {
    registration_t reg;
    unsigned int modes;
};

// Every table is registered in normal mode. zsid mode takes seven of them, and with a console only
// the five marked in_all.
const option_registration_t option_list[] = {
    { REG(log_cmdline_options_init, "log"), in_all },
    { REG(initcmdline_init, "main"), in_all },
    { REG(sysfile_cmdline_options_init, "system file locator"), in_all },
    { REG(ui_cmdline_options_init, "UI"), in_normal | in_zsid },
    { REG(autostart_cmdline_options_init, "autostart"), in_normal },
    { REG(fliplist_cmdline_options_init, "flip list"), in_normal },
    { REG(file_system_cmdline_options_init, "attach"), in_normal },
    { REG(disk_image_cmdline_options_init, "disk image"), in_normal },
    { REG(event_cmdline_options_init, "event"), in_normal },
    { REG(monitor_cmdline_options_init, "monitor"), in_all },
    { REG(machine_cmdline_options_init, "machine"), in_all },
    { REG(fsdevice_cmdline_options_init, "file system"), in_normal },
    { REG(joystick_init_cmdline_options, "joystick"), in_normal | in_zsid },
    { REG(kbdbuf_cmdline_options_init, "keyboard"), in_normal },
    { REG(ram_cmdline_options_init, "RAM"), in_normal },
    { REG(gfxoutput_cmdline_options_init, "GFXOUTPUT"), in_normal },
};

// Yields exactly one bit. The console matters only together with zsid; a console run without it
// still counts as normal. prescan must have set both flags before this is used.
unsigned int current_mode()
{
    if (!zsid_mode) {
        return in_normal;
    }
    return console_mode ? in_zsid_console : in_zsid;
}

// Looks ahead for the switches that later steps depend on: which option tables to register and
// which settings file to load. The arguments are left in place for the regular parsing.
void prescan(int argc, char **argv)
{
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "-console") == 0) {
            console_mode = 1;
            video_disabled_mode = 1;
        } else if (strcmp(argv[i], "-zsid") == 0) {
            // The switch is ignored for any other machine class.
            if (machine_class == 1) {
                zsid_mode = 1;
            }
        } else if (strcmp(argv[i], "-config") == 0 && i + 1 < argc) {
            lib_free(zuvo_config_file);
            zuvo_config_file = lib_stralloc(argv[++i]);
        }
    }
}

const char *build_os()
{
#if defined(__linux__) && defined(__GLIBC__)
    return "Linux glibc";
#elif defined(__linux__)
    return "Linux";
#else
    return "Unknown OS";
#endif
}

const char *build_cpu()
{
#if defined(__x86_64__)
    return "x86-64 (little endian)";
#elif defined(__aarch64__)
    return "AArch64 (little endian)";
#else
    return "Unknown CPU";
#endif
}

const char *build_compiler()
{
#if defined(__clang__)
    return "Clang-" __clang_version__;
#elif defined(__GNUC__)
    return "GCC-" __VERSION__;
#else
    return "Unknown compiler";
#endif
}

// Set once by main_exit and never cleared, so the shutdown runs at most once per process.
bool exiting = false;

} // namespace

// The resource system has to exist before the modules add their entries. resources_init fails on
// any nonzero result, the listed functions only on a negative one.
int init_resources(void)
{
    if (STEP(resources_init, machine_get_name()) != 0) {
        archdep_startup_log_error("Cannot initialize resource handling.\n");
        return -1;
    }
    for (const registration_t &r : resource_list) {
        trace(r.name);
        if (r.func() < 0) {
            archdep_startup_log_error("Cannot initialize %s resources.\n", r.word);
            return -1;
        }
    }
    return 0;
}

int init_cmdline_options(void)
{
    if (STEP(cmdline_init) != 0) {
        archdep_startup_log_error("Cannot initialize command-line handling.\n");
        return -1;
    }
    // Read once here, after prescan, so one mode applies to the whole list. Tables outside it are
    // skipped without a trace entry.
    unsigned int mode = current_mode();
    for (const option_registration_t &o : option_list) {
        if ((o.modes & mode) == 0) {
            continue;
        }
        trace(o.reg.name);
        if (o.reg.func() < 0) {
            archdep_startup_log_error("Cannot initialize %s command-line options.\n", o.reg.word);
            return -1;
        }
    }
    return 0;
}

// Only machine_init and console_init can stop this sequence; the other results are not looked at.
// The two flags are tested separately: a console run without zsid skips the palette and joystick
// but still sets up drives and disk images.
int init_main(void)
{
    STEP(signals_init, debug);
    STEP(romset_init);
    if (!video_disabled_mode) {
        STEP(palette_init);
    }
    if (!zsid_mode) {
        STEP(gfxoutput_init);
        STEP(screenshot_init);
        STEP(drivecpu_early_init_all);
    }
    STEP(machine_bus_init);
    STEP(machine_maincpu_init);
    STEP(event_init);
    if (STEP(machine_init) < 0) {
        log_error(LOG_DEFAULT, "Machine initialization failed.");
        return -1;
    }
    if (!zsid_mode && STEP(console_init) < 0) {
        log_error(LOG_DEFAULT, "Console initialization failed.");
        return -1;
    }
    STEP(keyboard_init);
    if (!video_disabled_mode) {
        STEP(joystick_init);
    }
    if (!zsid_mode) {
        STEP(disk_image_init);
        STEP(vdrive_init);
    }
    STEP(ui_init_finalize);
    return 0;
}

// Factory values are loaded again only when the settings could not be read at all. In zsid mode a
// failed load changes nothing further, so the sound values startup_run has just set stay in force.
int init_load_settings(void)
{
    // A file with some refused lines has still been applied; loading the factory values over it
    // would make a later save overwrite the user's settings.
    int result = STEP(resources_load, nullptr);
    if (result < 0 && result != RESERR_FILE_INVALID && !zsid_mode) {
        if (STEP(resources_set_defaults) < 0) {
            archdep_startup_log_error("Cannot set defaults.\n");
            return -1;
        }
    }
    return 0;
}

void init_banner(void)
{
    log_message(LOG_DEFAULT, "*** ZUVO Version %s ***", ZUVO_VERSION);
    log_message(LOG_DEFAULT, "OS compiled for: %s", build_os());
    log_message(LOG_DEFAULT, "GUI compiled for: %s", "SDL");
    log_message(LOG_DEFAULT, "CPU compiled for: %s", build_cpu());
    log_message(LOG_DEFAULT, "Compiler used: %s", build_compiler());
    log_message(LOG_DEFAULT, "Current OS: %s", "not yet implemented");
    log_message(LOG_DEFAULT, "Current CPU: %s", "Unknown CPU");
    log_message(LOG_DEFAULT, " ");
    // The returned name is owned here and released after the welcome line is logged.
    char *program = archdep_program_name();
    log_message(LOG_DEFAULT, "Welcome to %s, the free portable %s Emulator.", program != nullptr ? program : "zuvo",
                "C64");
    lib_free(program);
    log_message(LOG_DEFAULT, " ");
    log_message(LOG_DEFAULT, "ZUVO is written by its contributors and is free software.");
    log_message(LOG_DEFAULT, "It models the C64 cycle by cycle: CPU, memory map, CIAs and VIC-II.");
    log_message(LOG_DEFAULT, "ROM images are not part of ZUVO; supply them from your own machine.");
    log_message(LOG_DEFAULT, "There is NO WARRANTY, to the extent permitted by law.");
    log_message(LOG_DEFAULT, " ");
    log_message(LOG_DEFAULT, "See the \"About ZUVO\" command for more info.");
    log_message(LOG_DEFAULT, " ");
}

// Returns 0 when everything is up and -1 at the first fatal step, without undoing the earlier
// ones. tool is null for the emulator itself.
int startup_run(int argc, char **argv, const startup_tool_t *tool)
{
    // A tool without a window runs as if -console had been given. This comes before prescan, which
    // can only raise the flags.
    if (tool != nullptr && !tool->window) {
        console_mode = 1;
        video_disabled_mode = 1;
    }
    prescan(argc, argv);

    // Without a window SDL 1.2 falls back to drivers that draw into the terminal; a console run
    // wants no video at all.
    if (console_mode) {
        // The last argument 0 keeps a driver the user has already chosen in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    }
    STEP(archdep_init, &argc, argv);
    // Only the emulator installs the exit handler; a tool has to arrange its own shutdown. Being
    // installed this early, the handler also runs when a later step fails and the process exits.
    if (tool == nullptr) {
        trace("atexit");
        if (atexit(main_exit) != 0) {
            archdep_startup_log_error("atexit");
            return -1;
        }
    }
    STEP(maincpu_early_init);
    STEP(machine_setup_context);
    STEP(drive_setup_context);
    STEP(machine_early_init);
    STEP(sysfile_init, "C64");
    STEP(gfxoutput_early_init);

    if (STEP(init_resources) < 0) {
        return -1;
    }
    if (STEP(init_cmdline_options) < 0) {
        return -1;
    }
    // Defaults need the resources registered above and come before all other settings, so that the
    // zsid values, the settings file and the arguments can each override what was set earlier.
    if (STEP(resources_set_defaults) < 0) {
        archdep_startup_log_error("Cannot set defaults.\n");
        return -1;
    }
    if (!console_mode && STEP(ui_init, &argc, argv) < 0) {
        archdep_startup_log_error("Cannot initialize the UI.\n");
        return -1;
    }
    if (zsid_mode) {
        resources_set_int("SoundSpeedAdjustment", 2);
        resources_set_int("SoundBufferSize", 1000);
    }
    // A tool supplies its values through its own callback, or keeps the defaults when it has none;
    // the user's settings file is not loaded.
    if (tool != nullptr) {
        if (tool->settings != nullptr && tool->settings() < 0) {
            return -1;
        }
    } else if (STEP(init_load_settings) < 0) {
        return -1;
    }
    // A failure here is reported, but the startup goes on. The log opens after the settings are
    // in.
    if (STEP(log_init) < 0) {
        archdep_startup_log_error("Cannot startup logging system.\n");
    }
    if (STEP(initcmdline_check_args, argc, argv) < 0) {
        return -1;
    }
    STEP(init_banner);
    // These finish what ui_init began, so they are skipped under the same condition. video_init
    // runs only if ui_init_finish succeeded.
    if (!console_mode) {
        if (STEP(ui_init_finish) < 0 || STEP(video_init) < 0) {
            return -1;
        }
    }
    if (STEP(initcmdline_check_psid) < 0) {
        return -1;
    }
    if (STEP(init_main) < 0) {
        return -1;
    }
    STEP(initcmdline_check_attach);
    return 0;
}

// Passing no tool selects the full startup with settings file and exit handler. The CPU loop is
// entered only if every checked step succeeded.
int main_program(int argc, char **argv)
{
    if (startup_run(argc, argv, nullptr) < 0) {
        return -1;
    }
    log_message(LOG_DEFAULT, "Main CPU: starting at ($FFFC).");
    STEP(maincpu_mainloop);
    return 0;
}

void main_exit(void)
{
    // A shutdown step may end in exit() again, or the quit path may call this before exit().
    if (exiting) {
        return;
    }
    // Set before the shutdown begins, so a nested call from one of its steps returns at once.
    exiting = true;
    log_message(LOG_DEFAULT, "\nExiting...");
    machine_shutdown();
    putchar('\n');
}
