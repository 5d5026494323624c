// Disk images on a true drive: an attached image becomes the unit's GCR tracks (a G64 read as it
// is, a sector image coded track by track in the 1541 layout), and the track the drive wrote is
// decoded again into the image's sectors, with the policy for growing a 35-track D64 to 40.

#include <array>
#include <cstring>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/rotation.h"
#include "frame/log.h"
#include "storage/diskimage.h"
#include "storage/fsimage.h"
#include "storage/gcr.h"

// Tracks live in the drive's own GCR buffer, and an attached image is pointed at that same buffer
// instead of getting a copy. Attaching checks unit and type, then fills the buffer either from a
// G64 or by coding each sector at a fixed step. Going back, one track is decoded at a time: the
// one under the head, and only when gcr_dirty_track is set. The track number comes from
// current_half_track, so the writeback must run before the head is moved, before the buffer is
// cleared and before drive->image is dropped. The detach and the last-read helper keep to that
// order.
int ui_extend_image_dialog(void);

namespace {

log_t driveimage_log = LOG_ERR;

// length is the size of a track in GCR bytes, and gap is the number of filler bytes left after
// each coded sector. Sector n of a track starts at n * (GCR_SECTOR_BYTES + gap).
struct zone_layout_t {
    int length;
    int gap;
};

// By speed zone 0..3.
constexpr zone_layout_t zones[4] = { { 6250, 9 }, { 6666, 12 }, { 7142, 17 }, { 7692, 8 } };

constexpr BYTE BLOCK_MARK = 0x07;

// track counts from 1, and each track has a slot of NUM_MAX_BYTES_TRACK bytes whatever its real
// size, so track 18 starts 17 slots in. Track 0 would point before the buffer; callers must pass 1
// to MAX_GCR_TRACKS.
BYTE *track_data(drive_t *drive, int track)
{
    return drive->gcr->data + (size_t)(track - 1) * NUM_MAX_BYTES_TRACK;
}

// index counts from 0, unlike the track number of track_data. The zone is kept twice, as the
// track's length and as one entry per byte of the slot, because a G64 track is written with its
// speeds as a per-byte array.
void set_zone(drive_t *drive, int index, unsigned int zone)
{
    drive->gcr->track_size[index] = (unsigned int)zones[zone & 3].length;
    std::memset(drive->gcr->speed_zone + (size_t)index * NUM_MAX_BYTES_TRACK, (int)(zone & 3), NUM_MAX_BYTES_TRACK);
}

// The head writes bit by bit, so what the drive wrote (a formatted track above all) starts at any
// bit of the track buffer, while the sector search works on bytes. The track seen from each of
// the eight bit phases; phase k begins k bits into the buffer and wraps round its end.
class track_phases_t {
public:
    track_phases_t(BYTE *data, unsigned int size) : data_(data), size_(size) {}

