#ifndef ZUVO_TESTS_SUPPORT_FAKE_MONCONSOLE_H
#define ZUVO_TESTS_SUPPORT_FAKE_MONCONSOLE_H

// A scripted monitor console (fake_monconsole): 40 x 25, closed after each activation. A read
// prints the prompt, takes the next line of the script, echoes it and a line end; a line that is
// nullopt is the console's null line. After the last line every read answers "x". Output goes to
// the standard output.

#include <optional>
#include <string>
#include <vector>

// A new script, read from its first line.
void fake_monconsole_set(std::vector<std::optional<std::string>> lines);
// The lines of a file ("-" the standard input) become the script; -1 when it cannot be read.
int fake_monconsole_load(const char *path);
// Calls of uimon_window_open and uimon_window_close so far.
extern int fake_monconsole_opened;
extern int fake_monconsole_closed;

#endif
