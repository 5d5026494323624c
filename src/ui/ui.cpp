/*
 * Drains the SDL event queue and passes keys, mouse and joystick input to their handlers, while
 * keeping the settings for menu keys, exit and pause. ui_dispatch_events is the centre: it answers
 * the menu action an input gave and sends window events to ui_handle_misc_sdl_event, which may end
 * the program through ui_sdl_quit. Pausing holds the emulation in a trap that keeps calling the
 * same dispatcher, so an event can lift the pause. The menu keys set through resources here are
 * shared with the keyboard code. c64ui_init or c64cxui_init attaches the menus and their
 * placement.
 */
#include "ui/ui.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "c64/lightpen.h"
#include "c64/mouse.h"
#include "core/interrupt.h"
#include "core/vsync.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "frame/runmode.h"
#include "core/event.h"
#include "core/shutdown_hooks.h"
#include "startup/init_hooks.h"
#include "ui/sdlcanvas.h"
#include "ui/sdlkbd.h"
#include "ui/uioverlay.h"
#include "video/video.h"

// Indexed by menu action number, with slot 0 for the key that opens and closes the menus;
// sdlkbd_press returns the matching index as the action.
int sdl_ui_menukeys[9];
int sdl_menu_state = 0;
int sdl_ui_ready = 0;
void (*sdl_ui_set_menu_params)(int index, menu_draw_t *menu_draw) = nullptr;

