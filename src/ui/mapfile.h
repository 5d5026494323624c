#ifndef ZUVO_UI_MAPFILE_H
#define ZUVO_UI_MAPFILE_H

// The line reader the hotkey and joystick map files share: "#" starts a comment, blank lines
// are skipped, "!CLEAR" drops every mapping, any other line goes to read_line.

#include <cstdio>

void mapfile_read_lines(FILE *fp, void (*clear)(void), void (*read_line)(char *line));

#endif
