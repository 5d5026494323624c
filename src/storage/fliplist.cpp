// Flip lists of disk images, one ring per unit.

#include "storage/fliplist.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "frame/archdep.h"
#include "frame/cmdline.h"
#include "frame/filereplace.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "storage/attach.h"

// An entry of a circular, doubly linked list. A lone entry points to itself both ways, so next and
// prev are not null once it is linked. The entry owns its image string.
struct fliplist_s {
    fliplist_s *next;
    fliplist_s *prev;
    char *image;
    unsigned int unit;
};

namespace {

constexpr unsigned int FIRST_UNIT = 8;
constexpr unsigned int UNITS = 4;
constexpr char HEADER[] = "# Zuvo fliplist file";
// The length of HEADER without its terminator: further text on a file's first line is accepted.
constexpr size_t HEADER_COMPARE = 20;

// Points at the current entry of each unit's ring, null when the ring is empty. Flipping moves
// this pointer; the ring has no fixed head.
fliplist_t fliplist[UNITS];
// State of one walk per unit, kept apart from the current entry so that listing a ring does not
// flip it.
fliplist_t iterate_start[UNITS];
fliplist_t iterate_at[UNITS];
// The image and unit that fliplist_add_image will add, set beforehand by fliplist_set_current.
char *current_image;
unsigned int current_unit;
char *fliplist_file_name;
char *fliplist_factory;

// Takes a long so that negative units and numbers parsed from a file are tested before the
// unsigned subtraction that makes the ring index.
bool unit_ok(long unit)
{
    return unit >= (long)FIRST_UNIT && unit < (long)(FIRST_UNIT + UNITS);
}

void free_ring(unsigned int idx)
{
    fliplist_t head = fliplist[idx];
    if (head == nullptr) {
        return;
    }
    fliplist_t e = head;
    do {
        // The successor is fetched before the entry that holds it is freed.
        fliplist_t n = e->next;
        lib_free(e->image);
        lib_free(e);
        e = n;
    } while (e != head);
    fliplist[idx] = nullptr;
}

// Linked in before the current entry, and made current.
void insert(unsigned int idx, const char *image, unsigned int unit)
{
    fliplist_t e = static_cast<fliplist_t>(lib_calloc(1, sizeof(fliplist_s)));
    e->image = lib_stralloc(image);
    e->unit = unit;
    fliplist_t cur = fliplist[idx];
    // Adding A, B and C leaves C current, with B as its next and A as its prev: stepping forward
    // goes back to the images added earlier.
    if (cur == nullptr) {
        e->next = e->prev = e;
    } else {
        e->next = cur;
        e->prev = cur->prev;
        // The old neighbour is reached through cur->prev, so that pointer is overwritten last.
        cur->prev->next = e;
        cur->prev = e;
    }
    fliplist[idx] = e;
}

// The unit must already be checked: the index is formed without a range test.
void show_list(unsigned int unit)
{
    const unsigned int idx = unit - FIRST_UNIT;
    log_message(LOG_DEFAULT, "Fliplist[%u] contains:", unit);
    fliplist_t head = fliplist[idx];
    if (head == nullptr) {
        log_message(LOG_DEFAULT, "\tnothing");
        return;
    }
    fliplist_t e = head;
    do {
        log_message(LOG_DEFAULT, "\tUnit %u %s (n: %s, p:%s)", e->unit, e->image, e->next->image, e->prev->image);
        e = e->next;
    } while (e != head);
}

int set_fliplist_file_name(const char *val, void *)
{
    // Setting the same name again does not reload, which would discard changes made to the rings
    // since.
    if (fliplist_file_name != nullptr && val != nullptr && strcmp(fliplist_file_name, val) == 0) {
        return 0;
    }
    util_string_set(&fliplist_file_name, val != nullptr ? val : "");
    // The load result is ignored, so a name whose file is missing or unreadable is still accepted
    // and the rings stay as they were.
    fliplist_load_list(FLIPLIST_ALL_UNITS, fliplist_file_name, 0);
    return 0;
}

// The factory value is null until fliplist_resources_init fills it in, so the table cannot be
// constant.
resource_string_t resources_string[] = {
    {"FliplistName", nullptr, RES_EVENT_NO, nullptr, &fliplist_file_name, set_fliplist_file_name, nullptr},
    RESOURCE_STRING_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET_ARG("-flipname", "FliplistName", "<name>", "Specify name of the flip list file image"),
    CMDLINE_LIST_END,
};

// One line without its end; false at the end of the file. Longer lines are cut at 1023.
bool read_line(FILE *f, std::string *line)
{
    line->clear();
    int c;
    // Tells an empty line, which returns true, from the end of the file. A last line without a
    // newline still counts.
    bool any = false;
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') {
            break;
        }
        // Excess characters are read and dropped, so the next call begins at the next line.
        if (line->size() < 1023) {
            line->push_back((char)c);
        }
    }
    return any;
}

