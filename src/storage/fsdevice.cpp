// The file-system device: settings, the status message, and the channels (files, tapes and
// "$" listings).

#include "storage/fsdevice.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "frame/charset.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "storage/cbmdos.h"
#include "storage/attach.h"
#include "storage/fsdevice_internal.h"
#include "storage/serial.h"
#include "storage/vdrive.h"

namespace {

// Lets units 8 to 11 serve host folders as if they were disk drives. The settings fill a root
// folder and format flags per unit, fsdevice_attach hands the bus the entry points, and an open
// puts a host file, tape image or folder listing into one channel record that read, write and
// close then work on. Channel 15 is separate: writes collect a command in cmdbuf and reads return
// the status text. Failures pass through fsdevice_error, which holds the first one until an OK
// resets it. fsdevice_init has to run before channels are used, and names from the program are
// kept inside the root.
constexpr unsigned int FIRST_UNIT = 8;

fsdevice_unit_t fsdevice_dev[FSDEVICE_UNITS];

// The setting's text as given, possibly relative; set_fsdevice_dir derives the absolute root in
// fsdevice_dev from it. These arrays share one index, the unit number minus 8, so unit 11 is entry
// 3.
char *fsdevice_dir[FSDEVICE_UNITS];
int convert_p00[FSDEVICE_UNITS];
int save_p00[FSDEVICE_UNITS];
int hide_cbm_files[FSDEVICE_UNITS];

// Used by next_line to decide whether a listing entry gets the "<" mark. It is never null, because
// fsdevice_set_access_check puts ioutil_access back when it is given null.
int (*access_check)(const char *, int) = ioutil_access;

// Lexically cleaned: no ".", no "..", no empty parts, no trailing "/".
std::string absolute_folder(const char *dir)
{
    // A relative name, or null, is put behind the current directory first, so the result starts
    // with "/" unless that directory is unavailable and "." stands in; the rebuild below adds a
    // leading "/" even then.
    std::string path;
    if (dir == nullptr || dir[0] != '/') {
        char *cwd = ioutil_current_dir();
        path = cwd != nullptr ? cwd : ".";
        lib_free(cwd);
        path += "/";
    }
    path += dir != nullptr ? dir : "";
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound is "<=" so that the part after the last "/" is handled too; when i equals the size
    // that part is empty and is dropped. "/a//b/../c/" gives the parts a, b, then a again after
    // "..", then c, and so "/a/c".
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) {
            j = path.size();
        }
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            // A ".." at the top is ignored here, as on a host path, whereas fsdevice_resolve
            // refuses it.
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string &p : parts) {
        out += "/" + p;
    }
    return out.empty() ? "/" : out;
}

int set_fsdevice_dir(const char *name, void *param)
{
    // The resource row carries the unit number itself in param, not an index.
    const unsigned int idx = (unsigned int)(uintptr_t)param - FIRST_UNIT;
    util_string_set(&fsdevice_dir[idx], name != nullptr ? name : "");
    // The root is worked out once, here, so a later change of the process's current directory does
    // not move a relative setting. The folders entered below the old root mean nothing under the
    // new one, hence the clear that follows.
    fsdevice_dev[idx].root = absolute_folder(fsdevice_dir[idx]);
    fsdevice_dev[idx].current.clear();
    return 0;
}

int set_convert_p00(int value, void *param)
{
    convert_p00[(uintptr_t)param - FIRST_UNIT] = value;
    return 0;
}

int set_save_p00(int value, void *param)
{
    save_p00[(uintptr_t)param - FIRST_UNIT] = value;
    return 0;
}

int set_hide_cbm_files(int value, void *param)
{
    const unsigned int idx = (unsigned int)(uintptr_t)param - FIRST_UNIT;
    // Hiding raw files while P00 conversion is off would leave fsdevice_read_flags with no format
    // at all, so the request is refused and the old value stays.
    if (value && !convert_p00[idx]) {
        return -1;
    }
    hide_cbm_files[idx] = value;
    return 0;
}

// Builds one row from a literal unit number: 8 gives the name "FSDevice8Dir", storage in entry 0
// and the setter parameter 8. The argument must be a plain number, since it is also pasted into
// the name.
#define DIR_ROW(n) {"FSDevice" #n "Dir", ".", RES_EVENT_NO, nullptr, &fsdevice_dir[n - 8], set_fsdevice_dir, (void *)(n)}
const resource_string_t resources_string[] = {
    DIR_ROW(8), DIR_ROW(9), DIR_ROW(10), DIR_ROW(11), RESOURCE_STRING_LIST_END,
};

