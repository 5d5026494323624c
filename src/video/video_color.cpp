// Colour generation: a chip's colour definition (luminance, phase angle and chroma sign per colour)
// goes through the YUV model and the colour settings into the canvas palette and the tables the
// PAL and NTSC renderers add up. All trigonometry and powers happen here, once per update.

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/runmode.h"
#include "frame/resources.h"
#include "video/video.h"

// Turns a chip's colour definition, or an external palette file, into the canvas palette and the
// renderers' lookup tables. video_color_update_palette drives it: the settings become factors, the
// colours become a YUV list, and from that list come the luma and chroma tables and the palette,
// which goes to video_canvas_palette_set. Luma and chroma tables belong to one canvas's
// configuration, but the gamma tables and the raw host colours are shared by all canvases. The raw
// colours have to be set before the gamma tables are built, since these hold copies of them.
video_canvas_t *video_current_canvas = nullptr;

uint32_t gamma_red[256 * 3], gamma_grn[256 * 3], gamma_blu[256 * 3];
uint32_t gamma_red_fac[256 * 3 * 2], gamma_grn_fac[256 * 3 * 2], gamma_blu_fac[256 * 3 * 2];

namespace {

// Host pixel value of each channel level 0-255. A change shows in the gamma tables only after they
// are rebuilt.
uint32_t raw_red[256], raw_grn[256], raw_blu[256];

// u and v are signed; yuv_to_entry takes y + v as red and y + u as blue.
struct yuv_t {
    float y, u, v;
};

// The settings turned into factors, once per update.
struct factors_t {
    float sat;        // saturation factor
    float bri;        // brightness offset
    float con;        // contrast factor
    float gam;        // gamma exponent
    float tin;        // tint offset on V
    int tint_trunc;   // the same, truncated, for the renderer tables
    float rsat;       // renderer saturation
    int blur;         // neighbour weight 0-64
    float shade;      // scan-line brightness
    float odd_phase;  // degrees added to the chip phase on odd lines
};

bool machine_is_pal(void)
{
    int standard = 0;
    // A failed lookup counts as not PAL and so selects the 2.2 gamma divisor.
    if (resources_get_int("MachineVideoStandard", &standard) < 0) {
        return false;
    }
    return standard == -1 || standard == -4;   // PAL, PAL-N
}

factors_t make_factors(void)
{
    // Settings are in thousandths, with 1000 neutral for saturation, brightness, contrast and
    // tint: a brightness of 1000 adds 0, 2000 adds 128, and a tint of 1000 gives 25 - 25 = 0.
    // Gamma is neutral at 2800 for PAL machines and at 2200 for others, where the exponent becomes
    // 1.
    const video_resources_t &r = video_resources;
    factors_t f;
    f.sat = (float)r.color_saturation / 1000.0f;
    f.bri = (float)((r.color_brightness - 1000) * 0.128);
    f.con = (float)r.color_contrast / 1000.0f;
    f.gam = ((float)r.color_gamma / 1000.0f) / (machine_is_pal() ? 2.8f : 2.2f);
    f.tin = (float)r.color_tint / 40.0f - 25.0f;
    f.tint_trunc = (int)(r.color_tint * 0.025 - 25.0);
    // 8-bit fixed point: a saturation of 1000 gives 256.
    f.rsat = (float)(r.color_saturation * 0.256);
    f.blur = r.pal_blur * 64 / 1000;
    f.shade = (float)r.pal_scanlineshade / 1000.0f;
    // A setting of 1000 gives about 45 + 135 = 180 degrees, 0 gives 135.
    f.odd_phase = (float)r.pal_oddlines_phase / 22.222221f + 135.0f;
    return f;
}

float gamma_curve(const factors_t &f, float x)
{
    float e = (x + f.bri) * f.con;
    // A negative base with a fractional exponent would make pow return NaN.
    if (e <= 0.0f) {
        return 0.0f;
    }
    // The first factor pins 255 to 255 whatever the exponent. With exponent 0.5, 63.75 becomes
    // 127.5. Results can exceed 255, so callers clamp.
    auto g = (float)(pow(255.0, 1.0 - (double)f.gam) * pow((double)e, (double)f.gam));
    return g < 0.0f ? 0.0f : g;
}

uint8_t channel(const factors_t &f, float x)
{
    auto v = (int)gamma_curve(f, x);
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

unsigned int limit255(float x)
{
    // x must not be negative, as converting it to unsigned would be undefined.
    auto v = (unsigned int)x;
    return v > 255 ? 255 : v;
}

void build_gamma_tables(const factors_t &f)
{
    // The range from -256 to 511 lets sums that overshoot a channel at either end be looked up
    // without clamping first.
    for (int k = 0; k < 256 * 3; k++) {
        auto x = (float)(k - 256);
        unsigned int r = limit255(gamma_curve(f, x));
        gamma_red[k] = raw_red[r];
        gamma_grn[k] = raw_grn[r];
        gamma_blu[k] = raw_blu[r];
        // The shade scales the level after gamma: at 0.75 a level of 200 becomes 150.
        unsigned int r0 = limit255(f.shade * gamma_curve(f, x));
        unsigned int r1 = limit255(f.shade * gamma_curve(f, x + 0.5f));
        gamma_red_fac[2 * k] = raw_red[r0];
        gamma_grn_fac[2 * k] = raw_grn[r0];
        gamma_blu_fac[2 * k] = raw_blu[r0];
        gamma_red_fac[2 * k + 1] = raw_red[r1];
        gamma_grn_fac[2 * k + 1] = raw_grn[r1];
        gamma_blu_fac[2 * k + 1] = raw_blu[r1];
    }
}

yuv_t def_to_yuv(const video_color_def_entry_t &e, float saturation, float phase)
{
    yuv_t c;
    c.y = e.luminance;
    double a = (double)(phase + e.angle) * M_PI / 180.0;
    // Dividing by the U and V weights gives plain colour differences, which yuv_to_entry can add
    // to y directly.
    c.u = (float)((double)saturation * cos(a)) / 0.493111f;
    c.v = (float)((double)saturation * sin(a)) / 0.877283f;
    if (e.direction == 0) {
        c.u = 0.0f;
        c.v = 0.0f;
    } else if (e.direction < 0) {
        c.u = -c.u;
        c.v = -c.v;
    }
    return c;
}

void yuv_to_entry(const factors_t &f, const yuv_t &c, palette_entry_t *e)
{
    float u = c.u * f.sat;
    // Tint is added before saturation is applied, so a saturation of 0 gives pure greys whatever
    // the tint.
    float v = (c.v + f.tin) * f.sat;
    e->red = channel(f, c.y + v);
    e->green = channel(f, c.y - 0.1951926f * u - 0.5095466f * v);
    e->blue = channel(f, c.y + u);
    e->dither = 0;
}

// n x n entries under PAL emulation: the chroma of two neighbouring lines mixes on the screen.
palette_t *palette_from_yuv(const factors_t &f, const std::vector<yuv_t> &colors)
{
    auto n = (unsigned int)colors.size();
    // Above 16 colours the mixes would need more than 256 entries, too many for a byte index, so
    // the plain list is used.
    if (!video_resources.pal_mode || n > 16) {
        palette_t *p = palette_create(n, nullptr);
        for (unsigned int i = 0; i < n; i++) {
            yuv_to_entry(f, colors[i], &p->entries[i]);
        }
        return p;
    }
    palette_t *p = palette_create(n * n, nullptr);
    for (unsigned int i = 0; i < n; i++) {
        for (unsigned int j = 0; j < n; j++) {
            // Entry i * n + j has the brightness of colour j and the average chroma of both, so
            // where i equals j it is the plain colour. With 16 colours, entry 37 mixes 2 and 5 at
            // the brightness of 5.
            yuv_t mixed = {colors[j].y, (colors[i].u + colors[j].u) / 2.0f, (colors[i].v + colors[j].v) / 2.0f};
            yuv_to_entry(f, mixed, &p->entries[i * n + j]);
        }
    }
    return p;
}

void even_line_tables(const factors_t &f, const std::vector<yuv_t> &colors, video_render_color_tables_t *t)
{
    for (size_t i = 0; i < colors.size() && i < 256; i++) {
        auto d = (int32_t)(colors[i].y * 256.0f);
        // The centre weight and two neighbour weights add up to 255 at any blur, so blurring keeps
        // the overall brightness: a blur of 32 gives 191 + 32 + 32.
        t->ytableh[i] = (255 - 2 * f.blur) * d;
        t->ytablel[i] = f.blur * d;
        t->cbtable[i] = (int32_t)(f.rsat * colors[i].u);
        t->crtable[i] = (int32_t)(f.rsat * (colors[i].v + (float)f.tint_trunc));
    }
}

}  // namespace

void video_color_set_canvas(video_canvas_t *canvas)
{
    video_current_canvas = canvas;
}

void video_color_palette_internal(video_canvas_t *canvas, const video_color_def_t *def)
{
    // Keeps the pointer, so the definition must outlive its use here; colours change at the next
    // video_color_update_palette.
    canvas->videoconfig->color_def = def;
}

void video_color_palette_free(palette_t *palette)
{
    palette_free(palette);
}

void video_render_setrawrgb(unsigned int index, uint32_t red, uint32_t green, uint32_t blue)
{
    if (index > 255) {
        return;
    }
    raw_red[index] = red;
    raw_grn[index] = green;
    raw_blu[index] = blue;
}

void video_render_initraw(void)
{
    // Refreshes the gamma tables alone; the palette and the chroma tables stay as they are.
    build_gamma_tables(make_factors());
}

int video_color_update_palette(video_canvas_t *canvas)
{
    if (canvas == nullptr || canvas->videoconfig->color_def == nullptr) {
        return 0;
    }
    video_render_config_t *config = canvas->videoconfig;
    const video_color_def_t *def = config->color_def;
    video_render_color_tables_t *tables = &config->color_tables;
    int n = def->num_entries < 0 ? 0 : def->num_entries;
    factors_t f = make_factors();
    std::vector<yuv_t> colors((size_t)n);
    palette_t *palette;

    if (!config->external_palette) {
        build_gamma_tables(f);
        for (int i = 0; i < n; i++) {
            colors[(size_t)i] = def_to_yuv(def->entries[i], def->saturation, def->phase);
        }
        even_line_tables(f, colors, tables);
        palette = palette_from_yuv(f, colors);
        for (int i = 0; i < n && i < 256; i++) {
            yuv_t odd = def_to_yuv(def->entries[i], def->saturation, def->phase + f.odd_phase);
            // The minus undoes the phase shift when that is 180 degrees, and is why the tint is
            // subtracted. With v 50, tint 2 and factor 256, the odd line gives -(256 * (-50 - 2))
            // = 13312, the same as the even line's 256 * 52.
            tables->cbtable_odd[i] = -(int32_t)(f.rsat * odd.u);
            tables->crtable_odd[i] = -(int32_t)(f.rsat * (odd.v - (float)f.tint_trunc));
        }
    } else {
        std::unique_ptr<palette_t, decltype(&palette_free)> file(palette_create((unsigned int)n, nullptr),
                                                                  &palette_free);
        // Loading comes before any table is written, so a file that fails leaves the current
        // colours intact.
        if (!video_disabled_mode && palette_load(config->external_palette_name, file.get()) < 0) {
            return -1;
        }
        build_gamma_tables(f);
        for (int i = 0; i < n; i++) {
            const palette_entry_t &e = file->entries[i];
            float r = e.red, g = e.green, b = e.blue;
            // Each chroma row's weights add up to 0, so a grey entry gets no colour.
            colors[(size_t)i] = {0.2989f * r + 0.5866f * g + 0.1145f * b,
                                 -0.168736f * r - 0.331264f * g + 0.5f * b,
                                 0.5f * r - 0.418688f * g - 0.081312f * b};
        }
        even_line_tables(f, colors, tables);
        // A file has no phase to shift: odd lines carry the even lines' chroma, as an internal
        // palette does at an odd-line phase of 180 degrees.
        for (int i = 0; i < n && i < 256; i++) {
            tables->cbtable_odd[i] = tables->cbtable[i];
            tables->crtable_odd[i] = tables->crtable[i];
        }
        // Without PAL emulation the file's own entries become the palette, untouched by the colour
        // settings; release hands over ownership. Otherwise the file's palette is freed on leaving
        // this block.
        palette = video_resources.pal_mode ? palette_from_yuv(f, colors) : file.release();
    }
    if (palette == nullptr) {
        return -1;
    }
    return video_canvas_palette_set(canvas, palette);
}