// Also removes the carriage return of a DOS line end. Leading blanks stay part of the name.
std::string trim_end(const std::string &line)
{
    std::string s = line;
    while (!s.empty() && isspace((unsigned char)s.back())) {
        s.pop_back();
    }
    return s;
}

}  // namespace

// The default name must be in the table before registration. Freeing the old one first lets the
// function run again without leaking it.
int fliplist_resources_init(void)
{
    lib_free(fliplist_factory);
    fliplist_factory = archdep_default_fliplist_file_name();
    resources_string[0].factory_value = fliplist_factory;
    return resources_register_string(resources_string);
}

// The pointers are cleared after freeing, so a second call finds nothing to free.
void fliplist_resources_shutdown(void)
{
    for (unsigned int i = 0; i < UNITS; i++) {
        free_ring(i);
    }
    lib_free(fliplist_file_name);
    fliplist_file_name = nullptr;
    lib_free(fliplist_factory);
    fliplist_factory = nullptr;
}

int fliplist_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void fliplist_shutdown(void)
{
    lib_free(current_image);
    current_image = nullptr;
}

// Keeps its own copy of the name; null clears it, after which fliplist_add_image does nothing. The
// unit is stored unchecked and tested when the image is added.
void fliplist_set_current(unsigned int unit, const char *filename)
{
    lib_free(current_image);
    current_image = filename != nullptr ? lib_stralloc(filename) : nullptr;
    current_unit = unit;
}

// The argument is ignored: image and unit both come from the last fliplist_set_current or, for the
// unit, a list loaded since.
void fliplist_add_image(unsigned int)
{
    if (current_image == nullptr || current_image[0] == '\0' || !unit_ok(current_unit)) {
        return;
    }
    log_message(LOG_DEFAULT, "Adding `%s' to fliplist[%u]", current_image, current_unit);
    insert(current_unit - FIRST_UNIT, current_image, current_unit);
    show_list(current_unit);
}

// A null filename removes the current entry. Otherwise the current entry is compared first, then
// the rest of the ring, and the first match goes.
void fliplist_remove(int unit, const char *filename)
{
    if (!unit_ok(unit)) {
        return;
    }
    const unsigned int idx = (unsigned int)unit - FIRST_UNIT;
    fliplist_t cur = fliplist[idx];
    if (cur == nullptr) {
        return;
    }
    fliplist_t victim = cur;
    if (filename != nullptr && strcmp(filename, cur->image) != 0) {
        victim = nullptr;
        // Starts behind the current entry, which has already been compared, and stops on coming
        // back to it.
        for (fliplist_t e = cur->next; e != cur; e = e->next) {
            if (strcmp(e->image, filename) == 0) {
                victim = e;
                break;
            }
        }
        if (victim == nullptr) {
            log_message(LOG_DEFAULT, "Cannot remove `%s'; not found in fliplist[%d]", filename, unit);
            return;
        }
    } else {
        log_message(LOG_DEFAULT, "Removing `%s' from fliplist[%d]", cur->image, unit);
    }
    // A lone entry is its own neighbour, so relinking would leave the ring pointing at freed
    // memory; the ring is emptied instead.
    if (victim->next == victim) {
        fliplist[idx] = nullptr;
    } else {
        victim->prev->next = victim->next;
        victim->next->prev = victim->prev;
        // Removing the current entry makes its successor current; removing another leaves the
        // current one in place.
        if (victim == cur) {
            fliplist[idx] = victim->next;
        }
    }
    lib_free(victim->image);
    lib_free(victim);
    show_list((unsigned int)unit);
}

