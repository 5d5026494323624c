// A scripted monitor console on the standard output.
// replaces src/ui/uimon.cpp in zuvo_ui
#include "support/fake_monconsole.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "frame/lib.h"
#include "ui/uimon.h"

int fake_monconsole_opened = 0;
int fake_monconsole_closed = 0;

namespace {

// One static object is handed out on every open, so callers must not free it.
monitor_console_t console = {40, 25, 0, 0};
std::vector<std::optional<std::string>> fake_monconsole_script;
size_t next_line = 0;

}  // namespace

void fake_monconsole_set(std::vector<std::optional<std::string>> lines)
{
    fake_monconsole_script = std::move(lines);
    next_line = 0;
}

// If the file does not open, the current script and its position stay as they were. Each line
// becomes a text, even an empty one, so a null line can only come from fake_monconsole_set.
int fake_monconsole_load(const char *path)
{
    std::ifstream file;
    std::istream *in = &std::cin;
    if (std::string(path) != "-") {
        file.open(path);
        if (!file) {
            return -1;
        }
        in = &file;
    }
    std::vector<std::optional<std::string>> lines;
    std::string line;
    while (std::getline(*in, line)) {
        lines.emplace_back(line);
    }
    fake_monconsole_set(std::move(lines));
    return 0;
}

monitor_console_t *uimon_window_open(void)
{
    fake_monconsole_opened++;
    return &console;
}

// Counts as an opening, just as a suspend below counts as a closing.
monitor_console_t *uimon_window_resume(void)
{
    return uimon_window_open();
}

void uimon_window_close(void)
{
    fake_monconsole_closed++;
}

void uimon_window_suspend(void)
{
    uimon_window_close();
}

int uimon_out(const char *buffer)
{
    fputs(buffer, stdout);
    return 0;
}

char *uimon_get_in(char **, const char *prompt)
{
    fputs(prompt, stdout);
    // A script that has run out keeps answering "x", so the monitor is not left waiting for input.
    if (next_line >= fake_monconsole_script.size()) {
        fputs("x\n", stdout);
        return lib_stralloc("x");
    }
    // The position moves on before the null test, so a null line uses up its place in the script.
    const std::optional<std::string> &line = fake_monconsole_script[next_line++];
    if (!line) {
        fputs("\n", stdout);
        return nullptr;
    }
    printf("%s\n", line->c_str());
    // A fresh copy each time; it belongs to the caller, and the script keeps its own text.
    return lib_stralloc(line->c_str());
}

void uimon_notify_change(void)
{
}

void uimon_set_interface(void *, int)
{
}
