// The "Tape" menu: the datasette's tape image, a new TAP image, its buttons and its tuning.
#include "ui/menu_c64.h"

#include "frame/lib.h"
#include "storage/datasette.h"
#include "storage/diskimage.h"
#include "storage/tapeimage.h"
#include "ui/menu_common.h"
#include "ui/uidialogs.h"

namespace {

const char *attach_tape_callback(int activated, void *)
{
    // A call that only fetches the entry's text must not open the dialog.
    if (!activated) {
        return nullptr;
    }
    char *path = sdl_ui_file_selection_dialog("Select tape image", FILEREQ_MODE_CHOOSE_FILE);
    if (path != nullptr) {
        // The 1 must be the same number that detach_tape_callback passes. A failed attach is
        // reported, and the path is freed in either case.
        if (tape_image_attach(1, path) < 0) {
            ui_error("Cannot attach tape image.");
        }
        lib_free(path);
    }
    return nullptr;
}

const char *detach_tape_callback(int activated, void *)
{
    if (activated) {
        // Detaching asks nothing and reports nothing.
        tape_image_detach(1);
    }
    return nullptr;
}

const char *create_tape_callback(int activated, void *)
{
    if (!activated) {
        return nullptr;
    }
    // A null path means the user gave no name, so nothing is created and no error appears.
    char *path = sdl_ui_menu_new_file_dialog("Select tape image name");
    if (path == nullptr) {
        return nullptr;
    }
    // The type is fixed to TAP whatever name was typed. The new image is only created here; to use
    // it, the user still has to attach it.
    if (cbmimage_create_image(path, DISK_IMAGE_TYPE_TAP) < 0) {
        ui_error("Cannot create tape image");
    }
    lib_free(path);
    return nullptr;
}

// Data: the datasette command, 0 stop to 5 reset.
const char *datasette_callback(int activated, void *param)
{
    if (activated) {
        // The command comes from the entry's data, so one callback serves all six buttons. It
        // returns null, so pressing a button does not ask the menu to close.
        datasette_control(MENU_DATA_INT(param));
    }
    return nullptr;
}

// Unlike the slider macro, the integer macro takes no limits, so none are set for these two values
// here.
UI_MENU_DEFINE_INT(DatasetteSpeedTuning)
UI_MENU_DEFINE_INT(DatasetteZeroGapDelay)
UI_MENU_DEFINE_TOGGLE(DatasetteResetWithCPU)

}  // namespace

// The buttons pass named constants, so their order in the menu is free and need not follow the
// command numbers. Play is the one whose constant has another name, START. For the two tuning
// entries the data is the prompt text.
ui_menu_entry_t tape_menu[] = {
    { "Attach tape image", MENU_ENTRY_DIALOG, attach_tape_callback, nullptr },
    { "Detach tape image", MENU_ENTRY_OTHER, detach_tape_callback, nullptr },
    { "Create new tape image", MENU_ENTRY_DIALOG, create_tape_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("Datasette control"),
    { "Stop", MENU_ENTRY_OTHER, datasette_callback, MENU_INT(DATASETTE_CONTROL_STOP) },
    { "Play", MENU_ENTRY_OTHER, datasette_callback, MENU_INT(DATASETTE_CONTROL_START) },
    { "Forward", MENU_ENTRY_OTHER, datasette_callback, MENU_INT(DATASETTE_CONTROL_FORWARD) },
    { "Rewind", MENU_ENTRY_OTHER, datasette_callback, MENU_INT(DATASETTE_CONTROL_REWIND) },
    { "Record", MENU_ENTRY_OTHER, datasette_callback, MENU_INT(DATASETTE_CONTROL_RECORD) },
    { "Reset", MENU_ENTRY_OTHER, datasette_callback, MENU_INT(DATASETTE_CONTROL_RESET) },
    MENU_SEPARATOR,
    { "Datasette speed tuning", MENU_ENTRY_RESOURCE_INT, int_DatasetteSpeedTuning_callback,
      (void *)"Set datasette speed tuning" },
    { "Datasette zero gap delay", MENU_ENTRY_RESOURCE_INT, int_DatasetteZeroGapDelay_callback,
      (void *)"Set datasette zero gap delay" },
    { "Reset Datasette on CPU Reset", MENU_ENTRY_RESOURCE_TOGGLE, toggle_DatasetteResetWithCPU_callback,
      nullptr },
    SDL_MENU_LIST_END
};