// Steps first, then attaches: nonzero direction takes next, zero takes prev. The step stays even
// if the attach fails. An empty ring or bad unit returns 0 without attaching.
int fliplist_attach_head(unsigned int unit, int direction)
{
    if (!unit_ok(unit) || fliplist[unit - FIRST_UNIT] == nullptr) {
        return 0;
    }
    fliplist_t &cur = fliplist[unit - FIRST_UNIT];
    cur = direction ? cur->next : cur->prev;
    return file_system_attach_disk(cur->unit, cur->image);
}

int fliplist_save_list(int unit, const char *filename)
{
    if (filename == nullptr) {
        return -1;
    }
    unsigned int first = FIRST_UNIT;
    unsigned int last = FIRST_UNIT + UNITS - 1;
    if (unit != FLIPLIST_ALL_UNITS) {
        if (!unit_ok(unit)) {
            return -1;
        }
        first = last = (unsigned int)unit;
    }
    filereplace_t *fr = nullptr;
    FILE *f = nullptr;
    bool ok = true;
    for (unsigned int u = first; u <= last; u++) {
        fliplist_t head = fliplist[u - FIRST_UNIT];
        if (head == nullptr) {
            continue;
        }
        // The file is opened at the first ring that has entries, so saving empty lists returns 0
        // and leaves an existing file alone.
        if (fr == nullptr) {
            fr = filereplace_open(filename);
            if (fr == nullptr) {
                return -1;
            }
            f = filereplace_file(fr);
            ok = fprintf(f, "%s\n\n", HEADER) > 0;
        }
        // Once a write has failed, ok stays false and the remaining writes are skipped until the
        // abort below.
        ok = ok && fprintf(f, "UNIT %u\n", u) > 0;
        fliplist_t e = head;
        do {
            ok = ok && fprintf(f, "%s\n", e->image) > 0;
            e = e->next;
        } while (e != head);
    }
    if (fr == nullptr) {
        return 0;
    }
    // A failed write drops the replacement instead of committing a partial list.
    if (!ok) {
        filereplace_abort(fr);
        return -1;
    }
    return filereplace_commit(fr, nullptr) < 0 ? -1 : 0;
}

