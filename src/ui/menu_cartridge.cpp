// The "Cartridge" menu: CRT and raw images, freeze, the default cartridge, and the settings of the
// cartridges and RAM expansions that keep images of their own.
#include "ui/menu_c64.h"

#include "c64/c64hooks.h"
#include "c64/keyboard.h"
#include "frame/lib.h"
#include "ui/menu_common.h"
#include "ui/uidialogs.h"

namespace {

// Cartridge ids of the devices whose images are saved from here.
enum {
    // The five negative ids, -101 to -105, belong to devices that raw_cart_menu does not list.
    // Each has a submenu with an enable toggle instead, and here its id serves only the two save
    // actions. The number goes unchanged to cartridge_flush_image or cartridge_save_image, so it
    // has to match the one the cartridge code uses for the same device.
    CART_ID_DQBB = -101,
    CART_ID_GEORAM = -102,
    CART_ID_ISEPIC = -103,
    CART_ID_RAMCART = -104,
    CART_ID_REU = -105,
    // The positive ids repeat numbers that raw_cart_menu writes out as plain figures: 6 is also
    // the type in "Attach Expert Cartridge image", and 32 the one in "Attach EasyFlash image". The
    // two places must agree, or an image attached under one number would be saved under another.
    CART_ID_EXPERT = 6,
    CART_ID_RETRO_REPLAY = 36,
    CART_ID_EASYFLASH = 32,
    CART_ID_MMC64 = 37,
    CART_ID_MMC_REPLAY = 38,
};

// Data: the cartridge type, 0 for a CRT file that names its own.
const char *attach_cart_callback(int activated, void *param)
{
    // A call without activation must have no effect, so this test stands before anything that
    // opens a dialog.
    if (!activated) {
        return nullptr;
    }
    char *path = sdl_ui_file_selection_dialog("Select cartridge image", FILEREQ_MODE_CHOOSE_FILE);
    // A null path means no file was chosen; no attach is tried and no error appears.
    if (path != nullptr) {
        // MENU_DATA_INT takes back the number that RAW stored with MENU_INT. Choosing "Attach
        // Ocean image" therefore calls cartridge_attach_image(5, path), while "Attach CRT image"
        // passes 0.
        if (cartridge_attach_image(MENU_DATA_INT(param), path) < 0) {
            ui_error("Cannot load cartridge image.");
        }
        // The path belongs to this callback, so it is freed after a failed attach as well as after
        // a good one.
        lib_free(path);
    }
    // Null, where the autostart action returns the exit text: attaching does not ask the menu to
    // close, and a further setting can be changed straight away.
    return nullptr;
}

const char *detach_cart_callback(int activated, void *)
{
    if (activated) {
        // The -1 is none of the ids in raw_cart_menu or the enum above, so this call does not
        // depend on which menu entry attached the image.
        cartridge_detach_image(-1);
    }
    return nullptr;
}

const char *freeze_callback(int activated, void *)
{
    if (activated) {
        // Keys held while the menu opened would otherwise stay down in the frozen program.
        keyboard_clear_keymatrix();
        cartridge_trigger_freeze();
    }
    return nullptr;
}

// Passes no id along: which cartridge counts as the current one is for the cartridge code to know,
// so this entry needs no data.
const char *set_default_callback(int activated, void *)
{
    if (activated) {
        cartridge_set_default();
    }
    return nullptr;
}

// Data: the cartridge id.
const char *save_image_now_callback(int activated, void *param)
{
    // The order of the two tests matters: the flush is a side effect inside the condition, and &&
    // keeps it from running when the entry is not activated. The id is all that is passed, so the
    // cartridge code has to know the target file itself. The error shows only when an activated
    // flush returns a negative number.
    if (activated && cartridge_flush_image(MENU_DATA_INT(param)) < 0) {
        ui_error("Cannot save cartridge image.");
    }
    return nullptr;
}

// The counterpart of save_image_now_callback for a file the user names. It follows the same steps
// as attach_cart_callback: no activation or no path means nothing is written and no error is
// shown, and the path is freed whether or not the save worked.
const char *save_image_as_callback(int activated, void *param)
{
    if (!activated) {
        return nullptr;
    }
    // Asks in save mode, unlike the attach dialog, because the chosen file is going to be written.
    char *path = sdl_ui_file_selection_dialog("Choose cartridge file", FILEREQ_MODE_SAVE_FILE);
    if (path != nullptr) {
        if (cartridge_save_image(MENU_DATA_INT(param), path) < 0) {
            ui_error("Cannot save cartridge image.");
        }
        lib_free(path);
    }
    return nullptr;
}

// Builds a whole menu entry, so that one callback can serve every cartridge type. RAW("Attach
// Ocean image", 5) becomes an entry whose data is MENU_INT(5), and the callback receives that data
// as its param argument. The text is for display only; the number alone decides how the file is
// attached.
#define RAW(text, id) { text, MENU_ENTRY_DIALOG, attach_cart_callback, MENU_INT(id) }
// The entry type is MENU_ENTRY_OTHER because the callback opens no file dialog.
// SAVE_NOW(CART_ID_REU), for example, ends in cartridge_flush_image(-105).
#define SAVE_NOW(id) { "Save image now", MENU_ENTRY_OTHER, save_image_now_callback, MENU_INT(id) }
// Takes the same id as SAVE_NOW, but is a MENU_ENTRY_DIALOG since its callback asks for a file
// first. The two stand as a pair in the tables below and should be given the same id there.
#define SAVE_AS(id) { "Save image as", MENU_ENTRY_DIALOG, save_image_as_callback, MENU_INT(id) }

// A raw image does not name its cartridge type as a CRT file does, so the user states it by
// picking an entry. After the three generic types the entries run broadly by name, with a leading
// "The" or "C64" passed over, and not by number: 13, 3 and 29 follow one another for the Final
// Cartridge family. A new type needs only a line here, with the number cartridge_attach_image
// expects.
ui_menu_entry_t raw_cart_menu[] = {
    RAW("Attach generic 8kB image", -3),
    RAW("Attach generic 16kB image", -2),
    RAW("Attach Ultimax image", -6),
    RAW("Attach Action Replay V5 image", 1),
    RAW("Attach Action Replay MK2 image", 50),
    RAW("Attach Action Replay MK3 image", 35),
    RAW("Attach Action Replay MK4 image", 30),
    RAW("Attach Atomic Power image", 9),
    RAW("Attach Capture image", 34),
    RAW("Attach Comal 80 image", 21),
    RAW("Attach Diashow-Maker image", 52),
    RAW("Attach Dinamic image", 17),
    RAW("Attach EasyFlash image", 32),
    RAW("Attach Epyx FastLoad image", 10),
    RAW("Attach EXOS image", 44),
    RAW("Attach Expert Cartridge image", 6),
    RAW("Attach The Final Cartridge image", 13),
    RAW("Attach The Final Cartridge III image", 3),
    RAW("Attach Final Cartridge Plus image", 29),
    RAW("Attach Freeze Frame image", 45),
    RAW("Attach Freeze Machine image", 46),
    RAW("Attach Fun Play image", 7),
    RAW("Attach Game Killer image", 42),
    RAW("Attach C64 Games System image", 15),
    RAW("Attach IDE64 image", 39),
    RAW("Attach IEEE-488 Interface image", 41),
    RAW("Attach KCS Power Cartridge image", 2),
    RAW("Attach MACH 5 image", 51),
    RAW("Attach Magic Desk image", 19),
    RAW("Attach Magic Formel image", 14),
    RAW("Attach Magic Voice image", 49),
    RAW("Attach Mikro Assembler image", 28),
    RAW("Attach MMC64 image", 37),
    RAW("Attach MMC Replay image", 38),
    RAW("Attach Ocean image", 5),
    RAW("Attach Prophet64 image", 43),
    RAW("Attach Retro Replay image", 36),
    RAW("Attach REX Utility image", 12),
    RAW("Attach ROSS image", 23),
    RAW("Attach Simons' BASIC image", 4),
    RAW("Attach Snapshot 64 image", 47),
    RAW("Attach Stardos image", 31),
    RAW("Attach Structured BASIC image", 22),
    RAW("Attach Super Explode V5.0 image", 48),
    RAW("Attach Super Games image", 8),
    RAW("Attach Super Snapshot V4 image", 40),
    RAW("Attach Super Snapshot V5 image", 20),
    RAW("Attach Warp Speed image", 16),
    RAW("Attach Westermann Learning image", 11),
    RAW("Attach Zaxxon image", 18),
    SDL_MENU_LIST_END
};

// Each UI_MENU_DEFINE line prepares one setting for the entries that use the same name, and must
// come before their table. The kinds pair up: TOGGLE with MENU_TOGGLE, RADIO with MENU_RADIO,
// FILE_STRING with MENU_FILE, INT with MENU_NUMBER. One definition is enough however many entries
// share it: REUsize has eight radio entries, from 128 to 16384, each carrying the value it stands
// for. These first two settings have no submenu of their own; cartridge_menu at the end uses them
// directly.
UI_MENU_DEFINE_TOGGLE(CartridgeReset)
UI_MENU_DEFINE_TOGGLE(SFXSoundSampler)

// RamCart
UI_MENU_DEFINE_TOGGLE(RAMCART)
UI_MENU_DEFINE_TOGGLE(RAMCART_RO)
UI_MENU_DEFINE_RADIO(RAMCARTsize)
UI_MENU_DEFINE_FILE_STRING(RAMCARTfilename)
UI_MENU_DEFINE_TOGGLE(RAMCARTImageWrite)

ui_menu_entry_t ramcart_menu[] = {
    MENU_TOGGLE("Enable RamCart", RAMCART),
    MENU_TOGGLE("Read-only", RAMCART_RO),
    MENU_SEPARATOR,
    MENU_HEADING("Memory size"),
    MENU_RADIO("64kB", RAMCARTsize, 64),
    MENU_RADIO("128kB", RAMCARTsize, 128),
    MENU_SEPARATOR,
    MENU_HEADING("RAM image"),
    MENU_FILE("Image file", RAMCARTfilename, "Select RamCart image"),
    MENU_TOGGLE("Save image on detach", RAMCARTImageWrite),
    SAVE_NOW(CART_ID_RAMCART),
    SAVE_AS(CART_ID_RAMCART),
    SDL_MENU_LIST_END
};

// RAM Expansion Module
UI_MENU_DEFINE_TOGGLE(REU)
UI_MENU_DEFINE_RADIO(REUsize)
UI_MENU_DEFINE_FILE_STRING(REUfilename)
UI_MENU_DEFINE_TOGGLE(REUImageWrite)

ui_menu_entry_t reu_menu[] = {
    MENU_TOGGLE("Enable RAM Expansion Module", REU),
    MENU_SEPARATOR,
    MENU_HEADING("Memory size"),
    MENU_RADIO("128kB", REUsize, 128),
    MENU_RADIO("256kB", REUsize, 256),
    MENU_RADIO("512kB", REUsize, 512),
    MENU_RADIO("1024kB", REUsize, 1024),
    MENU_RADIO("2048kB", REUsize, 2048),
    MENU_RADIO("4096kB", REUsize, 4096),
    MENU_RADIO("8192kB", REUsize, 8192),
    MENU_RADIO("16384kB", REUsize, 16384),
    MENU_SEPARATOR,
    MENU_HEADING("RAM image"),
    MENU_FILE("Image file", REUfilename, "Select RAM Expansion Module image"),
    MENU_TOGGLE("Save image on detach", REUImageWrite),
    SAVE_NOW(CART_ID_REU),
    SAVE_AS(CART_ID_REU),
    SDL_MENU_LIST_END
};

// GEO-RAM
UI_MENU_DEFINE_TOGGLE(GEORAM)
UI_MENU_DEFINE_RADIO(GEORAMsize)
UI_MENU_DEFINE_FILE_STRING(GEORAMfilename)
UI_MENU_DEFINE_TOGGLE(GEORAMImageWrite)

ui_menu_entry_t georam_menu[] = {
    MENU_TOGGLE("Enable GEO-RAM", GEORAM),
    MENU_SEPARATOR,
    MENU_HEADING("Memory size"),
    MENU_RADIO("64kB", GEORAMsize, 64),
    MENU_RADIO("128kB", GEORAMsize, 128),
    MENU_RADIO("256kB", GEORAMsize, 256),
    MENU_RADIO("512kB", GEORAMsize, 512),
    MENU_RADIO("1024kB", GEORAMsize, 1024),
    MENU_RADIO("2048kB", GEORAMsize, 2048),
    MENU_RADIO("4096kB", GEORAMsize, 4096),
    MENU_SEPARATOR,
    MENU_HEADING("RAM image"),
    MENU_FILE("Image file", GEORAMfilename, "Select GEO-RAM image"),
    MENU_TOGGLE("Save image on detach", GEORAMImageWrite),
    SAVE_NOW(CART_ID_GEORAM),
    SAVE_AS(CART_ID_GEORAM),
    SDL_MENU_LIST_END
};

// IDE64
UI_MENU_DEFINE_TOGGLE(IDE64version4)
UI_MENU_DEFINE_FILE_STRING(IDE64Image1)
UI_MENU_DEFINE_FILE_STRING(IDE64Image2)
UI_MENU_DEFINE_FILE_STRING(IDE64Image3)
UI_MENU_DEFINE_FILE_STRING(IDE64Image4)
UI_MENU_DEFINE_TOGGLE(IDE64AutodetectSize)
UI_MENU_DEFINE_INT(IDE64Cylinders)
UI_MENU_DEFINE_INT(IDE64Heads)
UI_MENU_DEFINE_INT(IDE64Sectors)

ui_menu_entry_t ide64_menu[] = {
    MENU_TOGGLE("Cartridge version 4", IDE64version4),
    MENU_SEPARATOR,
    MENU_HEADING("HD images"),
    MENU_FILE("HD1 image file", IDE64Image1, "Select HD1 image"),
    MENU_FILE("HD2 image file", IDE64Image2, "Select HD2 image"),
    MENU_FILE("HD3 image file", IDE64Image3, "Select HD3 image"),
    MENU_FILE("HD4 image file", IDE64Image4, "Select HD4 image"),
    MENU_SEPARATOR,
    MENU_HEADING("HD geometry"),
    MENU_TOGGLE("Autodetect geometry", IDE64AutodetectSize),
    MENU_NUMBER("Cylinders", IDE64Cylinders, "Enter amount of cylinders (1-1024)"),
    MENU_NUMBER("Heads", IDE64Heads, "Enter amount of heads (1-16)"),
    MENU_NUMBER("Sectors", IDE64Sectors, "Enter amount of sectors (0-63)"),
    SDL_MENU_LIST_END
};

// Expert Cartridge
UI_MENU_DEFINE_TOGGLE(ExpertCartridgeEnabled)
UI_MENU_DEFINE_RADIO(ExpertCartridgeMode)
UI_MENU_DEFINE_FILE_STRING(Expertfilename)
UI_MENU_DEFINE_TOGGLE(ExpertImageWrite)

ui_menu_entry_t expert_menu[] = {
    MENU_TOGGLE("Enable Expert Cartridge", ExpertCartridgeEnabled),
    MENU_SEPARATOR,
    MENU_HEADING("Mode"),
    MENU_RADIO("Off", ExpertCartridgeMode, 0),
    MENU_RADIO("Prg", ExpertCartridgeMode, 1),
    MENU_RADIO("On", ExpertCartridgeMode, 2),
    MENU_SEPARATOR,
    MENU_HEADING("RAM image"),
    MENU_FILE("Image file", Expertfilename, "Select Expert Cartridge image"),
    MENU_TOGGLE("Save image on detach", ExpertImageWrite),
    SAVE_NOW(CART_ID_EXPERT),
    SAVE_AS(CART_ID_EXPERT),
    SDL_MENU_LIST_END
};

// ISEPIC
UI_MENU_DEFINE_TOGGLE(IsepicCartridgeEnabled)
UI_MENU_DEFINE_TOGGLE(IsepicSwitch)
UI_MENU_DEFINE_FILE_STRING(Isepicfilename)
UI_MENU_DEFINE_TOGGLE(IsepicImageWrite)

ui_menu_entry_t isepic_menu[] = {
    MENU_TOGGLE("Enable ISEPIC", IsepicCartridgeEnabled),
    MENU_TOGGLE("Switch", IsepicSwitch),
    MENU_SEPARATOR,
    MENU_HEADING("RAM image"),
    MENU_FILE("Image file", Isepicfilename, "Select ISEPIC image"),
    MENU_TOGGLE("Save image on detach", IsepicImageWrite),
    SAVE_NOW(CART_ID_ISEPIC),
    SAVE_AS(CART_ID_ISEPIC),
    SDL_MENU_LIST_END
};

// Double Quick Brown Box
UI_MENU_DEFINE_TOGGLE(DQBB)
UI_MENU_DEFINE_FILE_STRING(DQBBfilename)
UI_MENU_DEFINE_TOGGLE(DQBBImageWrite)

ui_menu_entry_t dqbb_menu[] = {
    MENU_TOGGLE("Enable Double Quick Brown Box", DQBB),
    MENU_SEPARATOR,
    MENU_HEADING("RAM image"),
    MENU_FILE("Image file", DQBBfilename, "Select Double Quick Brown Box image"),
    MENU_TOGGLE("Save image on detach", DQBBImageWrite),
    SAVE_NOW(CART_ID_DQBB),
    SAVE_AS(CART_ID_DQBB),
    SDL_MENU_LIST_END
};

// EasyFlash
UI_MENU_DEFINE_TOGGLE(EasyFlashJumper)
UI_MENU_DEFINE_TOGGLE(EasyFlashWriteCRT)

ui_menu_entry_t easyflash_menu[] = {
    MENU_TOGGLE("Jumper", EasyFlashJumper),
    MENU_TOGGLE("Save image on detach", EasyFlashWriteCRT),
    SAVE_NOW(CART_ID_EASYFLASH),
    SAVE_AS(CART_ID_EASYFLASH),
    SDL_MENU_LIST_END
};

// MMC64
UI_MENU_DEFINE_TOGGLE(MMC64)
UI_MENU_DEFINE_RADIO(MMC64_revision)
UI_MENU_DEFINE_TOGGLE(MMC64_flashjumper)
UI_MENU_DEFINE_FILE_STRING(MMC64BIOSfilename)
UI_MENU_DEFINE_TOGGLE(MMC64_bios_write)
UI_MENU_DEFINE_FILE_STRING(MMC64imagefilename)
UI_MENU_DEFINE_TOGGLE(MMC64_RO)
UI_MENU_DEFINE_RADIO(MMC64_sd_type)

ui_menu_entry_t mmc64_sd_type_menu[] = {
    MENU_RADIO("Auto", MMC64_sd_type, 0),
    MENU_RADIO("MMC", MMC64_sd_type, 1),
    MENU_RADIO("SD", MMC64_sd_type, 2),
    MENU_RADIO("SDHC", MMC64_sd_type, 3),
    SDL_MENU_LIST_END
};

// Two separate images meet here. The save entries and "Save image on detach" sit under the BIOS
// heading, and that toggle changes MMC64_bios_write, so it says nothing about the MMC/SD image,
// which has only a file name, a read-only switch and a card type. The revision entries store 0 for
// Rev A and 1 for Rev B. The card type choices form a table of their own, which has to be defined
// above this one because the submenu entry refers to it.
ui_menu_entry_t mmc64_menu[] = {
    MENU_TOGGLE("Enable MMC64", MMC64),
    MENU_SEPARATOR,
    MENU_HEADING("Revision"),
    MENU_RADIO("Rev A", MMC64_revision, 0),
    MENU_RADIO("Rev B", MMC64_revision, 1),
    MENU_SEPARATOR,
    MENU_TOGGLE("BIOS flash jumper", MMC64_flashjumper),
    MENU_SEPARATOR,
    MENU_HEADING("BIOS image"),
    MENU_FILE("BIOS image file", MMC64BIOSfilename, "Select MMC64 BIOS image"),
    MENU_TOGGLE("Save image on detach", MMC64_bios_write),
    SAVE_NOW(CART_ID_MMC64),
    SAVE_AS(CART_ID_MMC64),
    MENU_SEPARATOR,
    MENU_HEADING("MMC/SD image"),
    MENU_FILE("MMC/SD image file", MMC64imagefilename, "Select MMC/SD image"),
    MENU_TOGGLE("Image read-only", MMC64_RO),
    MENU_RADIO_SUBMENU("Card type", mmc64_sd_type_menu),
    SDL_MENU_LIST_END
};

// MMC Replay
UI_MENU_DEFINE_TOGGLE(MMCRRescueMode)
UI_MENU_DEFINE_TOGGLE(MMCRImageWrite)
UI_MENU_DEFINE_FILE_STRING(MMCREEPROMImage)
UI_MENU_DEFINE_TOGGLE(MMCREEPROMRW)
UI_MENU_DEFINE_FILE_STRING(MMCRCardImage)
UI_MENU_DEFINE_TOGGLE(MMCRCardRW)
UI_MENU_DEFINE_RADIO(MMCRSDType)

ui_menu_entry_t mmcr_sd_type_menu[] = {
    MENU_RADIO("Auto", MMCRSDType, 0),
    MENU_RADIO("MMC", MMCRSDType, 1),
    MENU_RADIO("SD", MMCRSDType, 2),
    MENU_RADIO("SDHC", MMCRSDType, 3),
    SDL_MENU_LIST_END
};

// Three images are handled here: BIOS, EEPROM and card. The BIOS group has no file entry, as that
// image is attached as a cartridge, for instance through type 38 in raw_cart_menu, and the save
// entries pass the same 38. The write switches have the opposite sense to the MMC64 one: turning
// on MMCREEPROMRW or MMCRCardRW allows writes, whereas turning on MMC64_RO forbids them. Copying
// an entry between the two menus therefore means checking its label against its setting.
ui_menu_entry_t mmcreplay_menu[] = {
    MENU_TOGGLE("Rescue mode", MMCRRescueMode),
    MENU_SEPARATOR,
    MENU_HEADING("BIOS image"),
    MENU_TOGGLE("Save image on detach", MMCRImageWrite),
    SAVE_NOW(CART_ID_MMC_REPLAY),
    SAVE_AS(CART_ID_MMC_REPLAY),
    MENU_SEPARATOR,
    MENU_HEADING("EEPROM image"),
    MENU_FILE("EEPROM image file", MMCREEPROMImage, "Select MMC Replay EEPROM image"),
    MENU_TOGGLE("Enable writes to EEPROM image", MMCREEPROMRW),
    MENU_SEPARATOR,
    MENU_HEADING("MMC/SD image"),
    MENU_FILE("Card image file", MMCRCardImage, "Select card image"),
    MENU_TOGGLE("Enable writes to card image", MMCRCardRW),
    MENU_RADIO_SUBMENU("Card type", mmcr_sd_type_menu),
    SDL_MENU_LIST_END
};

// Retro Replay
UI_MENU_DEFINE_TOGGLE(RRBankJumper)
UI_MENU_DEFINE_TOGGLE(RRFlashJumper)
UI_MENU_DEFINE_TOGGLE(RRBiosWrite)

ui_menu_entry_t retroreplay_menu[] = {
    MENU_TOGGLE("Bank jumper", RRBankJumper),
    MENU_TOGGLE("BIOS flash jumper", RRFlashJumper),
    MENU_TOGGLE("Save image on detach", RRBiosWrite),
    SAVE_NOW(CART_ID_RETRO_REPLAY),
    SAVE_AS(CART_ID_RETRO_REPLAY),
    SDL_MENU_LIST_END
};

// Magic Voice
UI_MENU_DEFINE_TOGGLE(MagicVoiceCartridgeEnabled)
UI_MENU_DEFINE_FILE_STRING(MagicVoiceImage)

ui_menu_entry_t magicvoice_menu[] = {
    MENU_TOGGLE("Enable Magic Voice", MagicVoiceCartridgeEnabled),
    MENU_FILE("ROM image file", MagicVoiceImage, "Select Magic Voice ROM image"),
    SDL_MENU_LIST_END
};

// SFX Sound Expander
UI_MENU_DEFINE_TOGGLE(SFXSoundExpander)
UI_MENU_DEFINE_RADIO(SFXSoundExpanderChip)

ui_menu_entry_t sfx_expander_menu[] = {
    MENU_TOGGLE("Enable SFX Sound Expander", SFXSoundExpander),
    MENU_SEPARATOR,
    MENU_HEADING("YM chip type"),
    MENU_RADIO("3526", SFXSoundExpanderChip, 3526),
    MENU_RADIO("3812", SFXSoundExpanderChip, 3812),
    SDL_MENU_LIST_END
};

}  // namespace

