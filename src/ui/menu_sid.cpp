// "SID settings": the engine and chip model, the second SID and the engines' parameters. The same
// table serves the machine menu and the SID-player root.
#include <cstdio>

#include "frame/resources.h"
#include "sound/sid.h"
#include "ui/menu_c64.h"
#include "ui/menu_common.h"

namespace {

// data: engine * 256 + model.
const char *engine_model_callback(int activated, void *data)
{
    // One menu datum carries both numbers, engine in the bits above the low byte and model in the
    // low byte. 1803 splits into engine 7 (1803 >> 8) and model 11 (1803 - 1792), so a model must
    // stay within 0 to 255.
    int value = MENU_DATA_INT(data);
    if (activated) {
        sid_set_engine_model(value >> 8, value & 255);
        return nullptr;
    }
    // With activated zero the call only asks for the text beside the entry. The tick needs both
    // resources to be read, and the && chain keeps engine and model out of the sum until both have
    // been filled in. A failed read simply gives no tick.
    int engine, model;
    if (resources_get_int("SidEngine", &engine) == 0 && resources_get_int("SidModel", &model) == 0
        && engine * 256 + model == value) {
        return sdl_menu_text_tick;
    }
    return nullptr;
}

// The radio entries use a callback of their own because one choice here sets two values, while the
// generated radio callbacks are each tied to a single resource.
#define ENGINE_MODEL(text, value) { text, MENU_ENTRY_RESOURCE_RADIO, engine_model_callback, MENU_INT(value) }

// Each macro generates the callback that the tables below name as toggle_, radio_ or slider_ plus
// the resource name plus _callback, so it has to come before the first table that uses it.
UI_MENU_DEFINE_TOGGLE(SidStereo)
UI_MENU_DEFINE_TOGGLE(SidFilters)
UI_MENU_DEFINE_RADIO(SidStereoAddressStart)
UI_MENU_DEFINE_RADIO(SidSidraSampling)
UI_MENU_DEFINE_SLIDER(SidSidraPassband, 0, 90)
UI_MENU_DEFINE_SLIDER(SidSidraFilterBias, -500, 500)

char address_text[16];

// Both parameters are ignored, so the same callback can serve a plain text line and the submenu
// entry whose data is a table. The text lives in the shared address_text, and the next call
// overwrites it.
const char *stereo_address_callback(int, void *)
{
    int address;
    if (resources_get_int("SidStereoAddressStart", &address) < 0) {
        return sdl_menu_text_unknown;
    }
    // The digits come out in lower case: 0xD420 is shown as $d420, while the fixed entries read
    // $D420.
    snprintf(address_text, sizeof address_text, "$%04x", address);
    return address_text;
}

// Repeated at the top of each address table, so the current address can be read even when its
// radio entry is on another page.
#define ADDRESS_LINE { "Second SID base address", MENU_ENTRY_TEXT, stereo_address_callback, nullptr }
// The argument is bare hex digits, because it is used twice: ADDRESS(D420) makes the label $D420
// by stringizing and the value 0xD420 by pasting. A leading 0x in the argument would break both.
#define ADDRESS(hex) \
    { "$" #hex, MENU_ENTRY_RESOURCE_RADIO, radio_SidStereoAddressStart_callback, MENU_INT(0x##hex) }

// Inside the SID area the second chip cannot sit at $D400: that is the first one.
ui_menu_entry_t d4x0_menu[] = {
    ADDRESS_LINE,
    ADDRESS(D420), ADDRESS(D440), ADDRESS(D460), ADDRESS(D480), ADDRESS(D4A0), ADDRESS(D4C0), ADDRESS(D4E0),
    SDL_MENU_LIST_END
};

// Pasting happens before ADDRESS is expanded, so ADDRESS_PAGE(D5) defines D5x0_menu with $D500,
// $D520 and so on up to $D5E0, in steps of $20. The closing semicolon is part of the macro, which
// is why the uses below have none.
#define ADDRESS_PAGE(page)                                                                       \
    ui_menu_entry_t page##x0_menu[] = {                                                          \
        ADDRESS_LINE,                                                                            \
        ADDRESS(page##00), ADDRESS(page##20), ADDRESS(page##40), ADDRESS(page##60),              \
        ADDRESS(page##80), ADDRESS(page##A0), ADDRESS(page##C0), ADDRESS(page##E0),              \
        SDL_MENU_LIST_END                                                                        \
    };

// The pages jump from $D7 to $DE because on the C64 the range between holds the colour RAM and the
// two CIAs; $DE00 and $DF00 are the I/O pages of the expansion port.
ADDRESS_PAGE(D5)
ADDRESS_PAGE(D6)
ADDRESS_PAGE(D7)
ADDRESS_PAGE(DE)
ADDRESS_PAGE(DF)

ui_menu_entry_t stereo_address_menu[] = {
    ADDRESS_LINE,
    MENU_SUBMENU("$D4x0", d4x0_menu),
    MENU_SUBMENU("$D5x0", D5x0_menu),
    MENU_SUBMENU("$D6x0", D6x0_menu),
    MENU_SUBMENU("$D7x0", D7x0_menu),
    MENU_SUBMENU("$DEx0", DEx0_menu),
    MENU_SUBMENU("$DFx0", DFx0_menu),
    SDL_MENU_LIST_END
};

// The number is what goes into the resource, so entries may be moved or relabelled but each must
// keep its value.
ui_menu_entry_t sidra_sampling_menu[] = {
    { "Fast", MENU_ENTRY_RESOURCE_RADIO, radio_SidSidraSampling_callback, MENU_INT(0) },
    { "Interpolating", MENU_ENTRY_RESOURCE_RADIO, radio_SidSidraSampling_callback, MENU_INT(1) },
    { "Resampling", MENU_ENTRY_RESOURCE_RADIO, radio_SidSidraSampling_callback, MENU_INT(2) },
    { "Fast Resampling", MENU_ENTRY_RESOURCE_RADIO, radio_SidSidraSampling_callback, MENU_INT(3) },
    SDL_MENU_LIST_END
};

}  // namespace

// Values are engine * 256 + model: 0 and 1 are engine 0, 256 to 258 engine 1, and 1800 to 1811
// engine 7 with models 8 to 19. The Sidra-FP numbers skip 1806 and 1807, so a value cannot be
// worked out from an entry's position.
ui_menu_entry_t sid_model_menu[] = {
    MENU_HEADING("Brisk"),
    ENGINE_MODEL("6581 (Brisk)", 0),
    ENGINE_MODEL("8580 (Brisk)", 1),
    MENU_SEPARATOR,
    MENU_HEADING("Sidra"),
    ENGINE_MODEL("6581 (Sidra)", 256),
    ENGINE_MODEL("8580 (Sidra)", 257),
    ENGINE_MODEL("8580 + digi boost (Sidra)", 258),
    MENU_SEPARATOR,
    MENU_HEADING("Sidra-FP"),
    ENGINE_MODEL("6581R3 4885 (very light)", 1800),
    ENGINE_MODEL("6581R3 0486S (light)", 1801),
    ENGINE_MODEL("6581R3 3984 (light avg)", 1802),
    ENGINE_MODEL("6581R4AR 3789 (avg)", 1803),
    ENGINE_MODEL("6581R3 4485 (dark)", 1804),
    ENGINE_MODEL("6581R4 1986S (very dark)", 1805),
    ENGINE_MODEL("8580 3691 (light)", 1808),
    ENGINE_MODEL("8580 3691 + digi boost", 1809),
    ENGINE_MODEL("8580 1489 (dark)", 1810),
    ENGINE_MODEL("8580 1489 + digi boost", 1811),
    SDL_MENU_LIST_END
};

// What the data field means depends on the entry type: a table for a submenu, the prompt text for
// the two integer entries. The base address entry names its callback directly instead of using
// MENU_SUBMENU, so that the current address shows beside it.
ui_menu_entry_t sid_settings_menu[] = {
    MENU_RADIO_SUBMENU("SID Model", sid_model_menu),
    { "Second SID", MENU_ENTRY_RESOURCE_TOGGLE, toggle_SidStereo_callback, nullptr },
    { "Second SID base address", MENU_ENTRY_SUBMENU, stereo_address_callback, stereo_address_menu },
    { "Emulate filters", MENU_ENTRY_RESOURCE_TOGGLE, toggle_SidFilters_callback, nullptr },
    MENU_SUBMENU("Sidra sampling method", sidra_sampling_menu),
    { "Sidra resampling passband", MENU_ENTRY_RESOURCE_INT, slider_SidSidraPassband_callback,
      (void *)"Enter passband in percentage of total bandwidth (lower is faster, higher is better)" },
    { "Sidra filter bias", MENU_ENTRY_RESOURCE_INT, slider_SidSidraFilterBias_callback,
      (void *)"Set filter bias in mV" },
    SDL_MENU_LIST_END
};
