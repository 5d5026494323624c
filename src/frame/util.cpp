/*
 * Supplies the string, number, file and byte-order helpers shared by other code. The string
 * functions build their result in a std::string or a fresh lib_stralloc copy, so callers own what
 * they get back; those taking a char ** replace the caller's string in place. The file functions
 * open through a closing smart pointer, which lets them return early without leaking a stream,
 * while saving goes through filereplace instead. Apart from the replaceable writer used for
 * saving, no state is kept between calls.
 */
#include "frame/util.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/filereplace.h"
#include "frame/ioutil.h"
#include "frame/lib.h"
#include "frame/log.h"

namespace {

using file_ptr = std::unique_ptr<FILE, int (*)(FILE *)>;

// The deleter is not run for a null pointer, so a failed fopen needs no special handling by
// callers.
file_ptr open_file(const char *path, const char *mode)
{
    return file_ptr(fopen(path, mode), fclose);
}

// At most this many texts after the first are joined.
constexpr int concat_max = 128;

} // namespace

// The argument list ends at the first null, which makes the closing nullptr in a call mandatory; a
// null first text gives an empty string.
char *util_concat(const char *text, ...)
{
    std::string result;
    const char *part = text;
    va_list ap;
    va_start(ap, text);
    for (int i = 0; i < concat_max && part != nullptr; i++) {
        result += part;
        part = va_arg(ap, const char *);
    }
    va_end(ap);
    return lib_stralloc(result.c_str());
}

// Takes ownership of line and replaces *text with the joined string. *text must not be null, since
// util_concat would stop there and line would be lost. Both inputs are read by the join, so they
// are freed only afterwards.
void util_addline_free(char **text, char *line)
{
    char *joined = util_concat(*text, line, nullptr);
    lib_free(*text);
    lib_free(line);
    *text = joined;
}

// Returns -1 only when the new text equals the stored one, so a caller can skip work for an
// unchanged value. Null clears the variable; *variable must be null or a heap string.
int util_string_set(char **variable, const char *text)
{
    if (*variable == nullptr) {
        if (text != nullptr) {
            *variable = lib_stralloc(text);
        }
    } else if (text == nullptr) {
        lib_free(*variable);
        *variable = nullptr;
    } else {
        if (strcmp(text, *variable) == 0) {
            return -1;
        }
        // Copied before the old string is freed, because text may point into it.
        char *copy = lib_stralloc(text);
        lib_free(*variable);
        *variable = copy;
    }
    return 0;
}

// Replaces matches from left to right without scanning inserted text again: "aaa" with "aa"
// replaced by "b" gives "ba". An empty pattern returns a plain copy, as strstr would match it at
// every position without advancing.
char *util_subst(const char *text, const char *pattern, const char *replacement)
{
    if (text == nullptr) {
        return nullptr;
    }
    if (pattern == nullptr || *pattern == '\0') {
        return lib_stralloc(text);
    }
    if (replacement == nullptr) {
        replacement = "";
    }
    std::string result;
    size_t plen = strlen(pattern);
    const char *p = text;
    for (const char *hit; (hit = strstr(p, pattern)) != nullptr; p = hit + plen) {
        result.append(p, static_cast<size_t>(hit - p));
        result += replacement;
    }
    result += p;
    return lib_stralloc(result.c_str());
}

int util_check_null_string(const char *text)
{
    return (text != nullptr && *text != '\0') ? 0 : -1;
}

// For "a.tar.gz" the result is "gz"; a name ending in a dot gives an empty string, not null.
const char *util_get_extension(const char *name)
{
    if (name == nullptr) {
        return nullptr;
    }
    const char *dot = strrchr(name, '.');
    return dot ? dot + 1 : nullptr;
}

namespace {

bool has_extension(const char *name, const char *extension)
{
    size_t nlen = strlen(name);
    size_t elen = strlen(extension);
    // The name must be longer than ".ext" would be on its own, so "d64" alone still gets ".d64".
    if (nlen <= elen + 1) {
        return false;
    }
    return strcasecmp(name + nlen - elen, extension) == 0;
}

} // namespace

void util_add_extension(char **name, const char *extension)
{
    if (name == nullptr || *name == nullptr || extension == nullptr || *extension == '\0') {
        return;
    }
    if (has_extension(*name, extension)) {
        return;
    }
    size_t nlen = strlen(*name);
    size_t elen = strlen(extension);
    // Two extra bytes hold the dot and the terminator. The block may move, so *name has to be
    // updated from the result.
    char *grown = static_cast<char *>(lib_realloc(*name, nlen + elen + 2));
    grown[nlen] = '.';
    memcpy(grown + nlen + 1, extension, elen + 1);
    *name = grown;
}