namespace {

int save_resources_on_exit;
int confirm_on_exit;
// Written by ui_pause_emulation and polled by pause_trap, which returns once it is 0.
int is_paused = 0;

// Here param carries the slot number itself, not an address, which lets one setter serve all nine
// keys.
int set_menukey(int value, void *param)
{
    sdl_ui_menukeys[(intptr_t)param] = value;
    return 0;
}

// Here param is the address of the flag. The value is stored as given, so any nonzero number
// counts as on.
int set_flag(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// The slot gives both the variable's address and the setter's argument, so the two cannot
// disagree. It must lie within 0 to 8.
#define MENUKEY(name, factory, slot) \
    { name, factory, RES_EVENT_NO, 0, &sdl_ui_menukeys[slot], set_menukey, (void *)(intptr_t)(slot) }

const resource_int_t resources_int[] = {
    MENUKEY("MenuKey", SDLK_F12, 0),
    MENUKEY("MenuKeyUp", SDLK_UP, 1),
    MENUKEY("MenuKeyDown", SDLK_DOWN, 2),
    MENUKEY("MenuKeyLeft", SDLK_LEFT, 3),
    MENUKEY("MenuKeyRight", SDLK_RIGHT, 4),
    MENUKEY("MenuKeySelect", SDLK_RETURN, 5),
    MENUKEY("MenuKeyCancel", SDLK_BACKSPACE, 6),
    MENUKEY("MenuKeyExit", SDLK_ESCAPE, 7),
    MENUKEY("MenuKeyMap", SDLK_m, 8),
    { "SaveResourcesOnExit", 0, RES_EVENT_NO, 0, &save_resources_on_exit, set_flag, &save_resources_on_exit },
    { "ConfirmOnExit", 0, RES_EVENT_NO, 0, &confirm_on_exit, set_flag, &confirm_on_exit },
    RESOURCE_INT_LIST_END
};

#define KEYOPT(name, resource, what) CMDLINE_ROW_SET_ARG(name, resource, "<key>", "Keycode of the menu " what " key")

const cmdline_option_t cmdline_options[] = {
    KEYOPT("-menukey", "MenuKey", "activate"),
    KEYOPT("-menukeyup", "MenuKeyUp", "up"),
    KEYOPT("-menukeydown", "MenuKeyDown", "down"),
    KEYOPT("-menukeyleft", "MenuKeyLeft", "left"),
    KEYOPT("-menukeyright", "MenuKeyRight", "right"),
    KEYOPT("-menukeyselect", "MenuKeySelect", "select"),
    KEYOPT("-menukeycancel", "MenuKeyCancel", "cancel"),
    KEYOPT("-menukeyexit", "MenuKeyExit", "exit"),
    KEYOPT("-menukeymap", "MenuKeyMap", "map"),
    CMDLINE_ROW_SET("-saveresourcesonexit", "SaveResourcesOnExit", 1, "Enable save resource on exit"),
    CMDLINE_ROW_SET("+saveresourcesonexit", "SaveResourcesOnExit", 0, "Disable save resource on exit"),
    CMDLINE_ROW_SET("-confirmonexit", "ConfirmOnExit", 1, "Enable confirm on exit"),
    CMDLINE_ROW_SET("+confirmonexit", "ConfirmOnExit", 0, "Disable confirm on exit"),
    CMDLINE_ROW_SET("-statusbar", "SDLStatusbar", 1, "Enable statusbar"),
    CMDLINE_ROW_SET("+statusbar", "SDLStatusbar", 0, "Disable statusbar"),
    CMDLINE_LIST_END
};

// The emulation stands still because this trap does not return. Events have to be dispatched
// inside the loop, or nothing could clear is_paused; the 10 ms delay keeps the wait from using a
// whole host processor.
void pause_trap(WORD, void *)
{
    vsync_suspend_speed_eval();
    while (is_paused) {
        ui_dispatch_events();
        SDL_Delay(10);
    }
}

// The cycle-exact variant's menus sit beside its wider borders.
void c64cx_menu_params(int, menu_draw_t *menu_draw)
{
    // Starting from 0 gives the offset 32 if the resource cannot be read. An unlisted mode leaves
    // extra_x as the caller set it, while extra_y is set in each case.
    int border_mode = 0;
    resources_get_int("VICIIBorderMode", &border_mode);
    switch (border_mode) {
    case 0: menu_draw->extra_x = 32; break;
    case 1: menu_draw->extra_x = 48; break;
    case 2: menu_draw->extra_x = 132; break;
    default: break;
    }
    menu_draw->extra_y = 51;
}

// Shared by both C64 variants. A character takes 8 bytes, so the font offset 0x800 = 2048 skips
// exactly 256 characters.
void install_c64_menus(void)
{
    sdl_ui_set_main_menu(c64_main_menu);
    // The second half of the character ROM: upper and lower case.
    sdl_ui_set_menu_font(mem_chargen_rom + 0x800, 8, 8);
    sdl_vkbd_set_vkbd(vkbd_c64);
}

}  // namespace

// If the integer table fails to register, the status bar's resources are not attempted.
int ui_resources_init(void)
{
    if (resources_register_int(resources_int) < 0) {
        return -1;
    }
    return uistatusbar_init_resources();
}

int ui_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int ui_init(int *, char **)
{
    return 0;
}

int ui_init_finish(void)
{
    return 0;
}

// Needs the canvas to exist, so it has to run after the video side has created one. Without a
// window it still reports success, but sdl_ui_ready stays 0.
int ui_init_finalize(void)
{
    // Console runs have no window: errors stay on standard error.
    if (console_mode || sdl_active_canvas == nullptr) {
        return 0;
    }
    // Neither the viewport nor its title is taken for granted; a missing one gives an empty
    // caption.
    const char *title = sdl_active_canvas->viewport != nullptr ? sdl_active_canvas->viewport->title : nullptr;
    SDL_WM_SetCaption(title != nullptr ? title : "", "ZUVO");
    sdl_ui_ready = 1;
    return 0;
}

void ui_shutdown(void)
{
    sdl_ui_file_selection_dialog_shutdown();
}

void ui_resources_shutdown(void)
{
    joystick_arch_resources_shutdown();
    sdlkbd_resources_shutdown();
}

void c64ui_init(void)
{
    // Drops any placement callback left by c64cxui_init, so its border offsets do not carry over.
    sdl_ui_set_menu_params = nullptr;
    install_c64_menus();
}

void c64ui_shutdown(void)
{
}

void c64cxui_init(void)
{
    install_c64_menus();
    sdl_ui_set_menu_params = c64cx_menu_params;
}

char *ui_get_file(const char *, ...)
{
    return nullptr;
}

void ui_update_menus(void)
{
}

// Names come from options while parameters and descriptions are looked up by index, so the array
// must be in the order of the registered options. A parameter is printed just when the option
// needs one and has a text for it.
void ui_cmdline_show_help(unsigned int num_options, cmdline_option_ram_t *options, void *)
{
    printf("\nAvailable command-line options:\n\n");
    for (unsigned int i = 0; i < num_options; i++) {
        const char *param = cmdline_options_get_param((int)i);
        const char *description = cmdline_options_get_description((int)i);
        printf("%s", options[i].name);
        if (options[i].need_arg && param != nullptr) {
            printf(" %s", param);
        }
        printf("\n\t%s\n", description != nullptr ? description : "");
    }
    printf("\n");
}

// Answers the result of the last key or joystick event handled; mouse and window events leave it
// as it was.
int ui_dispatch_events(void)
{
    int result = MENU_ACTION_NONE;
    // A key pressed and released within one call would reach the matrix as nothing at all on a
    // host too slow to call us between the two; its release waits for the next call.
    SDLKey pressed[16];
    size_t npressed = 0;
    SDL_Event e;
    SDL_PumpEvents();
    // Events are peeked first and removed later, so a release that must wait stays at the head of
    // the queue. With A down, A up, B down queued, the first call handles A down and stops at A
    // up; the next starts with an empty pressed list and takes A up and B down.
    while (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) == 1) {
        if (e.type == SDL_KEYUP
            && std::find(pressed, pressed + npressed, e.key.keysym.sym) != pressed + npressed) {
            break;
        }
        SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_ALLEVENTS);
        switch (e.type) {
        case SDL_KEYDOWN:
            // Presses beyond the sixteenth are still handled but not remembered, so their releases
            // are not held back for the next call.
            if (npressed < std::size(pressed)) {
                pressed[npressed++] = e.key.keysym.sym;
            }
            result = sdlkbd_press(e.key.keysym.sym, e.key.keysym.mod);
            break;
        case SDL_KEYUP:
            result = sdlkbd_release(e.key.keysym.sym);
            break;
        case SDL_MOUSEMOTION:
            // With the mouse off, motion and buttons are taken from the queue and dropped, so they
            // do not pile up for later.
            if (_mouse_enabled) {
                mouse_move(e.motion.xrel, e.motion.yrel);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (_mouse_enabled) {
                mouse_button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
            }
            break;
        case SDL_JOYAXISMOTION:
            result = sdljoy_axis_event(e.jaxis.which, e.jaxis.axis, e.jaxis.value);
            break;
        case SDL_JOYHATMOTION:
            result = sdljoy_hat_event(e.jhat.which, e.jhat.hat, e.jhat.value);
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            result = sdljoy_button_event(e.jbutton.which, e.jbutton.button, e.type == SDL_JOYBUTTONDOWN);
            break;
        default:
            ui_handle_misc_sdl_event(e);
            break;
        }
        // A menu takes one action per call; the rest waits in the queue for the next.
        if ((sdl_menu_state || (sdl_vkbd_state & SDL_OVERLAY_SHOWN)) && result != MENU_ACTION_NONE
            && result != MENU_ACTION_NONE_RELEASE) {
            break;
        }
    }
    return result;
}

