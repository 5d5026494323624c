/*
 * Keeps a table of named integer and string settings and moves their values between program
 * variables, command text, event data and a sectioned settings file. The table holds no current
 * values: an entry points to the owner's variable and to the set function that changes it.
 * Registration appends entries and links them into hash chains, where calls that take a name find
 * them. resources_init comes first, then registration, then resources_set_defaults, then loading,
 * since a file changes just the settings it lists. Saving rewrites one machine's section and
 * carries the others over.
 */
#include "frame/resources.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/archdep.h"
#include "frame/filereplace.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/network.h"
#include "frame/util.h"

// Overrides the default file name for both loading and saving. resources_shutdown releases it with
// lib_free, so it must be allocated to match.
char *zuvo_config_file = nullptr;

namespace {

constexpr int bucket_count = 1024;
constexpr int line_buffer_size = 1024;

// One registered setting. The type decides which half is in use: factory_int, int_ptr and set_int,
// or their string counterparts. The other half stays empty.
struct entry_t {
    std::string name;
    resource_type_t type;
    int factory_int;
    std::string factory_string;
    resource_event_relevance_t event_relevance;
    int event_strict_int;
    std::string event_strict_string;
    // The owner's variable, read for the current value but never written here; changes go through
    // the set function.
    int *int_ptr;
    char **string_ptr;
    resource_set_func_int_t *set_int;
    resource_set_func_string_t *set_string;
    void *param;
    // Index of the next entry in the same bucket, -1 at the end. An index stays right when the
    // vector moves its entries; a pointer would not.
    int hash_next;
};

struct registry_t {
    // In registration order, which is also the order in which a save writes them.
    std::vector<entry_t> entries;
    std::array<int, bucket_count> buckets;
    std::string section_name;
};

registry_t *registry = nullptr;

registry_t &reg()
{
    // Lets a caller that never ran resources_init (a test, an early failure) still get answers.
    if (registry == nullptr) {
        resources_init("");
    }
    return *registry;
}

int lower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// XORs the lower-cased characters, each rotated left within 10 bits by its position modulo 10, so
// that letter order counts. For "Ab", 'a' gives 97 and 'b', 98 rotated by 1, gives 196; 97 ^ 196 =
// 165, the same as for "AB".
unsigned int name_hash(const char *name)
{
    unsigned int key = 0;
    for (unsigned int i = 0; name[i] != '\0'; i++) {
        unsigned int v = (unsigned int)lower((unsigned char)name[i]);
        unsigned int s = i % 10;
        unsigned int rotated = (s == 0) ? v : ((v << s) | (v >> (10 - s)));
        key ^= rotated & 0x3ff;
    }
    return key & (bucket_count - 1);
}

// Has to ignore case exactly as name_hash does, or equal names could land in different buckets. A
// shorter name fails at its terminator, so neither string is read past its end.
bool names_equal(const char *a, const char *b)
{
    for (;; a++, b++) {
        if (lower((unsigned char)*a) != lower((unsigned char)*b)) {
            return false;
        }
        if (*a == '\0') {
            return true;
        }
    }
}

// Walks one hash chain; null for a null or unknown name, without logging. The result points into
// the entries vector and is good only until the next registration, which may move the entries.
entry_t *lookup(const char *name)
{
    if (name == nullptr) {
        return nullptr;
    }
    registry_t &r = reg();
    for (int i = r.buckets[name_hash(name)]; i >= 0; i = r.entries[i].hash_next) {
        if (names_equal(r.entries[i].name.c_str(), name)) {
            return &r.entries[i];
        }
    }
    return nullptr;
}

// An unknown name is the caller's mistake and is logged; `attempt` completes "Trying to ...".
entry_t *lookup_known(const char *name, const char *attempt)
{
    entry_t *e = lookup(name);
    if (e == nullptr) {
        log_warning(LOG_DEFAULT, "Trying to %s unknown resource `%s'.", attempt, name);
    }
    return e;
}

entry_t *lookup_typed(const char *name, resource_type_t type)
{
    entry_t *e = lookup_known(name, "read value from");
    if (e != nullptr && e->type != type) {
        log_warning(LOG_DEFAULT, "Unknown resource type for `%s'", name);
        return nullptr;
    }
    return e;
}

void append(entry_t e)
{
    registry_t &r = reg();
    if (r.entries.size() == r.entries.capacity()) {
        r.entries.reserve(r.entries.capacity() * 2);
    }
    // Hashed before the move below, which may leave e.name empty.
    unsigned int bucket = name_hash(e.name.c_str());
    // Linking at the head of the chain makes the newest entry win when a name is registered twice.
    e.hash_next = r.buckets[bucket];
    r.entries.push_back(std::move(e));
    r.buckets[bucket] = (int)r.entries.size() - 1;
}

// Network play would hook in here; both queries always answer "idle" in this system.
int network_gate(const entry_t &e)
{
    if (e.event_relevance == RES_EVENT_STRICT && network_get_mode() != 0) {
        return -2;
    }
    if (e.event_relevance == RES_EVENT_SAME && network_connected()) {
        return 1;
    }
    return 0;
}

// The gate's -2 is passed on, its 1 becomes 0 with the variable left unchanged, and otherwise the
// set function's own result counts. apply_string follows the same rule.
int apply_int(entry_t &e, int value)
{
    int gate = network_gate(e);
    if (gate != 0) {
        return gate < 0 ? gate : 0;
    }
    return e.set_int(value, e.param);
}

int apply_string(entry_t &e, const char *value)
{
    int gate = network_gate(e);
    if (gate != 0) {
        return gate < 0 ? gate : 0;
    }
    return e.set_string(value, e.param);
}

// The value as the file writes it; the line end is added by the caller.
std::string item_line(const entry_t &e, const char *line_end)
{
    // An integer gives Name=5, a text Name="abc" and a null text a bare Name=. The quotes mark
    // where the text begins and ends; apply_line strips them again.
    std::string line = e.name + "=";
    if (e.type == RES_INTEGER) {
        line += std::to_string(*e.int_ptr);
    } else if (*e.string_ptr != nullptr) {
        line += '"';
        line += *e.string_ptr;
        line += '"';
    }
    line += line_end;
    return line;
}

// The name must match in full and in case: for section "AB", the line "[AB]" has length 4, and 4 -
// 2 equals 2. The length test comes first, so shorter lines are not indexed.
bool is_section_header(const char *line, size_t length, const std::string &section)
{
    return length >= 2 && line[0] == '[' && line[length - 1] == ']'
           && length - 2 == section.size() && memcmp(line + 1, section.data(), section.size()) == 0;
}

// Reads and applies one line that has already been read into buf (length len).
int apply_line(char *buf, int len)
{
    // The result is 0 at the end of input or at the next section header, 1 for a line applied or
    // blank, -1 for a malformed or refused one and -2 for an unknown name. The negative length is
    // tested first, since buf then need not hold a line.
    if (len < 0 || buf[0] == '[') {
        return 0;
    }
    if (len == 0) {
        return 1;
    }
    char *eq = strchr(buf, '=');
    if (eq == nullptr) {
        return -1;
    }
    *eq = '\0';
    char *value = eq + 1;
    size_t value_len = strlen(value);
    // Only the outer pair is removed, so quotes inside the text survive. Two characters are the
    // least that can hold a pair; a lone quote stays part of the value.
    if (value_len >= 2 && value[0] == '"' && value[value_len - 1] == '"') {
        value[value_len - 1] = '\0';
        value++;
    }

    entry_t *e = lookup(buf);
    if (e == nullptr) {
        log_error(LOG_DEFAULT, "Unknown resource `%s'.", buf);
        return -2;
    }
    int result;
    if (e->type == RES_INTEGER) {
        // Decimal only, stopping at the first non-digit: a file line "0x10" means 0.
        long v = strtol(value, nullptr, 10);
        // strtol saturates at the limits of long, and clamping does the same for int: 3000000000
        // becomes 2147483647 instead of wrapping to a negative number.
        if (v > INT_MAX) {
            v = INT_MAX;
        } else if (v < INT_MIN) {
            v = INT_MIN;
        }
        result = apply_int(*e, (int)v);
    } else {
        result = apply_string(*e, value);
    }
    if (result < 0) {
        log_error(LOG_DEFAULT, "Cannot assign value to resource `%s'.", buf);
        return -1;
    }
    return 1;
}

// Lines of a file being copied by the writer: kept whole (not split at the reader's buffer
// size) so that foreign sections are carried over intact, with blanks at both ends removed.
bool read_whole_line(FILE *f, std::string &line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') {
            break;
        }
        line += (char)c;
    }
    // Only input that ends before any character counts as the end; an empty line, or a last one
    // without a newline, is still returned.
    if (!any) {
        return false;
    }
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n')) {
        end--;
    }
    while (end > 0 && line[end - 1] == ' ') {
        end--;
    }
    size_t start = 0;
    while (start < end && line[start] == ' ') {
        start++;
    }
    line = line.substr(start, end - start);
    return true;
}

