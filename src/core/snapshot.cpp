/*
 * Writes and reads snapshot files: one file header, then a chain of named, versioned modules, each
 * carrying its own total size. A writer creates a snapshot, then creates, fills and closes one
 * module at a time, since they share a single stream position, and closing the snapshot commits
 * the file. A reader loads the whole decompressed content into memory first, and modules are then
 * found by walking the sizes, each with its own read position. A snapshot can also be written to
 * memory and turned into a readable one in place. Modules point back to their snapshot, so they
 * must be closed before it.
 */
#include "core/snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "core/vsync.h"
#include "frame/filereplace.h"
#include "frame/log.h"
#include "frame/zfile.h"

// Larger than any machine state with the biggest RAM expansions; a bound for damaged or hostile
// compressed input.
static constexpr size_t snapshot_max_file_size = 256u * 1024u * 1024u;

// One snapshot being either written or read, never both at once. Only snapshot_memory_open changes
// the direction, from writing to reading.
struct snapshot_s {
    bool writing = false;

    // Writing: the replacement of the file at the path, which takes its name on a successful close.
    filereplace_t *replace = nullptr;
    // Obtained from replace and never closed on its own here; commit or abort of the replacement
    // ends its use.
    FILE *file = nullptr;
    // Sticky: once a stream write or a size patch fails, later module creation and writes are
    // refused and snapshot_close reports failure instead of committing the file.
    bool failed = false;

    // Reading: the whole decompressed file. Writing in memory: the snapshot so far.
    std::vector<BYTE> data;
    bool in_memory = false;
    // The in-memory stream position. It can lie before the end of data while a module's size field
    // is being patched.
    size_t write_pos = 0;
};

// A handle on one module. Both directions share start_offset and size; while writing, size grows
// with each write and reaches the stream only when the module is closed.
struct snapshot_module_s {
    snapshot_t *snapshot = nullptr;
    bool writing = false;
    DWORD size = 0;            // header included
    size_t start_offset = 0;   // first header byte
    size_t position = 0;       // reading: next data byte
    long size_offset = 0;      // writing: the size field
};

