// "Printer": the two serial printers, the userport printer and the three output files.
#include "ui/menu_c64.h"
#include "ui/menu_common.h"

// The printers' own form feed: 0 unit 4, 1 unit 5, 2 the userport printer.
void printer_formfeed(unsigned int index);

namespace {

UI_MENU_DEFINE_RADIO(Printer4)
UI_MENU_DEFINE_RADIO(Printer4Driver)
UI_MENU_DEFINE_RADIO(Printer4Output)
UI_MENU_DEFINE_RADIO(Printer4TextDevice)
UI_MENU_DEFINE_TOGGLE(IECDevice4)
UI_MENU_DEFINE_RADIO(Printer5)
UI_MENU_DEFINE_RADIO(Printer5Driver)
UI_MENU_DEFINE_RADIO(Printer5Output)
UI_MENU_DEFINE_RADIO(Printer5TextDevice)
UI_MENU_DEFINE_TOGGLE(IECDevice5)
UI_MENU_DEFINE_TOGGLE(PrinterUserport)
UI_MENU_DEFINE_RADIO(PrinterUserportDriver)
UI_MENU_DEFINE_RADIO(PrinterUserportOutput)
UI_MENU_DEFINE_RADIO(PrinterUserportTextDevice)
UI_MENU_DEFINE_STRING(PrinterTextDevice1)
UI_MENU_DEFINE_STRING(PrinterTextDevice2)
UI_MENU_DEFINE_STRING(PrinterTextDevice3)

const char *formfeed_callback(int activated, void *data)
{
    if (activated) {
        printer_formfeed((unsigned int)MENU_DATA_INT(data));
    }
    return nullptr;
}

#define RADIO(text, setting, value) { text, MENU_ENTRY_RESOURCE_RADIO, radio_##setting##_callback, (void *)(value) }

// The choices each printer has; the serial ones also how they are attached.
#define EMULATION_MENU(setting)                                   \
    ui_menu_entry_t setting##_menu[] = {                          \
        RADIO("None", setting, MENU_INT(0)),                      \
        RADIO("File system access", setting, MENU_INT(1)),        \
        RADIO("Real device access", setting, MENU_INT(2)),        \
        SDL_MENU_LIST_END                                         \
    };
#define DRIVER_MENU(setting)                                      \
    ui_menu_entry_t setting##_menu[] = {                          \
        RADIO("ASCII", setting, "ascii"),                         \
        RADIO("MPS803", setting, "mps803"),                       \
        RADIO("NL10", setting, "nl10"),                           \
        RADIO("Raw", setting, "raw"),                             \
        SDL_MENU_LIST_END                                         \
    };
#define OUTPUT_MENU(setting)                                      \
    ui_menu_entry_t setting##_menu[] = {                          \
        RADIO("Text", setting, "text"),                           \
        RADIO("Graphics", setting, "graphics"),                   \
        SDL_MENU_LIST_END                                         \
    };
#define DEVICE_MENU(setting)                                      \
    ui_menu_entry_t setting##_menu[] = {                          \
        RADIO("1", setting, MENU_INT(0)),                         \
        RADIO("2", setting, MENU_INT(1)),                         \
        RADIO("3", setting, MENU_INT(2)),                         \
        SDL_MENU_LIST_END                                         \
    };

EMULATION_MENU(Printer4)
DRIVER_MENU(Printer4Driver)
OUTPUT_MENU(Printer4Output)
DEVICE_MENU(Printer4TextDevice)
EMULATION_MENU(Printer5)
DRIVER_MENU(Printer5Driver)
OUTPUT_MENU(Printer5Output)
DEVICE_MENU(Printer5TextDevice)
DRIVER_MENU(PrinterUserportDriver)
OUTPUT_MENU(PrinterUserportOutput)
DEVICE_MENU(PrinterUserportTextDevice)

}  // namespace

ui_menu_entry_t printer_menu[] = {
    MENU_SUBMENU("Printer #4 emulation", Printer4_menu),
    MENU_SUBMENU("Printer #4 driver", Printer4Driver_menu),
    MENU_SUBMENU("Printer #4 output type", Printer4Output_menu),
    MENU_SUBMENU("Printer #4 output device", Printer4TextDevice_menu),
    { "Printer #4 form feed", MENU_ENTRY_OTHER, formfeed_callback, MENU_INT(0) },
    { "Printer #4 enable IEC device", MENU_ENTRY_RESOURCE_TOGGLE, toggle_IECDevice4_callback, nullptr },
    MENU_SEPARATOR,
    MENU_SUBMENU("Printer #5 emulation", Printer5_menu),
    MENU_SUBMENU("Printer #5 driver", Printer5Driver_menu),
    MENU_SUBMENU("Printer #5 output type", Printer5Output_menu),
    MENU_SUBMENU("Printer #5 output device", Printer5TextDevice_menu),
    { "Printer #5 form feed", MENU_ENTRY_OTHER, formfeed_callback, MENU_INT(1) },
    { "Printer #5 enable IEC device", MENU_ENTRY_RESOURCE_TOGGLE, toggle_IECDevice5_callback, nullptr },
    MENU_SEPARATOR,
    { "Userport printer emulation", MENU_ENTRY_RESOURCE_TOGGLE, toggle_PrinterUserport_callback, nullptr },
    MENU_SUBMENU("Userport printer driver", PrinterUserportDriver_menu),
    MENU_SUBMENU("Userport printer output type", PrinterUserportOutput_menu),
    MENU_SUBMENU("Userport printer output device", PrinterUserportTextDevice_menu),
    { "Userport printer form feed", MENU_ENTRY_OTHER, formfeed_callback, MENU_INT(2) },
    MENU_SEPARATOR,
    { "Device 1", MENU_ENTRY_RESOURCE_STRING, string_PrinterTextDevice1_callback, (void *)"Printer device 1 file" },
    { "Device 2", MENU_ENTRY_RESOURCE_STRING, string_PrinterTextDevice2_callback, (void *)"Printer device 2 file" },
    { "Device 3", MENU_ENTRY_RESOURCE_STRING, string_PrinterTextDevice3_callback, (void *)"Printer device 3 file" },
    SDL_MENU_LIST_END
};
