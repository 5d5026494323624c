#ifndef ZUVO_VIDEO_VIDEO_H
#define ZUVO_VIDEO_VIDEO_H

#include <cstdint>

#include "video/palette.h"

// The canvas: where a video chip's raster engine draws palette indices, which part of that is
// visible, how it is coloured and which renderer turns it into host pixels.

struct raster_s;
struct video_canvas_s;
typedef struct video_canvas_s video_canvas_t;

// The chip's screen geometry; filled by the raster engine, read by the viewport arithmetic.
typedef struct geometry_s {
    unsigned int screen_width, screen_height;   // a drawn line with borders; lines per frame
    unsigned int gfx_width, gfx_height;         // graphics window
    unsigned int text_columns, text_rows;
    int gfx_x, gfx_y;                           // graphics window position in the screen
    int screen_centered;                        // centre the screen, not the graphics window
    // Raster lines kept in the draw buffer; the last may pass screen_height - 1, the range then
    // goes on with the first lines of the next frame.
    unsigned int first_displayed_line, last_displayed_line;
    int extra_border_left, extra_border_right;  // off-screen pixels kept in every line
    float pixel_aspect_ratio;
} geometry_t;

typedef struct viewport_s {
    char *title;               // owned
    int x_offset, y_offset;    // canvas position of the first visible pixel
    unsigned int first_line, last_line;  // draw-buffer rows shown, inclusive
    unsigned int first_x;      // first screen column shown, without the extra left border
    int update_canvas;         // 0 stops the end-of-frame refresh
    int pal_mode;              // 1 PAL and PAL-N, 0 NTSC; picks the emulation renderers
} viewport_t;

// The pixel memory belongs to the raster engine: width x (height + 1) bytes, one spare line.
typedef struct video_draw_buffer_s {
    uint8_t *draw_buffer;
    unsigned int draw_buffer_width;    // pixels per line, also the renderers' source pitch
    unsigned int draw_buffer_height;
    unsigned int draw_buffer_pitch;
    unsigned int canvas_width, canvas_height;  // visible size in emulated pixels
} video_draw_buffer_t;

// Optional host allocation of the pixel memory; the SDL host offers none.
typedef struct video_draw_buffer_callback_s {
    int (*draw_buffer_alloc)(video_canvas_t *canvas, uint8_t **draw_buffer, unsigned int width,
                             unsigned int height, unsigned int *pitch);
    void (*draw_buffer_free)(video_canvas_t *canvas, uint8_t *draw_buffer);
    void (*draw_buffer_clear)(video_canvas_t *canvas, uint8_t *draw_buffer, uint8_t value,
                              unsigned int width, unsigned int height, unsigned int pitch);
} video_draw_buffer_callback_t;

// What an asynchronous refresh of the host needs of the draw buffer.
typedef struct canvas_refresh_s {
    uint8_t *draw_buffer;
    int draw_buffer_line_size;
    int x, y;
} canvas_refresh_t;

// ---- Colour definitions (what a chip hands over instead of RGB) --------------------------------

typedef struct video_color_def_entry_s {
    float luminance;   // 0-256
    float angle;       // degrees
    int direction;     // 0 no chroma, +1 as computed, -1 negated
    const char *name;
} video_color_def_entry_t;

typedef struct video_color_def_s {
    int num_entries;
    const video_color_def_entry_t *entries;
    float saturation;
    float phase;       // degrees
} video_color_def_t;

// ---- What a chip declares to the video output ---------------------------------------------------

#define FULLSCREEN_MAXDEV 4

typedef struct cap_render_s {
    unsigned int sizex, sizey;
    unsigned int rmode;
} cap_render_t;