struct file_closer {
    void operator()(FILE *f) const { fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

bool file_exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

bool file_writable(const std::string &path)
{
    return access(path.c_str(), W_OK) == 0;
}

// An explicit path goes first, then zuvo_config_file, then the default for loading or saving. The
// default name arrives allocated and is freed here after copying.
std::string resolve_path(const char *path, bool for_save)
{
    if (path != nullptr) {
        return path;
    }
    if (zuvo_config_file != nullptr) {
        return zuvo_config_file;
    }
    char *name = for_save ? archdep_default_save_resource_file_name() : archdep_default_resource_file_name();
    std::string result = name != nullptr ? name : "";
    lib_free(name);
    return result;
}

// Writes the new settings file into out: old lines before this machine's section, the section,
// then the old lines after it. False when a write failed.
bool write_settings(FILE *out, FILE *old)
{
    registry_t &r = reg();
    std::string line;
    auto put = [out](const std::string &s) { return fwrite(s.data(), 1, s.size(), out) == s.size(); };

    // The first pass copies up to the machine's own header and swallows it. Without that header
    // the whole file is copied and the section ends up last.
    if (old != nullptr) {
        while (read_whole_line(old, line)) {
            if (is_section_header(line.data(), line.size(), r.section_name)) {
                break;
            }
            if (!put(line + "\n")) {
                return false;
            }
        }
    }
    if (!put("[" + r.section_name + "]\n")) {
        return false;
    }
    for (const entry_t &e : r.entries) {
        if (!put(item_line(e, "\n"))) {
            return false;
        }
    }
    if (!put("\n")) {
        return false;
    }
    // The second pass resumes where the first stopped. Lines of the old section are dropped until
    // the next '[' line, because the values just written replace them; from there on lines are
    // copied again.
    if (old != nullptr) {
        bool copying = false;
        while (read_whole_line(old, line)) {
            if (!copying && !line.empty() && line[0] == '[') {
                copying = true;
            }
            if (copying && !put(line + "\n")) {
                return false;
            }
        }
        // A read error looks like the end of the file in both loops; without this check a save
        // would drop the unread rest.
        if (ferror(old)) {
            return false;
        }
    }
    return !ferror(out);
}

} // namespace

// Discards a table that already exists, so it has to run before any registration that should last.
int resources_init(const char *machine_name)
{
    delete registry;
    registry = new registry_t;
    registry->entries.reserve(100);
    registry->buckets.fill(-1);
    registry->section_name = machine_name != nullptr ? machine_name : "";
    return 0;
}

const char *resources_machine_name(void)
{
    return registry != nullptr ? registry->section_name.c_str() : "";
}

// Drops the table but not the strings behind string_ptr. Those are left to their owners, as
// log_resources_shutdown does for the log file name.
void resources_shutdown(void)
{
    delete registry;
    registry = nullptr;
    lib_free(zuvo_config_file);
    zuvo_config_file = nullptr;
}

// Copies rows up to the one with a null name. The variables are not set here; that waits for
// resources_set_defaults or a later set. A bad row stops with -1, while the rows before it stay
// registered.
int resources_register_int(const resource_int_t *rows)
{
    for (const resource_int_t *row = rows; row != nullptr && row->name != nullptr; row++) {
        if (row->value_ptr == nullptr || row->set_func == nullptr) {
            archdep_startup_log_error("Inconsistent resource declaration '%s'.\n", row->name);
            return -1;
        }
        entry_t e{};
        e.name = row->name;
        e.type = RES_INTEGER;
        e.factory_int = row->factory_value;
        e.event_relevance = row->event_relevance;
        e.event_strict_int = row->event_strict_value;
        e.int_ptr = row->value_ptr;
        e.set_int = row->set_func;
        e.param = row->param;
        append(std::move(e));
    }
    return 0;
}

int resources_register_string(const resource_string_t *rows)
{
    for (const resource_string_t *row = rows; row != nullptr && row->name != nullptr; row++) {
        if (row->value_ptr == nullptr || row->set_func == nullptr || row->factory_value == nullptr) {
            archdep_startup_log_error("Inconsistent resource declaration '%s'.\n", row->name);
            return -1;
        }
        entry_t e{};
        e.name = row->name;
        e.type = RES_STRING;
        e.factory_string = row->factory_value;
        e.event_relevance = row->event_relevance;
        e.event_strict_string = row->event_strict_value != nullptr ? row->event_strict_value : "";
        e.string_ptr = row->value_ptr;
        e.set_string = row->set_func;
        e.param = row->param;
        append(std::move(e));
    }
    return 0;
}

// Calls the set functions directly, past network_gate, and stops at the first failure with the
// earlier settings already changed.
int resources_set_defaults(void)
{
    registry_t &r = reg();
    // By index: a set function may register further settings and move the array.
    for (size_t i = 0; i < r.entries.size(); i++) {
        entry_t &e = r.entries[i];
        int result;
        if (e.type == RES_INTEGER) {
            result = e.set_int(e.factory_int, e.param);
        } else {
            // Copied because the set function may register settings, which can move the entry and
            // its text while the call still uses them.
            std::string factory = e.factory_string;
            result = e.set_string(factory.c_str(), e.param);
        }
        if (result < 0) {
            return -1;
        }
    }
    return 0;
}

int resources_query_type(const char *name)
{
    entry_t *e = lookup(name);
    return e != nullptr ? (int)e->type : -1;
}

int resources_get_int(const char *name, int *value_return)
{
    entry_t *e = lookup_typed(name, RES_INTEGER);
    if (e == nullptr) {
        return -1;
    }
    *value_return = *e->int_ptr;
    return 0;
}

// Hands out the owner's own pointer, not a copy: a later set may free the text, and the pointer
// may be null.
int resources_get_string(const char *name, const char **value_return)
{
    entry_t *e = lookup_typed(name, RES_STRING);
    if (e == nullptr) {
        return -1;
    }
    *value_return = *e->string_ptr;
    return 0;
}

int resources_set_int(const char *name, int value)
{
    entry_t *e = lookup_known(name, "assign value to");
    if (e == nullptr) {
        return -1;
    }
    if (e->type != RES_INTEGER) {
        return -1;
    }
    return apply_int(*e, value);
}

int resources_set_string(const char *name, const char *value)
{
    entry_t *e = lookup_known(name, "assign value to");
    if (e == nullptr) {
        return -1;
    }
    if (e->type != RES_STRING) {
        return -1;
    }
    return apply_string(*e, value);
}

// The entry's type decides whether value is read as an integer or as a text pointer, so the caller
// must know which one the name takes.
int resources_set_value(const char *name, resource_value_t value)
{
    entry_t *e = lookup_known(name, "assign value to");
    if (e == nullptr) {
        return -1;
    }
    if (e->type == RES_INTEGER) {
        return apply_int(*e, (int)(intptr_t)value);
    }
    return apply_string(*e, (const char *)value);
}

int resources_set_value_string(const char *name, const char *value)
{
    entry_t *e = lookup_known(name, "assign value to");
    if (e == nullptr) {
        return -1;
    }
    if (e->type == RES_STRING) {
        return apply_string(*e, value);
    }
    if (e->type != RES_INTEGER) {
        log_warning(LOG_DEFAULT, "Unknown resource type for `%s'", name);
        return -1;
    }
    if (value == nullptr) {
        return -1;
    }
    // Base detection ("0x" hexadecimal, leading "0" octal); the whole text must be the number,
    // and a number outside the int range is refused rather than truncated.
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would look
    // like a failure. "0x10" is taken as 16 here, and "12a" is refused.
    errno = 0;
    long v = strtol(value, &end, 0);
    if (*end != '\0' || errno == ERANGE || v > INT_MAX || v < INT_MIN) {
        return -1;
    }
    return apply_int(*e, (int)v);
}

int resources_toggle(const char *name, int *new_value_return)
{
    entry_t *e = lookup_known(name, "toggle boolean value of");
    if (e == nullptr) {
        return -1;
    }
    if (e->type != RES_INTEGER) {
        return -1;
    }
    // Any nonzero value becomes 0, and 0 becomes 1. The caller is told this value before the set
    // function runs, so it is the value asked for, even if the set is refused.
    int value = !*e->int_ptr;
    if (new_value_return != nullptr) {
        *new_value_return = value;
    }
    return apply_int(*e, value);
}

// Runs the set function with the current value to repeat its effects, without asking network_gate.
int resources_touch(const char *name)
{
    entry_t *e = lookup_known(name, "read value from");
    if (e == nullptr) {
        return -1;
    }
    if (e->type == RES_INTEGER) {
        return e->set_int(*e->int_ptr, e->param);
    }
    // The set function usually frees the old text while storing the new one: pass a copy.
    std::string current = *e->string_ptr != nullptr ? *e->string_ptr : "";
    return e->set_string(*e->string_ptr != nullptr ? current.c_str() : nullptr, e->param);
}

// The format arguments come after the last named parameter. The built name is needed only for the
// lookup and is freed before returning; the three functions below work the same way.
int resources_get_int_sprintf(const char *name_format, int *value_return, ...)
{
    va_list args;
    va_start(args, value_return);
    char *name = lib_mvsprintf(name_format, args);
    va_end(args);
    int result = resources_get_int(name, value_return);
    lib_free(name);
    return result;
}

int resources_get_string_sprintf(const char *name_format, const char **value_return, ...)
{
    va_list args;
    va_start(args, value_return);
    char *name = lib_mvsprintf(name_format, args);
    va_end(args);
    int result = resources_get_string(name, value_return);
    lib_free(name);
    return result;
}

int resources_set_int_sprintf(const char *name_format, int value, ...)
{
    va_list args;
    va_start(args, value);
    char *name = lib_mvsprintf(name_format, args);
    va_end(args);
    int result = resources_set_int(name, value);
    lib_free(name);
    return result;
}

int resources_set_string_sprintf(const char *name_format, const char *value, ...)
{
    va_list args;
    va_start(args, value);
    char *name = lib_mvsprintf(name_format, args);
    va_end(args);
    int result = resources_set_string(name, value);
    lib_free(name);
    return result;
}

// Applies a record made of a name, a zero byte and the value: four bytes, low byte first, for an
// integer, or zero-terminated text. Lengths are checked against size before reading. The set
// function is called directly, past network_gate.
int resources_set_value_event(const void *data, int size)
{
    if (data == nullptr || size <= 0) {
        return -1;
    }
    const char *bytes = (const char *)data;
    const char *name_end = (const char *)memchr(bytes, '\0', (size_t)size);
    if (name_end == nullptr) {
        return -1;
    }
    entry_t *e = lookup(bytes);
    if (e == nullptr) {
        return -1;
    }
    const char *value = name_end + 1;
    // Bytes after the name's terminator: a 2-letter name in a record of 7 puts the value at offset
    // 3 and leaves 4, just enough for an integer.
    size_t left = (size_t)size - (size_t)(value - bytes);
    if (e->type == RES_INTEGER) {
        if (left < 4) {
            return -1;
        }
        const unsigned char *v = (const unsigned char *)value;
        // Put together byte by byte, so neither alignment nor the host's byte order matters: 44,
        // 1, 0, 0 gives 44 + 256 = 300.
        uint32_t raw = (uint32_t)v[0] | ((uint32_t)v[1] << 8) | ((uint32_t)v[2] << 16) | ((uint32_t)v[3] << 24);
        return e->set_int((int)raw, e->param);
    }
    if (memchr(value, '\0', left) == nullptr) {
        return -1;
    }
    return e->set_string(value, e->param);
}

// The caller owns the returned text and releases it with lib_free; an unknown name gives null.
char *resources_write_item_to_string(const char *name, const char *suffix)
{
    entry_t *e = lookup(name);
    if (e == nullptr) {
        log_warning(LOG_DEFAULT, "Trying to save unknown resource '%s'", name);
        return nullptr;
    }
    return lib_stralloc(item_line(*e, suffix != nullptr ? suffix : "").c_str());
}

int resources_write_item_to_file(FILE *file, const char *name)
{
    entry_t *e = lookup(name);
    if (e == nullptr) {
        log_warning(LOG_DEFAULT, "Trying to save unknown resource '%s'", name);
        return -1;
    }
    std::string line = item_line(*e, "\n");
    return fwrite(line.data(), 1, line.size(), file) == line.size() ? 0 : -1;
}

// Takes one line in the form resources_write_item_to_file produces and passes on the result codes
// of apply_line.
int resources_read_item_from_file(FILE *file)
{
    char buf[line_buffer_size];
    int len = util_get_line(buf, line_buffer_size, file);
    return apply_line(buf, len);
}

int resources_load(const char *path)
{
    std::string file_name = resolve_path(path, false);
    file_ptr f(fopen(file_name.c_str(), "r"));
    if (!f) {
        return RESERR_CANNOT_OPEN_FILE;
    }
    log_message(LOG_DEFAULT, "Reading configuration file `%s'.", file_name.c_str());

    registry_t &r = reg();
    char buf[line_buffer_size];
    int line_num = 0;
    for (;;) {
        int len = util_get_line(buf, line_buffer_size, f.get());
        // The input ended before the section was found; nothing has been applied yet.
        if (len < 0) {
            return RESERR_READ_FILE_NOT_FOUND;
        }
        line_num++;
        if (is_section_header(buf, (size_t)len, r.section_name)) {
            break;
        }
    }

    int result = RESERR_FILE_OK;
    // Applies lines until the next header or the end. A malformed or refused line makes the result
    // RESERR_FILE_INVALID, but the rest is still applied; an unknown name is only logged.
    for (;;) {
        int len = util_get_line(buf, line_buffer_size, f.get());
        line_num++;
        int item = apply_line(buf, len);
        if (item == 0) {
            break;
        }
        if (item == -1) {
            log_error(LOG_DEFAULT, "%s: Invalid resource specification at line %d.", file_name.c_str(), line_num);
            result = RESERR_FILE_INVALID;
        } else if (item == -2) {
            log_warning(LOG_DEFAULT, "%s: Unknown resource specification at line %d.", file_name.c_str(), line_num);
        }
    }
    return result;
}

int resources_save(const char *path)
{
    std::string file_name = resolve_path(path, true);
    std::string backup_name = file_name + "~";
    bool had_file = file_exists(file_name);
    bool had_backup = file_exists(backup_name);

    if ((had_file && !file_writable(file_name)) || (had_backup && !file_writable(backup_name))) {
        return RESERR_WRITE_PROTECTED;
    }
    log_message(LOG_DEFAULT, "Writing configuration file `%s'.", file_name.c_str());

    // The old file is read while the new one is written beside it; the "~" backup and the
    // replacement happen only when the new file is whole.
    filereplace_t *fr = filereplace_open(file_name.c_str());
    if (fr == nullptr) {
        return RESERR_CANNOT_CREATE_FILE;
    }
    // Stays null when there is no file yet, and write_settings then writes the section alone.
    file_ptr old;
    if (had_file) {
        old.reset(fopen(file_name.c_str(), "r"));
        if (!old) {
            filereplace_abort(fr);
            return RESERR_READ_FILE_NOT_FOUND;
        }
    }
    bool written = write_settings(filereplace_file(fr), old.get());
    // Closed before the commit puts the new file in its place.
    old.reset();
    if (!written) {
        filereplace_abort(fr);
        return RESERR_CANNOT_WRITE_FILE;
    }
    if (filereplace_commit(fr, "~") < 0) {
        return RESERR_CANNOT_WRITE_FILE;
    }
    return RESERR_FILE_OK;
}
