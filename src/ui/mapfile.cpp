#include "ui/mapfile.h"

#include <cstring>

void mapfile_read_lines(FILE *fp, void (*clear)(void), void (*read_line)(char *line))
{
    char line[1000];
    while (fgets(line, 999, fp) != nullptr) {
        if (line[0] == '\0') {
            break;
        }
        // Only the line end goes: a last line without one keeps its final character.
        size_t len = strlen(line);
        if (len > 0 && line[len - 1] == '\n') {
            line[--len] = '\0';
            if (len > 0 && line[len - 1] == '\r') {
                line[--len] = '\0';
            }
        }
        char *comment = strchr(line, '#');
        if (comment != nullptr) {
            *comment = '\0';
        }
        if (line[0] == '\0') {
            continue;
        }
        if (line[0] == '!') {
            char *keyword = strtok(line + 1, " \t:");
            if (keyword != nullptr && strcmp(keyword, "CLEAR") == 0) {
                clear();
            }
            continue;
        }
        read_line(line);
    }
}
