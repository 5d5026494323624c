// "Video settings": window size and full screen, the border, colours and the CRT emulation, the
// Scale2x renderer and the palette.
#include "ui/menu_c64.h"
#include "ui/menu_common.h"
#include "ui/sdlcanvas.h"

namespace {

// These generate the callbacks that size_menu names. The macro sets the kind of callback: toggle_
// for on and off, radio_ for one value out of several, int_ for a number typed in. The entry type
// in the table has to fit it, and a resource that is renamed here changes the callback's name too.
UI_MENU_DEFINE_TOGGLE(VICIIDoubleSize)
UI_MENU_DEFINE_TOGGLE(VICIIDoubleScan)
UI_MENU_DEFINE_TOGGLE(VICIIFullscreen)
UI_MENU_DEFINE_RADIO(VICIISDLFullscreenMode)
UI_MENU_DEFINE_INT(SDLCustomWidth)
UI_MENU_DEFINE_INT(SDLCustomHeight)
UI_MENU_DEFINE_RADIO(SDLLimitMode)

ui_menu_entry_t size_menu[] = {
    { "Double size", MENU_ENTRY_RESOURCE_TOGGLE, toggle_VICIIDoubleSize_callback, nullptr },
    { "Double scan", MENU_ENTRY_RESOURCE_TOGGLE, toggle_VICIIDoubleScan_callback, nullptr },
    { "Fullscreen", MENU_ENTRY_RESOURCE_TOGGLE, toggle_VICIIFullscreen_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("Fullscreen mode"),
    { "Automatic", MENU_ENTRY_RESOURCE_RADIO, radio_VICIISDLFullscreenMode_callback, MENU_INT(0) },
    { "Custom", MENU_ENTRY_RESOURCE_RADIO, radio_VICIISDLFullscreenMode_callback, MENU_INT(1) },
    MENU_SEPARATOR,
    MENU_HEADING("Custom resolution"),
    { "Width", MENU_ENTRY_RESOURCE_INT, int_SDLCustomWidth_callback, (void *)"Set width" },
    { "Height", MENU_ENTRY_RESOURCE_INT, int_SDLCustomHeight_callback, (void *)"Set height" },
    MENU_SEPARATOR,
    MENU_HEADING("Resolution limit mode"),
    { "Off", MENU_ENTRY_RESOURCE_RADIO, radio_SDLLimitMode_callback, MENU_INT(0) },
    { "Max", MENU_ENTRY_RESOURCE_RADIO, radio_SDLLimitMode_callback, MENU_INT(1) },
    { "Fixed", MENU_ENTRY_RESOURCE_RADIO, radio_SDLLimitMode_callback, MENU_INT(2) },
    SDL_MENU_LIST_END
};

// Back to the size the canvas asks for, after the window was dragged to another.
const char *restore_size_callback(int activated, void *)
{
    if (activated) {
        // Width and height of 0 are not a real size but the request to go back to the canvas's
        // own. This belongs to activation only; a call for the entry's text must leave the window
        // alone.
        sdl_video_resize(0, 0);
    }
    // Null in both cases: the entry has no state to show, and the menu stays open after the
    // resize.
    return nullptr;
}

// The generated callbacks stand in groups, each ahead of the table that uses it. VICIIVideoCache
// is the exception in this group, as its entry sits directly in video_menu at the end.
UI_MENU_DEFINE_TOGGLE(VICIIVideoCache)
UI_MENU_DEFINE_RADIO(VICIIBorderMode)

ui_menu_entry_t border_menu[] = {
    { "Normal", MENU_ENTRY_RESOURCE_RADIO, radio_VICIIBorderMode_callback, MENU_INT(0) },
    { "Full", MENU_ENTRY_RESOURCE_RADIO, radio_VICIIBorderMode_callback, MENU_INT(1) },
    { "Debug", MENU_ENTRY_RESOURCE_RADIO, radio_VICIIBorderMode_callback, MENU_INT(2) },
    SDL_MENU_LIST_END
};

// The limits are written twice, as numbers here and as text in the prompts of color_menu, so a
// change to one needs the other. Gamma runs to 4000 and the other four to 2000. VICIINewLuminances
// is not part of that table; its entry is in video_menu.
UI_MENU_DEFINE_TOGGLE(VICIINewLuminances)
UI_MENU_DEFINE_SLIDER(ColorGamma, 0, 4000)
UI_MENU_DEFINE_SLIDER(ColorTint, 0, 2000)
UI_MENU_DEFINE_SLIDER(ColorSaturation, 0, 2000)
UI_MENU_DEFINE_SLIDER(ColorContrast, 0, 2000)
UI_MENU_DEFINE_SLIDER(ColorBrightness, 0, 2000)

ui_menu_entry_t color_menu[] = {
    { "Gamma", MENU_ENTRY_RESOURCE_INT, slider_ColorGamma_callback, (void *)"Set gamma (0-4000)" },
    { "Tint", MENU_ENTRY_RESOURCE_INT, slider_ColorTint_callback, (void *)"Set tint (0-2000)" },
    { "Saturation", MENU_ENTRY_RESOURCE_INT, slider_ColorSaturation_callback,
      (void *)"Set saturation (0-2000)" },
    { "Contrast", MENU_ENTRY_RESOURCE_INT, slider_ColorContrast_callback, (void *)"Set contrast (0-2000)" },
    { "Brightness", MENU_ENTRY_RESOURCE_INT, slider_ColorBrightness_callback,
      (void *)"Set brightness (0-2000)" },
    SDL_MENU_LIST_END
};

// Here too the limits appear again in the prompts of crt_menu. Shade and blur end at 1000, while
// the two odd line values end at 2000. The resource names say PAL where the menu says CRT, so a
// search for a label will not lead to its resource.
UI_MENU_DEFINE_TOGGLE(PALEmulation)
UI_MENU_DEFINE_SLIDER(PALScanLineShade, 0, 1000)
UI_MENU_DEFINE_SLIDER(PALBlur, 0, 1000)
UI_MENU_DEFINE_SLIDER(PALOddLinePhase, 0, 2000)
UI_MENU_DEFINE_SLIDER(PALOddLineOffset, 0, 2000)

ui_menu_entry_t crt_menu[] = {
    { "CRT emulation", MENU_ENTRY_RESOURCE_TOGGLE, toggle_PALEmulation_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("CRT controls"),
    { "Scanline shade", MENU_ENTRY_RESOURCE_INT, slider_PALScanLineShade_callback,
      (void *)"Set PAL shade (0-1000)" },
    { "Blur", MENU_ENTRY_RESOURCE_INT, slider_PALBlur_callback, (void *)"Set PAL blur (0-1000)" },
    { "Oddline phase", MENU_ENTRY_RESOURCE_INT, slider_PALOddLinePhase_callback,
      (void *)"Set PAL oddline phase (0-2000)" },
    { "Oddline offset", MENU_ENTRY_RESOURCE_INT, slider_PALOddLineOffset_callback,
      (void *)"Set PAL oddline offset (0-2000)" },
    SDL_MENU_LIST_END
};

// The palette takes two separate resources, one that switches the external palette on and one that
// holds its file name. The file string macro generates a callback with the prefix file_string_,
// whose entry data is the title of the file dialog.
UI_MENU_DEFINE_TOGGLE(VICIIScale2x)
UI_MENU_DEFINE_TOGGLE(VICIIExternalPalette)
UI_MENU_DEFINE_FILE_STRING(VICIIPaletteFile)

}  // namespace

// The tables above are in the unnamed namespace and are reached only through the submenu entries
// here, while this one has external linkage so that other menus can refer to it. A submenu has to
// be defined above this point. The border modes use the radio form of the submenu entry because
// border_menu is a single group for one resource; size_menu mixes toggles, numbers and two radio
// groups and uses the plain form.
ui_menu_entry_t video_menu[] = {
    MENU_SUBMENU("Size settings", size_menu),
    { "Restore window size", MENU_ENTRY_OTHER, restore_size_callback, nullptr },
    MENU_SEPARATOR,
    { "Video cache", MENU_ENTRY_RESOURCE_TOGGLE, toggle_VICIIVideoCache_callback, nullptr },
    MENU_SEPARATOR,
    MENU_RADIO_SUBMENU("VICII border mode", border_menu),
    MENU_SEPARATOR,
    { "New luminances", MENU_ENTRY_RESOURCE_TOGGLE, toggle_VICIINewLuminances_callback, nullptr },
    MENU_SUBMENU("Color controls", color_menu),
    MENU_SUBMENU("CRT emulation controls", crt_menu),
    { "Scale2x", MENU_ENTRY_RESOURCE_TOGGLE, toggle_VICIIScale2x_callback, nullptr },
    MENU_SEPARATOR,
    { "External palette", MENU_ENTRY_RESOURCE_TOGGLE, toggle_VICIIExternalPalette_callback, nullptr },
    { "External palette file", MENU_ENTRY_DIALOG, file_string_VICIIPaletteFile_callback,
      (void *)"Choose palette file" },
    SDL_MENU_LIST_END
};
