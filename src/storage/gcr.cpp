/*
 * Converts between sectors and the GCR bit stream of a track held in memory, and finds sectors
 * within that stream. Reading and writing a sector share one path: search for the header behind a
 * sync run, go on to the next sync, and take the data block behind it. A track is treated as a
 * ring of the given size, so a block may run over the end and continue at the start. No file is
 * touched here; a caller that changes a track has to save it itself.
 */
#include "storage/gcr.h"

#include <array>
#include <cstring>

#include "frame/lib.h"

static_assert(sizeof(gcr_t) == 1110200, "gcr_t keeps the layout the drive code relies on");

namespace {

// Indexed by a 4-bit value, giving its 5-bit code.
constexpr BYTE gcr_code[16] = { 0x0a, 0x0b, 0x12, 0x13, 0x0e, 0x0f, 0x16, 0x17,
                                0x09, 0x19, 0x1a, 0x1b, 0x0d, 0x1d, 0x1e, 0x15 };

// Inverts gcr_code at compile time. The 16 codes that stand for no nibble keep the value 0, so
// invalid GCR decodes to zeros and raises no error.
constexpr std::array<BYTE, 32> make_decode_table()
{
    std::array<BYTE, 32> t{};
    for (BYTE n = 0; n < 16; n++) {
        t[gcr_code[n]] = n;
    }
    return t;
}

constexpr std::array<BYTE, 32> gcr_decode = make_decode_table();

// How many bytes behind the header may pass without a 0xff before the search for the data block is
// given up.
constexpr unsigned int data_search_limit = 500;

// Copies n bytes out of a circular track starting at offset pos.
void read_circular(BYTE *dest, const BYTE *track, unsigned int size, unsigned int pos, unsigned int n)
{
    for (unsigned int i = 0; i < n; i++) {
        dest[i] = track[pos];
        if (++pos >= size) {
            pos = 0;
        }
    }
}

// Counterpart of read_circular. pos must lie below size, as the wrap is checked only after a byte
// has been stored.
void write_circular(BYTE *track, unsigned int size, unsigned int pos, const BYTE *src, unsigned int n)
{
    for (unsigned int i = 0; i < n; i++) {
        track[pos] = src[i];
        if (++pos >= size) {
            pos = 0;
        }
    }
}

void encode_block(const BYTE *src, BYTE *dest, unsigned int groups)
{
    for (unsigned int i = 0; i < groups; i++) {
        gcr_convert_4bytes_to_GCR(src + 4 * i, dest + 5 * i);
    }
}

// Layout: marker 0x07, 256 data bytes, their XOR as checksum, and two zero bytes. The zeros bring
// 258 bytes up to 260, which splits into 65 groups of four and becomes 325 GCR bytes.
void build_data_block(BYTE *block, const BYTE *data)
{
    BYTE sum = 0;
    block[0] = 0x07;
    for (unsigned int i = 0; i < 256; i++) {
        block[i + 1] = data[i];
        sum ^= data[i];
    }
    block[257] = sum;
    block[258] = 0;
    block[259] = 0;
}

} // namespace

// The memory is zeroed, so track sizes start at 0 and sector searches find nothing until a track
// is loaded. Release it with gcr_destroy_image.
gcr_t *gcr_create_image(void)
{
    return static_cast<gcr_t *>(lib_calloc(1, sizeof(gcr_t)));
}

void gcr_destroy_image(gcr_t *gcr)
{
    lib_free(gcr);
}

// Eight nibbles of 5 bits make 40 bits, stored with the first nibble on top. A source starting
// with 0x08 gives the codes 01010 and 01001, so the first output byte is 01010010 = 0x52.
void gcr_convert_4bytes_to_GCR(const BYTE *source, BYTE *dest)
{
    uint64_t bits = 0;
    for (int i = 0; i < 4; i++) {
        bits = (bits << 5) | gcr_code[source[i] >> 4];
        bits = (bits << 5) | gcr_code[source[i] & 0x0f];
    }
    for (int i = 4; i >= 0; i--) {
        dest[i] = static_cast<BYTE>(bits);
        bits >>= 8;
    }
}

