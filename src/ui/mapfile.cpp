/*
 * Feeds a text file line by line to a caller's parser. mapfile_load opens the file and hands the
 * stream to mapfile_read_lines, which trims each line in place and then calls clear or read_line.
 * The callbacks run in file order, so a "!CLEAR" drops what earlier lines set up and leaves later
 * lines to add to it.
 */
#include "ui/mapfile.h"

#include <cstring>
#include <memory>

#include "frame/lib.h"
#include "frame/sysfile.h"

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
            // strtok also skips leading separators, so "!CLEAR:" and "! CLEAR" both match, while
            // an unknown keyword is passed over without a message.
            char *keyword = strtok(line + 1, " \t:");
            if (keyword != nullptr && strcmp(keyword, "CLEAR") == 0) {
                clear();
            }
            continue;
        }
        read_line(line);
    }
}

int mapfile_load(log_t log, const char *filename, const char *what, void (*clear)(void),
                 void (*read_line)(char *line))
{
    char *complete_path = nullptr;
    std::unique_ptr<FILE, decltype(&fclose)> fp(sysfile_open(filename, &complete_path, "r"), &fclose);
    if (fp == nullptr) {
        log_warning(log, "Failed to open `%s'.", filename);
        return -1;
    }
    log_message(log, "Loading %s `%s'.", what, complete_path);
    lib_free(complete_path);
    mapfile_read_lines(fp.get(), clear, read_line);
    return 0;
}
