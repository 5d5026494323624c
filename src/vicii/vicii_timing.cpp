// The four video standards and three border modes, the screen geometry they give the raster
// engine, and the chip's settings and options.

#include <cstring>

#include "c64/c64.h"
#include "core/machine.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "vicii/viciitypes.h"
#include "video/videoarch.h"

// Backing store of the resources registered below. The -VICIIborders option also writes
// border_mode directly, without going through its setter.
vicii_resources_t vicii_resources;

namespace {

// Timing of one standard. sprite_wrap_x is the line's length in pixels, eight to the cycle: 63
// cycles give 504.
struct standard_row_t {
    int standard;
    int lines, cycles, sprite_fetch_cycle, sprite_wrap_x;
    float aspect;
    int pal;
};

// The row order is shared with borders, which vicii_timing_set indexes with the same number, so
// rows must be added or moved in both. The count of 4 in standard_index and its callers depends on
// it too.
const standard_row_t standards[] = {
    {MACHINE_SYNC_PAL, 312, 63, 54, 504, 0.9444444f, 1},
    {MACHINE_SYNC_NTSC, 263, 65, 55, 520, 0.8576389f, 0},
    {MACHINE_SYNC_NTSCOLD, 262, 64, 54, 512, 0.8576389f, 0},
    {MACHINE_SYNC_PALN, 312, 65, 55, 520, 0.9444444f, 1},
};

// Left border, right border, first and last displayed line per border mode.
struct border_row_t {
    int left, right, first, last;
};

const border_row_t borders[4][3] = {
    {{32, 32, 16, 287}, {48, 36, 8, 300}, {136, 48, 0, 311}},   // PAL
    {{32, 32, 28, 274}, {56, 44, 22, 274}, {136, 64, 20, 282}}, // NTSC
    {{32, 32, 28, 274}, {56, 44, 22, 274}, {136, 56, 20, 281}}, // old NTSC
    {{32, 32, 16, 287}, {48, 36, 8, 300}, {136, 64, 0, 311}},   // PAL-N
};

int video_standard(void)
{
    int standard = MACHINE_SYNC_PAL;
    // PAL is used when the setting cannot be read, so callers need no error path.
    if (resources_get_int("MachineVideoStandard", &standard) < 0) {
        standard = MACHINE_SYNC_PAL;
    }
    return standard;
}

// Row of the standard; 4 for a value the machine does not have.
int standard_index(int standard)
{
    for (int i = 0; i < 4; i++) {
        if (standards[i].standard == standard) {
            return i;
        }
    }
    return 4;
}

// Kept at file scope because vicii.video_capability holds its address after vicii_resources_init
// returns.
video_capability_t capability;

// The standard with the border mode folded in, as the machine's timing change takes it: a mode
// outside 0-2 makes a timing the machine does not know, which keeps the timing and gives the
// normal border.
int64_t timing_value(int standard, int mode)
{
    // The mode is widened first so that no int value can overflow the product. Multiples of 0x1000
    // leave the low 12 bits of the standard as they were; mode 2 flips bit 0x2000.
    return standard ^ ((int64_t)mode * 0x1000);
}

int set_border_mode(int value, void *param)
{
    (void)param;
    // An unchanged mode costs no timing change. A new one is stored before machine_change_timing,
    // so code that reads the setting during the change sees it.
    if (value != vicii_resources.border_mode) {
        int standard = video_standard();
        vicii_resources.border_mode = value;
        machine_change_timing(timing_value(standard, value));
    }
    return 0;
}

int set_sprite_sprite_collisions(int value, void *param)
{
    (void)param;
    // Only the flag changes: vicii_sprites_draw_partial gathers collisions into
    // vicii.ss_collisions whatever its value.
    vicii_resources.sprite_sprite_collisions_enabled = value;
    return 0;
}

int set_sprite_background_collisions(int value, void *param)
{
    (void)param;
    vicii_resources.sprite_background_collisions_enabled = value;
    return 0;
}

int set_new_luminances(int value, void *param)
{
    (void)param;
    vicii_resources.new_luminances = value;
    if (vicii.ready) {
        vicii_color_update_palette(vicii.raster.canvas);
    }
    return 0;
}

// Each row points at the field its setter writes. The end marker is needed because registration is
// passed no length.
const resource_int_t resources_int[] = {
    {"VICIIBorderMode", VICII_NORMAL_BORDERS, RES_EVENT_SAME, 0, &vicii_resources.border_mode, set_border_mode,
     nullptr},
    {"VICIICheckSsColl", 1, RES_EVENT_SAME, 0, &vicii_resources.sprite_sprite_collisions_enabled,
     set_sprite_sprite_collisions, nullptr},
    {"VICIICheckSbColl", 1, RES_EVENT_SAME, 0, &vicii_resources.sprite_background_collisions_enabled,
     set_sprite_background_collisions, nullptr},
    {"VICIINewLuminances", 1, RES_EVENT_NO, 0, &vicii_resources.new_luminances, set_new_luminances, nullptr},
    RESOURCE_INT_LIST_END,
};

// Takes the number or the name; other text, "0" and "normal" included, selects the normal border
// and is not reported as an error. Unlike set_border_mode it starts a timing change even if the
// mode stays the same.
int border_mode_option(const char *text, void *param)
{
    (void)param;
    int standard = video_standard();
    int mode = VICII_NORMAL_BORDERS;
    if (strcmp(text, "1") == 0 || strcmp(text, "full") == 0) {
        mode = VICII_FULL_BORDERS;
    } else if (strcmp(text, "2") == 0 || strcmp(text, "debug") == 0) {
        mode = VICII_DEBUG_BORDERS;
    }
    vicii_resources.border_mode = mode;
    machine_change_timing(timing_value(standard, mode));
    return 0;
}

// Row for a switch without an argument that puts a fixed value in a resource: 1 for the minus
// form, 0 for the plus form.
#define SET_ROW(name, resource, value, description) \
    { name, CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, resource, RESOURCE_INT(value), \
      CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, nullptr, description }

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_CALL("-VICIIborders", 1, border_mode_option, 0, "<mode>",
                     "Set VIC-II border display mode (0: normal, 1: full, 2: debug)"),
    SET_ROW("-VICIIchecksb", "VICIICheckSbColl", 1, "Enable sprite-background collision registers"),
    SET_ROW("+VICIIchecksb", "VICIICheckSbColl", 0, "Disable sprite-background collision registers"),
    SET_ROW("-VICIIcheckss", "VICIICheckSsColl", 1, "Enable sprite-sprite collision registers"),
    SET_ROW("+VICIIcheckss", "VICIICheckSsColl", 0, "Disable sprite-sprite collision registers"),
    SET_ROW("-newluminance", "VICIINewLuminances", 1, "Use new luminances"),
    SET_ROW("+newluminance", "VICIINewLuminances", 0, "Use old luminances"),
    CMDLINE_ROW_SET_ARG("-saturation", "ColorSaturation", "<0-2000>",
                        "Set saturation of internal calculated palette [1000]"),
    CMDLINE_ROW_SET_ARG("-contrast", "ColorContrast", "<0-2000>",
                        "Set contrast of internal calculated palette [1000]"),
    CMDLINE_ROW_SET_ARG("-brightness", "ColorBrightness", "<0-2000>",
                        "Set brightness of internal calculated palette [1000]"),
    CMDLINE_ROW_SET_ARG("-gamma", "ColorGamma", "<0-4000>", "Set gamma of internal calculated palette [2200]"),
    CMDLINE_ROW_SET_ARG("-tint", "ColorTint", "<0-2000>", "Set tint of internal calculated palette [1000]"),
    CMDLINE_ROW_SET_ARG("-oddlinesphase", "PALOddLinePhase", "<0-2000>",
                        "Set phase for color carrier in odd lines [1250]"),
    CMDLINE_ROW_SET_ARG("-oddlinesoffset", "PALOddLineOffset", "<0-2000>",
                        "Set phase offset for color carrier in odd lines [750]"),
    CMDLINE_ROW_SET_ARG("-crtblur", "PALBlur", "<0-1000>", "Amount of horizontal blur for the CRT emulation. [500]"),
    CMDLINE_ROW_SET_ARG("-crtscanlineshade", "PALScanLineShade", "<0-1000>",
                        "Amount of scan line shading for the CRT emulation [667]"),
    CMDLINE_LIST_END,
};

}  // namespace