typedef struct cap_fullscreen_s {
    unsigned int device_num;
    const char *device_name[FULLSCREEN_MAXDEV];
    int (*enable)(video_canvas_t *canvas, int enable);
    int (*statusbar)(video_canvas_t *canvas, int enable);
    int (*double_size)(video_canvas_t *canvas, int double_size);
    int (*double_scan)(video_canvas_t *canvas, int double_scan);
    int (*device)(video_canvas_t *canvas, const char *device);
    int (*mode[FULLSCREEN_MAXDEV])(video_canvas_t *canvas, int mode);
} cap_fullscreen_t;

typedef struct video_capability_s {
    unsigned int dsize_allowed;
    unsigned int dsize_default;
    unsigned int dsize_limit_width, dsize_limit_height;   // 0 = no limit
    unsigned int dscan_allowed;
    unsigned int hwscale_allowed;
    unsigned int scale2x_allowed;
    unsigned int internal_palette_allowed;
    unsigned int palemulation_allowed;
    unsigned int double_buffering_allowed;
    const char *palette_name;
    cap_render_t single_mode;
    cap_render_t double_mode;
    cap_fullscreen_t fullscreen;
} video_capability_t;

// ---- Render configuration -----------------------------------------------------------------------

enum video_render_mode_e {
    VIDEO_RENDER_NULL = 0,
    VIDEO_RENDER_PAL_1X1 = 1,
    VIDEO_RENDER_PAL_2X2 = 2,
    VIDEO_RENDER_RGB_1X1 = 3,
    VIDEO_RENDER_RGB_1X2 = 4,
    VIDEO_RENDER_RGB_2X2 = 5,
    VIDEO_RENDER_CRT_1X1 = 6,
    VIDEO_RENDER_CRT_1X2 = 7,
    VIDEO_RENDER_CRT_2X2 = 8
};
typedef int video_render_mode_t;

#define VIDEO_CHROMA_LINE_PIXELS 3072
#define VIDEO_TARGET_LINE_PIXELS 2048

// What the renderers read; they get a pointer to the start.
typedef struct video_render_color_tables_s {
    uint32_t physical_colors[256];   // host pixel values, pre-duplicated at 8 and 16 bits
    int32_t ytableh[256];            // luma centre weights
    int32_t ytablel[256];            // luma neighbour weights
    int32_t cbtable[256];            // even-line U
    int32_t cbtable_odd[256];
    int32_t crtable[256];            // even-line V
    int32_t crtable_odd[256];
    int32_t line_yuv_0[VIDEO_CHROMA_LINE_PIXELS * 2];   // U, V sums of the previous source line
    int16_t prevrgbline[VIDEO_TARGET_LINE_PIXELS * 3];  // red, green, blue indices per target pixel
    uint8_t rgbscratchbuffer[VIDEO_TARGET_LINE_PIXELS * 4];  // output computed and thrown away
} video_render_color_tables_t;

typedef struct video_render_config_s {
    video_capability_t *cap;
    video_render_mode_t rendermode;
    int double_size_enabled;
    int doublesizex, doublesizey;    // doubling in effect along each axis
    int doublescan;
    int hwscale;
    int scale2x;
    int external_palette;
    char *external_palette_name;     // owned
    int double_buffer;
    const video_color_def_t *color_def;
    video_render_color_tables_t color_tables;
    int fullscreen_enabled;
    int fullscreen_statusbar_enabled;
    char *fullscreen_device;         // owned
    int fullscreen_mode[FULLSCREEN_MAXDEV];
} video_render_config_t;

// ---- The canvas ---------------------------------------------------------------------------------

struct fullscreenconfig_s;

struct video_canvas_s {
    unsigned int initialized;   // taken into use by the raster engine
    unsigned int created;       // the host surface exists
    // Host side.
    unsigned int index;
    unsigned int depth;
    unsigned int width, height;
    unsigned int real_width, real_height;       // requested size before doubling
    unsigned int actual_width, actual_height;   // window last created
    int doublesizex, doublesizey;
    void *screen;
    // Shared.
    video_render_config_t *videoconfig;
    video_draw_buffer_t *draw_buffer;
    viewport_t *viewport;
    geometry_t *geometry;
    palette_t *palette;
    struct raster_s *parent_raster;
    video_draw_buffer_callback_t *video_draw_buffer_callback;
    struct fullscreenconfig_s *fullscreenconfig;
};

