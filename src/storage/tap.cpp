// TAP images: opening and creating them, and a decoder that finds files on the recorded pulses
// (the Kernal's own CBM encoding and Turbo Tape) without emulating the machine.

#include "storage/tap.h"

#include <cstring>
#include <vector>

#include "c64/c64hooks.h"
#include "frame/filereplace.h"
#include "frame/lib.h"
#include "frame/zfile.h"
#include "storage/imagecontents.h"

namespace {

// Pulse classes in units of 8 cycles, from the machine's tape description.
int short_min = 36;
int short_max = 54;
int medium_min = 55;
int medium_max = 73;
int long_min = 74;
int long_max = 100;

constexpr int end_of_image = -1;
constexpr int bad_pulse = -2;
// The long and short pair that closes a CBM block. All three codes are negative, so they cannot be
// mistaken for a byte or a pulse length.
constexpr int end_of_data = -3;

constexpr int cbm_header_size = 255;
constexpr int cbm_header_size_system2 = 193;
// One type byte, 191 data bytes and the checksum.
constexpr int data_file_block = 193;
constexpr int turbo_header_size = 193;
constexpr int max_first_copy_errors = 30;
constexpr int pilot_give_up_pulses = 100000;
constexpr int pilot_give_up_failures = 50;

enum { PILOT_CBM = 0, PILOT_TURBO = 1 };

bool is_short(int v)
{
    return v >= short_min && v <= short_max;
}

bool is_medium(int v)
{
    return v >= medium_min && v <= medium_max;
}

bool is_long(int v)
{
    return v >= long_min && v <= long_max;
}

long where(tap_t *tap)
{
    return ftell(tap->fd);
}

void go(tap_t *tap, long pos)
{
    fseek(tap->fd, pos, SEEK_SET);
}

// One stored value: a byte, or an overflow.
int read_value(tap_t *tap)
{
    const int c = getc(tap->fd);
    if (c == EOF) {
        return end_of_image;
    }
    if (c != 0) {
        return c;
    }
    // Version 0 keeps no length for an overflow, so 256, one more than the largest byte, stands
    // for it. In later versions 00 00 10 00 means $1000 cycles, which is 512 units.
    if (tap->version == 0) {
        return 256;
    }
    // Versions 1, 2 and any later one: a 24-bit count of cycles follows.
    BYTE count[3];
    if (fread(count, 1, 3, tap->fd) != 3) {
        return end_of_image;
    }
    return (count[0] | (count[1] << 8) | (count[2] << 16)) / 8;
}

// In version 2 a pulse is stored as two values, which are added: 24 and 24 make a pulse of 48. An
// image that ends between the two counts as ended.
int read_pulse(tap_t *tap)
{
    const int v = read_value(tap);
    if (v < 0 || tap->version != 2) {
        return v;
    }
    const int second = read_value(tap);
    return second < 0 ? end_of_image : v + second;
}

// The start of a pilot tone: 0 CBM, 1 Turbo Tape, -1 at the end of the image. With cbm_only the
// Turbo test is not run and 32 short pulses make a CBM pilot.
int find_pilot(tap_t *tap, bool cbm_only)
{
    // Within a file 32 short pulses are enough to find a block's pilot. A search for a new file
    // wants 1000 in a row, so that stray ones are not taken for a header.
    const int cbm_threshold = cbm_only ? 32 : 1000;
    // That is 200 pilot bytes of $02, eight pulses each.
    const int turbo_threshold = 1600;
    int cbm_run = 0;
    int turbo_run = 0;
    long cbm_start = where(tap);
    long turbo_start = cbm_start;
    for (;;) {
        const long pos = where(tap);
        const int v = read_pulse(tap);
        if (v < 0) {
            return end_of_image;
        }
        const long next = where(tap);
        if (is_short(v)) {
            cbm_run++;
        } else {
            cbm_run = 0;
            cbm_start = next;
        }
        if (!cbm_only) {
            // A Turbo "1" is 35 to 54 units and a "0" 10 to 34. A pilot of $02 bytes repeats one
            // "1" and seven "0"s, so the count modulo 8 tells which is due; a run starts at a "1".
            const bool one = v >= 35 && v <= 54;
            if (turbo_run % 8 == 0) {
                if (one) {
                    turbo_run++;
                } else {
                    turbo_run = 0;
                    turbo_start = next;
                }
            } else if (v < 10 || v > 54) {
                turbo_run = 0;
                turbo_start = next;
            } else if (v <= 34) {
                turbo_run++;
            } else {
                // A "1" where a "0" was due: the run begins again with this pulse as its leading
                // "1", hence a count of 1 and a start at pos, not next.
                turbo_run = 1;
                turbo_start = pos;
            }
        }
        const bool turbo_done = !cbm_only && turbo_run >= turbo_threshold;
        if (cbm_run >= cbm_threshold && !turbo_done) {
            go(tap, cbm_start);
            return PILOT_CBM;
        }
        if (turbo_done) {
            // From the run's leading "1" two pulses on to the start of the next $02 byte.
            go(tap, turbo_start + 2);
            return PILOT_TURBO;
        }
    }
}

// Skips to the next long pulse, then looks at the one after it: short closes the block, long is an
// error, otherwise nine pairs of pulses follow. Since it hunts for a long pulse first, a call
// after a damaged byte falls into step again at the next marker.
int read_cbm_byte(tap_t *tap)
{
    int v;
    do {
        v = read_pulse(tap);
        if (v < 0) {
            return end_of_image;
        }
    } while (!is_long(v));
    v = read_pulse(tap);
    if (v < 0) {
        return end_of_image;
    }
    if (is_short(v)) {
        return end_of_data;
    }
    if (is_long(v)) {
        return bad_pulse;
    }
    int byte = 0;
    // Odd parity: $03 has two 1 bits, so parity ends at 1 and the ninth bit must be 1; $01 needs
    // 0.
    int parity = 1;
    for (int i = 0; i < 9; i++) {
        const int a = read_pulse(tap);
        const int b = read_pulse(tap);
        if (a < 0 || b < 0) {
            return end_of_image;
        }
        int bit;
        // Short then medium is 0, medium then short is 1, lowest bit first. A long pulse is
        // accepted in place of the medium one.
        if (is_short(a) && (is_medium(b) || is_long(b))) {
            bit = 0;
        } else if ((is_medium(a) || is_long(a)) && is_short(b)) {
            bit = 1;
        } else {
            return bad_pulse;
        }
        if (i < 8) {
            byte |= bit << i;
            parity ^= bit;
        } else if (bit != parity) {
            return bad_pulse;
        }
    }
    return byte;
}

// Moves to the first byte marker after a pilot; 0 also when it gives up, -1 at the end.
int skip_cbm_pilot(tap_t *tap)
{
    int count = 0;
    int failures = 0;
    for (;;) {
        const long pos = where(tap);
        const int v = read_pulse(tap);
        if (v < 0) {
            return end_of_image;
        }
        if (!is_long(v)) {
            // Giving up returns 0, not an error; the caller's next read_cbm_byte then finds out
            // what is there.
            if (++count > pilot_give_up_pulses) {
                return 0;
            }
            continue;
        }
        // The byte is read on trial from its marker, because read_cbm_byte must see the long pulse
        // itself.
        go(tap, pos);
        const int b = read_cbm_byte(tap);
        if (b == end_of_image) {
            return end_of_image;
        }
        if (b >= 0) {
            go(tap, pos);
            return 0;
        }
        if (++failures > pilot_give_up_failures) {
            return 0;
        }
        // Steps one pulse past the false marker; from pos itself the same one would be tried
        // again.
        go(tap, pos);
        read_pulse(tap);
        count = 0;
    }
}

// A CBM block of at most *size bytes into buf, both copies if need be; *size becomes the bytes
// read. 0, or -1 to -7.
int read_cbm_block(tap_t *tap, BYTE *buf, int *size)
{
    // The error list holds the positions that were bad in the first copy. The repeat overwrites
    // buf with its good bytes, and a position bad in it keeps the first copy's byte unless the
    // list names it too. The second pass serves either that repeat or a fresh try after a failed
    // first pass.
    int capacity = *size;
    int errors[max_first_copy_errors];
    int error_count = 0;
    bool have_list = false;
    int result = end_of_image;

    for (int pass = 0; pass < 2; pass++) {
        if (skip_cbm_pilot(tap) < 0) {
            return end_of_image;
        }
        bool first_copy = false;
        bool ok = true;
        for (int i = 0; i < 9; i++) {
            const int b = read_cbm_byte(tap);
            if (b == end_of_image) {
                return end_of_image;
            }
            // Each copy opens with a countdown, $89 to $81 for the first and $09 to $01 for the
            // repeat. The low seven bits must match 9 - i and the top bit must stay the same
            // throughout.
            if (b < 0 || (b & 0x7f) != 9 - i) {
                ok = false;
                break;
            }
            if (i == 0) {
                first_copy = (b & 0x80) != 0;
            } else if (((b & 0x80) != 0) != first_copy) {
                ok = false;
                break;
            }
        }
        if (!ok) {
            result = bad_pulse;
        } else {
            if (first_copy) {
                error_count = 0;
                have_list = true;
            }
            int pos = 0;
            for (;;) {
                // For system 2 a full buffer ends the block, so the size passed in decides its
                // length.
                if (tap->system == 2 && pos == capacity) {
                    break;
                }
                const int b = read_cbm_byte(tap);
                if (b == end_of_image) {
                    return end_of_image;
                }
                if (b == end_of_data) {
                    break;
                }
                if (pos >= capacity) {
                    result = -4;
                    ok = false;
                    break;
                }
                if (b >= 0) {
                    buf[pos++] = static_cast<BYTE>(b);
                    continue;
                }
                if (first_copy) {
                    if (error_count == max_first_copy_errors) {
                        result = -5;
                        ok = false;
                        break;
                    }
                    // The gap keeps its place: pos moves on, so the bytes after it line up with
                    // the repeat.
                    errors[error_count++] = pos++;
                    continue;
                }
                bool listed = false;
                for (int e = 0; e < error_count; e++) {
                    listed = listed || errors[e] == pos;
                }
                // Bad in both copies, or no first copy to fall back on.
                if (!have_list || error_count == 0 || listed) {
                    result = -6;
                    ok = false;
                    break;
                }
                pos++;
            }
            if (ok) {
                if (first_copy && error_count == 0) {
                    // Read cleanly: the repeat is not needed.
                    if (find_pilot(tap, true) < 0 || skip_cbm_pilot(tap) < 0) {
                        return end_of_image;
                    }
                    BYTE sum = 0;
                    // The checksum is among the bytes read, so the XOR of all of them is 0 for a
                    // good block: $01, $02 and checksum $03 give 0.
                    for (int i = 0; i < pos; i++) {
                        sum ^= buf[i];
                    }
                    *size = pos;
                    return sum == 0 ? 0 : -7;
                }
                if (!first_copy) {
                    *size = pos;
                    return 0;
                }
                // Bad bytes in the first copy: the repeat's good bytes will replace them.
                capacity = pos;
                *size = pos;
                continue;
            }
        }
        // The positions noted belong to a copy that has been given up. After the first pass the
        // search moves to the next pilot, so a repeat can still supply the block by itself.
        have_list = false;
        error_count = 0;
        if (pass == 0) {
            const int r = find_pilot(tap, true);
            if (r < 0) {
                return r;
            }
        }
    }
    return result;
}

// Both header kinds have the name at offset 5. The Turbo buffer lacks the type byte, which
// read_turbo_block has already taken, but has one more byte before the name.
void record_name(tape_file_record_t *rec, const BYTE *header)
{
    memcpy(rec->name, header + 5, 16);
    rec->name[16] = 0;
}

int read_cbm_header(tap_t *tap)
{
    BYTE buf[cbm_header_size] = {};
    int size = tap->system == 2 ? cbm_header_size_system2 : cbm_header_size;
    const int r = read_cbm_block(tap, buf, &size);
    if (r < 0) {
        return r;
    }
    // Type 4 is a data file read block by block; 1 and 3 are files with a single data block.
    // Anything else, such as a data block of type 2, is no header and leaves the record as it was.
    if (buf[0] != 1 && buf[0] != 3 && buf[0] != 4) {
        return bad_pulse;
    }
    tape_file_record_t *rec = tap->tap_file_record;
    rec->type = buf[0];
    rec->encoding = TAPE_ENCODING_CBM;
    rec->start_addr = static_cast<WORD>(buf[1] | (buf[2] << 8));
    rec->end_addr = static_cast<WORD>(buf[3] | (buf[4] << 8));
    record_name(rec, buf);
    return 0;
}

// Highest bit first, the reverse of read_cbm_byte: six "0"s, a "1" and a "0" give $02.
int read_turbo_byte(tap_t *tap)
{
    int byte = 0;
    for (int i = 0; i < 8; i++) {
        const int v = read_pulse(tap);
        if (v < 0) {
            return end_of_image;
        }
        if (v < 10 || v > 54) {
            return bad_pulse;
        }
        byte = (byte << 1) | (v >= 35 ? 1 : 0);
    }
    return byte;
}

int skip_turbo_pilot(tap_t *tap)
{
    for (;;) {
        const int b = read_turbo_byte(tap);
        if (b == 0x02) {
            continue;
        }
        if (b < 0) {
            return b;
        }
        // The byte just read is the first one after the pilot; at one stored byte per pulse, its
        // eight pulses are put back for read_turbo_block.
        fseek(tap->fd, -8, SEEK_CUR);
        return 0;
    }
}

// A Turbo Tape block of `length` bytes, kept when buf is given: length, or -1 to -6.
int read_turbo_block(tap_t *tap, bool header, int length, BYTE *buf)
{
    // After the pilot come the countdown 9 to 1, a type byte, the data and, for a data block, a
    // checksum. Type 1 or 2 marks a header and 0 data, so meeting the wrong kind fails with -3.
    int r = skip_turbo_pilot(tap);
    if (r == end_of_image) {
        return end_of_image;
    }
    if (r < 0) {
        return -6;
    }
    for (int i = 9; i >= 1; i--) {
        const int b = read_turbo_byte(tap);
        if (b == end_of_image) {
            return end_of_image;
        }
        if (b != i) {
            return bad_pulse;
        }
    }
    const int type = read_turbo_byte(tap);
    if (type == end_of_image) {
        return end_of_image;
    }
    if (header ? (type != 1 && type != 2) : type != 0) {
        return -3;
    }
    BYTE sum = 0;
    for (int i = 0; i < length; i++) {
        const int b = read_turbo_byte(tap);
        if (b == end_of_image) {
            return end_of_image;
        }
        if (b < 0) {
            return -4;
        }
        if (buf != nullptr) {
            buf[i] = static_cast<BYTE>(b);
        }
        sum ^= static_cast<BYTE>(b);
    }
    if (header) {
        return length;
    }
    const int check = read_turbo_byte(tap);
    if (check == end_of_image) {
        return end_of_image;
    }
    if (check < 0) {
        return -4;
    }
    // The XOR is tested only when the data is kept; skip_file passes null and just needs the bytes
    // to be readable.
    if (buf != nullptr && (sum ^ check) != 0) {
        return -5;
    }
    return length;
}

int read_turbo_header(tap_t *tap)
{
    BYTE buf[turbo_header_size];
    const int r = read_turbo_block(tap, true, turbo_header_size, buf);
    if (r < 0) {
        return r;
    }
    tape_file_record_t *rec = tap->tap_file_record;
    rec->type = 1;
    rec->encoding = TAPE_ENCODING_TURBOTAPE;
    rec->start_addr = static_cast<WORD>(buf[0] | (buf[1] << 8));
    rec->end_addr = static_cast<WORD>(buf[2] | (buf[3] << 8));
    record_name(rec, buf);
    return 0;
}

// True when the next Turbo byte is $02; the position is kept.
bool turbo_follows(tap_t *tap)
{
    if (tap->system == 2) {
        return false;
    }
    const long pos = where(tap);
    const bool turbo = read_turbo_byte(tap) == 0x02;
    go(tap, pos);
    return turbo;
}

// 0 CBM, 1 Turbo, -1 none; the host file stays at the header's pilot.
int find_next_header(tap_t *tap)
{
    long last = -1;
    for (;;) {
        const int kind = find_pilot(tap, false);
        if (kind < 0) {
            return end_of_image;
        }
        const long p = where(tap);
        // A search that finds the same place again would never end.
        if (p <= last) {
            return end_of_image;
        }
        last = p;
        if (kind == PILOT_TURBO) {
            if (read_turbo_header(tap) >= 0) {
                go(tap, p);
                tap->current_file_seek_position = static_cast<int>(p - TAP_HDR_SIZE);
                return PILOT_TURBO;
            }
            // No readable header here, perhaps a data block: moving past the pilot keeps the next
            // search from finding it again.
            go(tap, p);
            skip_turbo_pilot(tap);
            continue;
        }
        if (read_cbm_header(tap) >= 0) {
            go(tap, p);
            tap->current_file_seek_position = static_cast<int>(p - TAP_HDR_SIZE);
            return PILOT_CBM;
        }
        // Reading on from the failed pilot moves the start of the next search forward. From the
        // same place find_pilot would give the same p, and the test above would end the search.
        go(tap, p);
        for (;;) {
            const int a = read_pulse(tap);
            const int b = read_pulse(tap);
            if (a < 0 || b < 0 || !(a >= short_min && b <= short_max)) {
                break;
            }
        }
    }
}

// Also clears the failure mark tap_read leaves in current_file_size, so a newly chosen file can be
// loaded.
void release_data(tap_t *tap)
{
    lib_free(tap->current_file_data);
    tap->current_file_data = nullptr;
    tap->current_file_size = 0;
    tap->current_file_data_pos = 0;
}

// Moves from the header's pilot, where find_next_header left the file, past the current file
// without keeping its data. A Turbo header is read again to learn the block length; for CBM the
// type in the file record decides how many blocks to pass.
int skip_file(tap_t *tap)
{
    release_data(tap);
    if (turbo_follows(tap)) {
        const int r = read_turbo_header(tap);
        if (r < 0) {
            return r;
        }
        const tape_file_record_t *rec = tap->tap_file_record;
        return read_turbo_block(tap, false, rec->end_addr - rec->start_addr + 1, nullptr);
    }
    // Passes the header's first copy and stops at the marker of its repeat; the next find_pilot
    // goes on from there.
    if (skip_cbm_pilot(tap) < 0 || find_pilot(tap, true) < 0 || skip_cbm_pilot(tap) < 0) {
        return end_of_image;
    }
    if (tap->tap_file_record->type == 4) {
        std::vector<BYTE> block(data_file_block);
        long pos;
        for (;;) {
            // Remembered before each try, because the block that ends the loop may be the next
            // file's header, and the search for it must start before its pilot.
            pos = where(tap);
            int size = data_file_block;
            if (find_pilot(tap, true) < 0 || read_cbm_block(tap, block.data(), &size) < 0 || block[0] != 2) {
                break;
            }
        }
        go(tap, pos);
        return 0;
    }
    if (find_pilot(tap, true) < 0 || skip_cbm_pilot(tap) < 0 || find_pilot(tap, true) < 0
        || skip_cbm_pilot(tap) < 0) {
        return end_of_image;
    }
    return 0;
}

// Loads the current file's data; false when it cannot be read.
bool load_file(tap_t *tap)
{
    std::vector<BYTE> data;
    const tape_file_record_t *rec = tap->tap_file_record;
    if (turbo_follows(tap)) {
        if (read_turbo_header(tap) < 0) {
            return false;
        }
        // For Turbo the same addresses give one byte more than for CBM: $0801 to $0810 is 16 bytes
        // here and 15 below.
        const int size = rec->end_addr - rec->start_addr + 1;
        // An end below the start is no file.
        if (size <= 0) {
            return false;
        }
        data.resize(static_cast<size_t>(size));
        if (read_turbo_block(tap, false, size, data.data()) < 0) {
            return false;
        }
    } else {
        if (read_cbm_header(tap) < 0) {
            return false;
        }
        if (rec->type == 1 || rec->type == 3) {
            const int size = rec->end_addr - rec->start_addr;
            if (size < 0) {
                return false;
            }
            // One byte more than the file, for the checksum that counts as part of the block; the
            // assign below leaves it out. Zeros remain wherever the block ends early.
            std::vector<BYTE> block(static_cast<size_t>(size) + 1, 0);
            int got = size + 1;
            if (find_pilot(tap, true) < 0 || read_cbm_block(tap, block.data(), &got) < 0) {
                return false;
            }
            data.assign(block.begin(), block.begin() + size);
        } else if (rec->type == 4) {
            std::vector<BYTE> block(data_file_block);
            for (;;) {
                int got = data_file_block;
                if (find_pilot(tap, true) < 0 || read_cbm_block(tap, block.data(), &got) < 0 || block[0] != 2) {
                    // The first block that is unreadable or not of type 2 ends the file. With no
                    // data block at all the file is empty, and loading still succeeds.
                    break;
                }
                // Bytes 1 to 191, without the type byte before them and the checksum at 192, so
                // three blocks give 573 bytes.
                data.insert(data.end(), block.begin() + 1, block.begin() + 192);
            }
        } else {
            return false;
        }
    }
    tap->current_file_size = static_cast<int>(data.size());
    // The extra byte makes even an empty file a real allocation, since tap_read takes a null
    // pointer to mean not loaded.
    tap->current_file_data = static_cast<BYTE *>(lib_malloc(data.size() + 1));
    if (!data.empty()) {
        memcpy(tap->current_file_data, data.data(), data.size());
    }
    return true;
}

} // namespace