void gcr_convert_GCR_to_4bytes(const BYTE *source, BYTE *dest)
{
    uint64_t bits = 0;
    for (int i = 0; i < 5; i++) {
        bits = (bits << 8) | source[i];
    }
    for (int i = 0; i < 4; i++) {
        // Each output byte takes 10 bits, from the top down: shifts 30, 20, 10 and 0 for the low
        // nibble, and 5 more for the high one.
        const unsigned int shift = 30 - 10 * i;
        const BYTE hi = gcr_decode[(bits >> (shift + 5)) & 0x1f];
        const BYTE lo = gcr_decode[(bits >> shift) & 0x1f];
        dest[i] = static_cast<BYTE>((hi << 4) | lo);
    }
}

// Writes one sector at ptr: 5 sync bytes, 10 header bytes, a gap, 5 sync bytes, then the data
// block from offset 29. Offsets 15 to 23 are not written, so the caller must fill the gap
// beforehand. buffer is the complete data block with marker and checksum, not the bare 256 bytes.
// Error codes 20, 27 and 29 alter the header only; other values leave it regular.
void gcr_convert_sector_to_GCR(const BYTE *buffer, BYTE *ptr, unsigned int track, unsigned int sector,
                               BYTE diskID1, BYTE diskID2, BYTE error_code)
{
    const BYTE id1 = error_code == 29 ? static_cast<BYTE>(diskID1 ^ 0xff) : diskID1;
    BYTE header[8];
    header[0] = error_code == 20 ? 0xff : 0x08;
    // Uses id1 after a possible flip, so with code 29 the checksum still fits the header and only
    // the ID is off. Sector 5 on track 18 with two equal IDs gives 5 ^ 18 = 23.
    header[1] = static_cast<BYTE>(sector ^ track ^ diskID2 ^ id1);
    if (error_code == 27) {
        header[1] ^= 0xff;
    }
    header[2] = static_cast<BYTE>(sector);
    header[3] = static_cast<BYTE>(track);
    header[4] = diskID2;
    header[5] = id1;
    // Two filler bytes complete the eight that encode into two groups.
    header[6] = 0x0f;
    header[7] = 0x0f;

    memset(ptr, 0xff, 5);
    encode_block(header, ptr + 5, 2);
    memset(ptr + 24, 0xff, 5);
    encode_block(buffer, ptr + 29, GCR_DATA_BLOCK_BYTES / 4);
}

void gcr_convert_GCR_to_sector(BYTE *buffer, const BYTE *ptr, const BYTE *GCR_track_start_ptr,
                               unsigned int GCR_current_track_size)
{
    if (GCR_current_track_size == 0) {
        memset(buffer, 0, GCR_DATA_BLOCK_BYTES);
        return;
    }
    // ptr may point anywhere in the track. On a 6250-byte track a group at 6248 takes bytes 6248,
    // 6249, 0, 1 and 2, and the next one starts at 3.
    unsigned int pos = static_cast<unsigned int>(ptr - GCR_track_start_ptr) % GCR_current_track_size;
    for (unsigned int i = 0; i < GCR_DATA_BLOCK_BYTES / 4; i++) {
        BYTE group[5];
        read_circular(group, GCR_track_start_ptr, GCR_current_track_size, pos, 5);
        pos = (pos + 5) % GCR_current_track_size;
        gcr_convert_GCR_to_4bytes(group, buffer + 4 * i);
    }
}