// The save argument is the default of SaveP00, which is 1 for units 8 to 10 and 0 for unit 11; the
// other two defaults are the same for the four units.
#define INT_ROWS(n, save) \
    {"FSDevice" #n "ConvertP00", 1, RES_EVENT_NO, 0, &convert_p00[n - 8], set_convert_p00, (void *)(n)}, \
    {"FSDevice" #n "SaveP00", save, RES_EVENT_NO, 0, &save_p00[n - 8], set_save_p00, (void *)(n)}, \
    {"FSDevice" #n "HideCBMFiles", 0, RES_EVENT_NO, 0, &hide_cbm_files[n - 8], set_hide_cbm_files, (void *)(n)}
const resource_int_t resources_int[] = {
    INT_ROWS(8, 1), INT_ROWS(9, 1), INT_ROWS(10, 1), INT_ROWS(11, 0), RESOURCE_INT_LIST_END,
};

int cmdline_fsdirectory(const char *param, void *extra)
{
    // The "/" added here ends up in the setting's text, so "games" is stored as "games/". It does
    // not alter the root, because absolute_folder drops it, and fsdevice_attach strips it before
    // showing the name.
    char *dir = util_concat(param, "/", nullptr);
    fsdevice_set_directory(dir, (unsigned int)(uintptr_t)extra);
    lib_free(dir);
    return 0;
}

#define FS_OPTION(n) CMDLINE_ROW_CALL("-fs" #n, 1, cmdline_fsdirectory, n, "<name>", \
                                      "Use <name> as directory for file system device #" #n)
const cmdline_option_t cmdline_options[] = {
    FS_OPTION(8), FS_OPTION(9), FS_OPTION(10), FS_OPTION(11), CMDLINE_LIST_END,
};

// Forgets the handles without closing them, so an open channel has to go through close_channel
// instead. The tape record is left alone. The resulting state, write mode with no file, makes both
// fsdevice_read and fsdevice_write answer FS_ERROR.
void reset_channel(fsdevice_channel_t &ch)
{
    ch.fd = nullptr;
    ch.host_dir = nullptr;
    ch.mode = FSDEVICE_MODE_WRITE;
    ch.dir.clear();
    ch.line.clear();
    ch.line_pos = 0;
    ch.eof = 0;
    ch.isbuffered = 0;
    ch.iseof = 0;
    ch.pattern.clear();
    ch.start_left = 0;
    ch.write_failed = 0;
}

// 0, or -1 with errno when the file being written could not be completed.
int close_channel(fsdevice_channel_t &ch)
{
    if (ch.tape.name != nullptr) {
        tape_image_close(&ch.tape);
    }
    const int rc = fileio_close(ch.fd);
    // Closing the directory and clearing the record may change errno, and fsdevice_close picks its
    // status code from it, so the value left by the file close is kept and put back.
    const int err = errno;
    ioutil_closedir(ch.host_dir);
    reset_channel(ch);
    errno = err;
    return rc;
}

bool disk_full(int err)
{
    // An exceeded quota or file size limit counts as a full disk too, since the program sees the
    // same effect: no more data fits.
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

bool not_permitted(int err)
{
    return err == EACCES || err == EPERM || err == EROFS;
}

int write_failure_code(int err)
{
    return disk_full(err) ? CBMDOS_IPE_DISK_FULL : CBMDOS_IPE_WRITE_ERROR_VER;
}

int write_open_failure_code(int err)
{
    // Permission is tested first, then space; what remains, including an errno of 0, is reported
    // as an existing file.
    return not_permitted(err) ? CBMDOS_IPE_PERMISSION : disk_full(err) ? CBMDOS_IPE_DISK_FULL
                                                                        : CBMDOS_IPE_FILE_EXISTS;
}

}  // namespace

// ---- unit records and paths

fsdevice_unit_t *fsdevice_unit_of(struct vdrive_s *vdrive)
{
    // A null vdrive yields unit 0, which is out of range, so callers need just the one null test
    // on the result.
    const unsigned int unit = fsdevice_unit_number(vdrive);
    return unit >= FIRST_UNIT && unit < FIRST_UNIT + FSDEVICE_UNITS ? &fsdevice_dev[unit - FIRST_UNIT] : nullptr;
}

unsigned int fsdevice_unit_number(struct vdrive_s *vdrive)
{
    return vdrive != nullptr ? vdrive->unit : 0;
}

std::string fsdevice_path_of(const fsdevice_unit_t *u, const std::vector<std::string> &folders)
{
    // A root of "/" is dropped before joining, otherwise the folder "a" would give "//a". With no
    // folders the empty result is turned back into "/".
    std::string path = u->root == "/" ? "" : u->root;
    for (const std::string &f : folders) {
        path += "/" + f;
    }
    return path.empty() ? "/" : path;
}

std::string fsdevice_current_dir(const fsdevice_unit_t *u)
{
    return fsdevice_path_of(u, u->current);
}

namespace {

bool below_or_at(const char *real, const char *root)
{
    const size_t n = strlen(root);
    // The root "/" needs its own case: its length is 1, and the character after it in a real path
    // is the start of a name, not a "/".
    if (strcmp(root, "/") == 0) {
        return true;
    }
    // The character after the prefix must end the path or be a "/", otherwise "/data/disk2" would
    // pass as lying inside "/data/disk".
    return strncmp(real, root, n) == 0 && (real[n] == '\0' || real[n] == '/');
}

}  // namespace

// Turns a folder name from the program into the list of folders below the root, starting from the
// unit's current one: with current "games", "../demo" gives just "demo", and an empty name gives
// "games". It checks the text first and then the real path on the host, and writes to out on
// success alone, so a refused name leaves the caller's list untouched.
int fsdevice_resolve(const fsdevice_unit_t *u, const std::string &arg, std::vector<std::string> *out)
{
    if (!arg.empty() && arg[0] == '/') {
        return CBMDOS_IPE_NOT_FOUND;
    }
    std::vector<std::string> parts = u->current;
    size_t i = 0;
    while (i <= arg.size()) {
        size_t j = arg.find('/', i);
        if (j == std::string::npos) {
            j = arg.size();
        }
        const std::string part = arg.substr(i, j - i);
        if (part == "..") {
            // Going above the root is an error rather than being ignored, so the list can never
            // stand for a folder higher than the root.
            if (parts.empty()) {
                return CBMDOS_IPE_NOT_FOUND;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    // Links: the path, or the folder a new name would go into, must lie inside the root.
    char *root = realpath(u->root.c_str(), nullptr);
    // The root itself may be reached through links, so it is resolved as well before the two are
    // compared; a root that does not exist makes the whole lookup fail.
    if (root == nullptr) {
        return CBMDOS_IPE_NOT_FOUND;
    }
    std::string path = fsdevice_path_of(u, parts);
    char *real = realpath(path.c_str(), nullptr);
    // A name that does not exist yet has no real path, so its parent folder is resolved in its
    // place. With an empty list the path is the root itself, which has no parent to fall back on.
    if (real == nullptr && errno == ENOENT && !parts.empty()) {
        struct stat st;
        // lstat does not follow links, so it succeeds for a link whose target is gone. Such a link
        // keeps real null and is refused, because creating a file through it could land outside
        // the root.
        if (lstat(path.c_str(), &st) < 0) {
            std::vector<std::string> parent(parts.begin(), parts.end() - 1);
            real = realpath(fsdevice_path_of(u, parent).c_str(), nullptr);
        }
    }
    const bool inside = real != nullptr && below_or_at(real, root);
    // realpath allocates with malloc, so these two go to free and not to lib_free; free accepts
    // null.
    free(real);
    free(root);
    if (!inside) {
        return CBMDOS_IPE_NOT_FOUND;
    }
    *out = std::move(parts);
    return CBMDOS_IPE_OK;
}

unsigned int fsdevice_read_flags(unsigned int unit)
{
    const unsigned int idx = unit - FIRST_UNIT;
    // The unit must be 8 to 11, as nothing is checked here. With conversion on and hiding off both
    // formats are set; hiding removes the raw one.
    return (convert_p00[idx] ? FILEIO_FORMAT_P00 : 0) | (hide_cbm_files[idx] ? 0 : FILEIO_FORMAT_RAW);
}

unsigned int fsdevice_write_flags(unsigned int unit)
{
    // Writing picks exactly one format, unlike reading, which may accept both.
    return save_p00[unit - FIRST_UNIT] ? FILEIO_FORMAT_P00 : FILEIO_FORMAT_RAW;
}

std::string fsdevice_to_ascii(const std::string &petscii)
{
    std::vector<BYTE> copy(petscii.begin(), petscii.end());
    // The conversion works in place on a terminated string. The result is read back up to the
    // first zero byte, so anything after an embedded zero is lost.
    copy.push_back(0);
    charset_petconvstring(copy.data(), CHARSET_PETSCII_TO_ASCII);
    return std::string(reinterpret_cast<const char *>(copy.data()));
}

// ---- settings and set-up

int fsdevice_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void fsdevice_resources_shutdown(void)
{
    for (char *&dir : fsdevice_dir) {
        lib_free(dir);
        // The null matters to later callers: shown_path and fsdevice_attach test for it, and
        // fsdevice_get_path passes it on.
        dir = nullptr;
    }
}

int fsdevice_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

// Puts status, command buffer and channels into their starting state. It drops handles without
// closing them, so it must not run while channels are open. The root and current folder are left
// as the directory setting made them.
int fsdevice_init(void)
{
    for (fsdevice_unit_t &u : fsdevice_dev) {
        u.errorl.clear();
        u.elen_pos = 0;
        u.cmdbuf.clear();
        u.track = 0;
        u.sector = 0;
        u.last_error = 0;
        memset(u.bam, 0, sizeof u.bam);
        for (fsdevice_channel_t &ch : u.channels) {
            // reset_channel does not touch the tape record, so it is emptied here; a null tape
            // name is what marks a channel as having no tape.
            ch.tape = tape_image_t{};
            reset_channel(ch);
        }
    }
    return 0;
}

void fsdevice_shutdown(void)
{
    for (fsdevice_unit_t &u : fsdevice_dev) {
        for (fsdevice_channel_t &ch : u.channels) {
            close_channel(ch);
        }
        u.cmdbuf.clear();
        u.cmdbuf.shrink_to_fit();
        u.errorl.clear();
        u.errorl.shrink_to_fit();
    }
}

int fsdevice_attach(unsigned int unit, const char *name)
{
    if (machine_bus_device_attach(unit, name, fsdevice_read, fsdevice_write, fsdevice_open, fsdevice_close,
                                  fsdevice_flush, nullptr) != 0) {
        return 1;
    }
    if (unit >= FIRST_UNIT && unit < FIRST_UNIT + FSDEVICE_UNITS) {
        const char *dir = fsdevice_dir[unit - FIRST_UNIT];
        struct stat st;
        // A missing folder is logged but does not fail the attach, which still returns 0. Opens
        // and listings on that unit then fail one by one.
        if (dir != nullptr && (stat(fsdevice_dev[unit - FIRST_UNIT].root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
            // The option's own "/" is not what the user typed.
            std::string shown = dir;
            // The size test keeps a setting of "/" from being shown as an empty name.
            if (shown.size() > 1 && shown.back() == '/') {
                shown.pop_back();
            }
            log_message(LOG_DEFAULT, "Cannot open directory `%s'.", shown.c_str());
        }
    }
    vdrive_t *vdrive = file_system_get_vdrive(unit);
    if (vdrive != nullptr) {
        vdrive->image_format = 0;
        // The version text becomes the first status a program reads. It does not block later
        // errors, since fsdevice_error lets them replace it.
        fsdevice_error(vdrive, CBMDOS_IPE_DOS_VERSION);
    }
    return 0;
}

const char *fsdevice_get_path(unsigned int unit)
{
    if (unit < FIRST_UNIT || unit >= FIRST_UNIT + FSDEVICE_UNITS) {
        log_error(LOG_DEFAULT, "fsdevice_get_path() called with invalid device %d.", (int)unit);
        return nullptr;
    }
    // This is the setting's own string, not a copy and not the absolute root, so the caller must
    // not free it.
    return fsdevice_dir[unit - FIRST_UNIT];
}

void fsdevice_set_directory(const char *directory, unsigned int unit)
{
    if (unit < FIRST_UNIT || unit >= FIRST_UNIT + FSDEVICE_UNITS) {
        log_message(LOG_DEFAULT, "Invalid unit number %d.", (int)unit);
        return;
    }
    // Goes through the resource instead of writing the array, so that set_fsdevice_dir also renews
    // the root and clears the current folder.
    resources_set_string_sprintf("FSDevice%iDir", directory, (int)unit);
}

void fsdevice_set_access_check(int (*check)(const char *path, int mode))
{
    access_check = check != nullptr ? check : ioutil_access;
}

// ---- the status message

void fsdevice_error(struct vdrive_s *vdrive, int code)
{
    fsdevice_unit_t *u = fsdevice_unit_of(vdrive);
    if (u == nullptr) {
        return;
    }
    char text[128];
    if (code == CBMDOS_IPE_OK) {
        u->last_error = 0;
        snprintf(text, sizeof text, "%02d,%s,%02d,%02d\r", 0, cbmdos_errortext(0), 0, 0);
        u->errorl = text;
    } else {
        if (u->last_error != 0 && u->last_error != CBMDOS_IPE_DOS_VERSION) {
            // Returning here also leaves the read position alone, so a program halfway through the
            // message gets the rest of it.
            return;
        }
        u->last_error = code;
        if (code == 4) {
            // This reply is raw bytes from the drive's memory buffer, not text, and may contain
            // zeros; hence the explicit length, which is capped at the size of the buffer.
            const unsigned int n = std::min<unsigned int>(vdrive->mem_length, sizeof vdrive->mem_buffer);
            u->errorl.assign(reinterpret_cast<const char *>(vdrive->mem_buffer), n);
        } else if (code == CBMDOS_IPE_DOS_VERSION) {
            snprintf(text, sizeof text, "%02d,%s,%02d,%02d\r", 73, "ZUVO FS DRIVER V2.0", 0, 0);
            u->errorl = text;
        } else {
            snprintf(text, sizeof text, "%02d,%s,%02d,%02d\r", code, cbmdos_errortext((unsigned int)code), u->track,
                     u->sector);
            u->errorl = text;
            log_message(LOG_DEFAULT, "Fsdevice: ERR = %02d, %s, %02d, %02d", code,
                        cbmdos_errortext((unsigned int)code), u->track, u->sector);
        }
    }
    u->elen_pos = 0;
}

namespace {

int error_get_byte(struct vdrive_s *vdrive, fsdevice_unit_t *u, BYTE *data)
{
    // Nothing has been reported yet, or the last reply had no bytes, so an OK message is made
    // first; indexing an empty string below would be out of bounds.
    if (u->errorl.empty()) {
        fsdevice_error(vdrive, CBMDOS_IPE_OK);
    }
    *data = (BYTE)u->errorl[u->elen_pos++];
    if (u->elen_pos < u->errorl.size()) {
        return FS_OK;
    }
    // The last byte is delivered together with FS_EOF, and the message turns into OK at once.
    // Reading the status to its end is therefore what releases a held error, and the position
    // returns to 0, so it stays inside the text.
    fsdevice_error(vdrive, CBMDOS_IPE_OK);
    return FS_EOF;
}

// ---- listings

void put(std::vector<BYTE> &line, const char *text)
{
    line.insert(line.end(), text, text + strlen(text));
}

// The folder as the user named it: the setting's text, then the folders below the root.
std::string shown_path(unsigned int unit, const std::vector<std::string> &parts)
{
    std::string path = fsdevice_dir[unit - FIRST_UNIT] != nullptr ? fsdevice_dir[unit - FIRST_UNIT] : "";
    for (const std::string &p : parts) {
        // A "/" is added where one is lacking, so both "disks" and "disks/" with the folder "a"
        // show as "disks/a", and an empty setting shows as "a".
        if (!path.empty() && path.back() != '/') {
            path += '/';
        }
        path += p;
    }
    return path;
}

std::vector<BYTE> header_line(const std::string &path)
{
    std::vector<BYTE> line = {0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12, 0x22};
    std::vector<BYTE> pet(path.begin(), path.end());
    pet.push_back(0);
    charset_petconvstring(pet.data(), CHARSET_ASCII_TO_PETSCII);
    const size_t n = strlen(reinterpret_cast<const char *>(pet.data()));
    line.insert(line.end(), pet.begin(), pet.begin() + (long)n);
    // Pads a short path to 16 characters. A longer one is not cut, so this line has no fixed
    // length.
    for (size_t i = n; i < 16; i++) {
        line.push_back(' ');
    }
    put(line, "\" ZUVO ");
    line.push_back(0);
    return line;
}

// "?" any one character, "*" at the end the rest, "*" before c skips up to the next c.
bool pattern_match(const char *name, size_t n, const std::string &pattern)
{
    // i walks the name and j the pattern, with no going back: after "*" the first fitting
    // character is taken for good, so "A*C" matches "ABC", but "*AB" does not match "AAB".
    size_t i = 0;
    for (size_t j = 0; j < pattern.size(); j++) {
        const char c = pattern[j];
        if (c == '*') {
            if (j + 1 == pattern.size()) {
                return true;
            }
            while (i < n && name[i] != pattern[j + 1]) {
                i++;
            }
            if (i >= n) {
                return false;
            }
        } else if (c == '?') {
            if (i >= n) {
                return false;
            }
            i++;
        } else {
            if (i >= n || name[i] != c) {
                return false;
            }
            i++;
        }
    }
    // The pattern is used up, so the name must be too; otherwise "AB" would match "ABC".
    return i == n;
}

std::vector<BYTE> final_line()
{
    // Same layout as the entry lines of next_line, where the third and fourth bytes hold the block
    // count, so the free space is given as 0 whatever the host has.
    std::vector<BYTE> line = {0x01, 0x01, 0x00, 0x00};
    put(line, "BLOCKS FREE.             ");
    line.insert(line.end(), {0, 0, 0});
    return line;
}

// The next entry's line, or the final one when the folder has no more.
void next_line(fsdevice_channel_t &ch, unsigned int unit)
{
    while (const char *entry = ioutil_readdir(ch.host_dir)) {
        fileio_file_t *f = fileio_open(entry, ch.dir.c_str(), fsdevice_read_flags(unit),
                                       FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME, CBMDOS_FT_PRG);
        // Entries that cannot be opened in the formats switched on for this unit are left out,
        // which is how the hide setting takes effect.
        if (f == nullptr) {
            continue;
        }
        // The pattern is tested against the name that fileio reports, not the host's name; the
        // path below uses the host's name.
        if (!ch.pattern.empty() && !pattern_match(f->name, f->length, ch.pattern)) {
            fileio_close(f);
            continue;
        }
        const std::string path = ch.dir + "/" + entry;
        off_t size = 0;
        unsigned int isdir = 0;
        unsigned int blocks = 0;
        if (ioutil_stat(path.c_str(), &size, &isdir) == 0) {
            // Rounds up to blocks of 254 bytes: 0 bytes give 0, 254 give 1 and 255 give 2. The
            // count has to fit the two bytes written below, hence the cap at 65535. If the host
            // lookup fails it stays 0.
            const unsigned long long b = ((unsigned long long)size + 253) / 254;
            blocks = b > 65535 ? 65535 : (unsigned int)b;
        }
        std::vector<BYTE> line = {0x01, 0x01, (BYTE)(blocks & 0xff), (BYTE)(blocks >> 8)};
        // The spaces make up for the digits of the number so that names line up: 5 gets three, 42
        // gets two, 999 gets one and 1000 none.
        const int spaces = blocks < 10 ? 3 : blocks < 100 ? 2 : blocks < 1000 ? 1 : 0;
        line.insert(line.end(), (size_t)spaces, ' ');
        line.push_back('"');
        line.insert(line.end(), f->name, f->name + f->length);
        line.push_back('"');
        for (unsigned int i = f->length; i < 16; i++) {
            line.push_back(' ');
        }
        if (isdir) {
            put(line, " DIR");
        } else {
            // A file of 0 blocks gets "*" in front of its type. Folders take a plain space, which
            // is already part of their text.
            line.push_back(blocks == 0 ? '*' : ' ');
            // The range test keeps a type beyond REL away from the lookup; such a file is shown as
            // PRG.
            const char *type = f->type <= CBMDOS_FT_REL ? cbmdos_filetype_get(f->type) : "PRG";
            put(line, type);
        }
        if (access_check(path.c_str(), IOUTIL_ACCESS_W_OK) != 0) {
            line.push_back('<');
        }
        // Pads to 31 bytes, 32 with the closing zero. A name of up to 16 characters with the "<"
        // mark reaches 30, so this evens out the lines; longer names go past it.
        while (line.size() < 31) {
            line.push_back(' ');
        }
        line.push_back(0);
        // The file can be closed only now, because its name and type were read from f above.
        fileio_close(f);
        ch.line = std::move(line);
        ch.line_pos = 0;
        return;
    }
    ch.line = final_line();
    ch.line_pos = 0;
    // Says that no line follows, not that reading is over: read_listing still hands out the final
    // line before it ends.
    ch.eof = 1;
}

int read_listing(fsdevice_channel_t &ch, unsigned int unit, BYTE *data)
{
    // The line is used up, so a new one is fetched. next_line always leaves at least one byte,
    // which makes the access below valid. Calls after the end keep returning FS_EOF with the same
    // filler byte.
    if (ch.line_pos >= ch.line.size()) {
        if (ch.eof) {
            *data = 0xc7;
            return FS_EOF;
        }
        next_line(ch, unit);
    }
    *data = ch.line[ch.line_pos++];
    return ch.eof && ch.line_pos >= ch.line.size() ? FS_EOF : FS_OK;
}

// One byte from the channel's tape or file: >0 delivered, 0 none, -1 a host read error.
int medium_byte(fsdevice_channel_t &ch, BYTE *b)
{
    // The tape comes before the file. A failed tape read counts as the end of the data; just the
    // host file can report an error.
    if (ch.tape.name != nullptr) {
        return tape_read(&ch.tape, b, 1) > 0 ? 1 : 0;
    }
    if (fileio_read(ch.fd, b, 1) == 1) {
        return 1;
    }
    return fileio_ferror(ch.fd) ? -1 : 0;
}

int read_file(fsdevice_channel_t &ch, BYTE *data)
{
    // A tape's start address is sent ahead of its data, low byte first: start_left is 2 for entry
    // 0, then 1 for entry 1.
    if (ch.tape.name != nullptr && ch.start_left > 0) {
        *data = ch.start_addr[2 - ch.start_left];
        ch.start_left--;
        return FS_OK;
    }
    if (ch.tape.name == nullptr && ch.fd == nullptr) {
        return FS_ERROR;
    }
    // The end was reported earlier, yet the medium is asked again on each call; while it has
    // nothing more, FS_EOF is repeated.
    if (ch.iseof) {
        *data = 0xc7;
        const int got = medium_byte(ch, &ch.buffered);
        if (got < 0) {
            return FS_ERROR;
        }
        if (got == 0) {
            return FS_EOF;
        }
        ch.isbuffered = 1;
        ch.iseof = 0;
        return FS_OK;
    }
    if (!ch.isbuffered) {
        const int got = medium_byte(ch, &ch.buffered);
        if (got < 0) {
            return FS_ERROR;
        }
        // Reached when the first byte is asked for and there is none, so an empty file ends at
        // once with a filler byte.
        if (got == 0) {
            ch.iseof = 1;
            *data = 0xc7;
            return FS_EOF;
        }
        ch.isbuffered = 1;
    }
    *data = ch.buffered;
    // Reads one byte ahead, because FS_EOF has to come with the last byte and not after it. For a
    // file holding "AB", the first call returns A with FS_OK and keeps B; the second returns B,
    // finds nothing more and answers FS_EOF.
    const int got = medium_byte(ch, &ch.buffered);
    if (got < 0) {
        return FS_ERROR;
    }
    if (got == 0) {
        ch.isbuffered = 0;
        ch.iseof = 1;
        return FS_EOF;
    }
    return FS_OK;
}

// ---- opening

int open_listing(struct vdrive_s *vdrive, fsdevice_unit_t *u, fsdevice_channel_t &ch, const std::string &name,
                 unsigned int secondary, int mode)
{
    // A listing can be read on channel 0 and nowhere else, and cannot be written.
    if (secondary != 0 || mode != FSDEVICE_MODE_READ) {
        fsdevice_error(vdrive, CBMDOS_IPE_NOT_WRITE);
        return FS_ERROR;
    }
    const size_t slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string folder;
    std::string pattern;
    // Wildcards count in the last part alone: "GAMES/A*" lists the folder GAMES with the pattern
    // "A*", while a name without wildcards is taken as a folder in full.
    if (cbmdos_parse_wildcard_check(last.c_str(), (unsigned int)last.size())) {
        pattern = last;
        // "$/*" names the host's root folder, which is refused like any absolute path.
        folder = slash == std::string::npos ? std::string()
                 : slash == 0               ? std::string("/")
                                            : fsdevice_to_ascii(name.substr(0, slash));
    } else {
        folder = fsdevice_to_ascii(name);
    }
    std::vector<std::string> parts;
    ioutil_dir_t *dir = nullptr;
    std::string path;
    if (fsdevice_resolve(u, folder, &parts) == CBMDOS_IPE_OK) {
        path = fsdevice_path_of(u, parts);
        dir = ioutil_opendir(path.c_str());
    }
    if (dir == nullptr) {
        // Second try in lower case, for host file systems that tell the cases apart: if "Games"
        // cannot be opened, "games" is. A name already in lower case is not tried twice.
        std::string lower = folder;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return (char)tolower(c); });
        if (lower != folder && fsdevice_resolve(u, lower, &parts) == CBMDOS_IPE_OK) {
            path = fsdevice_path_of(u, parts);
            dir = ioutil_opendir(path.c_str());
        }
    }
    if (dir == nullptr) {
        fsdevice_error(vdrive, CBMDOS_IPE_NOT_FOUND);
        return FS_ERROR;
    }
    // The channel is filled in after everything that can fail, so a refused listing leaves it free
    // for the next open.
    ch.host_dir = dir;
    ch.dir = path;
    ch.mode = FSDEVICE_MODE_DIRECTORY;
    ch.eof = 0;
    ch.pattern = pattern;
    ch.line = header_line(shown_path(fsdevice_unit_number(vdrive), parts));
    ch.line_pos = 0;
    return FS_OK;
}

// A tape image of that name in the current folder, positioned at its first file.
bool open_tape(fsdevice_unit_t *u, fsdevice_channel_t &ch, const std::string &name)
{
    const std::string ascii = fsdevice_to_ascii(name);
    const std::string dir = fsdevice_current_dir(u);
    // Names with wildcards, or ones that would leave the folder, are never tried as tapes. False
    // is no error: the caller goes on to look for an ordinary file.
    if (!cbmfile_name_valid(name.c_str()) || cbmdos_parse_wildcard_check(ascii.c_str(), (unsigned int)ascii.size())
        || !fileio_inside(dir.c_str(), ascii.c_str())) {
        return false;
    }
    ch.tape.name = lib_stralloc((dir + "/" + ascii).c_str());
    ch.tape.read_only = 1;
    if (tape_image_open(&ch.tape) < 0) {
        // The name doubles as the sign that a tape is open, so it must go back to null, or the
        // channel would count as busy.
        lib_free(ch.tape.name);
        ch.tape.name = nullptr;
        return false;
    }
    tape_seek_start(&ch.tape);
    tape_seek_to_file(&ch.tape, 0);
    const tape_file_record_t *rec = tape_get_current_file_record(&ch.tape);
    ch.start_left = 0;
    if (rec != nullptr && (rec->type == 1 || rec->type == 3)) {
        // Split for read_file, low byte first: a start address of 0x0801 is delivered as 0x01 and
        // then 0x08. Other record types send no address.
        ch.start_addr[0] = (BYTE)(rec->start_addr & 0xff);
        ch.start_addr[1] = (BYTE)(rec->start_addr >> 8);
        ch.start_left = 2;
    }
    return true;
}

}  // namespace

int fsdevice_open(struct vdrive_s *vdrive, const BYTE *name, unsigned int length, unsigned int secondary,
                  struct cbmdos_cmd_parse_s *)
{
    fsdevice_unit_t *u = fsdevice_unit_of(vdrive);
    if (u == nullptr || secondary >= FSDEVICE_CHANNELS) {
        return FS_ERROR;
    }
    const unsigned int unit = fsdevice_unit_number(vdrive);
    fsdevice_channel_t &ch = u->channels[secondary];
    // A channel in use must be closed first. The refusal leaves the status message as it was.
    if (ch.fd != nullptr || ch.tape.name != nullptr || ch.host_dir != nullptr) {
        return FS_ERROR;
    }
    if (secondary == 15) {
        int status = FS_OK;
        // A name given on channel 15 is a command: its bytes go into the command buffer as if
        // written one at a time. The result is that of the last byte, or FS_OK for an empty name.
        for (unsigned int i = 0; i < length; i++) {
            status = fsdevice_write(vdrive, name[i], 15);
        }
        return status;
    }

    cbmdos_cmd_parse_t parse{};
    parse.cmd = name;
    parse.cmdlength = length;
    parse.secondary = secondary;
    parse.drive = -1;
    if (cbmdos_command_parse(&parse) != CBMDOS_IPE_OK) {
        lib_free(parse.parsecmd);
        return FS_ERROR;
    }
    const std::string cbm_name(parse.parsecmd, parse.parselength);
    // The parsed name has been copied, so its buffer is released here; the failure path above
    // releases it as well.
    lib_free(parse.parsecmd);
    ch.type = parse.filetype;
    const int mode = parse.readmode == CBMDOS_FAM_WRITE    ? FSDEVICE_MODE_WRITE
                     : parse.readmode == CBMDOS_FAM_APPEND ? FSDEVICE_MODE_APPEND
                                                           : FSDEVICE_MODE_READ;

    const size_t real_length = strnlen(reinterpret_cast<const char *>(name), length);
    // A zero byte inside the given length makes the two differ: 'A', 'B', 0, 'C' has length 4 but
    // a real length of 2. Such a name is answered as not found.
    if (real_length != length) {
        log_message(LOG_DEFAULT, "Fsdevice: Warning - filename '%s' with bogus length '%d'.",
                    std::string(reinterpret_cast<const char *>(name), real_length).c_str(), (int)length);
        fsdevice_error(vdrive, CBMDOS_IPE_NOT_FOUND);
        return FS_ERROR;
    }
    if (name[0] == '$') {
        return open_listing(vdrive, u, ch, cbm_name, secondary, mode);
    }
    if (name[0] == '#') {
        log_message(LOG_DEFAULT, "Fsdevice: Warning - open channel '%s'. (block access needs disk image)",
                    std::string(reinterpret_cast<const char *>(name), length).c_str());
        // The open succeeds but the channel gets no file, so later reads and writes on it answer
        // FS_ERROR.
        fsdevice_error(vdrive, CBMDOS_IPE_OK);
        return FS_OK;
    }
    // A wildcard can select an existing file for reading, but cannot name the one to be written or
    // appended to.
    if (mode != FSDEVICE_MODE_READ && cbmdos_parse_wildcard_check(cbm_name.c_str(), (unsigned int)cbm_name.size())) {
        fsdevice_error(vdrive, CBMDOS_IPE_BAD_NAME);
        return FS_ERROR;
    }
    const std::string dir = fsdevice_current_dir(u);
    // A raw name that would leave the folder answers 33 where raw files take part.
    const bool bad_raw_name = !cbmfile_name_valid(cbm_name.c_str());
    ch.mode = mode;
    ch.isbuffered = 0;
    ch.iseof = 0;
    if (mode == FSDEVICE_MODE_WRITE) {
        const unsigned int flags = fsdevice_write_flags(unit);
        const unsigned int replace = name[0] == '@' ? FILEIO_COMMAND_REPLACE : 0;
        // Cleared so that a failure which sets no errno is not judged by a leftover value; it then
        // counts as an existing file.
        errno = 0;
        ch.fd = fileio_open(cbm_name.c_str(), dir.c_str(), flags, FILEIO_COMMAND_WRITE | replace, ch.type);
        if (ch.fd == nullptr) {
            fsdevice_error(vdrive, bad_raw_name && (flags & FILEIO_FORMAT_RAW) ? CBMDOS_IPE_BAD_NAME
                                                                             : write_open_failure_code(errno));
            return FS_ERROR;
        }
    } else if (mode == FSDEVICE_MODE_APPEND) {
        // Appending needs a file that already exists, so it is looked up with the reading formats
        // and not with the one chosen for saving.
        const unsigned int flags = fsdevice_read_flags(unit);
        errno = 0;
        ch.fd = fileio_open(cbm_name.c_str(), dir.c_str(), flags, FILEIO_COMMAND_APPEND_READ, ch.type);
        if (ch.fd == nullptr) {
            fsdevice_error(vdrive, bad_raw_name && (flags & FILEIO_FORMAT_RAW) ? CBMDOS_IPE_BAD_NAME
                                   : not_permitted(errno)                      ? CBMDOS_IPE_PERMISSION
                                                                               : CBMDOS_IPE_NOT_FOUND);
            return FS_ERROR;
        }
    } else if (!open_tape(u, ch, cbm_name)) {
        // Reached when no tape image answers to the name, so a tape takes precedence over an
        // ordinary file.
        const unsigned int flags = fsdevice_read_flags(unit);
        ch.fd = fileio_open(cbm_name.c_str(), dir.c_str(), flags, FILEIO_COMMAND_READ, ch.type);
        if (ch.fd == nullptr) {
            fsdevice_error(vdrive, bad_raw_name && (flags & FILEIO_FORMAT_RAW) ? CBMDOS_IPE_BAD_NAME
                                                                             : CBMDOS_IPE_NOT_FOUND);
            return FS_ERROR;
        }
    }
    // A successful open also releases an error held from before.
    fsdevice_error(vdrive, CBMDOS_IPE_OK);
    return FS_OK;
}

int fsdevice_read(struct vdrive_s *vdrive, BYTE *data, unsigned int secondary)
{
    fsdevice_unit_t *u = fsdevice_unit_of(vdrive);
    if (u == nullptr || secondary >= FSDEVICE_CHANNELS) {
        return FS_ERROR;
    }
    if (secondary == 15) {
        return error_get_byte(vdrive, u, data);
    }
    fsdevice_channel_t &ch = u->channels[secondary];
    if (ch.mode == FSDEVICE_MODE_DIRECTORY) {
        return ch.host_dir != nullptr ? read_listing(ch, fsdevice_unit_number(vdrive), data) : FS_ERROR;
    }
    if (ch.mode != FSDEVICE_MODE_READ) {
        return FS_ERROR;
    }
    return read_file(ch, data);
}

int fsdevice_write(struct vdrive_s *vdrive, BYTE data, unsigned int secondary)
{
    fsdevice_unit_t *u = fsdevice_unit_of(vdrive);
    if (u == nullptr || secondary >= FSDEVICE_CHANNELS) {
        return FS_ERROR;
    }
    if (secondary == 15) {
        // When the buffer is full the byte is dropped and what was collected so far stays.
        if (u->cmdbuf.size() >= FSDEVICE_COMMAND_MAX) {
            fsdevice_error(vdrive, CBMDOS_IPE_LONG_LINE);
            return FS_ERROR;
        }
        u->cmdbuf.push_back(data);
        return FS_OK;
    }
    fsdevice_channel_t &ch = u->channels[secondary];
    // After one failed write the channel refuses further bytes until it is closed, so a file with
    // a gap in the middle cannot arise.
    if ((ch.mode != FSDEVICE_MODE_WRITE && ch.mode != FSDEVICE_MODE_APPEND) || ch.fd == nullptr || ch.write_failed) {
        return FS_ERROR;
    }
    if (fileio_write(ch.fd, &data, 1) == 1) {
        return FS_OK;
    }
    ch.write_failed = 1;
    fsdevice_error(vdrive, write_failure_code(errno));
    return FS_ERROR;
}

int fsdevice_close(struct vdrive_s *vdrive, unsigned int secondary)
{
    fsdevice_unit_t *u = fsdevice_unit_of(vdrive);
    if (u == nullptr || secondary >= FSDEVICE_CHANNELS) {
        return FS_ERROR;
    }
    if (secondary == 15) {
        // Closing channel 15 just resets the status; the other channels stay open and the command
        // buffer is kept.
        fsdevice_error(vdrive, CBMDOS_IPE_OK);
        return FS_OK;
    }
    fsdevice_channel_t &ch = u->channels[secondary];
    if (ch.mode == FSDEVICE_MODE_DIRECTORY) {
        if (ch.host_dir == nullptr) {
            return FS_ERROR;
        }
    } else if (ch.tape.name == nullptr && ch.fd == nullptr) {
        return FS_ERROR;
    }
    // Has to be read before close_channel, which clears the flag. It keeps one failure from being
    // reported twice.
    const bool failed_before = ch.write_failed != 0;
    // Data still buffered may fail to reach the disk at this point, so a close can be the first to
    // report a full disk. The channel is free again even then.
    if (close_channel(ch) < 0) {
        if (!failed_before) {
            fsdevice_error(vdrive, write_failure_code(errno));
        }
        return FS_ERROR;
    }
    return FS_OK;
}