int fliplist_load_list(int unit, const char *filename, int autoattach)
{
    if (filename == nullptr || filename[0] == '\0') {
        return -1;
    }
    // The pointer closes the file on each of the returns below.
    std::unique_ptr<FILE, decltype(&fclose)> f(fopen(filename, "r"), &fclose);
    if (!f) {
        return -1;
    }
    std::string line;
    // Checked before a ring is freed, so a file of another kind leaves the lists intact.
    if (!read_line(f.get(), &line) || line.compare(0, HEADER_COMPARE, HEADER) != 0) {
        log_message(LOG_DEFAULT, "File %s is not a fliplist file", filename);
        return -1;
    }
    const bool all = unit == FLIPLIST_ALL_UNITS;
    if (all) {
        for (unsigned int i = 0; i < UNITS; i++) {
            free_ring(i);
        }
    } else if (unit_ok(unit)) {
        free_ring((unsigned int)unit - FIRST_UNIT);
    } else {
        return -1;
    }
    // -1 means that no usable "UNIT" line has been seen. When loading for one unit it is fixed
    // from the start, and the file's "UNIT" lines are passed over: its names all go to that unit.
    long listUnit = all ? -1 : unit;
    bool skipping = false;
    while (read_line(f.get(), &line)) {
        if (line.compare(0, 5, "UNIT ") == 0) {
            if (all) {
                const char *digits = line.c_str() + 5;
                char *end = nullptr;
                const long n = strtol(digits, &end, 10);
                // Names after a unit without a ring are skipped up to the next good "UNIT" line.
                if (end == digits || !unit_ok(n)) {
                    log_warning(LOG_DEFAULT, "Fliplist line `%s' names no unit 8 to 11; its images are skipped.",
                                line.c_str());
                    skipping = true;
                } else {
                    listUnit = n;
                    skipping = false;
                }
            }
            continue;
        }
        const std::string name = trim_end(line);
        // Blank lines, like the one written after the header, are no image names.
        if (name.empty() || skipping) {
            continue;
        }
        if (listUnit < 0) {
            log_message(LOG_DEFAULT, "Fliplist has inconsistent view for unit, assuming 8.\n");
            listUnit = 8;
        }
        // Each name becomes current in turn, so the last one read ends up current: a file listing
        // A, B, C leaves C current, with B next.
        insert((unsigned int)listUnit - FIRST_UNIT, name.c_str(), (unsigned int)listUnit);
    }
    // Stays untouched when loading for all units met neither a usable "UNIT" line nor a name.
    if (listUnit > 0) {
        current_unit = (unsigned int)listUnit;
    }
    if (all) {
        for (unsigned int u = FIRST_UNIT; u < FIRST_UNIT + UNITS; u++) {
            show_list(u);
        }
    } else {
        show_list((unsigned int)unit);
    }
    // Only the last unit read is attached, and its ring is stepped once first. A failed attach
    // does not change the result of the load.
    if (autoattach && listUnit > 0) {
        fliplist_attach_head((unsigned int)listUnit, 1);
    }
    return 0;
}

// Looks ahead without moving the ring. The string belongs to the entry and lasts as long as the
// entry does.
const char *fliplist_get_next(unsigned int unit)
{
    return unit_ok(unit) && fliplist[unit - FIRST_UNIT] ? fliplist[unit - FIRST_UNIT]->next->image : nullptr;
}

const char *fliplist_get_prev(unsigned int unit)
{
    return unit_ok(unit) && fliplist[unit - FIRST_UNIT] ? fliplist[unit - FIRST_UNIT]->prev->image : nullptr;
}

// Starts a walk at the current entry and returns it, or null for an empty ring. A second call for
// the same unit restarts the walk.
fliplist_t fliplist_init_iterate(unsigned int unit)
{
    if (!unit_ok(unit)) {
        return nullptr;
    }
    const unsigned int idx = unit - FIRST_UNIT;
    iterate_start[idx] = iterate_at[idx] = fliplist[idx];
    return fliplist[idx];
}

// Returns null on reaching the start again, and keeps doing so until the next
// fliplist_init_iterate. With C current and B, A behind it, the walk gives C, B, A, null. Entries
// must not be removed during a walk, since the stored positions point straight at them.
fliplist_t fliplist_next_iterate(unsigned int unit)
{
    if (!unit_ok(unit) || iterate_at[unit - FIRST_UNIT] == nullptr) {
        return nullptr;
    }
    const unsigned int idx = unit - FIRST_UNIT;
    iterate_at[idx] = iterate_at[idx]->next;
    if (iterate_at[idx] == iterate_start[idx]) {
        iterate_at[idx] = nullptr;
    }
    return iterate_at[idx];
}

const char *fliplist_get_image(fliplist_t fl)
{
    return fl != nullptr ? fl->image : nullptr;
}

// 0 stands for "no entry"; it cannot be mistaken for a unit, as those begin at 8.
unsigned int fliplist_get_unit(fliplist_t fl)
{
    return fl != nullptr ? fl->unit : 0;
}