// Stands outside the unnamed namespace because menu_c64.h declares it and the main menu links to
// it; the tables it refers to stay private to this file and must be defined above. The first entry
// borrows RAW although it is meant for CRT files: type 0 leaves it to the file to name its
// cartridge. A new device submenu can be reached only once it has a line here, and that line has
// to come before SDL_MENU_LIST_END, which marks the end of an array that carries no length.
ui_menu_entry_t cartridge_menu[] = {
    RAW("Attach CRT image", 0),
    MENU_SUBMENU("Attach raw image", raw_cart_menu),
    { "Detach cartridge image", MENU_ENTRY_OTHER, detach_cart_callback, nullptr },
    MENU_SEPARATOR,
    { "Cartridge freeze", MENU_ENTRY_OTHER, freeze_callback, nullptr },
    { "Set current cartridge as default", MENU_ENTRY_OTHER, set_default_callback, nullptr },
    MENU_TOGGLE("Reset on cartridge change", CartridgeReset),
    MENU_SEPARATOR,
    MENU_HEADING("Cartridge specific settings"),
    MENU_SUBMENU("RamCart", ramcart_menu),
    MENU_SUBMENU("RAM Expansion Module", reu_menu),
    MENU_SUBMENU("GEO-RAM", georam_menu),
    MENU_SUBMENU("IDE64", ide64_menu),
    MENU_SUBMENU("Expert Cartridge", expert_menu),
    MENU_SUBMENU("ISEPIC", isepic_menu),
    MENU_SUBMENU("Double Quick Brown Box", dqbb_menu),
    MENU_SUBMENU("EasyFlash", easyflash_menu),
    MENU_SUBMENU("MMC64", mmc64_menu),
    MENU_SUBMENU("MMC Replay", mmcreplay_menu),
    MENU_SUBMENU("Retro Replay", retroreplay_menu),
    MENU_SUBMENU("Magic Voice", magicvoice_menu),
    MENU_SUBMENU("SFX Sound Expander settings", sfx_expander_menu),
    MENU_TOGGLE("SFX Sound Sampler", SFXSoundSampler),
    SDL_MENU_LIST_END
};