void vicii_timing_set(struct machine_timing_s *timing, int border_mode)
{
    (void)timing;
    // The standard comes from the setting, not from the timing argument. An unknown one gives row
    // 4 and falls back to the PAL rows of both tables.
    int row = standard_index(video_standard());
    const standard_row_t &s = standards[row < 4 ? row : 0];
    // Bounds the column index: a mode that is neither full nor debug becomes 0.
    int mode = (border_mode == VICII_FULL_BORDERS || border_mode == VICII_DEBUG_BORDERS) ? border_mode : 0;
    const border_row_t &b = borders[row < 4 ? row : 0][mode];

    vicii.lines_per_frame = s.lines;
    vicii.cycles_per_line = s.cycles;
    vicii.draw_cycle = s.cycles;
    vicii.sprite_fetch_cycle = s.sprite_fetch_cycle;
    vicii.sprite_wrap_x = s.sprite_wrap_x;
    vicii.left_border_width = b.left;
    vicii.right_border_width = b.right;
    vicii.first_displayed_line = b.first;
    vicii.last_displayed_line = b.last;
    // The stop lines are exclusive: 251 - 51 = 200 lines for 25 rows, 247 - 55 = 192 for 24.
    vicii.row25_start_line = 51;
    vicii.row25_stop_line = 251;
    vicii.row24_start_line = 55;
    vicii.row24_stop_line = 247;
    vicii.first_dma_line = 48;
    vicii.last_dma_line = 247;
    vicii.raster.display_xstart = b.left;
    vicii.raster.display_xstop = b.left + 320;
    // Has to follow the assignment of sprite_wrap_x, from which the sprite coverage buffer takes
    // its size.
    vicii_sprites_init_sprline();
}

