// The tape's snapshot modules: the attached image ("TAPIMAGE", on request), the tape's state
// ("TAPE") and the datasette ("DATASETTE").

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/snapshot.h"
#include "frame/archdep.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "storage/datasette.h"
#include "storage/tap.h"
#include "storage/tapeimage.h"

namespace {

// Saves the attached tape to a snapshot and brings it back. Writing goes in a fixed order: the TAP
// file's bytes on request, then the tape fields, then the datasette. Reading follows the same
// order, because the tape fields can only be laid over an image that is already attached and of
// the same type. An unpacked image lives in a temporary file whose name is kept in
// snapshot_image_file, and the attach, detach and exit paths share that name to decide what to
// delete.
constexpr BYTE image_major = 1;
constexpr BYTE image_minor = 0;
constexpr BYTE tape_major = 1;
constexpr BYTE tape_minor = 0;

// The temporary file a snapshot's image was unpacked into; removed when the next one replaces
// it, when its tape is detached and at exit.
std::string snapshot_image_file;

// Runs both on detach and at exit; clearing the name makes a second call do nothing.
void remove_snapshot_image()
{
    if (!snapshot_image_file.empty()) {
        remove(snapshot_image_file.c_str());
        snapshot_image_file.clear();
    }
}

// Stores the file behind the tap as a dword length followed by its raw bytes. The stream is the
// one the tape itself uses, so its position is put back once the copy is done.
int write_image_module(snapshot_t *s, tap_t *tap)
{
    FILE *fd = tap->fd;
    if (fd == nullptr) {
        log_error(LOG_DEFAULT, "Cannot open tapfile for reading");
        return -1;
    }
    const long pos = ftell(fd);
    if (fseek(fd, 0, SEEK_END) != 0) {
        log_error(LOG_DEFAULT, "Cannot move to end of tapfile");
        return -1;
    }
    const long length = ftell(fd);
    snapshot_module_t *m = snapshot_module_create(s, "TAPIMAGE", image_major, image_minor);
    if (m == nullptr) {
        fseek(fd, pos, SEEK_SET);
        return -1;
    }
    int rc = 0;
    // A failed ftell shows up here as a negative length. It is tested after the module was
    // created, so this path still reaches the close below.
    if (length < 0 || snapshot_module_write_dword(m, static_cast<DWORD>(length)) < 0) {
        log_error(LOG_DEFAULT, "Cannot write size of tap image");
        rc = -1;
    } else if (fseek(fd, 0, SEEK_SET) != 0) {
        log_error(LOG_DEFAULT, "Cannot move to beginning of tapfile");
        rc = -1;
    } else {
        BYTE block[256];
        long left = length;
        while (left > 0 && rc == 0) {
            // The last block may be short: a length of 600 is copied as 256, 256 and 88 bytes.
            const size_t want = left < 256 ? static_cast<size_t>(left) : sizeof block;
            const size_t got = fread(block, 1, want, fd);
            // A short read counts as a failure because the length already stored promises more
            // bytes than would follow.
            if (got != want || snapshot_module_write_byte_array(m, block, static_cast<unsigned int>(got)) < 0) {
                log_error(LOG_DEFAULT, "Cannot write tap image");
                rc = -1;
            }
            left -= static_cast<long>(got);
        }
    }
    fseek(fd, pos, SEEK_SET);
    if (snapshot_module_close(m) < 0) {
        rc = -1;
    }
    return rc;
}

// Unpacks the stored image into a temporary file and attaches that to unit 1. A snapshot without
// this module gives 0 and leaves the present tape attached.
int read_image_module(snapshot_t *s)
{
    BYTE major = 0;
    BYTE minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, "TAPIMAGE", &major, &minor);
    if (m == nullptr) {
        return 0;
    }
    // A newer version is only logged; reading goes on with the layout known here.
    if (major > image_major || (major == image_major && minor > image_minor)) {
        log_error(LOG_DEFAULT, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, image_major,
                  image_minor);
    }
    DWORD length = 0;
    if (snapshot_module_read_dword(m, &length) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    char *name = nullptr;
    FILE *out = archdep_mkstemp_fd(&name, "wb");
    if (out == nullptr) {
        log_error(LOG_DEFAULT, "Could not create temporary file!");
        snapshot_module_close(m);
        return -1;
    }
    BYTE block[256];
    DWORD left = length;
    bool ok = true;
    while (left > 0 && ok) {
        // n is at most left, so the unsigned subtraction below cannot wrap.
        const unsigned int n = left < 256 ? left : 256;
        ok = snapshot_module_read_byte_array(m, block, n) >= 0 && fwrite(block, 1, n, out) == n;
        left -= n;
    }
    // fclose stands first so that the file is closed even after a failed copy. Its result counts
    // too, since buffered bytes may fail to reach the disk only at this point.
    ok = fclose(out) == 0 && ok;
    snapshot_module_close(m);
    if (!ok) {
        log_error(LOG_DEFAULT, "Could not create temporary file");
        log_error(LOG_DEFAULT, "filename=%s", name);
        remove(name);
        lib_free(name);
        return -1;
    }
    // Copied before the attach: if attaching detaches the old tape, tape_snapshot_image_detached
    // empties snapshot_image_file, and the old name would be lost.
    const std::string previous = snapshot_image_file;
    static bool registered = false;
    if (!registered) {
        std::atexit(remove_snapshot_image);
        registered = true;
    }
    const int rc = tape_image_attach(1, name);
    if (rc < 0) {
        remove(name);
    } else {
        // The comparison keeps the file just attached from being deleted when both names are
        // equal. If a detach has removed the old file already, this remove fails without effect.
        if (!previous.empty() && previous != name) {
            remove(previous.c_str());
        }
        snapshot_image_file = name;
    }
    lib_free(name);
    return rc;
}

} // namespace

