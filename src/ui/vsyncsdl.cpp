// The interface's share of every frame: events, the virtual keyboard, overlay repaints, the light
// pen and the keyboard buffer.
#include <cstdlib>

#include <SDL.h>

#include "c64/kbdbuf.h"
#include "frame/runmode.h"
#include "frame/vsyncarch.h"
#include "raster/raster.h"
#include "ui/sdlcanvas.h"
#include "ui/ui.h"
#include "ui/uioverlay.h"

void vsyncarch_presync(void)
{
    // With no window nobody reads the queue, so SIGINT and SIGTERM (turned into a quit event by
    // SDL) would go unseen; with a window the quit event reaches ui_sdl_quit.
    if (console_mode && SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_PumpEvents();
        if (SDL_QuitRequested()) {
            exit(0);
        }
    }
    if (sdl_vkbd_state & SDL_OVERLAY_SHOWN) {
        while (sdl_vkbd_process(ui_dispatch_events())) {
        }
        sdl_vkbd_process(sdljoy_autorepeat());
    } else {
        ui_dispatch_events();
    }
    if ((sdl_vkbd_state | uistatusbar_state | sdl_zsid_state) & SDL_OVERLAY_REPAINT) {
        if (sdl_active_canvas != nullptr && sdl_active_canvas->parent_raster != nullptr) {
            raster_force_repaint(sdl_active_canvas->parent_raster);
        }
        sdl_vkbd_state &= ~SDL_OVERLAY_REPAINT;
        uistatusbar_state &= ~SDL_OVERLAY_REPAINT;
    }
    sdl_lightpen_update();
    kbdbuf_flush();
}

void vsyncarch_display_speed(double speed, double frame_rate, int warp_enabled)
{
    ui_display_speed((float)speed, (float)frame_rate, warp_enabled);
}
