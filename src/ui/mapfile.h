#ifndef ZUVO_UI_MAPFILE_H
#define ZUVO_UI_MAPFILE_H

// The line reader the hotkey and joystick map files share: "#" starts a comment, blank lines
// are skipped, "!CLEAR" drops every mapping, any other line goes to read_line.

#include <cstdio>

#include "frame/log.h"

void mapfile_read_lines(FILE *fp, void (*clear)(void), void (*read_line)(char *line));
// Finds the file on the system path, logs "Loading <what> `<path>'." and reads it; -1 with a
// warning when it cannot be opened.
int mapfile_load(log_t log, const char *filename, const char *what, void (*clear)(void),
                 void (*read_line)(char *line));

#endif
