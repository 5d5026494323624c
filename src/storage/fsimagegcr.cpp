// G64 images: raw GCR tracks of a 1541 disk with their speed zones.

#include <cstring>
#include <vector>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/fsimage.h"
#include "storage/gcr.h"

namespace {

log_t gcr_log = LOG_DEFAULT;

constexpr unsigned int g64_half_tracks = 84;
constexpr unsigned int g64_full_tracks = g64_half_tracks / 2;
// The 12-byte header ends here. With 84 entries of 4 bytes, the offset table runs from 12 to 347
// and the speed table from 348 to 683.
constexpr long g64_offset_table = 12;
// Lower bound for a stored track length when reading; the upper bound is NUM_MAX_BYTES_TRACK.
constexpr unsigned int min_track_length = 5000;
// Size reported for a track that has no record in the file. It equals the zone 0 length below.
constexpr unsigned int empty_track_size = 6250;
// Track length in bytes, indexed by speed zone 0 to 3.
constexpr unsigned int zone_track_size[4] = { 6250, 6666, 7142, 7692 };

FILE *fd_of(const disk_image_t *image)
{
    return static_cast<fsimage_media_t *>(image->media)->fd;
}

// Table entries are stored low byte first: the bytes ac 02 00 00 give 0x2ac = 684.
DWORD get_dword(const BYTE *p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16)
           | (static_cast<DWORD>(p[3]) << 24);
}

void put_dword(BYTE *p, DWORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

// A short read counts as failure. On success the stream stands right behind the bytes read, and
// the track readers rely on that: they fetch the two length bytes here and then fread the track
// data without another seek. With n = 0 only the seek can fail.
bool read_at(FILE *fd, long offset, void *buf, size_t n)
{
    return fseek(fd, offset, SEEK_SET) == 0 && fread(buf, 1, n, fd) == n;
}

// The offset and speed entries of the image's half tracks; entries past what the image's track
// count names stay 0, so a lowered count never reads past the tables.
struct g64_tables {
    unsigned int half_tracks = 0; // as the header names them
    DWORD offset[g64_half_tracks] = {};
    DWORD speed[g64_half_tracks] = {};
};

// Fills t from the file, with the entry count cut to the smallest of twice image->tracks, the
// header's half tracks and 84. With 35 tracks and 84 half tracks it reads 70 entries from each
// table. image->tracks must therefore be set before the call.
bool read_tables(const disk_image_t *image, g64_tables &t)
{
    FILE *fd = fd_of(image);
    BYTE half_tracks;
    if (!read_at(fd, 9, &half_tracks, 1)) {
        return false;
    }
    t.half_tracks = half_tracks;
    unsigned int entries = image->tracks > 0 ? static_cast<unsigned int>(image->tracks) * 2 : 0;
    if (entries > half_tracks) {
        entries = half_tracks;
    }
    if (entries > g64_half_tracks) {
        entries = g64_half_tracks;
    }
    BYTE raw[4 * g64_half_tracks];
    if (!read_at(fd, g64_offset_table, raw, 4 * entries)) {
        return false;
    }
    for (unsigned int i = 0; i < entries; i++) {
        t.offset[i] = get_dword(raw + 4 * i);
    }
    // The speed table follows the offsets of all the half tracks the header names.
    if (!read_at(fd, g64_offset_table + 4 * static_cast<long>(half_tracks), raw, 4 * entries)) {
        return false;
    }
    for (unsigned int i = 0; i < entries; i++) {
        t.speed[i] = get_dword(raw + 4 * i);
    }
    return true;
}

// Tracks count from 1. The sector and track routines call this before they use track - 1 as an
// index, which would wrap around for track 0.
bool track_in_image(const disk_image_t *image, unsigned int track)
{
    return track >= 1 && track <= g64_full_tracks && track <= static_cast<unsigned int>(image->tracks);
}

} // namespace

void fsimage_gcr_init(void)
{
    gcr_log = log_open("Filesystem Image GCR");
}