// Returns the position behind the first five header bytes, or nullptr if one turn finds no match.
// Those five decode to marker, checksum, sector and track; the checksum is not compared. The
// result can lie at the track start if the header ended at its end.
BYTE *gcr_find_sector_header(unsigned int track, unsigned int sector, BYTE *gcr_track_start_ptr,
                             unsigned int gcr_current_track_size)
{
    const unsigned int size = gcr_current_track_size;
    unsigned int pos = 0;
    bool wrapped = false;

    // Passing the end sets wrapped, but the header being read is still finished and compared
    // before the loop stops. A header that crosses the end is thus found.
    while (pos < size && !wrapped) {
        if (gcr_track_start_ptr[pos] != 0xff) {
            pos++;
            continue;
        }
        unsigned int sync = 0;
        while (gcr_track_start_ptr[pos] == 0xff) {
            if (++pos >= size) {
                pos = 0;
                wrapped = true;
            }
            // A track of nothing but 0xff would keep this loop turning forever, so it stops after
            // one full round.
            if (++sync >= size) {
                return nullptr;
            }
        }
        BYTE gcr[5];
        for (BYTE &b : gcr) {
            b = gcr_track_start_ptr[pos];
            if (++pos >= size) {
                pos = 0;
                wrapped = true;
            }
        }
        BYTE header[4];
        gcr_convert_GCR_to_4bytes(gcr, header);
        if (header[0] == 0x08 && header[2] == sector && header[3] == track) {
            return gcr_track_start_ptr + pos;
        }
    }
    return nullptr;
}

// From gcr_ptr, skips the rest of the header and the gap to the next 0xff run and returns the
// first byte behind that run. Wraps at the track end; returns nullptr on an empty track, when no
// sync comes within the limit, or when the track is all 0xff.
BYTE *gcr_find_sector_data(BYTE *gcr_ptr, BYTE *gcr_track_start_ptr, unsigned int gcr_current_track_size)
{
    const unsigned int size = gcr_current_track_size;
    if (size == 0) {
        return nullptr;
    }
    unsigned int pos = static_cast<unsigned int>(gcr_ptr - gcr_track_start_ptr) % size;

    unsigned int looked = 0;
    while (gcr_track_start_ptr[pos] != 0xff) {
        if (++looked >= data_search_limit) {
            return nullptr;
        }
        if (++pos >= size) {
            pos = 0;
        }
    }
    unsigned int sync = 0;
    while (gcr_track_start_ptr[pos] == 0xff) {
        if (++sync >= size) {
            return nullptr;
        }
        if (++pos >= size) {
            pos = 0;
        }
    }
    return gcr_track_start_ptr + pos;
}

namespace {

BYTE *find_data_block(BYTE *track_data, unsigned int size, unsigned int track, unsigned int sector)
{
    BYTE *header = gcr_find_sector_header(track, sector, track_data, size);
    if (header == nullptr) {
        return nullptr;
    }
    return gcr_find_sector_data(header, track_data, size);
}

} // namespace

int gcr_read_sector(BYTE *gcr_track_start_ptr, unsigned int gcr_current_track_size, BYTE *readdata,
                    unsigned int track, unsigned int sector)
{
    BYTE *data = find_data_block(gcr_track_start_ptr, gcr_current_track_size, track, sector);
    if (data == nullptr) {
        return -1;
    }
    BYTE block[GCR_DATA_BLOCK_BYTES];
    gcr_convert_GCR_to_sector(block, data, gcr_track_start_ptr, gcr_current_track_size);
    // Without the marker the sync found does not lead to a data block. readdata is written only
    // after this check, so a failed read leaves it as it was.
    if (block[0] != 0x07) {
        return -1;
    }
    memcpy(readdata, block + 1, 256);
    return 0;
}

// Replaces only the data block, marker and checksum included, at the place where the old one
// starts. Sync and header stay as they are, so the sector must already exist on the track;
// otherwise -1 is returned and nothing changes.
int gcr_write_sector(BYTE *gcr_track_start_ptr, unsigned int gcr_current_track_size, const BYTE *writedata,
                     unsigned int track, unsigned int sector)
{
    BYTE *data = find_data_block(gcr_track_start_ptr, gcr_current_track_size, track, sector);
    if (data == nullptr) {
        return -1;
    }
    BYTE block[GCR_DATA_BLOCK_BYTES];
    BYTE gcr[GCR_DATA_BLOCK_GCR_BYTES];
    build_data_block(block, writedata);
    encode_block(block, gcr, GCR_DATA_BLOCK_BYTES / 4);
    write_circular(gcr_track_start_ptr, gcr_current_track_size,
                   static_cast<unsigned int>(data - gcr_track_start_ptr), gcr, GCR_DATA_BLOCK_GCR_BYTES);
    return 0;
}
