// Renderer benchmark: renders a fixed 384 x 272 C64 frame (border, text window, a few sprites'
// worth of colours) N times with every plain renderer at every depth and prints output pixels per
// second. For exact figures count instructions with callgrind on one renderer, once with N frames
// and once with 0, and divide the difference by the output pixels printed:
//   zuvo-bench-render [frames] [1x1|2x2|scale2x|pal1x1|ntsc1x1|pal2x2|ntsc2x2] [8|16|24|32]
// The PAL and NTSC renderers (pal1x1, ntsc1x1, pal2x2, ntsc2x2, 16 to 32 bits) run on the colour
// tables of the VIC-II's colours at the factory settings, from a frame inside a wider buffer as
// the draw buffer's extra borders give it.
// With --raster it drives the raster engine instead, with the tests' two-mode fake table over a
// PAL screen of 312 lines, and prints the raster lines drawn: a static picture through the line
// cache, every line drawn in full (cache off), or one background change on every line.
//   zuvo-bench-render --raster [frames] [cached|full|changes]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/resources.h"
#include "raster/raster.h"
#include "support/raster_modes_fake.h"
#include "vicii/vicii_color.h"
#include "video/render.h"
#include "video/video.h"

namespace {

constexpr unsigned int frame_w = 384, frame_h = 272;
// The window is centred: 32 + 320 + 32 = 384 across and 36 + 200 + 36 = 272 down.
constexpr unsigned int border = 32, top = 36;

// Light blue border, blue background, light blue text, a red and a yellow block.
std::vector<uint8_t> make_frame(void)
{
    // One row more than the picture is allocated, so a read of the line below the last one stays
    // inside the buffer and finds border colour.
    std::vector<uint8_t> f(frame_w * (frame_h + 1), 14);
    for (unsigned int y = top; y < top + 200; y++) {
        for (unsigned int x = border; x < border + 320; x++) {
            unsigned int cx = (x - border) % 8, cy = (y - top) % 8;
            // Every third character cell on a diagonal stays blank; the others get a scattered
            // pattern that breaks up runs of equal pixels. At (32, 36) the cell sum is 0, so the
            // pixel is 6; at (40, 36) the sum is 1 and the pattern value 0 is below 3, so it is
            // 14.
            bool ink = ((x - border) / 8 + (y - top) / 8) % 3 != 0 && ((cx * 3 + cy * 5) % 7) < 3;
            f[y * frame_w + x] = ink ? 14 : 6;
        }
    }
    for (unsigned int y = 100; y < 121; y++) {
        for (unsigned int x = 200; x < 224; x++) {
            // Colours alternate in tiles of 4 x 3 pixels over a 24 x 21 area: at (200, 100) the
            // sum 50 + 33 is odd and gives 2, at (204, 100) it is 84 and gives 7.
            f[y * frame_w + x] = (uint8_t)((x / 4 + y / 3) % 2 ? 2 : 7);
        }
    }
    return f;
}

// The order matters: kind_name() uses the value as an array index, and is_tv() takes everything
// from PAL1X1 on as a television kind. A new plain kind has to go before PAL1X1, with its name at
// the same place in the array.
enum kind_t { SINGLE, DOUBLE, SCALE2X, PAL1X1, NTSC1X1, PAL2X2, NTSC2X2 };

// These names also serve as the command line's renderer names, which main() compares with them
// exactly.
const char *kind_name(kind_t k)
{
    static const char *const names[] = {"1x1", "2x2", "scale2x", "pal1x1", "ntsc1x1", "pal2x2", "ntsc2x2"};
    return names[k];
}

bool is_tv(kind_t k)
{
    return k >= PAL1X1;
}

// The television renderers read two pixels either side: the frame sits inside a margin.
constexpr unsigned int tv_margin = 8, tv_pitch = frame_w + 2 * tv_margin;

// Copies the frame, its spare row included, into rows of 400 pixels with 8 pixels of border colour
// on each side: pixel (0, 0) lands at index 8 and (0, 1) at 408.
std::vector<uint8_t> make_tv_frame(const std::vector<uint8_t> &frame)
{
    std::vector<uint8_t> f(tv_pitch * (frame_h + 1), 14);
    for (unsigned int y = 0; y <= frame_h; y++) {
        for (unsigned int x = 0; x < frame_w; x++) {
            f[y * tv_pitch + tv_margin + x] = frame[y * frame_w + x];
        }
    }
    return f;
}

typedef void tv_single_fn(RENDER_ARGS_TV);
// The doubling renderers take a viewport as an extra argument, which is why render_tv() needs two
// tables of different function types.
typedef void tv_double_fn(RENDER_ARGS_TV, viewport_t *viewport);

void render_tv(kind_t kind, int depth, video_render_color_tables_t *t, const uint8_t *src, uint8_t *trg,
               unsigned int pitcht, viewport_t *viewport)
{
    // Every depth other than 16 and 24 selects the 32-bit column. Depth 8 must not get here,
    // because 32-bit pixels would be written to rows measured for one byte each; main() skips that
    // combination.
    const int d = depth == 16 ? 0 : depth == 24 ? 1 : 2;
    static tv_single_fn *const single[2][3] = {{render_16_1x1_pal, render_24_1x1_pal, render_32_1x1_pal},
                                               {render_16_1x1_ntsc, render_24_1x1_ntsc, render_32_1x1_ntsc}};
    static tv_double_fn *const dbl[2][3] = {{render_16_2x2_pal, render_24_2x2_pal, render_32_2x2_pal},
                                            {render_16_2x2_ntsc, render_24_2x2_ntsc, render_32_2x2_ntsc}};
    if (kind == PAL1X1 || kind == NTSC1X1) {
        // Starting at source column tv_margin skips the left margin while leaving it readable.
        // Width and height count output pixels, hence the doubled sizes in the other branch.
        single[kind == NTSC1X1][d](t, src, trg, frame_w, frame_h, tv_margin, 0, 0, 0, tv_pitch, pitcht);
    } else {
        dbl[kind == NTSC2X2][d](t, src, trg, frame_w * 2, frame_h * 2, tv_margin, 0, 0, 0, tv_pitch, pitcht,
                                viewport);
    }
}

void render(kind_t kind, int depth, const video_render_color_tables_t *t, const uint8_t *src, uint8_t *trg,
            unsigned int pitcht)
{
    // w and h are output sizes, while the source pitch stays frame_w at either scale. A television
    // kind falls to the outer default and draws nothing.
    const unsigned int s = kind == SINGLE ? 1 : 2, w = frame_w * s, h = frame_h * s;
    switch (kind) {
    case SINGLE:
        switch (depth) {
        case 8: render_08_1x1_04(t, src, trg, w, h, 0, 0, 0, 0, frame_w, pitcht); break;
        case 16: render_16_1x1_04(t, src, trg, w, h, 0, 0, 0, 0, frame_w, pitcht); break;
        case 24: render_24_1x1_04(t, src, trg, w, h, 0, 0, 0, 0, frame_w, pitcht); break;
        default: render_32_1x1_04(t, src, trg, w, h, 0, 0, 0, 0, frame_w, pitcht); break;
        }
        break;
    case DOUBLE:
        switch (depth) {
        case 8: render_08_2x2_04(t, src, trg, w, h, 0, 0, 0, 0, frame_w, pitcht, 1); break;
        case 16: render_16_2x2_04(t, src, trg, w, h, 0, 0, 0, 0, frame_w, pitcht, 1); break;
        case 24: render_24_2x2_04(t, src, trg, w, h, 0, 0, 0, 0, frame_w, pitcht, 1); break;
        default: render_32_2x2_04(t, src, trg, w, h, 0, 0, 0, 0, frame_w, pitcht, 1); break;
        }
        break;
    case SCALE2X:
        switch (depth) {
        case 8: render_08_scale2x(t, src, trg, w, h, 0, 0, 0, 0, frame_w, pitcht); break;
        case 16: render_16_scale2x(t, src, trg, w, h, 0, 0, 0, 0, frame_w, pitcht); break;
        case 24: render_24_scale2x(t, src, trg, w, h, 0, 0, 0, 0, frame_w, pitcht); break;
        default: render_32_scale2x(t, src, trg, w, h, 0, 0, 0, 0, frame_w, pitcht); break;
        }
        break;
    default:
        break;
    }
}

int video_standard = -1;

int set_video_standard(int value, void *)
{
    video_standard = value;
    return 0;
}

// Both bench_raster() and main() register this list, but a single run does so only once, as main()
// returns straight from bench_raster().
const resource_int_t machine_settings[] = {
    {"MachineVideoStandard", -1, RES_EVENT_NO, 0, &video_standard, set_video_standard, nullptr},
    RESOURCE_INT_LIST_END,
};

int bench_raster(int frames, const std::string &workload)
{
    // An unknown workload is turned away before anything is initialised, so there is nothing to
    // shut down on this path.
    if (workload != "cached" && workload != "full" && workload != "changes") {
        fprintf(stderr, "unknown raster workload %s\n", workload.c_str());
        return 2;
    }
    resources_init("C64");
    resources_register_int(machine_settings);
    video_resources_pal_init();
    // Static storage starts the structure zeroed, so every capability not set below is off.
    static video_capability_t cap;
    cap.dsize_allowed = cap.dscan_allowed = cap.scale2x_allowed = cap.internal_palette_allowed = 1;
    cap.palette_name = "default";
    cap.single_mode = {1, 1, 1};
    cap.double_mode = {2, 2, 2};
    static raster_t raster;
    if (raster_resources_chip_init("VICII", &raster, &cap) < 0) {
        return 1;
    }
    resources_set_defaults();
    raster_line_changes_sprite_init(&raster);
    raster_init(&raster, 2);
    raster_modes_fake::install(&raster);
    // This has to follow resources_set_defaults(), which would otherwise put the factory value
    // back. The "changes" workload keeps the cache on, like "cached".
    resources_set_int("VICIIVideoCache", workload == "full" ? 0 : 1);
    raster_set_geometry(&raster, 384, 272, 384, 312, 320, 200, 40, 25, 32, 51, 0, 16, 287, 104, 16);
    // The display window matches the graphics area of the geometry: 32 + 320 = 352 and 51 + 200 =
    // 251.
    raster.display_xstart = 32;
    raster.display_xstop = 352;
    raster.display_ystart = 51;
    raster.display_ystop = 251;
    raster.vertical_border = 1;
    raster.border_color = 14;
    raster.background_color = 6;
    for (unsigned int y = 0; y < raster_modes_fake::max_lines; y++) {
        for (unsigned int c = 0; c < raster_modes_fake::columns; c++) {
            raster_modes_fake::chip_data[y][c] = (uint8_t)((y / 8 + c) % 16);
        }
    }
    video_color_palette_internal(raster.canvas, &vicii_color_def_new);
    video_color_update_palette(raster.canvas);
    if (raster_realize(&raster) < 0) {
        return 1;
    }
    // Two frames to settle the cache, not counted.
    for (int i = 0; i < 2 * 312; i++) {
        raster_line_emulate(&raster);
    }
    const bool changes = workload == "changes";
    auto start = std::chrono::steady_clock::now();
    unsigned long lines = 0;
    for (int f = 0; f < frames; f++) {
        for (int l = 0; l < 312; l++, lines++) {
            if (changes) {
                raster_changes_add_background(&raster, 200, &raster.background_color, (l & 1) ? 6 : 7);
            }
            raster_line_emulate(&raster);
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("raster %s: %lu raster lines, %.2f Mlines/s\n", workload.c_str(), lines,
           seconds > 0 ? (double)lines / seconds / 1e6 : 0.0);
    raster_shutdown(&raster);
    resources_shutdown();
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--raster") == 0) {
        return bench_raster(argc > 2 ? atoi(argv[2]) : 200, argc > 3 ? argv[3] : "cached");
    }
    int frames = argc > 1 ? atoi(argv[1]) : 200;
    std::string only_kind = argc > 2 ? argv[2] : "";
    int only_depth = argc > 3 ? atoi(argv[3]) : 0;
    // Zero frames are accepted and print zero pixels; a negative count would turn into a huge
    // number in the unsigned pixel count below.
    if (frames < 0) {
        fprintf(stderr, "usage: %s [frames] [1x1|2x2|scale2x] [8|16|24|32]\n", argv[0]);
        return 2;
    }
    const std::vector<uint8_t> frame = make_frame();
    const std::vector<uint8_t> tv_frame = make_tv_frame(frame);
    static video_render_config_t config;
    // The colour tables of the VIC-II's colours, host pixels 0xRRGGBB.
    resources_init("C64");
    resources_register_int(machine_settings);
    video_resources_pal_init();
    resources_set_defaults();
    for (unsigned int i = 0; i < 256; i++) {
        video_render_setrawrgb(i, i << 16, i << 8, i);
    }
    video_canvas_t *canvas = video_canvas_init();
    video_color_palette_internal(canvas, &vicii_color_def_new);
    video_color_update_palette(canvas);
    viewport_t viewport{};
    viewport.first_line = 0;
    viewport.last_line = frame_h;
    // Sized for the largest case, doubled in both directions at 32 bits: 768 * 544 * 4 = 1671168
    // bytes. Every combination draws into this one buffer.
    std::vector<uint8_t> target(frame_w * 2 * frame_h * 2 * 4);
    unsigned long checksum = 0;
    for (kind_t kind : {SINGLE, DOUBLE, SCALE2X, PAL1X1, NTSC1X1, PAL2X2, NTSC2X2}) {
        // No name selects every renderer. A name that matches none skips them all, and only a
        // checksum of 0 is printed.
        if (!only_kind.empty() && only_kind != kind_name(kind)) {
            continue;
        }
        for (int depth : {8, 16, 24, 32}) {
            // Depth 0 means all depths. With the television kinds skipped at 8 bits, a full run
            // has 3 * 4 + 4 * 3 = 24 combinations.
            if ((only_depth != 0 && only_depth != depth) || (is_tv(kind) && depth == 8)) {
                continue;
            }
            for (int i = 0; i < 256; i++) {
                // Gives each index its own easily told colour, 14 becoming 0x0E1C2A. The table
                // depends on the depth, so it is rebuilt for each one, before the clock starts.
                // Only the plain renderers use it; the television ones take the canvas's tables.
                video_render_setphysicalcolor(&config, i, (uint32_t)(0x010203u * (unsigned)i), depth);
            }
            const unsigned int s = kind == SINGLE || kind == PAL1X1 || kind == NTSC1X1 ? 1 : 2;
            // The pitch is in bytes: a doubled row at 24 bits takes 768 * 24 / 8 = 2304.
            const unsigned int pitcht = frame_w * s * (unsigned int)depth / 8;
            auto start = std::chrono::steady_clock::now();
            for (int n = 0; n < frames; n++) {
                if (is_tv(kind)) {
                    render_tv(kind, depth, &canvas->videoconfig->color_tables, tv_frame.data(), target.data(),
                              pitcht, &viewport);
                } else {
                    render(kind, depth, &config.color_tables, frame.data(), target.data(), pitcht);
                }
            }
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Counts output pixels, so a doubled frame counts four times a single one: 200 frames
            // make 83558400 instead of 20889600.
            unsigned long pixels = (unsigned long)frames * frame_w * s * frame_h * s;
            // Reading a byte every 4093 makes the result depend on the drawn pixels, outside the
            // timed part. The whole buffer is sampled and never cleared between combinations, so
            // bytes left by an earlier, larger output count too; checksums compare only between
            // runs with the same arguments.
            for (size_t i = 0; i < target.size(); i += 4093) {
                checksum += target[i];
            }
            printf("%-8s %2d bits: %lu output pixels, %.1f Mpixel/s\n", kind_name(kind), depth, pixels,
                   seconds > 0 ? (double)pixels / seconds / 1e6 : 0.0);
        }
    }
    printf("checksum %lu\n", checksum);
    palette_free(canvas->palette);
    // Clearing the pointer keeps the canvas from holding a freed palette when it is shut down.
    canvas->palette = nullptr;
    video_canvas_shutdown(canvas);
    resources_shutdown();
    return 0;
}