// Turns cycles into the image's units of 8: 288 cycles become 36. The ranges are shared by all
// open images.
void tap_init(const struct tape_init_s *init)
{
    short_min = init->pulse_short_min / 8;
    short_max = init->pulse_short_max / 8;
    medium_min = init->pulse_middle_min / 8;
    medium_max = init->pulse_middle_max / 8;
    long_min = init->pulse_long_min / 8;
    long_max = init->pulse_long_max / 8;
}

int tap_create(const char *name)
{
    // Signature, version 1, system 0, then at offset 16 the data length, 4, lowest byte first, and
    // four zero bytes of data. tap_open refuses an image with two data bytes or fewer.
    static const BYTE empty[24] = { 'C', '6', '4', '-', 'T', 'A', 'P', 'E', '-', 'R', 'A', 'W', 1, 0, 0, 0, 4, 0, 0, 0,
                                    0, 0, 0, 0 };
    filereplace_t *out = filereplace_open(name);
    if (out == nullptr) {
        return -1;
    }
    if (fwrite(empty, 1, sizeof empty, filereplace_file(out)) != sizeof empty) {
        filereplace_abort(out);
        return -1;
    }
    return filereplace_commit(out, nullptr);
}

// The read_only flag is both request and result: with 0 the image is first opened for writing, and
// the flag becomes 1 when that fails. The new handle stands before the first file, with the host
// file at the first pulse.
tap_t *tap_open(const char *name, int *read_only)
{
    FILE *fd = nullptr;
    if (!*read_only) {
        fd = zfile_fopen(name, "rb+");
        *read_only = 0;
    }
    if (fd == nullptr) {
        fd = zfile_fopen(name, "rb");
        *read_only = 1;
    }
    if (fd == nullptr) {
        return nullptr;
    }
    BYTE header[TAP_HDR_SIZE];
    long length = -1;
    if (fread(header, 1, sizeof header, fd) == sizeof header && fseek(fd, 0, SEEK_END) == 0) {
        length = ftell(fd);
    }
    const bool signature = memcmp(header, "C64-TAPE-RAW", TAP_SIGNATURE_LEN) == 0
                           || memcmp(header, "C16-TAPE-RAW", TAP_SIGNATURE_LEN) == 0;
    if (length < 0 || !signature || length - TAP_HDR_SIZE <= 2) {
        zfile_fclose(fd);
        return nullptr;
    }
    tap_t *tap = static_cast<tap_t *>(lib_calloc(1, sizeof(tap_t)));
    tap->file_name = lib_stralloc(name);
    tap->fd = fd;
    // From the host file's length, not from the length field in the header.
    tap->size = static_cast<int>(length - TAP_HDR_SIZE);
    tap->version = header[12];
    tap->system = header[13];
    memcpy(tap->name, header, TAP_SIGNATURE_LEN);
    tap->current_file_number = -1;
    tap->offset = TAP_HDR_SIZE;
    tap->tap_file_record = static_cast<tape_file_record_t *>(lib_calloc(1, sizeof(tape_file_record_t)));
    tap->read_only = *read_only;
    fseek(fd, TAP_HDR_SIZE, SEEK_SET);
    return tap;
}