    // Each shifted copy is made at its first request and then kept, so a later change of the track
    // buffer does not show in it. Phase 0 is the buffer itself. size_ must not be 0, as it is the
    // divisor of the wrap below.
    BYTE *phase(unsigned int k)
    {
        if (k == 0) {
            return data_;
        }
        std::vector<BYTE> &v = shifted_[k];
        if (v.empty()) {
            v.resize(size_);
            for (unsigned int i = 0; i < size_; i++) {
                const unsigned int next = data_[(i + 1) % size_];
                // The byte takes its high bits from this byte and its low k bits from the top of
                // the next. With k = 3, 0xB3 followed by 0x5F gives 0x98 | 0x02 = 0x9A.
                v[i] = (BYTE)((data_[i] << k) | (next >> (8 - k)));
            }
        }
        return v.data();
    }

private:
    BYTE *data_;
    unsigned int size_;
    // Entry 0 stays empty, since phase 0 needs no copy.
    std::array<std::vector<BYTE>, 8> shifted_;
};

// sector counts from 0, so sector + 1 whole steps must fit in the track. For sector 19 in zone 2
// the test is 20 * (GCR_SECTOR_BYTES + 17) <= 7142.
bool sector_fits(unsigned int zone, unsigned int sector)
{
    const zone_layout_t &z = zones[zone & 3];
    return (sector + 1) * (unsigned int)(GCR_SECTOR_BYTES + z.gap) <= (unsigned int)z.length;
}

// Error information lies where a 36th track would go; growing the file would overwrite it.
bool has_error_info(const disk_image_t *image)
{
    // The device test has to come first: media is cast to the file image's type, which holds only
    // for DISK_IMAGE_DEVICE_FS.
    return image->device == DISK_IMAGE_DEVICE_FS && image->media != nullptr
           && ((const fsimage_media_t *)image->media)->error_info != nullptr;
}

// Passing this test does not mean that GCR tracks get built. D80, D81 and D82 images pass for
// their drives, yet the attach still returns -1 for them after it has taken over the read-only
// flag and the attach clock.
bool image_suits(int image_type, int drive_type)
{
    switch (image_type) {
    case DISK_IMAGE_TYPE_ZVX:
    case DISK_IMAGE_TYPE_G64:
    case DISK_IMAGE_TYPE_D64:
    case DISK_IMAGE_TYPE_D67:
        switch (drive_type) {
        case DRIVE_TYPE_1541:
        case DRIVE_TYPE_1541II:
        case DRIVE_TYPE_1551:
        case DRIVE_TYPE_1570:
        case DRIVE_TYPE_1571:
        case DRIVE_TYPE_1571CR:
        case DRIVE_TYPE_2031:
        case DRIVE_TYPE_2040:
        case DRIVE_TYPE_3040:
        case DRIVE_TYPE_4040:
            return true;
        default:
            return false;
        }
    case DISK_IMAGE_TYPE_D71:
        return drive_type == DRIVE_TYPE_1571 || drive_type == DRIVE_TYPE_1571CR;
    case DISK_IMAGE_TYPE_D81:
        return drive_type == DRIVE_TYPE_1581;
    case DISK_IMAGE_TYPE_D80:
    case DISK_IMAGE_TYPE_D82:
        return drive_type == DRIVE_TYPE_1001 || drive_type == DRIVE_TYPE_8050 || drive_type == DRIVE_TYPE_8250;
    default:
        return false;
    }
}

// The types for which the attach can build or load tracks. The detach refuses other types while
// the drive holds an image.
bool keeps_gcr(int image_type)
{
    return image_type == DISK_IMAGE_TYPE_ZVX || image_type == DISK_IMAGE_TYPE_G64 || image_type == DISK_IMAGE_TYPE_D64
           || image_type == DISK_IMAGE_TYPE_D71 || image_type == DISK_IMAGE_TYPE_D67;
}

// Units 8 to 11 map to drive_context 0 to 3. The range test must precede the index, because unit
// is unsigned and unit - 8 would wrap for smaller numbers.
drive_t *drive_of_unit(unsigned int unit)
{
    if (unit < 8 || unit > 11 || drive_context[unit - 8] == nullptr) {
        return nullptr;
    }
    return drive_context[unit - 8]->drive;
}

// Codes every track of a sector image; an unreadable sector leaves its place as filler.
void build_tracks(drive_t *drive, disk_image_t *image)
{
    bool d71 = image->type == DISK_IMAGE_TYPE_D71;
    int tracks = image->tracks < MAX_GCR_TRACKS ? image->tracks : MAX_GCR_TRACKS;
    for (int track = 1; track <= tracks; track++) {
        BYTE *data = track_data(drive, track);
        // 0x55 is 01010101 in bits, so the filler between sectors has no run of ones that could
        // pass for a sync mark.
        std::memset(data, 0x55, NUM_MAX_BYTES_TRACK);
        // Both speed maps count tracks from 0, hence the track - 1.
        unsigned int zone = d71 ? disk_image_speed_map_1571((unsigned int)track - 1)
                                : disk_image_speed_map_1541((unsigned int)track - 1);
        int step = GCR_SECTOR_BYTES + zones[zone & 3].gap;
        unsigned int sectors = disk_image_sector_per_track((unsigned int)image->type, (unsigned int)track);
        for (unsigned int sector = 0; sector < sectors; sector++) {
            BYTE buffer[GCR_DATA_BLOCK_BYTES] = {};
            // The data goes in from byte 1, which leaves byte 0 for the block mark and byte 257
            // for the checksum. A negative result means no data; positive results are error codes
            // to be reproduced on the track.
            int rc = disk_image_read_sector(image, buffer + 1, (unsigned int)track, sector);
            if (rc < 0) {
                log_error(drive->log, "Cannot read T:%d S:%d from disk image.", track, (int)sector);
                continue;
            }
            // Code 21 affects the whole track: sectors already coded are wiped too, and the
            // all-zero track holds no sync at all.
            if (rc == 21) {
                std::memset(data, 0, NUM_MAX_BYTES_TRACK);
                break;
            }
            if (!sector_fits(zone, sector)) {
                break;  // a D67's twentieth sector of tracks 18-24 has no room in the zone
            }
            // Read errors are rebuilt in the coded data: code 22 gets a wrong block mark, and code
            // 23 an inverted checksum.
            buffer[0] = rc == 22 ? 0xff : BLOCK_MARK;
            BYTE sum = 0;
            for (int i = 1; i <= 256; i++) {
                // The checksum is the XOR of the 256 data bytes. A sector with 0x12, 0x34 and
                // zeros otherwise gives 0x26, or 0xD9 when code 23 inverts it.
                sum ^= buffer[i];
            }
            buffer[257] = rc == 23 ? (BYTE)~sum : sum;
            gcr_convert_sector_to_GCR(buffer, data + sector * (unsigned int)step, (unsigned int)track, sector,
                                      drive->disk_id[0], drive->disk_id[1], (BYTE)rc);
        }
    }
}

void extend_image(drive_t *drive)
{
    disk_image_t *image = drive->image;
    // With tracks at 40, the writeback's test for a track past the end no longer holds for tracks
    // 36 to 40, so a file is grown only once. The new sectors are filled with zeros; a failed
    // write is logged and the loop goes on.
    image->tracks = 40;
    BYTE zero[256] = {};
    for (unsigned int track = 36; track <= 40; track++) {
        unsigned int sectors = disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, track);
        for (unsigned int sector = 0; sector < sectors; sector++) {
            if (disk_image_write_sector(image, zero, track, sector) < 0) {
                log_error(drive->log, "Could not update T:%d S:%d.", (int)track, (int)sector);
            }
        }
    }
}

}  // namespace