void vicii_change_timing(struct machine_timing_s *timing, int border_mode)
{
    vicii_timing_set(timing, border_mode);
    // The geometry is computed from the fields just set, so this order matters. While the chip is
    // not ready, only the fields are filled in.
    if (vicii.ready) {
        vicii_set_geometry();
        raster_mode_change();
    }
}

void vicii_set_geometry(void)
{
    unsigned int width = (unsigned int)(vicii.left_border_width + vicii.right_border_width + 320);
    // The last two arguments are the parts of the line left and right of the picture, with 456 =
    // 136 + 320. PAL normal gives 136 - 32 = 104 and 504 - 32 - 456 = 16, and 104 + 384 + 16 is
    // the full 504.
    raster_set_geometry(&vicii.raster, width,
                        (unsigned int)(vicii.last_displayed_line - vicii.first_displayed_line + 1), width,
                        (unsigned int)vicii.lines_per_frame, 320, 200, 40, 25, (unsigned int)vicii.left_border_width,
                        (unsigned int)vicii.row25_start_line, 0, (unsigned int)vicii.first_displayed_line,
                        (unsigned int)vicii.last_displayed_line, (unsigned int)(136 - vicii.left_border_width),
                        (unsigned int)(vicii.sprite_wrap_x - vicii.right_border_width - 456));
    int row = standard_index(video_standard());
    // A standard outside the table gets square pixels and no PAL mode, although vicii_timing_set
    // gives it the PAL timing.
    vicii.raster.geometry->pixel_aspect_ratio = row < 4 ? standards[row].aspect : 1.0f;
    vicii.raster.viewport->pal_mode = row < 4 ? standards[row].pal : 0;
}

int vicii_resources_init(void)
{
    // Cleared first so that a second registration does not inherit fields from the earlier one.
    capability = video_capability_t{};
    capability.dsize_allowed = 1;
    capability.dsize_default = 0;
    capability.dscan_allowed = 1;
    capability.hwscale_allowed = 1;
    capability.scale2x_allowed = 1;
    capability.internal_palette_allowed = 1;
    capability.palemulation_allowed = 1;
    capability.double_buffering_allowed = 0;
    capability.palette_name = "default";
    capability.single_mode = {1, 1, 1};
    capability.double_mode = {2, 2, 2};
    fullscreen_capability(&capability.fullscreen);
    vicii.video_capability = &capability;
    // Settings registered again without the chip ever made (start-up tests) replace the canvas
    // record of the first time.
    if (!vicii.ready && vicii.raster.cache_setting != nullptr) {
        video_canvas_destroy(vicii.raster.canvas);  // the host gives its slot back
        raster_resources_chip_shutdown(&vicii.raster);
    }
    if (raster_resources_chip_init("VICII", &vicii.raster, &capability) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

int vicii_cmdline_options_init(void)
{
    // Needs the capability pointer that vicii_resources_init sets, so that function must run
    // first.
    if (raster_cmdline_options_chip_init("VICII", vicii.video_capability) < 0) {
        return -1;
    }
    return cmdline_register_options(cmdline_options);
}