int tap_close(tap_t *tap)
{
    int rc = 0;
    if (tap->fd != nullptr) {
        // Only a changed image gets its length field, four bytes at offset 16, written again. A
        // failure makes the result -1, but the handle is still closed and freed.
        if (tap->has_changed) {
            const BYTE size[4] = { static_cast<BYTE>(tap->size), static_cast<BYTE>(tap->size >> 8),
                                   static_cast<BYTE>(tap->size >> 16), static_cast<BYTE>(tap->size >> 24) };
            if (fseek(tap->fd, 16, SEEK_SET) != 0 || fwrite(size, 1, 4, tap->fd) != 4) {
                rc = -1;
            }
        }
        if (zfile_fclose(tap->fd) != 0) {
            rc = -1;
        }
        tap->fd = nullptr;
    }
    lib_free(tap->file_name);
    lib_free(tap->current_file_data);
    lib_free(tap->tap_file_record);
    lib_free(tap);
    return rc;
}

int tap_get_header(tap_t *tap, struct image_contents_s *contents)
{
    memcpy(contents->name, tap->name, TAP_SIGNATURE_LEN);
    contents->name[TAP_SIGNATURE_LEN] = 0;
    return 0;
}

// There is one record per image, and the next header read overwrites it.
tape_file_record_t *tap_get_current_file_record(tap_t *tap)
{
    return tap->tap_file_record;
}

