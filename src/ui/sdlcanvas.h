#ifndef ZUVO_UI_SDLCANVAS_H
#define ZUVO_UI_SDLCANVAS_H

// The host side of the video canvases: one SDL window owned by the active canvas, off-screen
// surfaces for any other, and the size limits the user sets.

#include "video/video.h"

// One per canvas, zeroed when the canvas is registered.
struct fullscreenconfig_s {
    int enable;
    int mode;              // 1: the fixed custom resolution
    int device_selected;   // the video settings chose the "SDL" device
};

// Where the emulated picture lies in the window, for the light pen.
typedef struct sdl_lightpen_adjust_s {
    int offset_x, offset_y;
    int max_x, max_y;          // picture size in window pixels
    double scale_x, scale_y;   // 0.5 on a doubled axis
} sdl_lightpen_adjust_t;

extern video_canvas_t *sdl_active_canvas;
extern int sdl_active_canvas_num;
extern int sdl_forced_resize;
extern sdl_lightpen_adjust_t sdl_lightpen_adjust;

int video_init(void);
void video_shutdown(void);
// 0, 0: the active canvas's requested size, doubled as its configuration asks.
void sdl_video_resize(int width, int height);
int sdl_video_canvas_switch(int index);
void fullscreen_resume(void);

#endif
