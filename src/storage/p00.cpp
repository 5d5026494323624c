// P00-family host files: a 26-byte "C64File" header carries the CBM name, the 8.3 host name's
// extension letter the file type.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "frame/ioutil.h"
#include "frame/lib.h"
#include "storage/cbmdos.h"
#include "storage/fileio.h"
#include "storage/fileio_internal.h"

namespace {

constexpr unsigned int HDR_SIZE = 26;
// The name fills bytes 8 to 23; make_header leaves the last two bytes of the header, 24 and 25, at
// zero.
constexpr unsigned int HDR_NAME = 8;
constexpr unsigned int NAME_LEN = 16;
constexpr char MAGIC[8] = {'C', '6', '4', 'F', 'i', 'l', 'e', 0};
// The position of a letter is the file type number. type_of searches the string and p00_host_name
// indexes it, so the order must not change.
constexpr char TYPE_LETTERS[] = "DSPUR";

// -1 when the host name is not P00-style, else the type.
int type_of(const char *host_name)
{
    const char *dot = strrchr(host_name, '.');
    // The extension must be exactly one letter and two digits, as in "GAME.P00". The casts keep
    // negative char values away from isdigit, where they are undefined.
    if (dot == nullptr || strlen(dot + 1) != 3 || !isdigit((unsigned char)dot[2]) || !isdigit((unsigned char)dot[3])) {
        return -1;
    }
    const char *letter = strchr(TYPE_LETTERS, toupper((unsigned char)dot[1]));
    // The letter may be in either case: "p07" finds P at index 2 and gives type 2. An unknown
    // letter gives -1.
    return letter != nullptr && *letter != '\0' ? (int)(letter - TYPE_LETTERS) : -1;
}

// The header's name, or false for an invalid header. The name ends at its first zero or $A0.
bool read_header(rawfile_file_t *file, BYTE name[NAME_LEN], unsigned int *length)
{
    BYTE hdr[HDR_SIZE];
    // A successful read leaves the file just behind the header, so the next read through the same
    // handle starts with the data.
    if (rawfile_read(file, hdr, HDR_SIZE) != HDR_SIZE || memcmp(hdr, MAGIC, sizeof MAGIC) != 0) {
        return false;
    }
    unsigned int n = 0;
    while (n < NAME_LEN && hdr[HDR_NAME + n] != 0 && hdr[HDR_NAME + n] != CBMDOS_NAME_FILL) {
        n++;
    }
    // The slot is padded to its full 16 bytes for the wildcard comparison and has no terminating
    // zero, so the length goes out separately.
    memset(name, CBMDOS_NAME_FILL, NAME_LEN);
    memcpy(name, hdr + HDR_NAME, n);
    *length = n;
    return true;
}

void make_header(BYTE hdr[HDR_SIZE], const char *name)
{
    // Clearing first ends a short name with a zero, where read_header stops. A name of 16 bytes or
    // more is cut to 16 and fills the field without one.
    memset(hdr, 0, HDR_SIZE);
    memcpy(hdr, MAGIC, sizeof MAGIC);
    size_t n = strlen(name);
    memcpy(hdr + HDR_NAME, name, n < NAME_LEN ? n : NAME_LEN);
}

bool opens_inside(const char *path, const char *name, bool confine)
{
    return !confine || fileio_inside(path, name);
}

// The host name of the first P00 file of path whose header name matches (wildcards allowed).
std::string find_by_name(const char *name, const char *path, bool confine)
{
    // A null path searches the current directory. A directory that cannot be opened gives the same
    // empty string as no match.
    ioutil_dir_t *dir = ioutil_opendir(path != nullptr ? path : ".");
    if (dir == nullptr) {
        return {};
    }
    BYTE *wanted = cbmdos_dir_slot_create(name, (unsigned int)strlen(name));
    std::string found;
    while (const char *entry = ioutil_readdir(dir)) {
        // Both tests need only the host name, so other files, and with confine set those outside
        // path, are passed over before they are opened.
        if (type_of(entry) < 0 || !opens_inside(path, entry, confine)) {
            continue;
        }
        rawfile_file_t *file = rawfile_open(entry, path, FILEIO_COMMAND_READ);
        if (file == nullptr) {
            continue;
        }
        BYTE slot[NAME_LEN];
        unsigned int length;
        const bool valid = read_header(file, slot, &length);
        rawfile_destroy(file);
        // The first match in the order of the host directory wins, which need not be alphabetical
        // when a wildcard fits several files.
        if (valid && cbmdos_parse_wildcard_compare(wanted, slot)) {
            found = entry;
            break;
        }
    }
    lib_free(wanted);
    ioutil_closedir(dir);
    return found;
}

bool exists(const char *path, const std::string &name)
{
    return ioutil_access(fileio_join(path, name.c_str()).c_str(), IOUTIL_ACCESS_F_OK) == 0;
}

// Builds the host name's base, at most 8 characters from A-Z, 0-9 and the underscore. "SPACE
// INVADERS" becomes "SPACE_INVADERS"; losing the underscore and then five vowels from the end
// leaves "SPCNVDRS". Other bytes are dropped, and a name with nothing left becomes "_".
std::string short_name(const char *cbm_name)
{
    std::string s;
    for (size_t i = 0; i < NAME_LEN && cbm_name[i] != '\0'; i++) {
        const unsigned char c = (unsigned char)cbm_name[i];
        if (c == ' ' || c == '-') {
            s += '_';
        } else if (c >= 'a' && c <= 'z') {
            s += (char)(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            s += (char)c;
        }
    }
    if (s.empty()) {
        s.push_back('_');
    }
    // Each pass goes from the end towards the front and stops once 8 remain.
    auto shorten = [&s](auto drop) {
        // The excess is worked out anew for each pass, so a pass that finds 8 or fewer characters
        // drops nothing.
        size_t excess = s.size() > 8 ? s.size() - 8 : 0;
        std::string kept;
        for (size_t i = s.size(); i-- > 0;) {
            if (excess > 0 && drop(s[i])) {
                excess--;
            } else {
                kept.push_back(s[i]);
            }
        }
        // The loop collected the characters back to front; the reverse iterators restore their
        // order.
        s.assign(kept.rbegin(), kept.rend());
    };
    shorten([](char c) { return c == '_'; });
    shorten([](char c) { return strchr("AEIOU", c) != nullptr; });
    shorten([](char c) { return c >= 'A' && c <= 'Z'; });
    // After the three passes only digits can still be too many: "1234567890" is cut to "12345678".
    if (s.size() > 8) {
        s.resize(8);
    }
    return s;
}

}  // namespace

int p00_is_p00_name(const char *host_name)
{
    return type_of(host_name) >= 0;
}

char *p00_host_name(const char *cbm_name, unsigned int type, const char *path)
{
    // The array's terminating zero is not a type, so types 0 to 4 are accepted.
    if (type >= sizeof TYPE_LETTERS - 1) {
        return nullptr;
    }
    const std::string base = short_name(cbm_name) + "." + TYPE_LETTERS[type];
    // Tries the endings 00 to 99 and takes the first that is free, so names with the same short
    // form can live side by side. Null means that all hundred are taken; otherwise the caller
    // frees the result with lib_free.
    for (int i = 0; i < 100; i++) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02d", i);
        const std::string candidate = base + digits;
        if (!exists(path, candidate)) {
            return lib_stralloc(candidate.c_str());
        }
    }
    return nullptr;
}

