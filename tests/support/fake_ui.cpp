// The user interface's stand-in, with ui_error collecting what it reports.
#include <cstdarg>
#include <cstdio>

#include "support/fakes.h"

#define ui_error standin_ui_error
#include "stubs/ui_stubs.cpp"
#undef ui_error

std::vector<std::string> fake_ui_errors;

void ui_error(const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    fake_ui_errors.push_back(text);
}