char *util_add_extension_const(const char *name, const char *extension)
{
    char *copy = lib_stralloc(name);
    util_add_extension(&copy, extension);
    return copy;
}

// Either output pointer may be null if that part is not wanted. "/usr/x" gives "/usr" and "x",
// "/x" gives an empty directory, and "x" gives a null directory.
void util_fname_split(const char *path, char **directory, char **file)
{
    if (path == nullptr) {
        if (directory) {
            *directory = nullptr;
        }
        if (file) {
            *file = nullptr;
        }
        return;
    }
    const char *slash = strrchr(path, '/');
    if (directory) {
        if (slash == nullptr) {
            *directory = nullptr;
        } else {
            std::string dir(path, static_cast<size_t>(slash - path));
            *directory = lib_stralloc(dir.c_str());
        }
    }
    if (file) {
        *file = lib_stralloc(slash ? slash + 1 : path);
    }
}

// Returns the trimmed length, 0 for a blank line and -1 at end of file or on error. A line longer
// than size - 1 characters arrives in pieces over several calls.
int util_get_line(char *buffer, int size, FILE *file)
{
    if (size <= 0 || fgets(buffer, size, file) == nullptr) {
        return -1;
    }
    size_t len = strlen(buffer);
    // Line ends go first so that spaces before them become trailing: " ab \r\n" ends as "ab" with
    // length 2.
    while (len > 0 && (buffer[len - 1] == '\r' || buffer[len - 1] == '\n')) {
        len--;
    }
    while (len > 0 && buffer[len - 1] == ' ') {
        len--;
    }
    buffer[len] = '\0';
    size_t lead = 0;
    while (buffer[lead] == ' ') {
        lead++;
    }
    if (lead > 0) {
        // The ranges overlap, hence memmove; the extra byte carries the terminator along.
        memmove(buffer, buffer + lead, len - lead + 1);
        len -= lead;
    }
    return static_cast<int>(len);
}

namespace {

int digit_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return -1;
}

// For bases up to 10 every decimal digit counts as a digit, even one the base does not have.
bool is_digit_in(char c, int base)
{
    int v = digit_value(c);
    if (v < 0) {
        return false;
    }
    if (c >= '0' && c <= '9') {
        return true;
    }
    return v < base;
}

} // namespace

// Parses a leading number and leaves *end at the first character not used, so "12ab" in base 10
// gives 12 and stops at "ab". Spaces are accepted after a sign, but a sign after spaces is
// rejected. On failure neither output is touched.
int util_string_to_long(const char *text, const char **end, int base, long *value)
{
    if (text == nullptr || base < 2 || base > 36) {
        return -1;
    }
    const char *p = text;
    char first = *p;
    if (!(isdigit(static_cast<unsigned char>(first)) || first == ' ' || first == '+' || first == '-'
          || (base > 10 && is_digit_in(first, base)))) {
        return -1;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
    }
    while (*p == ' ') {
        p++;
    }
    if (!is_digit_in(*p, base)) {
        return -1;
    }
    // Wrapping arithmetic: the value is taken without an overflow check.
    unsigned long v = 0;
    while (is_digit_in(*p, base)) {
        v = v * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit_value(*p));
        p++;
    }
    if (negative) {
        v = 0UL - v;
    }
    if (end) {
        *end = p;
    }
    if (value) {
        *value = static_cast<long>(v);
    }
    return 0;
}

// Appends n bytes, growing in 4096-byte steps: 4000 used plus 200 new gives a capacity of 8192.
// The buffer may move, so callers must continue with the returned pointer.
BYTE *util_bufcat(BYTE *buffer, size_t *used, size_t *capacity, const BYTE *bytes, size_t n)
{
    if (*used + n > *capacity) {
        *capacity = ((*used + n) / 4096 + 1) * 4096;
        buffer = static_cast<BYTE *>(lib_realloc(buffer, *capacity));
    }
    if (n > 0) {
        memcpy(buffer + *used, bytes, n);
        *used += n;
    }
    return buffer;
}

int util_file_exists(const char *path)
{
    if (path == nullptr) {
        return 0;
    }
    return open_file(path, "rb") ? 1 : 0;
}

int util_check_filename_access(const char *path)
{
    if (path == nullptr) {
        return -1;
    }
    if (open_file(path, "rb")) {
        return 0;
    }
    if (open_file(path, "wb")) {
        ioutil_remove(path);
        return 0;
    }
    return -1;
}

