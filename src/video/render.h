#ifndef ZUVO_VIDEO_RENDER_H
#define ZUVO_VIDEO_RENDER_H

#include "video/video.h"

// The renderers share one calling convention: colour tables, source, target, width, height, xs, ys,
// xt, yt, source pitch, target pitch. Width, height, xt and yt count target pixels.
#define RENDER_ARGS                                                                            \
    const video_render_color_tables_t *color_tab, const uint8_t *src, uint8_t *trg,            \
        unsigned int width, unsigned int height, unsigned int xs, unsigned int ys,             \
        unsigned int xt, unsigned int yt, unsigned int pitchs, unsigned int pitcht

// Plain single size.
void render_08_1x1_04(RENDER_ARGS);
void render_16_1x1_04(RENDER_ARGS);
void render_24_1x1_04(RENDER_ARGS);
void render_32_1x1_04(RENDER_ARGS);
// Plain double size; doublescan 0 makes every other line colour 0.
void render_08_2x2_04(RENDER_ARGS, int doublescan);
void render_16_2x2_04(RENDER_ARGS, int doublescan);
void render_24_2x2_04(RENDER_ARGS, int doublescan);
void render_32_2x2_04(RENDER_ARGS, int doublescan);
// Double size with the Scale2x edge rule.
void render_08_scale2x(RENDER_ARGS);
void render_16_scale2x(RENDER_ARGS);
void render_24_scale2x(RENDER_ARGS);
void render_32_scale2x(RENDER_ARGS);
// PAL and NTSC television emulation; they keep the previous line's chroma and colours in the
// tables' line buffers.
#define RENDER_ARGS_TV                                                                         \
    video_render_color_tables_t *color_tab, const uint8_t *src, uint8_t *trg, unsigned int width, \
        unsigned int height, unsigned int xs, unsigned int ys, unsigned int xt, unsigned int yt,  \
        unsigned int pitchs, unsigned int pitcht
void render_16_1x1_pal(RENDER_ARGS_TV);
void render_24_1x1_pal(RENDER_ARGS_TV);
void render_32_1x1_pal(RENDER_ARGS_TV);
void render_16_1x1_ntsc(RENDER_ARGS_TV);
void render_24_1x1_ntsc(RENDER_ARGS_TV);
void render_32_1x1_ntsc(RENDER_ARGS_TV);
void render_16_2x2_pal(RENDER_ARGS_TV, viewport_t *viewport);
void render_24_2x2_pal(RENDER_ARGS_TV, viewport_t *viewport);
void render_32_2x2_pal(RENDER_ARGS_TV, viewport_t *viewport);
void render_16_2x2_ntsc(RENDER_ARGS_TV, viewport_t *viewport);
void render_24_2x2_ntsc(RENDER_ARGS_TV, viewport_t *viewport);
void render_32_2x2_ntsc(RENDER_ARGS_TV, viewport_t *viewport);

#endif
