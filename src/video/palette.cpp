// Palettes and the ".zpl" palette file.

#include "video/palette.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "frame/filereplace.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/sysfile.h"
#include "frame/util.h"

namespace {

// Messages logged before palette_init go to the default log.
log_t palette_log = LOG_DEFAULT;

using file_ptr = std::unique_ptr<FILE, decltype(&fclose)>;
using palette_ptr = std::unique_ptr<palette_t, decltype(&palette_free)>;

constexpr int line_size = 1024;

// Tries the name as given first and adds the extension only if that fails, so an exact match wins.
// The path stored on success is the caller's to release with lib_free.
FILE *open_palette_file(const char *file_name, char **path)
{
    FILE *f = sysfile_open(file_name, path, "r");
    if (f != nullptr) {
        return f;
    }
    char *with_ext = util_add_extension_const(file_name, "zpl");
    f = sysfile_open(with_ext, path, "r");
    lib_free(with_ext);
    return f;
}

// True for an empty string as well. The cast matters because isspace is undefined for negative
// char values.
bool only_blanks(const char *p)
{
    while (*p != '\0') {
        if (!isspace(static_cast<unsigned char>(*p))) {
            return false;
        }
        p++;
    }
    return true;
}

// Reads the whole file into tmp; -1 after logging the first error.
int read_entries(const char *file_name, FILE *f, palette_t *tmp)
{
    char buf[line_size];
    int line_num = 0;
    unsigned int filled = 0;
    while (util_get_line(buf, line_size, f) >= 0) {
        // Comments and blank lines count too, so the number in a message is the line's place in
        // the file.
        line_num++;
        // A '#' starts a comment only in the first column; after leading blanks the line is parsed
        // as an entry.
        if (buf[0] == '#' || only_blanks(buf)) {
            continue;
        }
        long values[4];
        const char *p = buf;
        for (int i = 0; i < 4; i++) {
            const char *end;
            if (util_string_to_long(p, &end, 16, &values[i]) < 0) {
                log_error(palette_log, "%s, %d: number expected.", file_name, line_num);
                return -1;
            }
            // The three colours take a full byte, the dither only four bits: a fourth number of 10
            // is hexadecimal for 16 and is rejected.
            long limit = i < 3 ? 0xff : 0x0f;
            if (values[i] < 0 || values[i] > limit) {
                log_error(palette_log, "%s, %d: invalid value %lx.", file_name, line_num, values[i]);
                return -1;
            }
            // The next number is looked for where this one ended.
            p = end;
        }
        // Catches a fifth number or a trailing remark, neither of which is allowed on an entry
        // line.
        if (!only_blanks(p)) {
            log_error(palette_log, "%s, %d: garbage at end of line.", file_name, line_num);
            return -1;
        }
        // Checked before storing, since entries has room for num_entries only.
        if (filled == tmp->num_entries) {
            log_error(palette_log, "%s: too many entries, %d expected.", file_name, (int)tmp->num_entries);
            return -1;
        }
        palette_entry_t *e = &tmp->entries[filled++];
        e->red = (unsigned char)values[0];
        e->green = (unsigned char)values[1];
        e->blue = (unsigned char)values[2];
        e->dither = (unsigned char)values[3];
    }
    // Nothing was read at all. A file with only comments gets past this and is reported below as
    // having too few entries.
    if (line_num == 0) {
        log_error(palette_log, "Could not read from palette file.");
        return -1;
    }
    if (filled < tmp->num_entries) {
        log_error(palette_log, "%s: too few entries, %d found, %d expected.", file_name, (int)filled,
                  (int)tmp->num_entries);
        return -1;
    }
    return 0;
}

}  // namespace

log_t palette_init(void)
{
    palette_log = log_open("Palette");
    return palette_log;
}

palette_t *palette_create(unsigned int count, const char *const *names)
{
    auto *p = static_cast<palette_t *>(lib_calloc(1, sizeof(palette_t)));
    p->num_entries = count;
    // Asks for at least one entry, so a palette of count 0 does not depend on what a zero-sized
    // allocation returns.
    p->entries = static_cast<palette_entry_t *>(lib_calloc(count > 0 ? count : 1, sizeof(palette_entry_t)));
    if (names != nullptr) {
        for (unsigned int i = 0; i < count; i++) {
            // The palette gets its own copies, which palette_free releases; names must hold at
            // least count strings.
            p->entries[i].name = lib_stralloc(names[i]);
        }
    }
    return p;
}

// Accepts null. Also serves as the deleter of palette_ptr, so it has to cope with palettes that
// have no names.
void palette_free(palette_t *palette)
{
    if (palette == nullptr) {
        return;
    }
    for (unsigned int i = 0; i < palette->num_entries; i++) {
        lib_free(palette->entries[i].name);
    }
    lib_free(palette->entries);
    lib_free(palette);
}

int palette_load(const char *file_name, palette_t *palette)
{
    if (file_name == nullptr || palette == nullptr) {
        return -1;
    }
    char *complete_path = nullptr;
    FILE *raw = open_palette_file(file_name, &complete_path);
    if (raw == nullptr) {
        return -1;
    }
    file_ptr f(raw, &fclose);
    log_message(palette_log, "Loading palette `%s'.", complete_path);
    lib_free(complete_path);

    // The file is read into a scratch palette of the same size, so an error on the last line
    // cannot leave the caller's palette half changed.
    palette_ptr tmp(palette_create(palette->num_entries, nullptr), &palette_free);
    if (read_entries(file_name, f.get(), tmp.get()) < 0) {
        return -1;
    }
    // Copies the values one by one rather than whole entries: the scratch names are null, and the
    // caller's palette keeps its own.
    for (unsigned int i = 0; i < palette->num_entries; i++) {
        palette->entries[i].red = tmp->entries[i].red;
        palette->entries[i].green = tmp->entries[i].green;
        palette->entries[i].blue = tmp->entries[i].blue;
        palette->entries[i].dither = tmp->entries[i].dither;
    }
    return 0;
}

int palette_file_write(const char *file_name, const palette_t *palette)
{
    if (file_name == nullptr || palette == nullptr) {
        return -1;
    }
    // Replaced whole or not at all: a failed write leaves the old file.
    filereplace_t *fr = filereplace_open(file_name);
    if (fr == nullptr) {
        return -1;
    }
    FILE *f = filereplace_file(fr);
    // Each heading line starts with '#' or is empty, so palette_load skips it.
    fprintf(f, "#\n# ZUVO Palette file\n#\n# Syntax:\n# Red Green Blue Dither\n#\n\n");
    for (unsigned int i = 0; i < palette->num_entries; i++) {
        const palette_entry_t *e = &palette->entries[i];
        // An entry named Red with values 255, 0, 0 and 4 becomes "# Red" and "FF 00 00 4". The
        // digits are hexadecimal, as read_entries expects; a missing name leaves an empty comment.
        fprintf(f, "# %s\n%02X %02X %02X %01X\n\n", e->name != nullptr ? e->name : "", e->red, e->green,
                e->blue, e->dither);
    }
    return filereplace_commit(fr, nullptr);
}