void drive_image_init(void)
{
    driveimage_log = log_open("DriveImage");
}

// Sets sizes and speeds for the first 42 tracks by the 1541 map and leaves the track data as it
// is. Without a GCR buffer it does nothing.
void drive_image_init_track_size_d64(drive_t *drive)
{
    if (drive->gcr == nullptr) {
        return;
    }
    for (int i = 0; i < 42; i++) {
        set_zone(drive, i, disk_image_speed_map_1541((unsigned int)i));
    }
}

int drive_image_attach(struct disk_image_s *image, unsigned int unit)
{
    drive_t *drive = drive_of_unit(unit);
    if (drive == nullptr || image == nullptr || !image_suits(image->type, drive->type)) {
        return -1;
    }
    drive->read_only = image->read_only;
    drive->attach_clk = *drive->clk;
    // detach_clk is set by the detach, so attach_detach_clk is stamped only when a disk has left
    // this drive before.
    if (drive->detach_clk != 0) {
        drive->attach_detach_clk = *drive->clk;
    }
    // A refusal to extend belongs to one disk; a new one may be asked about again.
    drive->ask_extend_disk_image = 1;
    if (image->type == DISK_IMAGE_TYPE_D81 || image->type == DISK_IMAGE_TYPE_D80
        || image->type == DISK_IMAGE_TYPE_D82 || drive->gcr == nullptr) {
        return -1;
    }

    disk_image_attach_log(image, drive->log, unit);
    // The image works directly on the drive's buffer, so this must be set before the G64 read
    // below.
    image->gcr = drive->gcr;
    drive->image = image;

    if (image->type == DISK_IMAGE_TYPE_G64) {
        if (disk_image_read_gcr_image(image) < 0) {
            // With no image set, the writeback returns at once, so a failed attach cannot lead to
            // writes into this file.
            drive->image = nullptr;
            return -1;
        }
        drive->gcr_image_loaded = 1;
        drive_set_half_track(drive->current_half_track, drive);
        return 0;
    }

    BYTE bam[256];
    // Any result but 0 refuses the disk, error codes included, though build_tracks accepts such
    // codes on other sectors. Without this sector there is no disk ID to code into the tracks.
    if (disk_image_read_sector(image, bam, 18, 0) != 0) {
        drive->image = nullptr;
        return -1;
    }
    drive->disk_id[0] = bam[162];
    drive->disk_id[1] = bam[163];

    bool d64_kind = image->type == DISK_IMAGE_TYPE_D64 || image->type == DISK_IMAGE_TYPE_ZVX
                    || image->type == DISK_IMAGE_TYPE_D67;
    switch (drive->type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_2031:
        if (d64_kind) {
            drive_image_init_track_size_d64(drive);
        }
        break;
    default:
        break;
    }
    // This loop comes second, so for a 2031 it replaces the 1541 zones set just above.
    if (image->type == DISK_IMAGE_TYPE_D71 || drive->type == DRIVE_TYPE_1571 || drive->type == DRIVE_TYPE_1571CR
        || drive->type == DRIVE_TYPE_2031) {
        for (int i = 0; i < MAX_GCR_TRACKS; i++) {
            set_zone(drive, i, disk_image_speed_map_1571((unsigned int)i));
        }
    }
    // The head stays where it is, but its half track is set again now that the track sizes may
    // have changed.
    drive_set_half_track(drive->current_half_track, drive);
    // Needs disk_id from above, as the ID is passed along with every sector that is coded.
    build_tracks(drive, image);
    drive->gcr_image_loaded = 1;
    return 0;
}