// ---- Colour and emulation settings --------------------------------------------------------------

typedef struct video_resources_s {
    int color_saturation;
    int color_contrast;
    int color_brightness;
    int color_gamma;
    int color_tint;
    int pal_mode;            // PALEmulation
    int pal_scanlineshade;
    int pal_blur;
    int pal_oddlines_phase;
    int pal_oddlines_offset;
} video_resources_t;

extern video_resources_t video_resources;
extern video_canvas_t *video_current_canvas;

// Gamma tables in host pixel format: entry k is the value k - 256; the _fac tables are in half
// steps (entry k for k / 2 - 256) and already darkened by the scan-line shade.
extern uint32_t gamma_red[256 * 3], gamma_grn[256 * 3], gamma_blu[256 * 3];
extern uint32_t gamma_red_fac[256 * 3 * 2], gamma_grn_fac[256 * 3 * 2], gamma_blu_fac[256 * 3 * 2];

// Canvas, viewport and draw buffer.
video_canvas_t *video_canvas_init(void);
void video_canvas_create_set(video_canvas_t *canvas);
void video_canvas_shutdown(video_canvas_t *canvas);
void video_canvas_render(video_canvas_t *canvas, uint8_t *trg, int width, int height, int xs, int ys,
                         int xt, int yt, int pitcht, int depth);
void video_canvas_refresh_all(video_canvas_t *canvas);
void video_canvas_redraw_size(video_canvas_t *canvas, unsigned int width, unsigned int height);
// Takes the palette: on -1 (the host refused it) it is freed and the old one stays.
int video_canvas_palette_set(video_canvas_t *canvas, palette_t *palette);
void video_viewport_get(video_canvas_t *canvas, viewport_t **viewport, geometry_t **geometry);
void video_viewport_title_set(video_canvas_t *canvas, const char *title);
void video_viewport_title_free(viewport_t *viewport);
int video_viewport_resize(video_canvas_t *canvas);

// Colour generation.
void video_color_set_canvas(video_canvas_t *canvas);
void video_color_palette_internal(video_canvas_t *canvas, const video_color_def_t *def);
int video_color_update_palette(video_canvas_t *canvas);
void video_color_palette_free(palette_t *palette);
void video_render_setrawrgb(unsigned int index, uint32_t red, uint32_t green, uint32_t blue);
void video_render_initraw(void);

// Settings and options.
int video_resources_pal_init(void);
int video_resources_init(void);
void video_resources_shutdown(void);
int video_resources_chip_init(const char *prefix, video_canvas_t **canvas, video_capability_t *cap);
void video_resources_chip_shutdown(video_canvas_t *canvas);
int video_cmdline_options_chip_init(const char *prefix, video_capability_t *cap);

// Render configuration and dispatch.
typedef void video_render_func_t(video_render_config_t *config, const uint8_t *src, uint8_t *trg,
                                 int width, int height, int xs, int ys, int xt, int yt, int pitchs,
                                 int pitcht, int depth, viewport_t *viewport);
void video_render_main(video_render_config_t *config, const uint8_t *src, uint8_t *trg, int width,
                       int height, int xs, int ys, int xt, int yt, int pitchs, int pitcht, int depth,
                       viewport_t *viewport);
void video_render_initconfig(video_render_config_t *config);
void video_render_setphysicalcolor(video_render_config_t *config, int index, uint32_t color, int depth);
int video_render_get_fake_pal_state(void);
void video_render_palfunc_set(video_render_func_t *func);
void video_render_2x2func_set(video_render_func_t *func);
void video_render_pal_init(void);
void video_render_2x2_init(void);

#endif