// Loads the whole disk from the file into image->gcr, which must exist, as must an open file.
// Returns -1 at the first bad track; tracks before it have been replaced in memory by then.
int fsimage_read_gcr_image(disk_image_t *image)
{
    FILE *fd = fd_of(image);
    gcr_t *gcr = image->gcr;
    BYTE header[12];
    if (!read_at(fd, 0, header, sizeof header)) {
        log_error(gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    if (memcmp(header, "GCR-1541", 8) != 0) {
        log_error(gcr_log, "Unexpected GCR header found.");
        return -1;
    }
    // Byte 9 must be exactly 84 here, while probe_g64 takes 70 to 84. Bytes 10 and 11 are the
    // largest track size, low byte first: 0x1ef8 = 7928.
    if (header[8] != 0 || header[9] != g64_half_tracks || header[10] != 0xf8 || header[11] != 0x1e) {
        log_error(gcr_log, "Unexpected GCR image file constants found, ZUVO is unable to work with.");
        return -1;
    }
    g64_tables t;
    if (!read_tables(image, t)) {
        log_error(gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    // Only even table entries are used: track k + 1 has entry 2 * k, and the odd entries in
    // between belong to the half tracks. Tracks beyond image->tracks have offset 0 in t and so
    // come out empty.
    for (unsigned int k = 0; k < g64_full_tracks; k++) {
        BYTE *data = gcr->data + k * NUM_MAX_BYTES_TRACK;
        BYTE *zones = gcr->speed_zone + k * NUM_MAX_BYTES_TRACK;
        // Preset before the offset is looked at, so a track without a record still gets defined
        // contents: 0xff throughout, zone 0 and 6250 bytes. gcr_find_sector_header finds no sector
        // in such a track.
        memset(data, 0xff, NUM_MAX_BYTES_TRACK);
        memset(zones, 0, NUM_MAX_BYTES_TRACK);
        gcr->track_size[k] = empty_track_size;
        const DWORD offset = t.offset[2 * k];
        if (offset == 0) {
            continue;
        }
        BYTE len[2];
        if (!read_at(fd, static_cast<long>(offset), len, 2)) {
            log_error(gcr_log, "Could not read GCR disk image.");
            return -1;
        }
        const unsigned int size = len[0] | (len[1] << 8);
        // The size is checked before the fread below, since data has room for NUM_MAX_BYTES_TRACK
        // bytes and the next track follows it in memory.
        if (size < min_track_length || size > NUM_MAX_BYTES_TRACK) {
            log_error(gcr_log, "Track field length %i is not supported.", size);
            return -1;
        }
        gcr->track_size[k] = size;
        if (fread(data, 1, size, fd) != size) {
            log_error(gcr_log, "Could not read GCR disk image.");
            return -1;
        }
        const DWORD speed = t.speed[2 * k];
        // A speed entry below 4 is itself the zone of the whole track. A larger value is the file
        // offset of a zone map.
        if (speed < 4) {
            memset(zones, static_cast<int>(speed), NUM_MAX_BYTES_TRACK);
            continue;
        }
        // The map packs four zones into a byte, rounded up: 6250 track bytes need (6250 + 3) / 4 =
        // 1563 map bytes.
        const unsigned int map_size = (size + 3) / 4;
        BYTE map[(NUM_MAX_BYTES_TRACK + 3) / 4];
        if (!read_at(fd, static_cast<long>(speed), map, map_size)) {
            log_error(gcr_log, "Could not read GCR disk image.");
            return -1;
        }
        // The first zone sits in the top two bits: a map byte of 0xe4 gives zones 3, 2, 1, 0.
        // Rounding up can set a few zones past the track's size, still within the array.
        for (unsigned int i = 0; i < map_size * 4; i++) {
            zones[i] = (map[i / 4] >> (6 - 2 * (i % 4))) & 3;
        }
    }
    return 0;
}

// Reads one track straight from the file, leaving image->gcr alone. gcr_data must have room for
// NUM_MAX_BYTES_TRACK bytes whatever the track's size, because the buffer is filled in full first.
// On a late failure the buffer and size may already have changed.
int fsimage_gcr_read_track(const disk_image_t *image, unsigned int track, BYTE *gcr_data, int *gcr_track_size)
{
    FILE *fd = fd_of(image);
    if (fd == nullptr) {
        log_error(gcr_log, "Attempt to read without disk image.");
        return -1;
    }
    // The offset table holds only the half tracks the header names.
    if (!track_in_image(image, track)) {
        log_error(gcr_log, "Track %i out of bounds.  Cannot read GCR track.", track);
        return -1;
    }
    BYTE half_tracks;
    BYTE raw[4];
    if (!read_at(fd, 9, &half_tracks, 1)) {
        log_error(gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    // Track 36 has entry 70. In a file that names 70 half tracks the entries end at 69, so reading
    // on would take a speed value for an offset.
    if (2 * (track - 1) >= half_tracks) {
        log_error(gcr_log, "Track %i out of bounds.  Cannot read GCR track.", track);
        return -1;
    }
    // Two 4-byte entries per full track make a step of 8: track 18 is at 12 + 8 * 17 = 148.
    if (!read_at(fd, g64_offset_table + 8 * static_cast<long>(track - 1), raw, 4)) {
        log_error(gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    memset(gcr_data, 0xff, NUM_MAX_BYTES_TRACK);
    *gcr_track_size = static_cast<int>(empty_track_size);
    const DWORD offset = get_dword(raw);
    // No record is not an error: the caller gets the 0xff track of 6250 bytes set up above.
    if (offset == 0) {
        return 0;
    }
    BYTE len[2];
    if (!read_at(fd, static_cast<long>(offset), len, 2)) {
        log_error(gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    const unsigned int size = len[0] | (len[1] << 8);
    if (size < min_track_length || size > NUM_MAX_BYTES_TRACK) {
        log_error(gcr_log, "Track field length %i is not supported.", size);
        return -1;
    }
    *gcr_track_size = static_cast<int>(size);
    if (fread(gcr_data, 1, size, fd) != size) {
        log_error(gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    return 0;
}

// Writes one track to the file, over its old record or as a new one at the end.
// gcr_track_start_ptr must point to NUM_MAX_BYTES_TRACK writable bytes, since the part behind
// gcr_track_size is cleared in the caller's buffer and the full length is written. A null
// gcr_speed_zone skips the zone checks.
int fsimage_gcr_write_track(disk_image_t *image, unsigned int track, int gcr_track_size, BYTE *gcr_speed_zone,
                            BYTE *gcr_track_start_ptr)
{
    FILE *fd = fd_of(image);
    if (fd == nullptr) {
        log_error(gcr_log, "Attempt to write without disk image.");
        return -1;
    }
    if (image->read_only) {
        log_error(gcr_log, "Attempt to write to read-only disk image.");
        return -1;
    }
    if (!track_in_image(image, track)) {
        log_error(gcr_log, "Track %i out of bounds.  Cannot write GCR track.", track);
        return -1;
    }
    if (gcr_track_size < 0 || gcr_track_size > NUM_MAX_BYTES_TRACK) {
        log_error(gcr_log, "Track field length %i is not supported.", gcr_track_size);
        return -1;
    }
    g64_tables t;
    if (!read_tables(image, t)) {
        log_error(gcr_log, "Could not read GCR disk image header.");
        return -1;
    }
    // The full track's place in both tables: track 18 has entry 34.
    const unsigned int entry = 2 * (track - 1);
    const unsigned int size = static_cast<unsigned int>(gcr_track_size);
    // A track the header has no table entry for would land its offset in the speed table.
    if (entry >= t.half_tracks) {
        log_error(gcr_log, "Track %i out of bounds.  Cannot write GCR track.", track);
        return -1;
    }

    // Refused before anything is written, so the file is never left half changed.
    if (gcr_speed_zone != nullptr) {
        // A plain speed entry holds one zone for the whole track, so mixed zones have no form it
        // could take.
        for (unsigned int i = 0; i < size; i++) {
            if (gcr_speed_zone[i] != gcr_speed_zone[0]) {
                log_error(gcr_log, "Saving different speed zones is not supported yet.");
                return -1;
            }
        }
        // From 4 up the entry points to a zone map in the file, which this routine does not
        // rewrite.
        if (t.speed[entry] >= 4) {
            log_error(gcr_log, "Adding new speed zones is not supported yet.");
            return -1;
        }
    }

    long offset = static_cast<long>(t.offset[entry]);
    const bool append = offset == 0;
    if (append) {
        // ftell runs only after a successful seek. The end of the file becomes the offset of the
        // new record.
        if (fseek(fd, 0, SEEK_END) != 0 || (offset = ftell(fd)) < 0) {
            log_error(gcr_log, "Could not extend GCR disk image.");
            return -1;
        }
    }

    // The record on disk has a fixed size, two length bytes and NUM_MAX_BYTES_TRACK data bytes. In
    // the template's layout a track can thus change its length without running into the next
    // record. Clearing the tail keeps stale buffer contents out of the file.
    memset(gcr_track_start_ptr + size, 0, NUM_MAX_BYTES_TRACK - size);
    const BYTE len[2] = { static_cast<BYTE>(size), static_cast<BYTE>(size >> 8) };
    bool ok = fseek(fd, offset, SEEK_SET) == 0 && fwrite(len, 1, 2, fd) == 2
              && fwrite(gcr_track_start_ptr, 1, NUM_MAX_BYTES_TRACK, fd) == NUM_MAX_BYTES_TRACK;
    // The new record's offset goes into the table only once the record is there.
    if (ok && append) {
        BYTE raw[4];
        put_dword(raw, static_cast<DWORD>(offset));
        ok = fseek(fd, g64_offset_table + 4 * static_cast<long>(entry), SEEK_SET) == 0 && fwrite(raw, 1, 4, fd) == 4;
    }
    // Buffered output may fail only when flushed, so success is reported after fflush.
    if (!ok || fflush(fd) != 0) {
        log_error(gcr_log, "Could not write GCR disk image.");
        return -1;
    }
    return 0;
}

namespace {

// The GCR data and size of a track: the loaded disk when a true drive holds one, else the file.
bool fetch_track(const disk_image_t *image, unsigned int track, std::vector<BYTE> &local, BYTE *&data,
                 unsigned int &size)
{
    // data points into the loaded disk here, so a sector written through it changes the drive's
    // copy at once. There is no range check on track; callers run track_in_image first.
    if (image->gcr != nullptr) {
        data = image->gcr->data + (track - 1) * NUM_MAX_BYTES_TRACK;
        size = image->gcr->track_size[track - 1];
        if (size > NUM_MAX_BYTES_TRACK) {
            size = NUM_MAX_BYTES_TRACK;
        }
        return true;
    }
    // data will point into local, so the caller has to keep the vector alive, at its size, as long
    // as it uses data.
    local.assign(NUM_MAX_BYTES_TRACK, 0);
    int local_size = 0;
    if (fsimage_gcr_read_track(image, track, local.data(), &local_size) < 0) {
        log_error(gcr_log, "Cannot read track %i from GCR image.", track);
        return false;
    }
    data = local.data();
    size = static_cast<unsigned int>(local_size);
    return true;
}

} // namespace

// Finds the sector by its header in the GCR stream and decodes 256 bytes into buf. Returns -1 when
// the track is out of range or unreadable, or when no usable header and data block are found.
int fsimage_gcr_read_sector(const disk_image_t *image, BYTE *buf, unsigned int track, unsigned int sector)
{
    if (!track_in_image(image, track)) {
        log_error(gcr_log, "Track %i out of bounds.  Cannot read GCR track.", track);
        return -1;
    }
    std::vector<BYTE> local;
    BYTE *data;
    unsigned int size;
    if (!fetch_track(image, track, local, data, size)) {
        return -1;
    }
    if (gcr_read_sector(data, size, buf, track, sector) < 0) {
        log_error(gcr_log, "Cannot find track: %i sector: %i within GCR image.", track, sector);
        return -1;
    }
    return 0;
}

// Works on a whole track: fetch it, replace the sector's data block in memory, then write the
// complete track back. With a loaded disk the change stays in image->gcr even if the write to the
// file fails.
int fsimage_gcr_write_sector(const disk_image_t *image, const BYTE *buf, unsigned int track, unsigned int sector)
{
    if (!track_in_image(image, track)) {
        log_error(gcr_log, "Track %i out of bounds.  Cannot write GCR sector", track);
        return -1;
    }
    std::vector<BYTE> local;
    BYTE *data;
    unsigned int size;
    if (!fetch_track(image, track, local, data, size)) {
        return -1;
    }
    if (gcr_write_sector(data, size, buf, track, sector) < 0) {
        log_error(gcr_log, "Could not find track %i sector %i in disk image", track, sector);
        return -1;
    }
    // Zones are known only for a loaded disk. Null tells fsimage_gcr_write_track to leave its zone
    // checks out.
    BYTE *zones = image->gcr != nullptr ? image->gcr->speed_zone + (track - 1) * NUM_MAX_BYTES_TRACK : nullptr;
    if (disk_image_write_track(const_cast<disk_image_t *>(image), track, static_cast<int>(size), zones, data) < 0) {
        log_error(gcr_log, "Failed writing track %i to disk image.", track);
        return -1;
    }
    return 0;
}

// Writes strictly in sequence, without seeking: header, offset table, speed table, then 42 track
// records. The offsets are computed beforehand, so the order and sizes of these writes must match
// them.
int fsimage_gcr_create_template(FILE *fd, log_t log)
{
    static const BYTE header[12] = { 'G', 'C', 'R', '-', '1', '5', '4', '1', 0, g64_half_tracks, 0xf8, 0x1e };
    if (fwrite(header, 1, sizeof header, fd) != sizeof header) {
        log_error(log, "Cannot write GCR header.");
        return -1;
    }
    BYTE table[4 * g64_half_tracks] = {};
    for (unsigned int i = 0; i < g64_full_tracks; i++) {
        // 684 = 12 + 2 * 336 is the end of both tables, and 7930 = 2 + 7928 is one record. Track
        // 18, with i = 17, lies at 684 + 134810 = 135494. The step of 8 leaves the half tracks in
        // between at 0, meaning no record.
        put_dword(table + 8 * i, 684 + 7930 * i);
    }
    if (fwrite(table, 1, sizeof table, fd) != sizeof table) {
        log_error(log, "Cannot write track header.");
        return -1;
    }
    memset(table, 0, sizeof table);
    for (unsigned int i = 0; i < g64_full_tracks; i++) {
        // Takes the track number from 0, hence i here and track - 1 further down. The result is a
        // zone below 4, which readers take for the whole track.
        put_dword(table + 8 * i, disk_image_speed_map_1541(i));
    }
    if (fwrite(table, 1, sizeof table, fd) != sizeof table) {
        log_error(log, "Cannot write speed header.");
        return -1;
    }
    BYTE block[GCR_DATA_BLOCK_BYTES] = {};
    // 0x07 marks a data block. The checksum is the XOR of 256 zero bytes, so the zero already in
    // the block is the right value.
    block[0] = 0x07;
    std::vector<BYTE> record(2 + NUM_MAX_BYTES_TRACK);
    for (unsigned int track = 1; track <= g64_full_tracks; track++) {
        const unsigned int size = zone_track_size[disk_image_speed_map_1541(track - 1)];
        record[0] = static_cast<BYTE>(size);
        record[1] = static_cast<BYTE>(size >> 8);
        BYTE *data = record.data() + 2;
        // Supplies the gap bytes, which gcr_convert_sector_to_GCR skips, and the rest of the
        // record behind the last sector.
        memset(data, 0x55, NUM_MAX_BYTES_TRACK);
        const unsigned int sectors = disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, track);
        for (unsigned int s = 0; s < sectors; s++) {
            // A sector takes 354 bytes, so a step of 360 leaves 6 gap bytes. The 21 sectors of
            // track 1 end by 7560, inside that track's 7692 bytes.
            gcr_convert_sector_to_GCR(block, data + 360 * s, track, s, 0xa0, 0xa0, 0);
        }
        if (fwrite(record.data(), 1, record.size(), fd) != record.size()) {
            log_error(log, "Cannot write track data.");
            return -1;
        }
    }
    return 0;
}