fileio_file_t *p00_open_in(const char *file_name, const char *path, unsigned int command, unsigned int type,
                           bool confine)
{
    // The mask separates the access mode from flags such as FSNAME and REPLACE, which may be set
    // alongside it.
    const unsigned int access = command & FILEIO_COMMAND_MASK;
    if (access > FILEIO_COMMAND_APPEND_READ) {
        return nullptr;
    }
    std::string host;
    // Here file_name is already the host name, so no header search is made; the type and
    // confinement checks below still apply to it.
    if (command & FILEIO_COMMAND_FSNAME) {
        host = file_name;
    } else if (access == FILEIO_COMMAND_WRITE) {
        // One CBM name is one file: a second P0x file of the same name would never load.
        if (!cbmdos_parse_wildcard_check(file_name, (unsigned int)strlen(file_name))) {
            host = find_by_name(file_name, path, confine);
        }
        // An existing file is written over only with the REPLACE flag, and then under the host
        // name it already has.
        if (!host.empty() && !(command & FILEIO_COMMAND_REPLACE)) {
            errno = EEXIST;
            return nullptr;
        }
        if (host.empty()) {
            char *made = p00_host_name(file_name, type, path);
            if (made == nullptr) {
                errno = EEXIST;
                return nullptr;
            }
            host = made;
            lib_free(made);
        }
    } else {
        host = find_by_name(file_name, path, confine);
    }
    // The type comes from the host name, not from the argument. A replaced file therefore keeps
    // its own type, and a host name that is not P00-style is refused.
    const int host_type = host.empty() ? -1 : type_of(host.c_str());
    if (host_type < 0 || !opens_inside(path, host.c_str(), confine)) {
        return nullptr;
    }
    rawfile_file_t *file = rawfile_open(host.c_str(), path, access);
    if (file == nullptr) {
        return nullptr;
    }
    if (access == FILEIO_COMMAND_WRITE) {
        BYTE hdr[HDR_SIZE];
        make_header(hdr, file_name);
        // The header goes out before the record is handed back, so the caller's first p00_write
        // lands at byte 26.
        if (rawfile_write(file, hdr, HDR_SIZE) != HDR_SIZE) {
            // Destroying the file may change errno, so the cause of the failed write is put back
            // for the caller.
            const int err = errno;
            rawfile_destroy(file);
            errno = err;
            return nullptr;
        }
        const size_t n = strlen(file_name);
        // The record now holds the open file, and p00_close releases both. Its name is cut to the
        // 16 bytes that the header can store.
        return fileio_record(file_name, (unsigned int)(n < NAME_LEN ? n : NAME_LEN), (unsigned int)host_type,
                             FILEIO_FORMAT_P00, file);
    }
    BYTE slot[NAME_LEN];
    unsigned int length;
    if (!read_header(file, slot, &length)) {
        rawfile_destroy(file);
        return nullptr;
    }
    return fileio_record((const char *)slot, length, (unsigned int)host_type, FILEIO_FORMAT_P00, file);
}

