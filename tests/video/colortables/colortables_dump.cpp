// Prints the palette, the renderer colour tables and the gamma tables that the colour generation
// makes for one VIC-II colour definition and a set of colour settings, for colortables.py to
// check against its own computation. With "--zpl FILE" it writes the palette as a palette file
// instead, with the colour names.
//
//   colortables_dump new|old pal|ntsc [Setting=value ...] [--zpl FILE]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/lib.h"
#include "frame/resources.h"
#include "vicii/vicii_color.h"
#include "video/video.h"
#include "video/videoarch.h"

namespace {

// Holds what the MachineVideoStandard resource was last set to; main puts -2 here for ntsc and -1
// for any other word.
int video_standard = -1;

// Accepts every value and returns 0, so setting this resource is not refused here.
int set_video_standard(int value, void *)
{
    video_standard = value;
    return 0;
}

const resource_int_t machine_settings[] = {
    {"MachineVideoStandard", -1, RES_EVENT_NO, 0, &video_standard, set_video_standard, nullptr},
    RESOURCE_INT_LIST_END,
};

// The tables come in signed and unsigned element types. This overload and the next print both in
// the same form, a name and then the numbers on one line, so the call sites need not care which
// type a table has.
void print_table(const char *name, const int32_t *t, int n)
{
    printf("%s", name);
    for (int i = 0; i < n; i++) {
        printf(" %d", t[i]);
    }
    printf("\n");
}

void print_table(const char *name, const uint32_t *t, int n)
{
    printf("%s", name);
    for (int i = 0; i < n; i++) {
        printf(" %u", t[i]);
    }
    printf("\n");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s new|old pal|ntsc [Setting=value ...] [--zpl FILE]\n", argv[0]);
        return 2;
    }
    // Only the exact word "old" picks the old definition; any other first argument gives the new
    // one. The second argument works the same way with "ntsc".
    const video_color_def_t *def = strcmp(argv[1], "old") == 0 ? &vicii_color_def_old : &vicii_color_def_new;
    resources_init("C64");
    resources_register_int(machine_settings);
    video_resources_pal_init();
    // The defaults go in after both registrations and before the command line is read: set later,
    // they would overwrite the Setting=value arguments.
    resources_set_defaults();
    resources_set_int("MachineVideoStandard", strcmp(argv[2], "ntsc") == 0 ? -2 : -1);
    const char *zpl = nullptr;
    for (int i = 3; i < argc; i++) {
        if (strcmp(argv[i], "--zpl") == 0 && i + 1 < argc) {
            // The extra step consumes the file name. A "--zpl" that is the last argument does not
            // get here: it is taken as a setting, has no '=' and ends the program with status 2.
            zpl = argv[++i];
            continue;
        }
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        // "Name=12" splits into "Name" and 12. The npos test comes first, so the offset eq + 1 is
        // used only when there is an '='.
        if (eq == std::string::npos
            || resources_set_int(arg.substr(0, eq).c_str(), atoi(arg.c_str() + eq + 1)) < 0) {
            fprintf(stderr, "bad setting %s\n", argv[i]);
            return 2;
        }
    }
    // Host values that show which intensity was picked: red in bits 16-23, green 8-15, blue 0-7.
    for (unsigned int i = 0; i < 256; i++) {
        video_render_setrawrgb(i, i << 16, i << 8, i);
    }

    video_canvas_t *canvas = video_canvas_init();
    // The canvas needs the definition before the update, which makes the palette from it.
    video_color_palette_internal(canvas, def);
    if (video_color_update_palette(canvas) < 0 || canvas->palette == nullptr) {
        fprintf(stderr, "no palette\n");
        return 1;
    }
    const palette_t *pal = canvas->palette;
    if (zpl != nullptr) {
        palette_t *named = palette_create(pal->num_entries, nullptr);
        for (unsigned int i = 0; i < pal->num_entries; i++) {
            // Copying the entry copies its name pointer too, so the next line gives the entry a
            // string of its own; the two palettes are freed separately below. The index wraps at
            // 16, so entry 17 gets the name of colour 1.
            named->entries[i] = pal->entries[i];
            named->entries[i].name = lib_stralloc(def->entries[i % 16].name);
        }
        int rc = palette_file_write(zpl, named);
        palette_free(named);
        // pal points to the same palette and must not be used from here on.
        palette_free(canvas->palette);
        video_canvas_destroy(canvas);
        video_canvas_shutdown(canvas);
        resources_shutdown();
        return rc < 0 ? 1 : 0;
    }
    printf("palette");
    for (unsigned int i = 0; i < pal->num_entries; i++) {
        printf(" %u,%u,%u", pal->entries[i].red, pal->entries[i].green, pal->entries[i].blue);
    }
    printf("\n");
    // This is a reference into the canvas, so the tables have to be printed before the canvas is
    // destroyed.
    const video_render_color_tables_t &t = canvas->videoconfig->color_tables;
    print_table("ytableh", t.ytableh, def->num_entries);
    print_table("ytablel", t.ytablel, def->num_entries);
    print_table("cbtable", t.cbtable, def->num_entries);
    print_table("cbtable_odd", t.cbtable_odd, def->num_entries);
    print_table("crtable", t.crtable, def->num_entries);
    print_table("crtable_odd", t.crtable_odd, def->num_entries);
    // print_table gets a bare pointer and trusts the count, so these numbers must not exceed the
    // lengths of the gamma arrays.
    print_table("gamma_red", gamma_red, 768);
    print_table("gamma_grn", gamma_grn, 768);
    print_table("gamma_blu", gamma_blu, 768);
    print_table("gamma_red_fac", gamma_red_fac, 1536);
    print_table("gamma_grn_fac", gamma_grn_fac, 1536);
    print_table("gamma_blu_fac", gamma_blu_fac, 1536);
    palette_free(canvas->palette);
    video_canvas_destroy(canvas);
    video_canvas_shutdown(canvas);
    resources_shutdown();
    return 0;
}