int drive_image_detach(struct disk_image_s *image, unsigned int unit)
{
    drive_t *drive = drive_of_unit(unit);
    if (drive == nullptr) {
        return -1;
    }
    // A drive without an image skips this check and is still reset, with 0 as the result. A
    // refusal leaves before anything has changed.
    if (drive->image != nullptr) {
        if (image == nullptr || !keeps_gcr(image->type)) {
            return -1;
        }
        disk_image_detach_log(image, drive->log, unit);
    }
    // Must come before the buffer is zeroed and drive->image is dropped, or the last written track
    // would be lost.
    drive_gcr_data_writeback(drive);
    if (drive->gcr != nullptr) {
        std::memset(drive->gcr->data, 0, sizeof drive->gcr->data);
    }
    drive->image = nullptr;
    drive->gcr_image_loaded = 0;
    drive->read_only = 0;
    drive->detach_clk = *drive->clk;
    return 0;
}

void drive_gcr_data_writeback(drive_t *drive)
{
    disk_image_t *image = drive->image;
    if (image == nullptr || !drive->gcr_dirty_track || drive->gcr == nullptr) {
        return;
    }
    // Two half tracks share one track: 36 and 37 both give 18.
    int track = drive->current_half_track / 2;
    if (track < 1 || track > MAX_GCR_TRACKS) {
        return;
    }
    BYTE *data = track_data(drive, track);
    unsigned int size = drive->gcr->track_size[track - 1];

    // A G64 keeps the raw track, so nothing is decoded and the bytes go out with their speeds.
    if (image->type == DISK_IMAGE_TYPE_G64) {
        disk_image_write_track(image, (unsigned int)track, (int)size,
                               drive->gcr->speed_zone + (size_t)(track - 1) * NUM_MAX_BYTES_TRACK, data);
        drive->gcr_dirty_track = 0;
        return;
    }

    unsigned int sectors = 0;
    if (image->type == DISK_IMAGE_TYPE_D64 || image->type == DISK_IMAGE_TYPE_ZVX) {
        if (track > 40) {
            return;
        }
        sectors = disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, (unsigned int)track);
        if (track > image->tracks) {
            int policy = drive->extend_image_policy;
            if (policy != DRIVE_EXTEND_NEVER && has_error_info(image)) {
                log_warning(drive->log, "Disk image has error information: not extended to 40 tracks.");
                policy = DRIVE_EXTEND_NEVER;
            }
            switch (policy) {
            case DRIVE_EXTEND_ASK:
                // After one refusal the question is not put again for this disk, and its tracks
                // past the end are not written.
                if (!drive->ask_extend_disk_image) {
                    return;
                }
                if (!ui_extend_image_dialog()) {
                    drive->ask_extend_disk_image = 0;
                    return;
                }
                extend_image(drive);
                break;
            case DRIVE_EXTEND_ACCESS:
                drive->ask_extend_disk_image = 1;
                extend_image(drive);
                break;
            default:
                drive->ask_extend_disk_image = 1;
                return;
            }
        }
    } else if (image->type == DISK_IMAGE_TYPE_D67) {
        if (track > image->tracks) {
            return;
        }
        sectors = disk_image_sector_per_track(DISK_IMAGE_TYPE_D67, (unsigned int)track);
    } else if (image->type == DISK_IMAGE_TYPE_D71) {
        if (track > 70) {
            return;
        }
        sectors = disk_image_sector_per_track(DISK_IMAGE_TYPE_D71, (unsigned int)track);
    }

    // Cleared before the decoding, so a sector that fails below is logged once and not tried again
    // until the drive writes to the track.
    drive->gcr_dirty_track = 0;
    // A size of 0 would divide by zero in the phase copies and in the bit arithmetic below.
    if (size == 0) {
        return;
    }
    unsigned int zone = image->type == DISK_IMAGE_TYPE_D71 ? disk_image_speed_map_1571((unsigned int)track - 1)
                                                           : disk_image_speed_map_1541((unsigned int)track - 1);
    track_phases_t phases(data, size);
    for (unsigned int sector = 0; sector < sectors; sector++) {
        if (image->type == DISK_IMAGE_TYPE_D67 && !sector_fits(zone, sector)) {
            continue;  // never coded, so nothing of the drive's to write
        }
        BYTE *header = nullptr;
        unsigned int k = 0;
        // The k++ still runs after a hit, so the matching phase is k - 1: a header found in phase
        // 2 leaves k at 3.
        for (; k < 8 && header == nullptr; k++) {
            header = gcr_find_sector_header((unsigned int)track, sector, phases.phase(k), size);
        }
        if (header == nullptr) {
            log_error(drive->log, "Could not find header of T:%d S:%d.", track, (int)sector);
            continue;
        }
        // The data block may have been written later than its header, at another phase.
        const unsigned int header_bit = (unsigned int)(header - phases.phase(k - 1)) * 8 + (k - 1);
        BYTE buffer[GCR_DATA_BLOCK_BYTES];
        bool sync_found = false;
        bool block_found = false;
        for (unsigned int j = 0; j < 8 && !block_found; j++) {
            // The search starts with the header's own phase and then tries the other seven in
            // turn.
            const unsigned int d = (k - 1 + j) % 8;
            BYTE *start = phases.phase(d);
            // Turns the header's bit position into a byte of phase d, rounded down. A header at
            // byte 100 of phase 2 is bit 802: phase 2 starts at byte 100, phase 3 at 799 / 8 = 99.
            // Adding 8 * size keeps the unsigned difference from wrapping when header_bit is less
            // than d.
            const unsigned int bit = (header_bit + 8 * size - d) % (8 * size);
            BYTE *block = gcr_find_sector_data(start + bit / 8, start, size);
            if (block == nullptr) {
                continue;
            }
            sync_found = true;
            gcr_convert_GCR_to_sector(buffer, block, start, size);
            // A sync may be found in a phase where the bytes after it decode to nonsense; only the
            // block mark proves the phase right. sync_found stays set, so the two failures get
            // different messages.
            block_found = buffer[0] == BLOCK_MARK;
        }
        if (!sync_found) {
            log_error(drive->log, "Could not find data sync of T:%d S:%d.", track, (int)sector);
            continue;
        }
        if (!block_found) {
            log_error(drive->log, "Could not find data block id of T:%d S:%d.", track, (int)sector);
            continue;
        }
        // Skips the block mark; the 256 data bytes follow it.
        if (disk_image_write_sector(image, buffer + 1, (unsigned int)track, sector) < 0) {
            log_error(drive->log, "Could not update T:%d S:%d.", track, (int)sector);
        }
    }
}