// Called by the tape layer's detach: a snapshot's unpacked image goes with its tape.
void tape_snapshot_image_detached(const char *name)
{
    // Only the file unpacked here is deleted; an image the user attached under another name stays
    // on disk.
    if (name != nullptr && !snapshot_image_file.empty() && snapshot_image_file == name) {
        remove_snapshot_image();
    }
}

// With no tape attached nothing is written, not even the datasette module, and the result is 0.
// The reader takes the missing module as the sign to detach.
int tape_snapshot_write_module(snapshot_t *s, int save_image)
{
    tape_image_t *image = tape_image_dev1;
    if (image == nullptr || image->name == nullptr) {
        return 0;
    }
    // Stays null for other image types. They get no image module even when save_image is set, and
    // their state is just the two bytes for read_only and type.
    tap_t *tap = image->type == TAPE_TYPE_TAP ? static_cast<tap_t *>(image->data) : nullptr;
    if (save_image && tap != nullptr && write_image_module(s, tap) < 0) {
        return -1;
    }
    snapshot_module_t *m = snapshot_module_create(s, "TAPE", tape_major, tape_minor);
    if (m == nullptr) {
        return -1;
    }
    int rc = snapshot_module_write_byte(m, static_cast<BYTE>(image->read_only)) < 0
                     || snapshot_module_write_byte(m, static_cast<BYTE>(image->type)) < 0
                 ? -1
                 : 0;
    // The order and widths here must match tape_snapshot_read_module exactly: one dword, two
    // bytes, then eight dwords.
    if (rc == 0 && tap != nullptr) {
        if (snapshot_module_write_dword(m, static_cast<DWORD>(tap->size)) < 0
            || snapshot_module_write_byte(m, tap->version) < 0 || snapshot_module_write_byte(m, tap->system) < 0
            || snapshot_module_write_dword(m, static_cast<DWORD>(tap->current_file_seek_position)) < 0
            || snapshot_module_write_dword(m, static_cast<DWORD>(tap->offset)) < 0
            || snapshot_module_write_dword(m, static_cast<DWORD>(tap->cycle_counter)) < 0
            || snapshot_module_write_dword(m, static_cast<DWORD>(tap->cycle_counter_total)) < 0
            || snapshot_module_write_dword(m, static_cast<DWORD>(tap->counter)) < 0
            || snapshot_module_write_dword(m, static_cast<DWORD>(tap->mode)) < 0
            || snapshot_module_write_dword(m, static_cast<DWORD>(tap->read_only)) < 0
            || snapshot_module_write_dword(m, static_cast<DWORD>(tap->has_changed)) < 0) {
            rc = -1;
        }
    }
    // The close comes first in the test so that it also runs after a failed write.
    if (snapshot_module_close(m) < 0 || rc < 0) {
        return -1;
    }
    return datasette_write_snapshot(s);
}

