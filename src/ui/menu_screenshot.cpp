// "Screenshot": the machine's picture through each picture writer, as it was before the menu
// covered it.
#include <cstring>

#include "frame/lib.h"
#include "frame/util.h"
#include "ui/menu_c64.h"
#include "ui/menu_common.h"
#include "ui/sdlcanvas.h"
#include "ui/uidialogs.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"

namespace {

// Puts the picture kept as the interface opened back into the draw buffer, when it still fits.
void restore_picture(void)
{
    uint8_t *picture = sdl_ui_get_draw_buffer();
    unsigned int width, height;
    sdl_ui_get_draw_buffer_size(&width, &height);
    // Without a kept picture or a canvas to put it in, the draw buffer stays as it is and the
    // caller goes on to save that.
    if (picture == nullptr || sdl_active_canvas == nullptr || sdl_active_canvas->draw_buffer == nullptr) {
        return;
    }
    video_draw_buffer_t *db = sdl_active_canvas->draw_buffer;
    // One copy covers all rows, so the sizes must match exactly and the rows must have no padding.
    // A 384 by 272 picture, for example, is 104448 bytes in one block.
    if (db->draw_buffer == nullptr || db->draw_buffer_width != width || db->draw_buffer_height != height
        || db->draw_buffer_pitch != width) {
        return;
    }
    memcpy(db->draw_buffer, picture, (size_t)width * height);
}

// data: the picture writer's name.
const char *screenshot_callback(int activated, void *data)
{
    if (!activated) {
        return nullptr;
    }
    const char *writer = static_cast<const char *>(data);
    char *title = lib_msprintf("Choose %s file", writer);
    char *path = sdl_ui_file_selection_dialog(title, FILEREQ_MODE_SAVE_FILE);
    lib_free(title);
    if (path == nullptr) {
        return nullptr;
    }
    // Only after the dialog, which draws over the menu screen, and before screenshot_save, which
    // reads the canvas.
    restore_picture();
    const gfxoutput_driver_t *driver = gfxoutput_get_driver(writer);
    if (driver != nullptr && driver->default_extension != nullptr) {
        // Takes the address of path because the longer name may need a new string; what is freed
        // below is whatever path points to then.
        util_add_extension(&path, driver->default_extension);
    }
    if (screenshot_save(writer, path, sdl_active_canvas) < 0) {
        ui_error("Cannot save screenshot.");
    }
    lib_free(path);
    return nullptr;
}

}  // namespace

// The data is the name the writer is looked up by and also appears in the dialog's title. It can
// differ from the label: "JPG" on screen, "JPEG" for the writer.
ui_menu_entry_t screenshot_menu[] = {
    { "Save BMP screenshot", MENU_ENTRY_DIALOG, screenshot_callback, (void *)"BMP" },
    { "Save DOODLE screenshot", MENU_ENTRY_DIALOG, screenshot_callback, (void *)"DOODLE" },
    { "Save GIF screenshot", MENU_ENTRY_DIALOG, screenshot_callback, (void *)"GIF" },
    { "Save IFF screenshot", MENU_ENTRY_DIALOG, screenshot_callback, (void *)"IFF" },
    { "Save JPG screenshot", MENU_ENTRY_DIALOG, screenshot_callback, (void *)"JPEG" },
    { "Save PCX screenshot", MENU_ENTRY_DIALOG, screenshot_callback, (void *)"PCX" },
    { "Save PNG screenshot", MENU_ENTRY_DIALOG, screenshot_callback, (void *)"PNG" },
    { "Save PPM screenshot", MENU_ENTRY_DIALOG, screenshot_callback, (void *)"PPM" },
    SDL_MENU_LIST_END
};