int tap_seek_start(tap_t *tap)
{
    release_data(tap);
    tap->current_file_number = -1;
    tap->current_file_seek_position = 0;
    fseek(tap->fd, TAP_HDR_SIZE, SEEK_SET);
    return 0;
}

int tap_seek_to_next_file(tap_t *tap, unsigned int allow_rewind)
{
    if (tap == nullptr) {
        return -1;
    }
    release_data(tap);
    if (tap->current_file_number >= 0) {
        // The result is not needed: find_next_header searches on from wherever the skip stopped.
        skip_file(tap);
    }
    if (find_next_header(tap) < 0) {
        if (!allow_rewind) {
            return -1;
        }
        // The rewind sets the file number to -1, so the increment below makes this file 0.
        tap_seek_start(tap);
        if (find_next_header(tap) < 0) {
            return -1;
        }
    }
    tap->current_file_number++;
    return 0;
}

// Walks from the start on every call, so file 2 takes three steps. When the tape ends first it
// returns -1 and the old position is not restored.
int tap_seek_to_file(tap_t *tap, unsigned int file_number)
{
    tap_seek_start(tap);
    while (tap->current_file_number != static_cast<int>(file_number)) {
        if (tap_seek_to_next_file(tap, 0) < 0) {
            return -1;
        }
    }
    return 0;
}

int tap_read(tap_t *tap, BYTE *buf, size_t size)
{
    if (tap->current_file_data == nullptr) {
        // Null data with size 1 marks a file that failed to load; without it each further read
        // would decode the pulses again.
        if (tap->current_file_size == 1) {
            return -1;
        }
        if (tap->current_file_number < 0 && tap_seek_to_next_file(tap, 0) < 0) {
            return -1;
        }
        // Loading moves the host file, but skip_file needs it at this header's pilot, so the
        // position is put back on success and on failure.
        const long p = where(tap);
        if (!load_file(tap)) {
            release_data(tap);
            tap->current_file_size = 1;
            go(tap, p);
            return -1;
        }
        go(tap, p);
        tap->current_file_data_pos = 0;
    }
    // With 100 bytes loaded and 90 read, a request for 20 returns 10, and the one after it 0.
    const size_t left = static_cast<size_t>(tap->current_file_size - tap->current_file_data_pos);
    const size_t n = size < left ? size : left;
    memcpy(buf, tap->current_file_data + tap->current_file_data_pos, n);
    tap->current_file_data_pos += static_cast<int>(n);
    return static_cast<int>(n);
}