fileio_file_t *p00_open(const char *file_name, const char *path, unsigned int command, unsigned int type)
{
    // Confinement is on only when a path is given; without one there is no directory to hold the
    // name to.
    return p00_open_in(file_name, path, command, type, path != nullptr);
}

int p00_close(fileio_file_t *info)
{
    const int rc = rawfile_destroy(info->rawfile);
    // The caller gets errno as closing the file left it, whatever the frees below do to it.
    const int err = errno;
    lib_free(info->name);
    lib_free(info);
    errno = err;
    return rc;
}

unsigned int p00_read(fileio_file_t *info, BYTE *buf, unsigned int len)
{
    return rawfile_read(info->rawfile, buf, len);
}

unsigned int p00_write(fileio_file_t *info, const BYTE *buf, unsigned int len)
{
    return rawfile_write(info->rawfile, buf, len);
}

unsigned int p00_ferror(fileio_file_t *info)
{
    return rawfile_ferror(info->rawfile);
}

unsigned int p00_get_bytes_left(fileio_file_t *info)
{
    const off_t left = rawfile_get_bytes_left(info->rawfile);
    // off_t can be wider than unsigned int; a larger remainder is reported as UINT_MAX instead of
    // wrapping to a small number.
    return left > (off_t)UINT_MAX ? UINT_MAX : (unsigned int)left;
}

unsigned int p00_scratch(const char *file_name, const char *path)
{
    // At most one file goes per call, the first match, even if the name is a wildcard that fits
    // several.
    const std::string host = find_by_name(file_name, path, path != nullptr);
    if (host.empty()) {
        return FILEIO_FILE_NOT_FOUND;
    }
    if (fileio_locked(path, host.c_str())) {
        return FILEIO_FILE_PERMISSION;
    }
    return rawfile_remove(host.c_str(), path);
}

namespace {

// Rewrites bytes 0-25 of the file in place; the data after them stays.
bool write_header_in_place(const std::string &full, const BYTE hdr[HDR_SIZE])
{
    // Mode "r+b" opens an existing file without cutting it off; "wb" would lose the data behind
    // the header. The smart pointer closes the file on each return.
    std::unique_ptr<FILE, decltype(&fclose)> f(fopen(full.c_str(), "r+b"), &fclose);
    if (!f || fwrite(hdr, 1, HDR_SIZE, f.get()) != HDR_SIZE) {
        return false;
    }
    // Small writes may sit in the buffer until now. The deleter ignores the result of fclose, so
    // the flush is what brings a late write error to the caller.
    return fflush(f.get()) == 0;
}

}  // namespace

unsigned int p00_rename(const char *src_name, const char *dest_name, const char *path)
{
    const bool confine = path != nullptr;
    // The new name is looked up first, so two files never end up with one CBM name here. Renaming
    // a file to its present name is refused as well.
    if (!find_by_name(dest_name, path, confine).empty()) {
        return FILEIO_FILE_EXISTS;
    }
    const std::string old_host = find_by_name(src_name, path, confine);
    if (old_host.empty()) {
        return FILEIO_FILE_NOT_FOUND;
    }
    const std::string full = fileio_join(path, old_host.c_str());
    // The complete old header is kept so that both failure paths below can put it back.
    BYTE old_hdr[HDR_SIZE];
    {
        std::unique_ptr<FILE, decltype(&fclose)> f(fopen(full.c_str(), "rb"), &fclose);
        if (!f || fread(old_hdr, 1, HDR_SIZE, f.get()) != HDR_SIZE) {
            return FILEIO_FILE_NOT_FOUND;
        }
    }
    BYTE hdr[HDR_SIZE];
    make_header(hdr, dest_name);
    if (!write_header_in_place(full, hdr)) {
        // A failed write may have changed part of the header already.
        write_header_in_place(full, old_hdr);
        return FILEIO_FILE_NOT_FOUND;
    }
    // The type letter is carried over from the old host name. The old file still exists at this
    // point, so if both names shorten to the same base, the new one gets another number, such as
    // P01 after P00.
    char *new_host = p00_host_name(dest_name, (unsigned int)type_of(old_host.c_str()), path);
    unsigned int rc = FILEIO_FILE_NOT_FOUND;
    if (new_host != nullptr) {
        rc = rawfile_rename(old_host.c_str(), new_host, path);
        lib_free(new_host);
    }
    if (rc != FILEIO_FILE_OK) {
        // The host name did not change: the file keeps its old CBM name too.
        write_header_in_place(full, old_hdr);
    }
    return rc;
}
