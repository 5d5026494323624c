// The questions other modules ask the user: boxes once the window is up, standard error before.
#include <cstdarg>
#include <cstdio>

#include "core/event.h"
#include "core/machine.h"
#include "frame/lib.h"
#include "ui/ui.h"
#include "ui/uioverlay.h"

namespace {

void show(const char *title, const char *format, va_list ap)
{
    char *text = lib_mvsprintf(format, ap);
    if (sdl_ui_ready) {
        message_box(title, text, 0);
    } else {
        fprintf(stderr, "%s\n", text);
    }
    lib_free(text);
}

}  // namespace

void ui_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    show("ZUVO ERROR", format, ap);
    va_end(ap);
}

void ui_message(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    show("ZUVO MESSAGE", format, ap);
    va_end(ap);
}

int ui_jam_dialog(const char *)
{
    // Without a window nobody can answer: the CPU goes on.
    if (!sdl_ui_ready) {
        return UI_JAM_CONT;
    }
    switch (message_box("ZUVO CPU JAM", "a CPU JAM has occured, choose the action to take", 2)) {
    case 0:
        return UI_JAM_RESET;
    case 1:
        return UI_JAM_MONITOR;
    default:
        return UI_JAM_CONT;
    }
}

int ui_extend_image_dialog(void)
{
    return message_box("ZUVO QUESTION", "Extend image to 40-track format?", 1) == 0;
}
