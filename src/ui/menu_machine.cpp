// "Machine settings": the C64 model and what it is made of, the input devices, the RAM pattern
// at power-up, the ROM files and the RAM expansions.
#include "c64/c64.h"
#include "ui/menu_c64.h"
#include "ui/menu_common.h"

namespace {

// A model is not a setting of its own: it is read back from the settings it is made of.
const char *c64_model_callback(int activated, void *param)
{
    // The table entry carries the model number in its data pointer, so one callback serves the
    // whole list.
    int model = MENU_DATA_INT(param);
    if (activated) {
        c64model_set(model);
        return nullptr;
    }
    // Compared afresh whenever the entry is asked for its text, so the tick follows changes made
    // through the single settings as well. When the number read back belongs to no entry, none is
    // ticked.
    return c64model_get() == model ? sdl_menu_text_tick : nullptr;
}

// The numbers go unchanged to c64model_set and are compared with what c64model_get returns, so
// they must keep to the numbering used there. The order of the entries on screen does not matter.
ui_menu_entry_t c64_model_menu[] = {
    { "C64 PAL", MENU_ENTRY_RESOURCE_RADIO, c64_model_callback, MENU_INT(0) },
    { "C64C PAL", MENU_ENTRY_RESOURCE_RADIO, c64_model_callback, MENU_INT(1) },
    { "C64 old PAL", MENU_ENTRY_RESOURCE_RADIO, c64_model_callback, MENU_INT(2) },
    { "C64 NTSC", MENU_ENTRY_RESOURCE_RADIO, c64_model_callback, MENU_INT(3) },
    { "C64C NTSC", MENU_ENTRY_RESOURCE_RADIO, c64_model_callback, MENU_INT(4) },
    { "C64 old NTSC", MENU_ENTRY_RESOURCE_RADIO, c64_model_callback, MENU_INT(5) },
    { "Drean", MENU_ENTRY_RESOURCE_RADIO, c64_model_callback, MENU_INT(6) },
    SDL_MENU_LIST_END
};

// Provides radio_MachineVideoStandard_callback for the table below. The values in that table are
// negative, -1 for PAL to -4 for PAL-N, so their sign has to survive the way through the data
// pointer.
UI_MENU_DEFINE_RADIO(MachineVideoStandard)

ui_menu_entry_t video_standard_menu[] = {
    { "PAL", MENU_ENTRY_RESOURCE_RADIO, radio_MachineVideoStandard_callback, MENU_INT(-1) },
    { "NTSC", MENU_ENTRY_RESOURCE_RADIO, radio_MachineVideoStandard_callback, MENU_INT(-2) },
    { "Old NTSC", MENU_ENTRY_RESOURCE_RADIO, radio_MachineVideoStandard_callback, MENU_INT(-3) },
    { "PAL-N", MENU_ENTRY_RESOURCE_RADIO, radio_MachineVideoStandard_callback, MENU_INT(-4) },
    SDL_MENU_LIST_END
};

// The data slot of a radio entry holds the value to choose, which leaves no room to name the
// setting. Each setting therefore needs a callback of its own, and the two CIAs cannot share one.
UI_MENU_DEFINE_TOGGLE(VICIINewLuminances)
UI_MENU_DEFINE_RADIO(CIA1Model)
UI_MENU_DEFINE_RADIO(CIA2Model)

ui_menu_entry_t cia1_model_menu[] = {
    { "6526  (old)", MENU_ENTRY_RESOURCE_TOGGLE, radio_CIA1Model_callback, MENU_INT(0) },
    { "6526A (new)", MENU_ENTRY_RESOURCE_TOGGLE, radio_CIA1Model_callback, MENU_INT(1) },
    SDL_MENU_LIST_END
};

// The same two values as for CIA 1 but tied to the other setting, so the chips can differ: CIA 1
// at 0 (6526) while CIA 2 is at 1 (6526A).
ui_menu_entry_t cia2_model_menu[] = {
    { "6526  (old)", MENU_ENTRY_RESOURCE_TOGGLE, radio_CIA2Model_callback, MENU_INT(0) },
    { "6526A (new)", MENU_ENTRY_RESOURCE_TOGGLE, radio_CIA2Model_callback, MENU_INT(1) },
    SDL_MENU_LIST_END
};

// The SID settings show the chosen SID model at the right.
const char *sid_settings_callback(int, void *)
{
    // The entry's own data is the submenu it opens, sid_settings_menu, while the text has to come
    // from the list of models, so that table is named here. Passing 0 asks for the text only, even
    // when the entry is being activated.
    return submenu_radio_callback(0, sid_model_menu);
}

// The SID entry is written out in full because the table it opens and the table its text comes
// from are different ones. Choosing an entry under "C64 model" can change what the other entries
// here show, since a model is made of such settings.
ui_menu_entry_t model_menu[] = {
    MENU_RADIO_SUBMENU("C64 model", c64_model_menu),
    MENU_SEPARATOR,
    MENU_RADIO_SUBMENU("Video standard", video_standard_menu),
    { "New luminances", MENU_ENTRY_RESOURCE_TOGGLE, toggle_VICIINewLuminances_callback, nullptr },
    MENU_SEPARATOR,
    { "SID settings", MENU_ENTRY_SUBMENU, sid_settings_callback, (void *)sid_settings_menu },
    MENU_SEPARATOR,
    MENU_HEADING("CIA models"),
    MENU_RADIO_SUBMENU("CIA 1 model", cia1_model_menu),
    MENU_RADIO_SUBMENU("CIA 2 model", cia2_model_menu),
    SDL_MENU_LIST_END
};

// The last two callbacks are handed to RAM_LENGTHS by name, so both settings offer one list: 0,
// then the powers of two from 1 to 1024. A length added to the macro appears in both submenus.
UI_MENU_DEFINE_RADIO(RAMInitStartValue)
UI_MENU_DEFINE_RADIO(RAMInitValueInvert)
UI_MENU_DEFINE_RADIO(RAMInitPatternInvert)

#define RAM_LENGTHS(callback)                                                   \
    { "0", MENU_ENTRY_RESOURCE_RADIO, callback, MENU_INT(0) },                  \
    { "1", MENU_ENTRY_RESOURCE_RADIO, callback, MENU_INT(1) },                  \
    { "2", MENU_ENTRY_RESOURCE_RADIO, callback, MENU_INT(2) },                  \
    { "4", MENU_ENTRY_RESOURCE_RADIO, callback, MENU_INT(4) },                  \
    { "8", MENU_ENTRY_RESOURCE_RADIO, callback, MENU_INT(8) },                  \
    { "16", MENU_ENTRY_RESOURCE_RADIO, callback, MENU_INT(16) },                \
    { "32", MENU_ENTRY_RESOURCE_RADIO, callback, MENU_INT(32) },                \
    { "64", MENU_ENTRY_RESOURCE_RADIO, callback, MENU_INT(64) },                \
    { "128", MENU_ENTRY_RESOURCE_RADIO, callback, MENU_INT(128) },              \
    { "256", MENU_ENTRY_RESOURCE_RADIO, callback, MENU_INT(256) },              \
    { "512", MENU_ENTRY_RESOURCE_RADIO, callback, MENU_INT(512) },              \
    { "1024", MENU_ENTRY_RESOURCE_RADIO, callback, MENU_INT(1024) },            \
    SDL_MENU_LIST_END

ui_menu_entry_t ram_value_length_menu[] = { RAM_LENGTHS(radio_RAMInitValueInvert_callback) };
// The macro brings the end marker with it, so an entry written after it in this table would not be
// reached.
ui_menu_entry_t ram_pattern_length_menu[] = { RAM_LENGTHS(radio_RAMInitPatternInvert_callback) };

// The first byte is chosen directly in this menu, with only 0 and 255 on offer, while the two
// lengths open lists of their own and show the current choice beside them.
ui_menu_entry_t ram_menu[] = {
    MENU_HEADING("Value of first byte"),
    { "0", MENU_ENTRY_RESOURCE_RADIO, radio_RAMInitStartValue_callback, MENU_INT(0) },
    { "255", MENU_ENTRY_RESOURCE_RADIO, radio_RAMInitStartValue_callback, MENU_INT(255) },
    MENU_SEPARATOR,
    // The spelling is the one users know from the menu.
    MENU_RADIO_SUBMENU("Lenght of constant values", ram_value_length_menu),
    MENU_RADIO_SUBMENU("Lenght of constant pattern", ram_pattern_length_menu),
    SDL_MENU_LIST_END
};

// Each name here appears again in a MENU_FILE entry below, where it ties the entry to its setting.
// A further ROM needs both: a definition in this block and an entry in the drive or the computer
// list.
UI_MENU_DEFINE_FILE_STRING(DosName1541)
UI_MENU_DEFINE_FILE_STRING(DosName1541ii)
UI_MENU_DEFINE_FILE_STRING(DosName1570)
UI_MENU_DEFINE_FILE_STRING(DosName1571)
UI_MENU_DEFINE_FILE_STRING(DosName1581)
UI_MENU_DEFINE_FILE_STRING(DosName2031)
UI_MENU_DEFINE_FILE_STRING(DosName2040)
UI_MENU_DEFINE_FILE_STRING(DosName3040)
UI_MENU_DEFINE_FILE_STRING(DosName4040)
UI_MENU_DEFINE_FILE_STRING(DosName1001)
UI_MENU_DEFINE_FILE_STRING(KernalName)
UI_MENU_DEFINE_FILE_STRING(BasicName)
UI_MENU_DEFINE_FILE_STRING(ChargenName)

ui_menu_entry_t drive_rom_menu[] = {
    MENU_FILE("1541 ROM file", DosName1541, "Select 1541 ROM image"),
    MENU_FILE("1541-II ROM file", DosName1541ii, "Select 1541-II ROM image"),
    MENU_FILE("1570 ROM file", DosName1570, "Select 1570 ROM image"),
    MENU_FILE("1571 ROM file", DosName1571, "Select 1571 ROM image"),
    MENU_FILE("1581 ROM file", DosName1581, "Select 1581 ROM image"),
    MENU_FILE("2031 ROM file", DosName2031, "Select 2031 ROM image"),
    MENU_FILE("2040 ROM file", DosName2040, "Select 2040 ROM image"),
    MENU_FILE("3040 ROM file", DosName3040, "Select 3040 ROM image"),
    MENU_FILE("4040 ROM file", DosName4040, "Select 4040 ROM image"),
    MENU_FILE("1001 ROM file", DosName1001, "Select 1001 ROM image"),
    SDL_MENU_LIST_END
};

// The three computer ROMs stand directly in this menu; the ten drive ROMs are kept one level down
// so that the list stays short.
ui_menu_entry_t rom_menu[] = {
    MENU_SUBMENU("Drive ROMs", drive_rom_menu),
    MENU_SEPARATOR,
    MENU_HEADING("Computer ROMs"),
    MENU_FILE("Kernal", KernalName, "Select kernal ROM image"),
    MENU_FILE("Basic", BasicName, "Select basic ROM image"),
    MENU_FILE("Chargen", ChargenName, "Select chargen ROM image"),
    SDL_MENU_LIST_END
};

// The base is stored as the full address, so "$DE00" stands for 0xde00, which is 56832. The four
// choices lie $80 apart and cover the C64's expansion I/O area from $DE00 to $DFFF.
UI_MENU_DEFINE_TOGGLE(C64_256K)
UI_MENU_DEFINE_RADIO(C64_256Kbase)
UI_MENU_DEFINE_FILE_STRING(C64_256Kfilename)

ui_menu_entry_t c64_256k_menu[] = {
    { "Enable C64 256K", MENU_ENTRY_RESOURCE_TOGGLE, toggle_C64_256K_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("Base address"),
    { "$DE00", MENU_ENTRY_RESOURCE_RADIO, radio_C64_256Kbase_callback, MENU_INT(0xde00) },
    { "$DE80", MENU_ENTRY_RESOURCE_RADIO, radio_C64_256Kbase_callback, MENU_INT(0xde80) },
    { "$DF00", MENU_ENTRY_RESOURCE_RADIO, radio_C64_256Kbase_callback, MENU_INT(0xdf00) },
    { "$DF80", MENU_ENTRY_RESOURCE_RADIO, radio_C64_256Kbase_callback, MENU_INT(0xdf80) },
    MENU_SEPARATOR,
    MENU_HEADING("RAM image"),
    MENU_FILE("C64 256K image file", C64_256Kfilename, "Select C64 256K image"),
    SDL_MENU_LIST_END
};

// The label and the address are separate arguments of DIGIMAX_BASE because the first choice is
// named after the port and not after its address: $DD00 is the page of CIA 2, which drives the
// userport. The other sixteen lie $20 apart from $DE00 to $DFE0, and label and value have to be
// changed together.
UI_MENU_DEFINE_TOGGLE(DIGIMAX)
UI_MENU_DEFINE_RADIO(DIGIMAXbase)

#define DIGIMAX_BASE(text, address) \
    { text, MENU_ENTRY_RESOURCE_RADIO, radio_DIGIMAXbase_callback, MENU_INT(address) }

ui_menu_entry_t digimax_menu[] = {
    { "Enable DigiMAX", MENU_ENTRY_RESOURCE_TOGGLE, toggle_DIGIMAX_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("Base address"),
    DIGIMAX_BASE("Userport", 0xdd00),
    DIGIMAX_BASE("$DE00", 0xde00),
    DIGIMAX_BASE("$DE20", 0xde20),
    DIGIMAX_BASE("$DE40", 0xde40),
    DIGIMAX_BASE("$DE60", 0xde60),
    DIGIMAX_BASE("$DE80", 0xde80),
    DIGIMAX_BASE("$DEA0", 0xdea0),
    DIGIMAX_BASE("$DEC0", 0xdec0),
    DIGIMAX_BASE("$DEE0", 0xdee0),
    DIGIMAX_BASE("$DF00", 0xdf00),
    DIGIMAX_BASE("$DF20", 0xdf20),
    DIGIMAX_BASE("$DF40", 0xdf40),
    DIGIMAX_BASE("$DF60", 0xdf60),
    DIGIMAX_BASE("$DF80", 0xdf80),
    DIGIMAX_BASE("$DFA0", 0xdfa0),
    DIGIMAX_BASE("$DFC0", 0xdfc0),
    DIGIMAX_BASE("$DFE0", 0xdfe0),
    SDL_MENU_LIST_END
};

// Unlike the two expansions above, both bases lie in the VIC-II's address range, $D000 to $D3FF,
// and not in the expansion I/O area.
UI_MENU_DEFINE_TOGGLE(PLUS60K)
UI_MENU_DEFINE_RADIO(PLUS60Kbase)
UI_MENU_DEFINE_FILE_STRING(PLUS60Kfilename)

ui_menu_entry_t plus60k_menu[] = {
    { "Enable PLUS60K", MENU_ENTRY_RESOURCE_TOGGLE, toggle_PLUS60K_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("Base address"),
    { "$D040", MENU_ENTRY_RESOURCE_RADIO, radio_PLUS60Kbase_callback, MENU_INT(0xd040) },
    { "$D100", MENU_ENTRY_RESOURCE_RADIO, radio_PLUS60Kbase_callback, MENU_INT(0xd100) },
    MENU_SEPARATOR,
    MENU_HEADING("RAM image"),
    MENU_FILE("PLUS60K image file", PLUS60Kfilename, "Select PLUS60K image"),
    SDL_MENU_LIST_END
};

// This expansion offers no base address, so there is only a switch and an image file, and no radio
// callback.
UI_MENU_DEFINE_TOGGLE(PLUS256K)
UI_MENU_DEFINE_FILE_STRING(PLUS256Kfilename)

ui_menu_entry_t plus256k_menu[] = {
    { "Enable PLUS256K", MENU_ENTRY_RESOURCE_TOGGLE, toggle_PLUS256K_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("RAM image"),
    MENU_FILE("PLUS256K image file", PLUS256Kfilename, "Select PLUS256K image"),
    SDL_MENU_LIST_END
};

}  // namespace

// Outside the unnamed namespace so that other files can link to it, while the submenus built above
// stay private. The joystick, mouse and lightpen tables are defined elsewhere and declared in
// menu_c64.h; for now they hold only the end marker.
ui_menu_entry_t machine_menu[] = {
    MENU_SUBMENU("Model settings", model_menu),
    MENU_SUBMENU("Joystick settings", joystick_menu),
    MENU_SUBMENU("Mouse emulation", mouse_menu),
    MENU_SUBMENU("Lightpen emulation", lightpen_menu),
    MENU_SUBMENU("RAM pattern settings", ram_menu),
    MENU_SUBMENU("ROM settings", rom_menu),
    MENU_SEPARATOR,
    MENU_HEADING("Hardware expansions"),
    MENU_SUBMENU("256K settings", c64_256k_menu),
    MENU_SUBMENU("DigiMAX settings", digimax_menu),
    MENU_SUBMENU("PLUS60K settings", plus60k_menu),
    MENU_SUBMENU("PLUS256K settings", plus256k_menu),
    SDL_MENU_LIST_END
};