int tape_snapshot_read_module(snapshot_t *s)
{
    if (read_image_module(s) < 0) {
        return -1;
    }
    BYTE major = 0;
    BYTE minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, "TAPE", &major, &minor);
    // The snapshot was taken without a tape, so the unit is emptied and the datasette is not read.
    if (m == nullptr) {
        tape_image_detach(1);
        return 0;
    }
    BYTE read_only = 0;
    BYTE type = 0;
    if (snapshot_module_read_byte(m, &read_only) < 0 || snapshot_module_read_byte(m, &type) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    tape_image_t *image = tape_image_dev1;
    // The type must match because image->data is cast to tap_t below. The pointer is fetched after
    // read_image_module, which may have attached a new image.
    if (image == nullptr || image->name == nullptr || image->type != type) {
        log_error(LOG_DEFAULT, "No tape image attached or type not correct.");
        snapshot_module_close(m);
        return -1;
    }
    tap_t saved{};
    if (type == TAPE_TYPE_TAP) {
        // Read in full before anything changes, so a cut module leaves the tape as it was.
        DWORD size, pos, offset, cycles, total, counter, mode, ro, changed;
        BYTE version, system;
        if (snapshot_module_read_dword(m, &size) < 0 || snapshot_module_read_byte(m, &version) < 0
            || snapshot_module_read_byte(m, &system) < 0 || snapshot_module_read_dword(m, &pos) < 0
            || snapshot_module_read_dword(m, &offset) < 0 || snapshot_module_read_dword(m, &cycles) < 0
            || snapshot_module_read_dword(m, &total) < 0 || snapshot_module_read_dword(m, &counter) < 0
            || snapshot_module_read_dword(m, &mode) < 0 || snapshot_module_read_dword(m, &ro) < 0
            || snapshot_module_read_dword(m, &changed) < 0) {
            snapshot_module_close(m);
            return -1;
        }
        tap_t *tap = static_cast<tap_t *>(image->data);
        // The whole record is kept for the rollback after a failed datasette read.
        saved = *tap;
        tap->size = static_cast<int>(size);
        tap->version = version;
        tap->system = system;
        tap->current_file_seek_position = static_cast<int>(pos);
        tap->offset = static_cast<int>(offset);
        tap->cycle_counter = static_cast<int>(cycles);
        tap->cycle_counter_total = static_cast<int>(total);
        tap->counter = static_cast<int>(counter);
        tap->mode = static_cast<int>(mode);
        tap->read_only = static_cast<int>(ro);
        tap->has_changed = static_cast<int>(changed);
    }
    snapshot_module_close(m);
    if (datasette_read_snapshot(s) < 0) {
        // A cut datasette module leaves the tape as it was.
        if (type == TAPE_TYPE_TAP) {
            *static_cast<tap_t *>(image->data) = saved;
        }
        return -1;
    }
    // Set last, so the earlier failure returns leave the flag as it was.
    image->read_only = read_only;
    return 0;
}