// Covers just the track under each drive's head, which is the one that gcr_dirty_track speaks of.
void drive_gcr_data_writeback_all(void)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        if (drive_context[dnr] != nullptr) {
            drive_gcr_data_writeback(drive_context[dnr]->drive);
        }
    }
}

// The listed types share one zero-page layout: the ID goes in twice, the track at $18 and $22, the
// sector at $19. Other types keep their RAM untouched.
void drive_set_disk_memory(BYTE *id, unsigned int track, unsigned int sector, drive_context_t *drv)
{
    switch (drv->drive->type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR: {
        BYTE *ram = drv->cpud->drive_ram;
        ram[0x12] = ram[0x16] = id[0];
        ram[0x13] = ram[0x17] = id[1];
        ram[0x18] = (BYTE)track;
        ram[0x19] = (BYTE)sector;
        ram[0x22] = (BYTE)track;
        break;
    }
    default:
        break;
    }
}

void drive_set_last_read(unsigned int track, unsigned int sector, BYTE *buffer, drive_context_t *drv)
{
    (void)sector;
    drive_t *drive = drv->drive;
    // The writeback takes its track from the head position, so it must precede the move. Track 18
    // then becomes half track 36.
    drive_gcr_data_writeback(drive);
    drive_set_half_track((int)track * 2, drive);
    switch (drive->type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
        // buffer must hold 256 bytes; they land at $0400 in the drive's RAM.
        std::memcpy(drv->cpud->drive_ram + 0x400, buffer, 256);
        break;
    default:
        break;
    }
}
