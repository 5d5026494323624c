// Stand-ins for the parts of the emulation core that start-up and shutdown call before they
// exist: the main CPU loop, machine control, the RAM pattern and debug settings, the history.

#include <cstdlib>

#include "frame/archdep.h"
#include "frame/cmdline.h"
#include "frame/console.h"
#include "frame/init.h"
#include "frame/init_hooks.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/network.h"
#include "frame/resources.h"
#include "frame/romset.h"
#include "frame/sysfile.h"
#include "frame/zfile.h"

int debug = 0;

namespace {

int set_do_core_dump(int value, void *)
{
    debug = value;
    return 0;
}

const resource_int_t debug_resources[] = {
    { "DoCoreDump", 0, RES_EVENT_NO, 0, &debug, set_do_core_dump, nullptr },
    RESOURCE_INT_LIST_END
};

#define SHUTDOWN_STEP(func) \
    do { \
        if (init_trace != nullptr) { \
            init_trace(#func); \
        } \
        func(); \
    } while (0)

} // namespace

void maincpu_early_init(void)
{
}

void maincpu_mainloop(void)
{
    log_error(LOG_DEFAULT, "The main CPU is not available.");
    exit(EXIT_FAILURE);
}

void maincpu_shutdown(void)
{
}

void machine_early_init(void)
{
}

void machine_maincpu_init(void)
{
}

int machine_init(void)
{
    return 0;
}

// The shutdown order of the whole system; the chip and CPU steps are no-ops until they exist.
void machine_shutdown(void)
{
    SHUTDOWN_STEP(file_system_detach_disk_shutdown);
    SHUTDOWN_STEP(machine_specific_shutdown);
    SHUTDOWN_STEP(autostart_shutdown);
    SHUTDOWN_STEP(joystick_close);
    SHUTDOWN_STEP(sound_close);
    SHUTDOWN_STEP(printer_shutdown);
    SHUTDOWN_STEP(gfxoutput_shutdown);
    SHUTDOWN_STEP(fliplist_shutdown);
    SHUTDOWN_STEP(file_system_shutdown);
    SHUTDOWN_STEP(fsdevice_shutdown);
    SHUTDOWN_STEP(tape_shutdown);
    SHUTDOWN_STEP(traps_shutdown);
    SHUTDOWN_STEP(kbdbuf_shutdown);
    SHUTDOWN_STEP(keyboard_shutdown);
    SHUTDOWN_STEP(monitor_shutdown);
    SHUTDOWN_STEP(console_close_all);
    SHUTDOWN_STEP(cmdline_shutdown);
    SHUTDOWN_STEP(resources_shutdown);
    SHUTDOWN_STEP(drive_shutdown);
    SHUTDOWN_STEP(maincpu_shutdown);
    SHUTDOWN_STEP(video_shutdown);
    SHUTDOWN_STEP(ui_shutdown);
    SHUTDOWN_STEP(sysfile_shutdown);
    SHUTDOWN_STEP(log_close_all);
    SHUTDOWN_STEP(event_shutdown);
    SHUTDOWN_STEP(network_shutdown);
    SHUTDOWN_STEP(autostart_resources_shutdown);
    SHUTDOWN_STEP(fsdevice_resources_shutdown);
    SHUTDOWN_STEP(disk_image_resources_shutdown);
    SHUTDOWN_STEP(machine_resources_shutdown);
    SHUTDOWN_STEP(sysfile_resources_shutdown);
    SHUTDOWN_STEP(zfile_shutdown);
    SHUTDOWN_STEP(ui_resources_shutdown);
    SHUTDOWN_STEP(log_resources_shutdown);
    SHUTDOWN_STEP(fliplist_resources_shutdown);
    SHUTDOWN_STEP(romset_resources_shutdown);
    SHUTDOWN_STEP(archdep_shutdown);
    SHUTDOWN_STEP(lib_debug_check);
}

int ram_resources_init(void)
{
    return 0;
}

int ram_cmdline_options_init(void)
{
    return 0;
}

int debug_resources_init(void)
{
    return resources_register_int(debug_resources);
}

int event_resources_init(void)
{
    return 0;
}

int event_cmdline_options_init(void)
{
    return 0;
}

void event_init(void)
{
}

void event_shutdown(void)
{
}

void traps_shutdown(void)
{
}

// The main CPU's clock and clock guard, read by frame pacing; the main CPU's module replaces
// these (delete them when it lands). No guard: nothing to register with.
#include "core/clkguard.h"
CLOCK maincpu_clk = 0;
clk_guard_t *maincpu_clk_guard = nullptr;