// Measures by seeking to the end and then restores the caller's position; a stream that cannot
// seek gives -1.
off_t util_file_length(FILE *file)
{
    off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) {
        return -1;
    }
    off_t length = ftello(file);
    fseeko(file, here, SEEK_SET);
    return length;
}

// Without the fill flag the content must match size exactly. With it, a shorter file is repeated:
// 4096 bytes into an 8192-byte buffer are read twice. A failed read can leave the buffer partly
// overwritten.
int util_file_load(const char *path, BYTE *buffer, size_t size, unsigned int flags)
{
    if (util_check_null_string(path) < 0) {
        log_error(LOG_DEFAULT, "No file name given for load_file().");
        return -1;
    }
    if (size == 0) {
        return -1;
    }
    file_ptr f = open_file(path, "rb");
    if (!f) {
        return -1;
    }
    off_t flen = util_file_length(f.get());
    if (flen < 0) {
        return -1;
    }
    size_t length = static_cast<size_t>(flen);
    off_t start = 0;
    if ((flags & UTIL_FILE_LOAD_SKIP_ADDRESS) && (length & 2)) {
        start = 2;
        length -= 2;
    }
    if (length > size) {
        return -1;
    }
    if (flags & UTIL_FILE_LOAD_FILL) {
        // An empty file cannot fill anything.
        if (length == 0) {
            // A zero length would also keep the loop below from advancing.
            return -1;
        }
    } else if (length != size) {
        return -1;
    }
    for (size_t at = 0; at + length <= size; at += length) {
        if (fseeko(f.get(), start, SEEK_SET) != 0 || fread(buffer + at, 1, length, f.get()) != length) {
            return -1;
        }
        if (!(flags & UTIL_FILE_LOAD_FILL)) {
            break;
        }
    }
    return 0;
}

namespace {

// Injected by tests to prove that a failed write keeps the old file.
size_t (*save_write)(const void *, size_t, size_t, FILE *) = fwrite;

} // namespace

// The replacement stays in force for all later saves until it is set again.
void util_set_save_writer(size_t (*writer)(const void *, size_t, size_t, FILE *))
{
    save_write = writer ? writer : fwrite;
}


int util_file_save(const char *path, const BYTE *data, size_t size)
{
    if (util_check_null_string(path) < 0) {
        log_error(LOG_DEFAULT, "No file name given for save_file().");
        return -1;
    }
    filereplace_t *fr = filereplace_open(path);
    if (fr == nullptr) {
        return -1;
    }
    // A short write aborts the replacement, so commit is reached only with complete data. With
    // size 0 the writer is not called.
    if (size > 0 && save_write(data, 1, size, filereplace_file(fr)) != size) {
        filereplace_abort(fr);
        return -1;
    }
    return filereplace_commit(fr, nullptr);
}

// Stores little-endian bytes whatever the host order; after a failure the earlier values are
// already written.
int util_dword_write(FILE *file, const DWORD *values, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        BYTE b[4];
        util_dword_to_le_buf(b, values[i]);
        if (fwrite(b, 4, 1, file) != 1) {
            return -1;
        }
    }
    return 0;
}

int util_dword_read(FILE *file, DWORD *values, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        BYTE b[4];
        if (fread(b, 4, 1, file) != 1) {
            return -1;
        }
        // Widened before shifting, since a BYTE promotes to int and a top byte of 0x80 or more
        // would not fit when shifted by 24.
        values[i] = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8)
                    | (static_cast<DWORD>(b[2]) << 16) | (static_cast<DWORD>(b[3]) << 24);
    }
    return 0;
}

// 0x11223344 is stored as 11 22 33 44; the little-endian variant below stores 44 33 22 11.
void util_dword_to_be_buf(BYTE *buffer, DWORD value)
{
    buffer[0] = static_cast<BYTE>(value >> 24);
    buffer[1] = static_cast<BYTE>(value >> 16);
    buffer[2] = static_cast<BYTE>(value >> 8);
    buffer[3] = static_cast<BYTE>(value);
}

void util_dword_to_le_buf(BYTE *buffer, DWORD value)
{
    buffer[0] = static_cast<BYTE>(value);
    buffer[1] = static_cast<BYTE>(value >> 8);
    buffer[2] = static_cast<BYTE>(value >> 16);
    buffer[3] = static_cast<BYTE>(value >> 24);
}

void util_word_to_be_buf(BYTE *buffer, WORD value)
{
    buffer[0] = static_cast<BYTE>(value >> 8);
    buffer[1] = static_cast<BYTE>(value);
}

void util_word_to_le_buf(BYTE *buffer, WORD value)
{
    buffer[0] = static_cast<BYTE>(value);
    buffer[1] = static_cast<BYTE>(value >> 8);
}
