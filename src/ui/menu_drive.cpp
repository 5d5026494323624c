// The "Drive" menu: disk images on units 8 to 11, new disk images, what serves each unit and the
// options of its drive, true drive emulation, autostart and the flip list of unit 8.
#include "ui/menu_c64.h"

#include <cstdio>

#include "drive/drive.h"
#include "drive/drivetypes.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "storage/attach.h"
#include "storage/fliplist.h"
#include "storage/vdrive.h"
#include "ui/menu_common.h"
#include "ui/uidialogs.h"

namespace {

// Shown in place of a tick or arrow where the unit's current type does not support the entry.
// Callbacks that return it do so before they store anything.
const char *const text_not_available = "(N/A)";

// What serves a unit: 0 none, 1 a host folder, 2 a real drive while the line-level device is on;
// otherwise the drive model.
int current_type(int unit)
{
    // Both start at 0, so value is defined even though the later reads are not checked. A failed
    // read of IECDevice is treated like the device being off and leads to the drive model.
    int iec = 0, value = 0;
    if (resources_get_int_sprintf("IECDevice%i", &iec, unit) == 0 && iec != 0) {
        resources_get_int_sprintf("FileSystemDevice%i", &value, unit);
        return value;
    }
    resources_get_int_sprintf("Drive%iType", &value, unit);
    return value;
}

// A pair packed into an entry's data word: unit << shift | value.
int unit_of(void *data, int shift)
{
    // With shift 16, data 0x9A000 gives unit 9 here and 0xA000 from value_of. The shift must match
    // the factor in the row macro: 16 for 65536, 8 for 256.
    return MENU_DATA_INT(data) >> shift;
}

// The mask keeps the low shift bits, so a value must stay below 1 << shift: 65536 for types and
// RAM blocks, 256 for choices. A larger one would spill into the unit number.
int value_of(void *data, int shift)
{
    return MENU_DATA_INT(data) & ((1 << shift) - 1);
}

const char *tick_if(bool on)
{
    return on ? sdl_menu_text_tick : nullptr;
}

// Inverts a per-unit setting; "?" when it cannot be read.
const char *unit_toggle(int activated, const char *pattern, int unit)
{
    // The pattern holds one %i for the unit: "FSDevice%iSaveP00" with unit 9 becomes
    // "FSDevice9SaveP00". The name is only needed during the call, so a local buffer will do.
    char name[48];
    snprintf(name, sizeof name, pattern, unit);
    return sdl_ui_menu_toggle_helper(activated, name);
}

// ---- Images ---------------------------------------------------------------------------------

const char *attach_disk_callback(int activated, void *param)
{
    // The menu also calls this to get the right-hand text. Without this test the file dialog would
    // open whenever the entry is drawn.
    if (!activated) {
        return nullptr;
    }
    char *path = sdl_ui_file_selection_dialog("Select disk image", FILEREQ_MODE_CHOOSE_FILE);
    if (path != nullptr) {
        // The unit comes from the row's data word, 8 to 11. The path is freed after success and
        // failure alike, and a cancelled dialog leaves the attached image alone.
        if (file_system_attach_disk((unsigned int)MENU_DATA_INT(param), path) < 0) {
            ui_error("Cannot attach disk image.");
        }
        lib_free(path);
    }
    return nullptr;
}

const char *detach_disk_callback(int activated, void *param)
{
    if (activated) {
        file_system_detach_disk(MENU_DATA_INT(param));
    }
    return nullptr;
}

const char *detach_all_callback(int activated, void *)
{
    if (activated) {
        // Goes through all four units without asking which hold an image.
        for (int unit = 8; unit <= 11; unit++) {
            file_system_detach_disk(unit);
        }
    }
    return nullptr;
}

// Not a setting: what "Create" makes, until the program ends.
int new_image_type = 1541;

// The rows look like radio settings but no resource stands behind them; choice and tick both work
// on new_image_type. The submenu row finds the ticked entry through this callback too, and so
// shows "-> D64" at the start.
const char *image_type_callback(int activated, void *param)
{
    if (activated) {
        new_image_type = MENU_DATA_INT(param);
        return nullptr;
    }
    return tick_if(new_image_type == MENU_DATA_INT(param));
}

const char *create_disk_callback(int activated, void *)
{
    if (!activated) {
        return nullptr;
    }
    // The dialog has already settled whether an existing file may be replaced, so a path returned
    // here can be written to.
    char *path = sdl_ui_menu_new_file_dialog("Select diskimage name");
    if (path == nullptr) {
        return nullptr;
    }
    // The format call takes a name besides the path: "new.d64" gives "new.d64,dsk", with the comma
    // between disk name and ID as in a CBM DOS format command. Both strings are owned here and are
    // freed after the call, whether it worked or not.
    char *name = lib_msprintf("%s,dsk", path);
    if (vdrive_internal_create_format_disk_image(path, name, (unsigned int)new_image_type) < 0) {
        ui_error("Cannot create disk image");
    }
    lib_free(name);
    lib_free(path);
    return nullptr;
}

// Each data word is the number stored in new_image_type, so it must be one the image creation
// accepts. A new format needs only a row here.
ui_menu_entry_t image_type_menu[] = {
    { "D64", MENU_ENTRY_RESOURCE_RADIO, image_type_callback, MENU_INT(1541) },
    { "D71", MENU_ENTRY_RESOURCE_RADIO, image_type_callback, MENU_INT(1571) },
    { "D80", MENU_ENTRY_RESOURCE_RADIO, image_type_callback, MENU_INT(8050) },
    { "D81", MENU_ENTRY_RESOURCE_RADIO, image_type_callback, MENU_INT(1581) },
    { "D82", MENU_ENTRY_RESOURCE_RADIO, image_type_callback, MENU_INT(8250) },
    { "G64", MENU_ENTRY_RESOURCE_RADIO, image_type_callback, MENU_INT(100) },
    { "ZVX", MENU_ENTRY_RESOURCE_RADIO, image_type_callback, MENU_INT(0) },
    SDL_MENU_LIST_END
};

// The type row reads its text from the table above, so the chosen format is visible before
// "Create" is used.
ui_menu_entry_t create_disk_menu[] = {
    MENU_RADIO_SUBMENU("Image type", image_type_menu),
    { "Create", MENU_ENTRY_DIALOG, create_disk_callback, nullptr },
    SDL_MENU_LIST_END
};

// ---- Unit submenus --------------------------------------------------------------------------

// Type entries: data unit << 16 | code.
const char *drive_type_entry_callback(int activated, void *param)
{
    // Codes 0 to 2 are not drive models, so they skip the model check. That check counts drives
    // from 0, hence unit - 8: unit 8 asks for drive 0 and unit 11 for drive 3.
    const int unit = unit_of(param, 16), code = value_of(param, 16);
    // Tested before activated, so a model that is not available shows "(N/A)" and choosing it
    // changes nothing.
    if (code > 2 && !drive_check_type(code, (unsigned int)(unit - 8))) {
        return text_not_available;
    }
    if (!activated) {
        return tick_if(current_type(unit) == code);
    }
    // The two settings written here are the ones current_type reads back. For unit 9, "Directory"
    // sets IECDevice9 to 1 and FileSystemDevice9 to 1; a drive model sets IECDevice9 to 0 and
    // Drive9Type to the code. If IECDevice kept its old value, current_type would go on reading
    // the other setting and the tick would not move.
    if (code <= 2) {
        resources_set_int_sprintf("IECDevice%i", 1, unit);
        resources_set_int_sprintf("FileSystemDevice%i", code, unit);
    } else {
        resources_set_int_sprintf("IECDevice%i", 0, unit);
        resources_set_int_sprintf("Drive%iType", code, unit);
    }
    return nullptr;
}

// The unit is a template parameter because the data word of a submenu row already holds the table
// to open. Each unit therefore gets its own function to put in its row.
template <int unit>
const char *drive_type_text_callback(int, void *)
{
    switch (current_type(unit)) {
    case 0: return "-> none";
    case 1: return "-> directory";
    case 2: return "-> real drive";
    case DRIVE_TYPE_1541II: return "-> 1541-II";
    case DRIVE_TYPE_1551: return "-> 1551";
    case DRIVE_TYPE_1570: return "-> 1570";
    case DRIVE_TYPE_1571: return "-> 1571";
    case DRIVE_TYPE_1571CR: return "-> 1571CR";
    case DRIVE_TYPE_1581: return "-> 1581";
    case DRIVE_TYPE_2031: return "-> 2031";
    case DRIVE_TYPE_2040: return "-> 2040";
    case DRIVE_TYPE_3040: return "-> 3040";
    case DRIVE_TYPE_4040: return "-> 4040";
    case DRIVE_TYPE_1001: return "-> 1001";
    case DRIVE_TYPE_8050: return "-> 8050";
    case DRIVE_TYPE_8250: return "-> 8250";
    // Covers DRIVE_TYPE_1541, which has no case of its own, and any code not listed above. A new
    // model needs a case here as well as a row in DRIVE_UNIT_MENUS, or it would be shown as 1541.
    default: return "-> 1541";
    }
}

// Data: the unit.
const char *choose_directory_callback(int activated, void *param)
{
    const int unit = MENU_DATA_INT(param);
    // Type 1 is the host folder. For any other type the entry shows "(N/A)" and opens no dialog.
    if (current_type(unit) != 1) {
        return text_not_available;
    }
    if (activated) {
        char *path = sdl_ui_file_selection_dialog("Select directory", FILEREQ_MODE_CHOOSE_DIR);
        if (path != nullptr) {
            // The unit fills the %i, so unit 8 stores the path in FSDevice8Dir. The path is freed
            // here after the call; a cancelled dialog keeps the old folder.
            resources_set_string_sprintf("FSDevice%iDir", path, unit);
            lib_free(path);
        }
    }
    return nullptr;
}

// This and the next two entries only supply the name pattern for unit_toggle. They do not look at
// the unit's type, so they can be set before the unit is switched to a folder.
const char *read_p00_callback(int activated, void *param)
{
    return unit_toggle(activated, "FSDevice%iConvertP00", MENU_DATA_INT(param));
}

const char *write_p00_callback(int activated, void *param)
{
    return unit_toggle(activated, "FSDevice%iSaveP00", MENU_DATA_INT(param));
}

const char *hide_cbm_callback(int activated, void *param)
{
    return unit_toggle(activated, "FSDevice%iHideCBMFiles", MENU_DATA_INT(param));
}

// A choice of values of a per-unit setting, offered only where check(current type) allows it.
// Data: unit << 8 | value.
const char *unit_choice(int activated, void *param, const char *pattern, int (*check)(int))
{
    const int unit = unit_of(param, 8), value = value_of(param, 8);
    // The check uses the type at the time of the call, so the entries become available or not as
    // soon as the type is changed. It comes first, so an entry that is not offered cannot store
    // its value.
    if (!check(current_type(unit))) {
        return text_not_available;
    }
    if (activated) {
        resources_set_int_sprintf(pattern, value, unit);
        return nullptr;
    }
    int current;
    // The read comes first in the condition, so current is compared only after it was filled. A
    // setting that cannot be read gives no tick on any of its choices.
    return tick_if(resources_get_int_sprintf(pattern, &current, unit) == 0 && current == value);
}

// The pattern and the check belong together: the check must be the one for the setting that the
// pattern names. The data word holds unit << 8 | policy.
const char *extend_policy_callback(int activated, void *param)
{
    return unit_choice(activated, param, "Drive%iExtendImagePolicy", drive_check_extend_policy);
}

const char *idle_method_callback(int activated, void *param)
{
    return unit_choice(activated, param, "Drive%iIdleMethod", drive_check_idle_method);
}

// These three row texts use the same checks as the entries in their submenus. A row with "(N/A)"
// thus leads to a list whose entries show "(N/A)" too. The unit is a template parameter, as in
// drive_type_text_callback.
template <int unit>
const char *extend_policy_text_callback(int, void *)
{
    return drive_check_extend_policy(current_type(unit)) ? "->" : text_not_available;
}

template <int unit>
const char *expansion_text_callback(int, void *)
{
    return drive_check_expansion(current_type(unit)) ? "->" : text_not_available;
}

template <int unit>
const char *idle_method_text_callback(int, void *)
{
    return drive_check_idle_method(current_type(unit)) ? "->" : text_not_available;
}

// RAM expansion blocks: data unit << 16 | block address.
const char *expansion_ram_callback(int activated, void *param)
{
    const int unit = unit_of(param, 16), block = value_of(param, 16);
    const int type = current_type(unit);
    // Stays null only until the switch: each listed block sets it and any other block returns, so
    // the call below has a function to use.
    int (*block_check)(int) = nullptr;
    switch (block) {
    case 0x2000: block_check = drive_check_expansion2000; break;
    case 0x4000: block_check = drive_check_expansion4000; break;
    case 0x6000: block_check = drive_check_expansion6000; break;
    case 0x8000: block_check = drive_check_expansion8000; break;
    case 0xA000: block_check = drive_check_expansionA000; break;
    default: return text_not_available;
    }
    // Two conditions must hold: the drive type takes expansion memory at all, and it takes it at
    // this address. A type can pass the first and still fail for single blocks.
    if (!drive_check_expansion(type) || !block_check(type)) {
        return text_not_available;
    }
    char name[32];
    // The block is written in upper-case hex without a prefix, which must match the setting's
    // name: unit 8 and 0xA000 give "Drive8RAMA000".
    snprintf(name, sizeof name, "Drive%iRAM%X", unit, (unsigned int)block);
    return sdl_ui_menu_toggle_helper(activated, name);
}

// The row has no submenu, so its data word is free to carry the plain unit and no template is
// needed. When the type allows a cable, the setting is shown and switched as on or off.
const char *parallel_cable_callback(int activated, void *param)
{
    const int unit = MENU_DATA_INT(param);
    if (!drive_check_parallel_cable(current_type(unit))) {
        return text_not_available;
    }
    return unit_toggle(activated, "Drive%iParallelCable", unit);
}

// Multiplying by 65536 equals the shift by 16 that the callback undoes: unit 8 with code 1 is
// 524289, which splits into 8 and 1 again.
#define UNIT_TYPE(n, text, code) \
    { text, MENU_ENTRY_OTHER, drive_type_entry_callback, MENU_INT((n) * 65536 + (code)) }
// The factor 256 goes with the shift of 8 in unit_choice, so only callbacks that forward to
// unit_choice fit here.
#define UNIT_CHOICE(n, text, callback, value) \
    { text, MENU_ENTRY_OTHER, callback, MENU_INT((n) * 256 + (value)) }
// Blocks go up to 0xA000 and need all 16 low bits, so the factor is 65536 as for the types. With
// 256 the address would run into the unit.
#define UNIT_RAM(n, text, block) \
    { text, MENU_ENTRY_OTHER, expansion_ram_callback, MENU_INT((n) * 65536 + (block)) }

// Builds the six tables of one unit. n is pasted into table names, turned into label text and used
// as a template argument, so it must be a plain number: 8 gives drive8_type_menu, "Drive 8 type"
// and drive_type_text_callback<8>. The five submenu tables come first because the last one,
// drive8_menu, points to them. The submenu entries carry the unit in their data words, while the
// submenu rows get it from the template.
#define DRIVE_UNIT_MENUS(n)                                                                      \
    ui_menu_entry_t drive##n##_type_menu[] = {                                                   \
        UNIT_TYPE(n, "None", 0),                                                                 \
        UNIT_TYPE(n, "Directory", 1),                                                            \
        UNIT_TYPE(n, "Real drive", 2),                                                           \
        UNIT_TYPE(n, "1541", DRIVE_TYPE_1541),                                                   \
        UNIT_TYPE(n, "1541-II", DRIVE_TYPE_1541II),                                              \
        UNIT_TYPE(n, "1551", DRIVE_TYPE_1551),                                                   \
        UNIT_TYPE(n, "1570", DRIVE_TYPE_1570),                                                   \
        UNIT_TYPE(n, "1571", DRIVE_TYPE_1571),                                                   \
        UNIT_TYPE(n, "1571CR", DRIVE_TYPE_1571CR),                                               \
        UNIT_TYPE(n, "1581", DRIVE_TYPE_1581),                                                   \
        UNIT_TYPE(n, "2031", DRIVE_TYPE_2031),                                                   \
        UNIT_TYPE(n, "2040", DRIVE_TYPE_2040),                                                   \
        UNIT_TYPE(n, "3040", DRIVE_TYPE_3040),                                                   \
        UNIT_TYPE(n, "4040", DRIVE_TYPE_4040),                                                   \
        UNIT_TYPE(n, "1001", DRIVE_TYPE_1001),                                                   \
        UNIT_TYPE(n, "8050", DRIVE_TYPE_8050),                                                   \
        UNIT_TYPE(n, "8250", DRIVE_TYPE_8250),                                                   \
        SDL_MENU_LIST_END                                                                        \
    };                                                                                           \
    ui_menu_entry_t drive##n##_dir_menu[] = {                                                    \
        { "Choose directory", MENU_ENTRY_DIALOG, choose_directory_callback, MENU_INT(n) },       \
        { "Read P00 files", MENU_ENTRY_OTHER, read_p00_callback, MENU_INT(n) },                  \
        { "Write P00 files", MENU_ENTRY_OTHER, write_p00_callback, MENU_INT(n) },                \
        { "Hide non-P00 files", MENU_ENTRY_OTHER, hide_cbm_callback, MENU_INT(n) },              \
        SDL_MENU_LIST_END                                                                        \
    };                                                                                           \
    ui_menu_entry_t drive##n##_extend_menu[] = {                                                 \
        UNIT_CHOICE(n, "Never extend", extend_policy_callback, DRIVE_EXTEND_NEVER),              \
        UNIT_CHOICE(n, "Ask on extend", extend_policy_callback, DRIVE_EXTEND_ASK),               \
        UNIT_CHOICE(n, "Extend on access", extend_policy_callback, DRIVE_EXTEND_ACCESS),         \
        SDL_MENU_LIST_END                                                                        \
    };                                                                                           \
    ui_menu_entry_t drive##n##_expansion_menu[] = {                                              \
        UNIT_RAM(n, "RAM at $2000-$3FFF", 0x2000),                                               \
        UNIT_RAM(n, "RAM at $4000-$5FFF", 0x4000),                                               \
        UNIT_RAM(n, "RAM at $6000-$7FFF", 0x6000),                                               \
        UNIT_RAM(n, "RAM at $8000-$9FFF", 0x8000),                                               \
        UNIT_RAM(n, "RAM at $A000-$BFFF", 0xA000),                                               \
        SDL_MENU_LIST_END                                                                        \
    };                                                                                           \
    /* The labels follow the drive's own numbering: 1 skips cycles, 2 traps the idle loop. */    \
    ui_menu_entry_t drive##n##_idle_menu[] = {                                                   \
        UNIT_CHOICE(n, "None", idle_method_callback, DRIVE_IDLE_NO_IDLE),                        \
        UNIT_CHOICE(n, "Trap idle", idle_method_callback, DRIVE_IDLE_TRAP_IDLE),                 \
        UNIT_CHOICE(n, "Skip cycles", idle_method_callback, DRIVE_IDLE_SKIP_CYCLES),             \
        SDL_MENU_LIST_END                                                                        \
    };                                                                                           \
    ui_menu_entry_t drive##n##_menu[] = {                                                        \
        { "Drive " #n " type", MENU_ENTRY_SUBMENU, drive_type_text_callback<n>,                  \
          drive##n##_type_menu },                                                                \
        MENU_SUBMENU("Drive " #n " dir settings", drive##n##_dir_menu),                          \
        { "Drive " #n " 40 track handling", MENU_ENTRY_SUBMENU, extend_policy_text_callback<n>,  \
          drive##n##_extend_menu },                                                              \
        { "Drive " #n " expansion memory", MENU_ENTRY_SUBMENU, expansion_text_callback<n>,       \
          drive##n##_expansion_menu },                                                           \
        { "Drive " #n " idle method", MENU_ENTRY_SUBMENU, idle_method_text_callback<n>,          \
          drive##n##_idle_menu },                                                                \
        { "Drive " #n " parallel cable", MENU_ENTRY_OTHER, parallel_cable_callback, MENU_INT(n) }, \
        SDL_MENU_LIST_END                                                                        \
    };

// drive_menu below names the four resulting tables, so a further unit needs a line here, a
// settings row there and its own attach and detach rows. detach_all_callback has the range 8 to 11
// written out.
DRIVE_UNIT_MENUS(8)
DRIVE_UNIT_MENUS(9)
DRIVE_UNIT_MENUS(10)
DRIVE_UNIT_MENUS(11)

// ---- Settings of the whole drive layer ------------------------------------------------------

UI_MENU_DEFINE_TOGGLE(DriveTrueEmulation)
UI_MENU_DEFINE_TOGGLE(VirtualDevices)
UI_MENU_DEFINE_TOGGLE(AutostartHandleTrueDriveEmulation)
UI_MENU_DEFINE_TOGGLE(AutostartWarp)
UI_MENU_DEFINE_TOGGLE(AutostartBasicLoad)
UI_MENU_DEFINE_TOGGLE(AutostartRunWithColon)
UI_MENU_DEFINE_RADIO(AutostartPrgMode)
UI_MENU_DEFINE_STRING(AutostartPrgDiskImage)

ui_menu_entry_t autostart_menu[] = {
    { "Handle TDE on autostart", MENU_ENTRY_RESOURCE_TOGGLE, toggle_AutostartHandleTrueDriveEmulation_callback,
      nullptr },
    { "Autostart warp", MENU_ENTRY_RESOURCE_TOGGLE, toggle_AutostartWarp_callback, nullptr },
    { "Use ',1' with LOAD", MENU_ENTRY_RESOURCE_TOGGLE, toggle_AutostartBasicLoad_callback, nullptr },
    { "Use ':' with RUN", MENU_ENTRY_RESOURCE_TOGGLE, toggle_AutostartRunWithColon_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("Autostart PRG mode"),
    { "VirtualFS", MENU_ENTRY_RESOURCE_RADIO, radio_AutostartPrgMode_callback, MENU_INT(0) },
    { "Inject", MENU_ENTRY_RESOURCE_RADIO, radio_AutostartPrgMode_callback, MENU_INT(1) },
    { "Disk image", MENU_ENTRY_RESOURCE_RADIO, radio_AutostartPrgMode_callback, MENU_INT(2) },
    MENU_SEPARATOR,
    { "Autostart disk image", MENU_ENTRY_RESOURCE_STRING, string_AutostartPrgDiskImage_callback,
      (void *)"Disk image for autostarting PRG files" },
    SDL_MENU_LIST_END
};

// ---- Flip list (unit 8) ---------------------------------------------------------------------

const char *fliplist_add_callback(int activated, void *)
{
    // The flip list callbacks never return a text, so these rows stay blank at the right. The unit
    // number 8 is fixed here instead of coming from the data word.
    if (activated) {
        fliplist_add_image(8);
    }
    return nullptr;
}

const char *fliplist_remove_callback(int activated, void *)
{
    if (activated) {
        fliplist_remove(8, nullptr);
    }
    return nullptr;
}

// Data: 1 next, 0 previous.
const char *fliplist_attach_callback(int activated, void *param)
{
    if (activated) {
        // One callback serves both directions: the row's data word is passed on as the direction,
        // 1 from the "next" row and 0 from the "previous" row.
        fliplist_attach_head(8, MENU_DATA_INT(param));
    }
    return nullptr;
}

const char *fliplist_load_callback(int activated, void *)
{
    if (!activated) {
        return nullptr;
    }
    char *path = sdl_ui_file_selection_dialog("Select fliplist to load", FILEREQ_MODE_CHOOSE_FILE);
    if (path != nullptr) {
        // Load and save pass FLIPLIST_ALL_UNITS, while the add, remove and attach entries name
        // unit 8. A negative result is reported to the user, and the path is freed either way.
        if (fliplist_load_list(FLIPLIST_ALL_UNITS, path, 0) < 0) {
            ui_error("Cannot load fliplist.");
        }
        lib_free(path);
    }
    return nullptr;
}

const char *fliplist_save_callback(int activated, void *)
{
    if (!activated) {
        return nullptr;
    }
    char *path = sdl_ui_file_selection_dialog("Select fliplist to save", FILEREQ_MODE_SAVE_FILE);
    if (path != nullptr) {
        // Takes the address of path because adding the extension can put a new string in its
        // place. Saving and freeing must therefore come after it and use path as it stands then.
        util_add_extension(&path, "zfl");
        if (fliplist_save_list(FLIPLIST_ALL_UNITS, path) < 0) {
            ui_error("Cannot save fliplist.");
        }
        lib_free(path);
    }
    return nullptr;
}

// The rows that open a file dialog are marked MENU_ENTRY_DIALOG; the others act at once. Both
// attach rows share a callback and differ only in the data word.
ui_menu_entry_t fliplist_menu[] = {
    { "Add current image to fliplist", MENU_ENTRY_OTHER, fliplist_add_callback, nullptr },
    { "Remove current image from fliplist", MENU_ENTRY_OTHER, fliplist_remove_callback, nullptr },
    { "Attach next image in fliplist", MENU_ENTRY_OTHER, fliplist_attach_callback, MENU_INT(1) },
    { "Attach previous image in fliplist", MENU_ENTRY_OTHER, fliplist_attach_callback, MENU_INT(0) },
    { "Load fliplist", MENU_ENTRY_DIALOG, fliplist_load_callback, nullptr },
    { "Save fliplist", MENU_ENTRY_DIALOG, fliplist_save_callback, nullptr },
    SDL_MENU_LIST_END
};

}  // namespace

// The number is used twice, as label text and as the data word the callback reads back, so label
// and unit cannot drift apart.
#define UNIT_ATTACH(n) \
    { "Attach disk image to drive " #n, MENU_ENTRY_DIALOG, attach_disk_callback, MENU_INT(n) }
#define UNIT_DETACH(n) \
    { "Detach disk image from drive " #n, MENU_ENTRY_OTHER, detach_disk_callback, MENU_INT(n) }

// Stands outside the unnamed namespace so that other source files can link to it; the tables and
// callbacks it points to stay private to this one. Like every table here it must end with
// SDL_MENU_LIST_END, since a table carries no length of its own.
ui_menu_entry_t drive_menu[] = {
    UNIT_ATTACH(8),
    UNIT_ATTACH(9),
    UNIT_ATTACH(10),
    UNIT_ATTACH(11),
    UNIT_DETACH(8),
    UNIT_DETACH(9),
    UNIT_DETACH(10),
    UNIT_DETACH(11),
    { "Detach all disk images", MENU_ENTRY_OTHER, detach_all_callback, nullptr },
    MENU_SUBMENU("Create new disk image", create_disk_menu),
    MENU_SEPARATOR,
    MENU_SUBMENU("Drive 8 settings", drive8_menu),
    MENU_SUBMENU("Drive 9 settings", drive9_menu),
    MENU_SUBMENU("Drive 10 settings", drive10_menu),
    MENU_SUBMENU("Drive 11 settings", drive11_menu),
    MENU_SEPARATOR,
    { "True drive emulation", MENU_ENTRY_RESOURCE_TOGGLE, toggle_DriveTrueEmulation_callback, nullptr },
    { "Virtual device traps", MENU_ENTRY_RESOURCE_TOGGLE, toggle_VirtualDevices_callback, nullptr },
    MENU_SUBMENU("Autostart settings", autostart_menu),
    MENU_SUBMENU("Fliplist settings", fliplist_menu),
    SDL_MENU_LIST_END
};
