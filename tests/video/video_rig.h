#ifndef ZUVO_TESTS_VIDEO_VIDEO_RIG_H
#define ZUVO_TESTS_VIDEO_VIDEO_RIG_H

// Fixtures shared by the video tests: a scratch folder on the system-file path, the VIC-II's
// capability record and a canvas taken into use the way the raster engine does it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "frame/resources.h"
#include "frame/sysfile.h"
#include "video/video.h"

namespace video_rig {

// The machine's video standard, which the canvas layer reads; the machine is not linked in.
inline int video_standard = -1;

inline int set_video_standard(int value, void *)
{
    video_standard = value;
    return 0;
}

inline const resource_int_t machine_settings[] = {
    {"MachineVideoStandard", -1, RES_EVENT_NO, 0, &video_standard, set_video_standard, nullptr},
    RESOURCE_INT_LIST_END,
};

// An integer setting, failing the test when it is not there.
inline int get(const char *name)
{
    int v = -12345;
    EXPECT_EQ(resources_get_int(name, &v), 0) << name;
    return v;
}

struct temp_dir {
    std::filesystem::path path;
    temp_dir()
    {
        char tmpl[] = "/tmp/zuvo-video-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) {
            path = tmpl;
        }
    }
    ~temp_dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string &name) const { return (path / name).string(); }
    std::string write(const std::string &name, const std::string &text) const
    {
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }
};

inline bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The settings registry with the system-file search path pointing at dir.
inline void setup_settings(const temp_dir &dir)
{
    resources_init("C64");
    sysfile_init("C64");
    sysfile_resources_init();
    resources_set_defaults();
    resources_set_string("Directory", dir.path.c_str());
}

// What the VIC-II declares: double size, double scan, hardware scaling, Scale2x and the internal
// palette allowed, no double buffer, "default" palette, render modes 1 and 2.
inline video_capability_t vicii_capability(void)
{
    video_capability_t cap{};
    cap.dsize_allowed = 1;
    cap.dscan_allowed = 1;
    cap.hwscale_allowed = 1;
    cap.scale2x_allowed = 1;
    cap.internal_palette_allowed = 1;
    cap.palemulation_allowed = 1;
    cap.palette_name = "default";
    cap.single_mode = {1, 1, 1};
    cap.double_mode = {2, 2, 2};
    return cap;
}

inline void teardown_settings(void)
{
    sysfile_shutdown();
    sysfile_resources_shutdown();
    resources_shutdown();
}

// A PAL screen of 384 x 272 visible pixels, as the VIC-II's normal borders give it.
inline void set_pal_geometry(video_canvas_t *canvas)
{
    geometry_t *g = canvas->geometry;
    g->screen_width = 384;
    g->screen_height = 312;
    g->gfx_width = 320;
    g->gfx_height = 200;
    g->text_columns = 40;
    g->text_rows = 25;
    g->gfx_x = 32;
    g->gfx_y = 51;
    g->first_displayed_line = 16;
    g->last_displayed_line = 287;
    g->extra_border_left = 104;
    g->extra_border_right = 16;
    canvas->draw_buffer->canvas_width = 384;
    canvas->draw_buffer->canvas_height = 272;
}

}  // namespace video_rig

#endif