namespace {

// Lowest byte first, whatever the host's byte order: 0x1234 in two bytes is stored as 0x34, 0x12.
void store_le(BYTE *p, DWORD value, unsigned int bytes)
{
    for (unsigned int i = 0; i < bytes; i++) {
        p[i] = (BYTE)(value >> (8 * i));
    }
}

DWORD load_le(const BYTE *p, unsigned int bytes)
{
    DWORD value = 0;
    for (unsigned int i = 0; i < bytes; i++) {
        // The cast comes before the shift so that a fourth byte of 0x80 or more is shifted as an
        // unsigned value, not into the sign bit of an int.
        value |= (DWORD)p[i] << (8 * i);
    }
    return value;
}

// The stored 16 bytes match when they begin with the name and the name either fills the field
// or is followed by a zero byte: "CIA1" does not match "CIA10".
bool name_matches(const BYTE *stored, const char *name, size_t field_len)
{
    size_t len = std::strlen(name);
    // Names longer than the field are compared by their first field_len characters, which is also
    // all that pad_name stores, so an overlong name still finds its own module.
    if (len > field_len) {
        len = field_len;
    }
    if (std::memcmp(stored, name, len) != 0) {
        return false;
    }
    // The length test comes first because a name that fills the field has no zero byte after it;
    // stored[len] would then be the byte following the field.
    return len == field_len || stored[len] == 0;
}

// Zero-fills the rest of the field, which name_matches relies on to tell a name from a longer one.
// A name that fills the field gets no terminator.
void pad_name(BYTE *field, const char *name, size_t field_len)
{
    std::memset(field, 0, field_len);
    size_t len = std::strlen(name);
    std::memcpy(field, name, len < field_len ? len : field_len);
}

// Reads the whole file through the compressed-file layer (archives and compressed names), then
// through zlib, which also unpacks gzip content whatever the file is called and passes plain
// data through. Fails on a read error, a damaged stream, or content beyond the bound.
bool load_snapshot_file(const char *path, std::vector<BYTE> &out)
{
    FILE *f = zfile_fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    // gzclose closes the descriptor it was given, while zfile_fclose closes the stream's own. The
    // duplicate gives each of them one to close.
    int fd = dup(fileno(f));
    gzFile gz = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
    if (gz == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        zfile_fclose(f);
        return false;
    }
    bool ok = true;
    try {
        BYTE chunk[65536];
        int n;
        while ((n = gzread(gz, chunk, sizeof(chunk))) > 0) {
            // Checked before the chunk is appended, so out never grows past the bound, however far
            // a small compressed file expands.
            if (out.size() + (size_t)n > snapshot_max_file_size) {
                ok = false;
                break;
            }
            out.insert(out.end(), chunk, chunk + n);
        }
        int err = Z_OK;
        gzerror(gz, &err);
        if (n < 0 || (err != Z_OK && err != Z_STREAM_END)) {
            ok = false;
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory only marks the load as failed; control still reaches the two
        // closes below, so neither handle leaks.
        ok = false;
    }
    // A cut-off gzip stream can read short without an error; closing reports it.
    if (gzclose(gz) != Z_OK) {
        ok = false;
    }
    zfile_fclose(f);
    return ok;
}

// The writing snapshot's stream: its file, or its memory.
bool put_raw(snapshot_t *s, const BYTE *bytes, size_t n)
{
    if (!s->in_memory) {
        // An empty write succeeds without touching the file, so zero-length arrays are valid.
        return n == 0 || std::fwrite(bytes, 1, n, s->file) == n;
    }
    try {
        // Grows the buffer only when the write passes its end. Patching a size field in the middle
        // overwrites four bytes and leaves the length alone.
        if (s->data.size() < s->write_pos + n) {
            s->data.resize(s->write_pos + n);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    std::memcpy(s->data.data() + s->write_pos, bytes, n);
    s->write_pos += n;
    return true;
}

// Negative when the file position can't be determined; snapshot_module_create checks for that.
long tell_raw(snapshot_t *s)
{
    return s->in_memory ? (long)s->write_pos : std::ftell(s->file);
}

bool seek_raw(snapshot_t *s, long offset)
{
    if (s->in_memory) {
        // Seeking to the exact end is allowed, as that is where the next module begins; anything
        // past it is refused, so no gap can form.
        if (offset < 0 || (size_t)offset > s->data.size()) {
            return false;
        }
        s->write_pos = (size_t)offset;
        return true;
    }
    return std::fseek(s->file, offset, SEEK_SET) == 0;
}

// The way all module data is written. It counts the bytes into the module's size, so that closing
// can store the total without measuring the stream.
bool write_bytes(snapshot_module_t *m, const BYTE *bytes, size_t n)
{
    snapshot_t *s = m->snapshot;
    if (!m->writing || s->failed) {
        return false;
    }
    if (!put_raw(s, bytes, n)) {
        s->failed = true;
        return false;
    }
    m->size += (DWORD)n;
    return true;
}

// Every read must lie wholly inside the module (and so inside the file); a failed read consumes
// nothing.
const BYTE *read_bytes(snapshot_module_t *m, size_t n)
{
    if (m == nullptr || m->writing) {
        return nullptr;
    }
    const size_t end = m->start_offset + m->size;
    // Compares against the space left instead of adding n to position, so a huge n can't wrap.
    // With a start of 100 and a size of 30, end is 130; at position 128 a read of 4 exceeds the 2
    // bytes left and fails, leaving position at 128.
    if (m->position > end || n > end - m->position) {
        return nullptr;
    }
    const BYTE *p = m->snapshot->data.data() + m->position;
    m->position += n;
    return p;
}

// Every field is little-endian, its width that of its type.
template <typename T>
int write_le(snapshot_module_t *m, T value)
{
    BYTE b[sizeof(T)];
    store_le(b, value, sizeof(T));
    return (m != nullptr && write_bytes(m, b, sizeof(T))) ? 0 : -1;
}

// Returns 0 or -1. Bytes go out directly; wider elements are first converted in a temporary
// buffer, so the array is written in one piece.
template <typename T>
int write_le_array(snapshot_module_t *m, const T *data, unsigned int num)
{
    if (m == nullptr) {
        return -1;
    }
    if constexpr (sizeof(T) == 1) {
        return write_bytes(m, data, num) ? 0 : -1;
    } else {
        std::vector<BYTE> buf;
        try {
            buf.resize((size_t)num * sizeof(T));
        } catch (const std::bad_alloc &) {
            return -1;
        }
        for (unsigned int i = 0; i < num; i++) {
            store_le(buf.data() + (size_t)i * sizeof(T), data[i], sizeof(T));
        }
        return write_bytes(m, buf.data(), buf.size()) ? 0 : -1;
    }
}

// A short module leaves the caller's values as they were.
template <typename T>
int read_le_array(snapshot_module_t *m, T *out, unsigned int num)
{
    const BYTE *p = read_bytes(m, (size_t)num * sizeof(T));
    if (p == nullptr) {
        return -1;
    }
    for (unsigned int i = 0; i < num; i++) {
        out[i] = (T)load_le(p + (size_t)i * sizeof(T), sizeof(T));
    }
    return 0;
}

// Reads a field of type Stored and widens it into a differently sized variable. The value passes
// through Stored, so a BYTE of 0xFF arrives in an int as 255. On failure *out is untouched.
template <typename Stored, typename Out>
int read_le_into(snapshot_module_t *m, Out *out)
{
    Stored v;
    if (read_le_array(m, &v, 1) < 0) {
        return -1;
    }
    *out = (Out)v;
    return 0;
}

// The modules fill the file exactly, each within what remains.
bool modules_whole(const std::vector<BYTE> &data)
{
    size_t pos = SNAPSHOT_HEADER_LEN;
    while (pos < data.size()) {
        // With too few bytes left for a module header the size counts as 0, which the next test
        // rejects. Trailing bytes after the last module therefore make the file damaged, while a
        // file with no modules at all passes.
        DWORD size = data.size() - pos >= SNAPSHOT_MODULE_HEADER_LEN
                         ? load_le(data.data() + pos + SNAPSHOT_MODULE_NAME_LEN + 2, 4)
                         : 0;
        if (size < SNAPSHOT_MODULE_HEADER_LEN || size > data.size() - pos) {
            log_error(LOG_DEFAULT, "SNAPSHOT: Damaged module at offset %lu (size %lu).", (unsigned long)pos,
                      (unsigned long)size);
            return false;
        }
        pos += size;
    }
    return true;
}

// Magic, two version bytes, then the padded machine name: the layout snapshot_open checks in the
// same order.
void write_header(BYTE *header, BYTE major_version, BYTE minor_version, const char *machine_name)
{
    std::memcpy(header, SNAPSHOT_MAGIC_STRING, SNAPSHOT_MAGIC_LEN);
    header[SNAPSHOT_MAGIC_LEN] = major_version;
    header[SNAPSHOT_MAGIC_LEN + 1] = minor_version;
    pad_name(header + SNAPSHOT_MAGIC_LEN + 2, machine_name, SNAPSHOT_MACHINE_NAME_LEN);
}

// Gives up the replacement, so the file under construction never takes the target's name. The
// pointers are cleared because file belonged to replace.
void discard_written(snapshot_t *s)
{
    filereplace_abort(s->replace);
    s->replace = nullptr;
    s->file = nullptr;
}

}  // namespace

// Returns null on failure with nothing left open. The header goes out at once, so the first module
// starts right behind it.
snapshot_t *snapshot_create(const char *filename, BYTE major_version, BYTE minor_version,
                            const char *machine_name)
{
    if (filename == nullptr || machine_name == nullptr) {
        return nullptr;
    }
    auto *s = new (std::nothrow) snapshot_t;
    if (s == nullptr) {
        return nullptr;
    }
    s->writing = true;
    s->replace = filereplace_open(filename);
    if (s->replace == nullptr) {
        delete s;
        return nullptr;
    }
    s->file = filereplace_file(s->replace);

    BYTE header[SNAPSHOT_HEADER_LEN];
    write_header(header, major_version, minor_version, machine_name);
    if (std::fwrite(header, 1, sizeof(header), s->file) != sizeof(header)) {
        discard_written(s);
        delete s;
        return nullptr;
    }
    return s;
}

// The in-memory counterpart of snapshot_create. The content survives only if it is handed to
// snapshot_memory_open; snapshot_close just frees it.
snapshot_t *snapshot_memory_create(BYTE major_version, BYTE minor_version, const char *machine_name)
{
    if (machine_name == nullptr) {
        return nullptr;
    }
    auto *s = new (std::nothrow) snapshot_t;
    if (s == nullptr) {
        return nullptr;
    }
    s->writing = true;
    s->in_memory = true;
    BYTE header[SNAPSHOT_HEADER_LEN];
    write_header(header, major_version, minor_version, machine_name);
    if (!put_raw(s, header, sizeof header)) {
        delete s;
        return nullptr;
    }
    return s;
}

// Takes over the snapshot in every case: it returns the same object, now readable, or frees it and
// returns null, so the caller must not use the old pointer after a failure. Close all modules
// first, because an open one still has size 0 in its header and the module scan stops there as
// damaged.
snapshot_t *snapshot_memory_open(snapshot_t *written)
{
    if (written == nullptr || !written->in_memory || !written->writing || written->failed) {
        snapshot_abort(written);
        return nullptr;
    }
    written->writing = false;
    return written;
}

// Null on any failure. Both version pointers must be valid, and judging the version is left to the
// caller.
snapshot_t *snapshot_open(const char *filename, BYTE *major_version_return, BYTE *minor_version_return,
                          const char *machine_name)
{
    if (filename == nullptr || machine_name == nullptr) {
        return nullptr;
    }
    auto *s = new (std::nothrow) snapshot_t;
    if (s == nullptr) {
        return nullptr;
    }
    if (!load_snapshot_file(filename, s->data)
        || s->data.size() < SNAPSHOT_HEADER_LEN
        || std::memcmp(s->data.data(), SNAPSHOT_MAGIC_STRING, SNAPSHOT_MAGIC_LEN) != 0) {
        delete s;
        return nullptr;
    }
    *major_version_return = s->data[SNAPSHOT_MAGIC_LEN];
    *minor_version_return = s->data[SNAPSHOT_MAGIC_LEN + 1];
    // The versions are already stored at this point, so they are set even when the machine name
    // doesn't match.
    if (!name_matches(s->data.data() + SNAPSHOT_MAGIC_LEN + 2, machine_name, SNAPSHOT_MACHINE_NAME_LEN)) {
        log_error(LOG_DEFAULT, "SNAPSHOT: Wrong machine type.");
        delete s;
        return nullptr;
    }
    // A cut or damaged module would otherwise read as missing, and the modules after it with it;
    // modules whose readers accept their absence would then load from a broken file.
    if (!modules_whole(s->data)) {
        delete s;
        return nullptr;
    }
    // Loading stops real time: pacing restarts afterwards.
    vsync_suspend_speed_eval();
    return s;
}

// Frees the snapshot whatever the result. For a file being written, 0 means the replacement was
// committed; after an earlier write failure it is discarded and -1 returned.
int snapshot_close(snapshot_t *s)
{
    if (s == nullptr) {
        return -1;
    }
    int result = 0;
    if (s->writing && s->in_memory) {
        result = s->failed ? -1 : 0;
    } else if (s->writing) {
        if (s->failed) {
            discard_written(s);
            result = -1;
        } else if (filereplace_commit(s->replace, nullptr) < 0) {
            result = -1;
        }
    }
    delete s;
    return result;
}

// Ends a snapshot without committing it. For one being read, or held in memory, this is simply a
// release; null is accepted.
void snapshot_abort(snapshot_t *s)
{
    if (s == nullptr) {
        return;
    }
    if (s->writing && !s->in_memory) {
        discard_written(s);
    }
    delete s;
}

snapshot_module_t *snapshot_module_create(snapshot_t *s, const char *name, BYTE major_version,
                                          BYTE minor_version)
{
    if (s == nullptr || !s->writing || s->failed || name == nullptr) {
        return nullptr;
    }
    long start = tell_raw(s);
    if (start < 0) {
        s->failed = true;
        return nullptr;
    }
    BYTE header[SNAPSHOT_MODULE_HEADER_LEN];
    pad_name(header, name, SNAPSHOT_MODULE_NAME_LEN);
    header[SNAPSHOT_MODULE_NAME_LEN] = major_version;
    header[SNAPSHOT_MODULE_NAME_LEN + 1] = minor_version;
    // A placeholder, since the size isn't known yet; snapshot_module_close overwrites it.
    store_le(header + SNAPSHOT_MODULE_NAME_LEN + 2, 0, 4);
    if (!put_raw(s, header, sizeof(header))) {
        s->failed = true;
        return nullptr;
    }
    auto *m = new (std::nothrow) snapshot_module_t;
    if (m == nullptr) {
        // The header with its zero size is already in the stream and no handle exists to complete
        // it, so the whole snapshot has to count as failed.
        s->failed = true;
        return nullptr;
    }
    m->snapshot = s;
    m->writing = true;
    m->size = SNAPSHOT_MODULE_HEADER_LEN;
    m->start_offset = (size_t)start;
    m->size_offset = start + SNAPSHOT_MODULE_NAME_LEN + 2;
    return m;
}

snapshot_module_t *snapshot_module_open(snapshot_t *s, const char *name, BYTE *major_version_return,
                                        BYTE *minor_version_return)
{
    return snapshot_module_open_nth(s, name, 0, major_version_return, minor_version_return);
}

// Finds the n-th module of that name, counting from 0, always scanning from the first one, so
// modules can be opened in any order. Returns null when there is none, leaving the version values
// unchanged.
snapshot_module_t *snapshot_module_open_nth(snapshot_t *s, const char *name, int n, BYTE *major_version_return,
                                            BYTE *minor_version_return)
{
    if (s == nullptr || s->writing || name == nullptr || n < 0) {
        return nullptr;
    }
    const std::vector<BYTE> &data = s->data;
    size_t pos = SNAPSHOT_HEADER_LEN;

    // Each step moves forward by at least one header, so the scan always ends.
    while (data.size() - pos >= SNAPSHOT_MODULE_HEADER_LEN) {
        const BYTE *header = data.data() + pos;
        DWORD size = load_le(header + SNAPSHOT_MODULE_NAME_LEN + 2, 4);
        // The upper limit also keeps pos from passing data.size(), without which the unsigned
        // subtraction in the loop condition would wrap.
        if (size < SNAPSHOT_MODULE_HEADER_LEN || size > data.size() - pos) {
            log_error(LOG_DEFAULT, "SNAPSHOT: Damaged module at offset %lu (size %lu).",
                      (unsigned long)pos, (unsigned long)size);
            return nullptr;
        }
        // n is decremented only on a name match. For n = 1 the first match compares 1 with 0 and
        // moves on, leaving n at 0, and the second match is returned.
        if (name_matches(header, name, SNAPSHOT_MODULE_NAME_LEN) && n-- == 0) {
            auto *m = new (std::nothrow) snapshot_module_t;
            if (m == nullptr) {
                return nullptr;
            }
            *major_version_return = header[SNAPSHOT_MODULE_NAME_LEN];
            *minor_version_return = header[SNAPSHOT_MODULE_NAME_LEN + 1];
            m->snapshot = s;
            m->writing = false;
            m->size = size;
            m->start_offset = pos;
            m->position = pos + SNAPSHOT_MODULE_HEADER_LEN;
            return m;
        }
        pos += size;
    }
    return nullptr;
}

// Must be called for every module. When writing, it goes back to fill in the size, then returns to
// the module's end so that the next header is appended there rather than over this module's data.
// The handle is freed even when this fails.
int snapshot_module_close(snapshot_module_t *m)
{
    if (m == nullptr) {
        return -1;
    }
    int result = 0;
    if (m->writing) {
        snapshot_t *s = m->snapshot;
        BYTE size_field[4];
        store_le(size_field, m->size, 4);
        if (s->failed || !seek_raw(s, m->size_offset) || !put_raw(s, size_field, 4)
            || !seek_raw(s, (long)(m->start_offset + m->size))) {
            s->failed = true;
            result = -1;
        }
    }
    delete m;
    return result;
}

// The argument's type sets the stored width in these writers, so a reader must use the same widths
// in the same order; nothing in the module marks where fields begin.
int snapshot_module_write_byte(snapshot_module_t *m, BYTE data)
{
    return write_le(m, data);
}

int snapshot_module_write_word(snapshot_module_t *m, WORD data)
{
    return write_le(m, data);
}

int snapshot_module_write_dword(snapshot_module_t *m, DWORD data)
{
    return write_le(m, data);
}

int snapshot_module_write_byte_array(snapshot_module_t *m, const BYTE *data, unsigned int num)
{
    return write_le_array(m, data, num);
}

int snapshot_module_write_word_array(snapshot_module_t *m, const WORD *data, unsigned int num)
{
    return write_le_array(m, data, num);
}

int snapshot_module_write_dword_array(snapshot_module_t *m, const DWORD *data, unsigned int num)
{
    return write_le_array(m, data, num);
}

// The readers return 0, or -1 for a null module, one opened for writing, or too few bytes left.
int snapshot_module_read_byte(snapshot_module_t *m, BYTE *b_return)
{
    return read_le_array(m, b_return, 1);
}

int snapshot_module_read_byte_into_int(snapshot_module_t *m, int *value_return)
{
    return read_le_into<BYTE>(m, value_return);
}

int snapshot_module_read_word(snapshot_module_t *m, WORD *w_return)
{
    return read_le_array(m, w_return, 1);
}

int snapshot_module_read_word_into_int(snapshot_module_t *m, int *value_return)
{
    return read_le_into<WORD>(m, value_return);
}

int snapshot_module_read_dword(snapshot_module_t *m, DWORD *dw_return)
{
    return read_le_array(m, dw_return, 1);
}

int snapshot_module_read_dword_into_int(snapshot_module_t *m, int *value_return)
{
    return read_le_into<DWORD>(m, value_return);
}

int snapshot_module_read_dword_into_uint(snapshot_module_t *m, unsigned int *value_return)
{
    return read_le_into<DWORD>(m, value_return);
}

// Four bytes are stored whatever the host's size of unsigned long.
int snapshot_module_read_dword_into_ulong(snapshot_module_t *m, unsigned long *value_return)
{
    return read_le_into<DWORD>(m, value_return);
}

int snapshot_module_read_byte_array(snapshot_module_t *m, BYTE *b_return, unsigned int num)
{
    return read_le_array(m, b_return, num);
}

int snapshot_module_read_word_array(snapshot_module_t *m, WORD *w_return, unsigned int num)
{
    return read_le_array(m, w_return, num);
}

int snapshot_module_read_dword_array(snapshot_module_t *m, DWORD *dw_return, unsigned int num)
{
    return read_le_array(m, dw_return, num);
}