void ui_handle_misc_sdl_event(SDL_Event e)
{
    switch (e.type & 0xff) {
    case SDL_QUIT:
        ui_sdl_quit();
        break;
    case SDL_VIDEORESIZE:
        sdl_video_resize(e.resize.w, e.resize.h);
        break;
    case SDL_VIDEOEXPOSE:
        if (sdl_active_canvas != nullptr) {
            video_canvas_refresh_all(sdl_active_canvas);
        }
        break;
    default:
        break;
    }
}

// Returns just when the user declines, with 1; otherwise exit ends the process. The message box
// answers 0 for consent, and the question is skipped when confirmation is off. A failed save is
// reported but does not stop the exit.
int ui_sdl_quit(void)
{
    if (confirm_on_exit && message_box("ZUVO QUESTION", "Do you really want to exit?", 1) != 0) {
        return 1;
    }
    if (save_resources_on_exit && resources_save(nullptr) < 0) {
        ui_error("Cannot save current settings.");
    }
    exit(0);
}

// Grabbing the input lets relative motion continue past the window's edge, so it is done just
// while the emulated mouse has control. A light pen needs a visible, free pointer, and an open
// menu gives the pointer back. Without the grab, a window shows the cursor, whereas fullscreen
// shows it for the light pen alone.
void ui_check_mouse_cursor(void)
{
    if (_mouse_enabled && !lightpen_enabled && !sdl_menu_state) {
        SDL_ShowCursor(SDL_DISABLE);
        SDL_WM_GrabInput(SDL_GRAB_ON);
        return;
    }
    bool fullscreen = sdl_active_canvas != nullptr && sdl_active_canvas->fullscreenconfig != nullptr
                      && sdl_active_canvas->fullscreenconfig->enable;
    if (fullscreen) {
        SDL_ShowCursor(lightpen_enabled ? SDL_ENABLE : SDL_DISABLE);
    } else {
        SDL_ShowCursor(SDL_ENABLE);
    }
    SDL_WM_GrabInput(SDL_GRAB_OFF);
}

void ui_pause_emulation(int flag)
{
    if (flag) {
        ui_display_paused(1);
        // The flag must be set before the trap runs, because pause_trap tests it on entry and
        // would return at once. For the same reason a trap that runs after the pause was lifted
        // falls straight through.
        is_paused = 1;
        interrupt_maincpu_trigger_trap(pause_trap, nullptr);
    } else {
        ui_display_paused(0);
        // Clearing the flag is enough to resume: pause_trap sees it after the current dispatch and
        // its short delay.
        is_paused = 0;
    }
}

int ui_emulation_is_paused(void)
{
    return is_paused;
}
