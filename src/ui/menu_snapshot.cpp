// "Snapshot": whole-machine snapshots, the quick slot in the current directory, and the input
// history with its milestone, start mode and files.
#include "core/event.h"
#include "c64/c64.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "ui/menu_c64.h"
#include "ui/menu_common.h"
#include "ui/uidialogs.h"

namespace {

// What a saved snapshot carries besides the machine: the attached disks, not the ROMs.
int save_disks = 1;
// Like save_disks this is a plain int and not a resource, so both return to these defaults at each
// program start. The dialog save and the quicksave read the same pair.
int save_roms = 0;

// A relative name, so the slot follows the current directory: after a change of directory,
// quickload looks for a different file. The two quick entries in snapshot_menu spell the name out
// in their labels and have to change with it.
const char quick_snapshot[] = "snapshot.zsf";

const char *load_callback(int activated, void *)
{
    // The callback is also called just to get the entry's text, so it must leave before the dialog
    // opens.
    if (!activated) {
        return nullptr;
    }
    // Null means no file was chosen, which is no error and ends quietly. Otherwise the string
    // belongs to this function and is freed after the read, whether that worked or not.
    char *path = sdl_ui_file_selection_dialog("Choose snapshot file to load", FILEREQ_MODE_CHOOSE_FILE);
    if (path != nullptr) {
        if (machine_read_snapshot(path, 0) < 0) {
            ui_error("Cannot read snapshot image.");
        }
        lib_free(path);
    }
    return nullptr;
}

const char *save_option_callback(int activated, void *data)
{
    // data points straight at save_disks or save_roms, so one callback serves both entries. The
    // flip comes before the return, so the activating call already reports the new state:
    // save_roms goes from 0 to 1 and the tick is returned at once.
    int *option = static_cast<int *>(data);
    if (activated) {
        *option = !*option;
    }
    return *option ? sdl_menu_text_tick : nullptr;
}

const char *save_callback(int activated, void *)
{
    if (!activated) {
        return nullptr;
    }
    char *path = sdl_ui_file_selection_dialog("Choose snapshot file to save", FILEREQ_MODE_SAVE_FILE);
    if (path != nullptr) {
        // The address of path is passed because the call may put another string in its place. The
        // write and the lib_free below must therefore use path as it stands afterwards, and the
        // null test has to come first.
        util_add_extension(&path, "zsf");
        // The ROM flag goes before the disk flag, the reverse of the menu's order. Both are ints,
        // so swapping them would compile without a word.
        if (machine_write_snapshot(path, save_roms, save_disks, 0) < 0) {
            ui_error("Cannot save snapshot image.");
        }
        lib_free(path);
    }
    return nullptr;
}

const char *quickload_callback(int activated, void *)
{
    // The && makes the read depend on activation: a call that only wants the text touches no file.
    if (activated && machine_read_snapshot(quick_snapshot, 0) < 0) {
        ui_error("Cannot read snapshot image.");
    }
    return nullptr;
}

const char *quicksave_callback(int activated, void *)
{
    // No dialog comes before the write, and the slot name is the same each time. The two options
    // set in the save submenu apply here too, although this entry stands outside it.
    if (activated && machine_write_snapshot(quick_snapshot, save_roms, save_disks, 0) < 0) {
        ui_error("Cannot save snapshot image.");
    }
    return nullptr;
}

const char *record_history_callback(int activated, void *)
{
    if (activated) {
        // The running state is asked from the event code each time and not kept here, so the same
        // entry can start and stop, and its text follows a recording that ended by other means.
        if (event_record_active()) {
            event_record_stop();
        } else {
            event_record_start();
        }
        // Returning the exit text instead of null asks the menu to close, so that the machine runs
        // on with the recording started or stopped.
        return sdl_menu_text_exit_ui;
    }
    return event_record_active() ? "(recording)" : nullptr;
}

const char *playback_history_callback(int activated, void *)
{
    if (activated) {
        // Works like the recording entry, with the playback state deciding between stop and start.
        if (event_playback_active()) {
            event_playback_stop();
        } else {
            event_playback_start();
        }
        return sdl_menu_text_exit_ui;
    }
    return event_playback_active() ? "(playing)" : nullptr;
}

const char *set_milestone_callback(int activated, void *)
{
    if (activated) {
        // The milestone callbacks pass the request on without checking for a running recording
        // here, and leave the menu afterwards in either case.
        event_record_set_milestone();
        return sdl_menu_text_exit_ui;
    }
    return nullptr;
}

const char *reset_milestone_callback(int activated, void *)
{
    if (activated) {
        event_record_reset_milestone();
        return sdl_menu_text_exit_ui;
    }
    return nullptr;
}

UI_MENU_DEFINE_RADIO(EventStartMode)

const char *history_dir_callback(int activated, void *)
{
    if (activated) {
        // The dialog is opened in directory mode, unlike the snapshot dialogs. Closing it without
        // a choice leaves EventSnapshotDir as it was.
        char *path = sdl_ui_file_selection_dialog("Select event history directory", FILEREQ_MODE_CHOOSE_DIR);
        if (path != nullptr) {
            resources_set_string("EventSnapshotDir", path);
            lib_free(path);
        }
    }
    return nullptr;
}

// The two options are MENU_ENTRY_OTHER with a pointer as data, because they have no resource
// behind them for a toggle entry to work on.
ui_menu_entry_t save_snapshot_menu[] = {
    { "Save currently attached disk images", MENU_ENTRY_OTHER, save_option_callback, &save_disks },
    { "Save currently attached ROM images", MENU_ENTRY_OTHER, save_option_callback, &save_roms },
    MENU_SEPARATOR,
    { "Select filename and save snapshot", MENU_ENTRY_DIALOG, save_callback, nullptr },
    SDL_MENU_LIST_END
};

}  // namespace

// The start mode entries store 0 to 3 in EventStartMode. They only select the mode; the recording
// itself is started by the entry further up.
ui_menu_entry_t snapshot_menu[] = {
    { "Load snapshot image", MENU_ENTRY_DIALOG, load_callback, nullptr },
    MENU_SUBMENU("Save snapshot image", save_snapshot_menu),
    { "Quickload snapshot.zsf", MENU_ENTRY_DIALOG, quickload_callback, nullptr },
    { "Quicksave snapshot.zsf", MENU_ENTRY_DIALOG, quicksave_callback, nullptr },
    MENU_SEPARATOR,
    { "Start/stop recording history", MENU_ENTRY_OTHER, record_history_callback, nullptr },
    { "Start/stop playback history", MENU_ENTRY_OTHER, playback_history_callback, nullptr },
    { "Set recording milestone", MENU_ENTRY_OTHER, set_milestone_callback, nullptr },
    { "Return to milestone", MENU_ENTRY_OTHER, reset_milestone_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("Record start mode"),
    { "Save new snapshot", MENU_ENTRY_RESOURCE_RADIO, radio_EventStartMode_callback, MENU_INT(0) },
    { "Load existing snapshot", MENU_ENTRY_RESOURCE_RADIO, radio_EventStartMode_callback, MENU_INT(1) },
    { "Start with reset", MENU_ENTRY_RESOURCE_RADIO, radio_EventStartMode_callback, MENU_INT(2) },
    { "Overwrite playback", MENU_ENTRY_RESOURCE_RADIO, radio_EventStartMode_callback, MENU_INT(3) },
    MENU_SEPARATOR,
    { "Select history files/directory", MENU_ENTRY_DIALOG, history_dir_callback, nullptr },
    SDL_MENU_LIST_END
};
