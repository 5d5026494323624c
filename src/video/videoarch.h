#ifndef ZUVO_VIDEO_VIDEOARCH_H
#define ZUVO_VIDEO_VIDEOARCH_H

#include "video/video.h"

// What the host window side offers the canvas layer and the video settings.

struct fullscreenconfig_s *video_arch_canvas_init(video_canvas_t *canvas);
// The canvas to use from now on, or null when the host cannot make a surface.
video_canvas_t *video_canvas_create(video_canvas_t *canvas, unsigned int *width, unsigned int *height,
                                    int mapped);
void video_canvas_destroy(video_canvas_t *canvas);
// xs counts from the first byte of a draw-buffer line, extra left border included.
void video_canvas_refresh(video_canvas_t *canvas, unsigned int xs, unsigned int ys, unsigned int xi,
                          unsigned int yi, unsigned int w, unsigned int h);
void video_canvas_resize(video_canvas_t *canvas, unsigned int width, unsigned int height);
int video_canvas_set_palette(video_canvas_t *canvas, palette_t *palette);
int video_arch_resources_init(void);
void video_arch_resources_shutdown(void);
int video_init_cmdline_options(void);
void fullscreen_capability(cap_fullscreen_t *cap_fullscreen);

#endif
