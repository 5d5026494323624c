// Raw host files: the host name is the CBM name in ASCII.

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "frame/charset.h"
#include "frame/ioutil.h"
#include "frame/lib.h"
#include "storage/cbmdos.h"
#include "storage/fileio.h"
#include "storage/fileio_internal.h"

namespace {

// The charset conversion works in place, so it runs on a copy and the caller's name stays as it
// was.
std::string to_ascii(const char *name)
{
    char *copy = lib_stralloc(name);
    charset_petconvstring(reinterpret_cast<BYTE *>(copy), CHARSET_PETSCII_TO_ASCII);
    std::string s = copy;
    lib_free(copy);
    return s;
}

// Accepts a name that is a single path component: not empty, not "." or "..", without a slash and
// without a byte below 0x20. It must see the converted text, since that is what gets joined to the
// folder.
bool plain_host_name(const std::string &s)
{
    if (s.empty() || s == "." || s == "..") {
        return false;
    }
    for (unsigned char c : s) {
        if (c == '/' || c < 0x20) {
            return false;
        }
    }
    return true;
}

bool regular_file(const char *path, const char *name)
{
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts; a name that cannot be
    // looked up does not.
    return stat(fileio_join(path, name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first regular file of path whose name matches the pattern; folders never match.
std::string find_by_pattern(const std::string &pattern, const char *path, bool confine)
{
    ioutil_dir_t *dir = ioutil_opendir(path != nullptr ? path : ".");
    if (dir == nullptr) {
        return {};
    }
    // Pattern and entries both become 16-byte padded names, the form the compare function takes.
    BYTE *wanted = cbmdos_dir_slot_create(pattern.c_str(), (unsigned int)pattern.size());
    std::string found;
    while (const char *entry = ioutil_readdir(dir)) {
        if (!regular_file(path, entry) || (confine && !fileio_inside(path, entry))) {
            continue;
        }
        BYTE *slot = cbmdos_dir_slot_create(entry, (unsigned int)strlen(entry));
        const bool match = cbmdos_parse_wildcard_compare(wanted, slot) != 0;
        lib_free(slot);
        if (match) {
            found = entry;
            break;
        }
    }
    lib_free(wanted);
    ioutil_closedir(dir);
    return found;
}

}  // namespace

int cbmfile_name_valid(const char *file_name)
{
    return plain_host_name(to_ascii(file_name)) ? 1 : 0;
}

// With FILEIO_COMMAND_FSNAME the name is host text, used as it is; otherwise it is a CBM name,
// converted and held to plain_host_name. Wildcards are resolved for both kinds before the file is
// opened. Null means nothing was opened.
fileio_file_t *cbmfile_open_in(const char *file_name, const char *path, unsigned int command, unsigned int type,
                               bool confine)
{
    const unsigned int access = command & FILEIO_COMMAND_MASK;
    const bool host_name = (command & FILEIO_COMMAND_FSNAME) != 0;
    std::string host = host_name ? std::string(file_name) : to_ascii(file_name);
    if (!host_name && !plain_host_name(host)) {
        return nullptr;
    }
    if (cbmdos_parse_wildcard_check(host.c_str(), (unsigned int)host.size())) {
        // An empty result stands for both an unreadable folder and a pattern without a match.
        host = find_by_pattern(host, path, confine);
        if (host.empty()) {
            return nullptr;
        }
    }
    // A listing shows the folder itself and its parent, as host names only: a CBM name never
    // reaches either.
    const bool self_or_parent = host_name && (host == "." || host == "..");
    if (confine && !self_or_parent && !fileio_inside(path, host.c_str())) {
        return nullptr;
    }
    rawfile_file_t *file = rawfile_open(host.c_str(), path, access);
    if (file == nullptr) {
        return nullptr;
    }
    if (host_name) {
        // The record holds the name in PETSCII, so a host name is converted back on a copy. After
        // a wildcard match it is still the requested name that is recorded, not the one found.
        char *pet = lib_stralloc(file_name);
        charset_petconvstring(reinterpret_cast<BYTE *>(pet), CHARSET_ASCII_TO_PETSCII);
        fileio_file_t *info = fileio_record(pet, (unsigned int)strlen(pet), type, FILEIO_FORMAT_RAW, file);
        lib_free(pet);
        return info;
    }
    return fileio_record(file_name, (unsigned int)strlen(file_name), type, FILEIO_FORMAT_RAW, file);
}

fileio_file_t *cbmfile_open(const char *file_name, const char *path, unsigned int command, unsigned int type)
{
    // Without a folder there is nothing to stay inside, so confinement applies just when a path is
    // given.
    return cbmfile_open_in(file_name, path, command, type, path != nullptr);
}

int cbmfile_close(fileio_file_t *info)
{
    const int rc = rawfile_destroy(info->rawfile);
    // The error number of the close is kept across the two frees, so the caller can still read it
    // along with rc.
    const int err = errno;
    lib_free(info->name);
    lib_free(info);
    errno = err;
    return rc;
}

unsigned int cbmfile_read(fileio_file_t *info, BYTE *buf, unsigned int len)
{
    return rawfile_read(info->rawfile, buf, len);
}

unsigned int cbmfile_write(fileio_file_t *info, const BYTE *buf, unsigned int len)
{
    return rawfile_write(info->rawfile, buf, len);
}

unsigned int cbmfile_ferror(fileio_file_t *info)
{
    return rawfile_ferror(info->rawfile);
}

unsigned int cbmfile_get_bytes_left(fileio_file_t *info)
{
    const off_t left = rawfile_get_bytes_left(info->rawfile);
    // An off_t can exceed the return type: 5000000000 bytes left are reported as UINT_MAX, not as
    // a small wrapped number.
    return left > (off_t)UINT_MAX ? UINT_MAX : (unsigned int)left;
}

unsigned int cbmfile_scratch(const char *file_name, const char *path)
{
    const std::string host = to_ascii(file_name);
    if (!plain_host_name(host)) {
        return FILEIO_FILE_NOT_FOUND;
    }
    // The lock is checked before the removal, so a locked file gives a permission status and
    // stays. Wildcards are not expanded here.
    if (fileio_locked(path, host.c_str())) {
        return FILEIO_FILE_PERMISSION;
    }
    return rawfile_remove(host.c_str(), path);
}

unsigned int cbmfile_rename(const char *src_name, const char *dest_name, const char *path)
{
    const std::string src = to_ascii(src_name);
    const std::string dest = to_ascii(dest_name);
    if (!plain_host_name(src) || !plain_host_name(dest)) {
        return FILEIO_FILE_NOT_FOUND;
    }
    // The host's rename would replace a file of the new name.
    struct stat st;
    // lstat does not follow links, so even a dangling link occupies the new name. Renaming a file
    // to its own name therefore reports that the file exists.
    if (lstat(fileio_join(path, dest.c_str()).c_str(), &st) == 0) {
        return FILEIO_FILE_EXISTS;
    }
    if (lstat(fileio_join(path, src.c_str()).c_str(), &st) < 0) {
        return FILEIO_FILE_NOT_FOUND;
    }
    return rawfile_rename(src.c_str(), dest.c_str(), path);
}
