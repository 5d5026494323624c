// The user interface with its questions answered here: ui_error collects what it reports, the
// CPU JAM question records its text and gives the answer a test chose.
// replaces src/ui/uimsg.cpp in zuvo_ui
#include <cstdarg>
#include <cstdio>

#include "core/machine.h"
#include "support/fakes.h"

std::vector<std::string> fake_ui_errors;
int ui_jam_dialog_answer = UI_JAM_CONT;
char ui_jam_dialog_text[128];

void ui_error(const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    fake_ui_errors.push_back(text);
}

void ui_message(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    fputc('\n', stderr);
}

int ui_jam_dialog(const char *text)
{
    snprintf(ui_jam_dialog_text, sizeof ui_jam_dialog_text, "%s", text);
    return ui_jam_dialog_answer;
}

int ui_extend_image_dialog(void)
{
    return 0;
}
