// The virtual drive's block allocation map: where each format keeps a track's free count and
// bitmap, reading and writing it, allocation and freeing, and formatting.

#include <cstring>

#include "frame/log.h"
#include "storage/cbmdos.h"
#include "storage/diskimage.h"
#include "storage/vdrive.h"
#include "storage/vdrive_internal.h"

namespace {

// Tracks which blocks of a disk are free, working on a copy of the BAM held as consecutive
// 256-byte sectors. vdrive_bam_read_bam fills that copy, and vdrive_bam_get_track_entry hides the
// layout of each format by returning pointers to a track's count and bitmap. Allocation, freeing
// and counting go through those pointers. A set bit means a free block, and the count byte must
// move together with the bits. Changes stay in memory until vdrive_bam_write_bam puts them on the
// disk.
struct bam_sectors_t {
    unsigned int count;
    BYTE ts[5][2];
};

// In buffer order; the header sector comes first.
const bam_sectors_t bam_sectors[6] = {
    {1, {{18, 0}}},
    {2, {{18, 0}, {53, 0}}},
    {3, {{40, 0}, {40, 1}, {40, 2}}},
    {3, {{39, 0}, {38, 0}, {38, 3}}},
    {5, {{39, 0}, {38, 0}, {38, 3}, {38, 6}, {38, 9}}},
    {1, {{18, 0}}},
};

// The distance in sectors from one block of a file to the next on the same track.
unsigned int interleave(unsigned int format)
{
    switch (format) {
    case VDRIVE_IMAGE_FORMAT_1541:
    case VDRIVE_IMAGE_FORMAT_2040:
        return 10;
    case VDRIVE_IMAGE_FORMAT_1571:
    case VDRIVE_IMAGE_FORMAT_8050:
        return 6;
    case VDRIVE_IMAGE_FORMAT_1581:
        return 1;
    case VDRIVE_IMAGE_FORMAT_8250:
        return 7;
    default:
        log_message(vdrive_log, "Unknown disk type %i.  Using interleave 10.", (int)format);
        return 10;
    }
}

// Takes the lowest free sector of the track and marks it used. A track without a BAM entry gives
// false, and *sector is written only on success.
bool alloc_on_track(vdrive_t *vdrive, BYTE *bam, unsigned int track, unsigned int *sector)
{
    unsigned int max = vdrive_get_max_sectors(vdrive->image_format, track);
    // The limit of 256 stops the loop when an unknown format makes max the largest unsigned value.
    for (unsigned int s = 0; s < max && s < 256; s++) {
        if (vdrive_bam_allocate_sector(vdrive->image_format, bam, track, s)) {
            *sector = s;
            return true;
        }
    }
    return false;
}

bool alloc_down(vdrive_t *vdrive, BYTE *bam, unsigned int from, unsigned int *track, unsigned int *sector)
{
    // t is unsigned; the test against 1 ends the loop at 0 before it could wrap. A start of 0
    // finds nothing.
    for (unsigned int t = from; t >= 1; t--) {
        if (alloc_on_track(vdrive, bam, t, sector)) {
            *track = t;
            return true;
        }
    }
    return false;
}

// Tries tracks upwards to the end of the disk; a start beyond num_tracks gives false.
bool alloc_up(vdrive_t *vdrive, BYTE *bam, unsigned int from, unsigned int *track, unsigned int *sector)
{
    for (unsigned int t = from; t <= vdrive->num_tracks; t++) {
        if (alloc_on_track(vdrive, bam, t, sector)) {
            *track = t;
            return true;
        }
    }
    return false;
}

// Fills the whole area, then copies at most 16 characters of the name. In the header the area also
// spans the disk id and the bytes after it, so those must be written after this call. A null name
// leaves just the fill.
void put_name(BYTE *at, unsigned int area, const char *name)
{
    memset(at, CBMDOS_NAME_FILL, area);
    if (name != nullptr) {
        size_t n = strlen(name);
        memcpy(at, name, n > 16 ? 16 : n);
    }
}

// A null id leaves what is there: the fill in a header, zeros in the 1581's further BAM sectors.
void put_id(BYTE *at, const BYTE *id)
{
    if (id != nullptr) {
        at[0] = id[0];
        at[1] = id[1];
    }
}

// The track range runs from first up to but not including after_last. vdrive_bam_get_track_entry
// reads these two bytes to find the sector responsible for a track.
void put_8050_bam_sector(BYTE *s, BYTE link_track, BYTE link_sector, BYTE first, BYTE after_last)
{
    s[0] = link_track;
    s[1] = link_sector;
    s[2] = 0x43;
    s[4] = first;
    s[5] = after_last;
}

}  // namespace

int vdrive_bam_get_track_entry(unsigned int format, BYTE *bam, unsigned int track, BYTE **count, BYTE **bitmap,
                               unsigned int *bitmap_bytes)
{
    switch (format) {
    case VDRIVE_IMAGE_FORMAT_1541:
    case VDRIVE_IMAGE_FORMAT_2040:
    case VDRIVE_IMAGE_FORMAT_1571:
        // Tracks 1 to 35 have four bytes each, count then bitmap, so track 18 starts at 72. Tracks
        // 36 to 42 of the single-sided formats continue at 192. The 1571 splits its second side:
        // track 53 has its count at 238 in the first sector and its bitmap at 307 in the second.
        if (track >= 1 && track <= 35) {
            *count = bam + 4 * track;
            *bitmap = *count + 1;
        } else if (format != VDRIVE_IMAGE_FORMAT_1571 && track >= 36 && track <= 42) {
            *count = bam + 4 * track + 48;
            *bitmap = *count + 1;
        } else if (format == VDRIVE_IMAGE_FORMAT_1571 && track >= 36 && track <= 70) {
            *count = bam + 221 + (track - 36);
            *bitmap = bam + 256 + 3 * (track - 36);
        } else {
            return 0;
        }
        *bitmap_bytes = 3;
        return 1;
    case VDRIVE_IMAGE_FORMAT_1581:
        // Entries are six bytes long and start 16 bytes into each of the two BAM sectors: track 1
        // lies at 272 and track 41 at 528.
        if (track >= 1 && track <= 40) {
            *count = bam + 256 + 16 + 6 * (track - 1);
        } else if (track >= 41 && track <= 80) {
            *count = bam + 512 + 16 + 6 * (track - 41);
        } else {
            return 0;
        }
        *bitmap = *count + 1;
        *bitmap_bytes = 5;
        return 1;
    case VDRIVE_IMAGE_FORMAT_8050:
    case VDRIVE_IMAGE_FORMAT_8250: {
        // The number of bitmap sectors that follow the header sector.
        unsigned int sectors = format == VDRIVE_IMAGE_FORMAT_8050 ? 2 : 4;
        for (unsigned int i = 1; i <= sectors; i++) {
            BYTE *s = bam + 256 * i;
            if (track >= s[4] && track < s[5]) {
                // With a range starting at 51, track 60 is at 6 + 5 * 9 = 51 in its sector. Fifty
                // entries fit: the last starts at 251 and ends with the sector.
                unsigned int offset = 6 + 5 * (track - s[4]);
                // The range bytes come from the disk: an entry that would not fit is no entry.
                if (offset + 5 > 256) {
                    return 0;
                }
                *count = s + offset;
                *bitmap = *count + 1;
                *bitmap_bytes = 4;
                return 1;
            }
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Returns 0 or a positive DOS error code; a negative result from the image layer becomes
// CBMDOS_IPE_NOT_READY. It stops at the first failure, so sectors read before it have already
// replaced the old copy.
int vdrive_bam_read_bam(vdrive_t *vdrive)
{
    // Keeps the format within the six rows of bam_sectors.
    if (vdrive->image_format > VDRIVE_IMAGE_FORMAT_2040) {
        log_error(vdrive_log, "Unknown disk type %i.  Cannot read BAM.", (int)vdrive->image_format);
        return CBMDOS_IPE_NOT_READY;
    }
    const bam_sectors_t &b = bam_sectors[vdrive->image_format];
    for (unsigned int i = 0; i < b.count; i++) {
        int rc = disk_image_read_sector(vdrive->image, vdrive->bam + 256 * i, b.ts[i][0], b.ts[i][1]);
        if (rc < 0) {
            return CBMDOS_IPE_NOT_READY;
        }
        if (rc > 0) {
            return rc;
        }
    }
    return 0;
}

int vdrive_bam_write_bam(vdrive_t *vdrive)
{
    if (vdrive->image_format > VDRIVE_IMAGE_FORMAT_2040) {
        log_error(vdrive_log, "Unknown disk type %i.  Cannot read BAM.", (int)vdrive->image_format);
        return -1;
    }
    const bam_sectors_t &b = bam_sectors[vdrive->image_format];
    int err = 0;
    for (unsigned int i = 0; i < b.count; i++) {
        // A failure does not end the loop, so the remaining sectors are still written.
        // vdrive_write_sector has set the drive's status by then.
        if (vdrive_write_sector(vdrive, vdrive->bam + 256 * i, b.ts[i][0], b.ts[i][1]) != 0) {
            err = -1;
        }
    }
    return err;
}

// Replaces the copy in memory, so changes not yet written are lost. Units without an image are
// skipped.
void vdrive_bam_reread_bam(unsigned int unit)
{
    vdrive_t *vdrive = vdrive_internal_get(unit);
    if (vdrive != nullptr && vdrive->image != nullptr) {
        vdrive_bam_read_bam(vdrive);
    }
}

int vdrive_bam_set_disk_id(unsigned int unit, const BYTE *id)
{
    vdrive_t *vdrive = vdrive_internal_get(unit);
    if (vdrive == nullptr || id == nullptr) {
        return -1;
    }
    // Changes only the copy in memory; the disk gets the id with the next vdrive_bam_write_bam.
    memcpy(vdrive->bam + vdrive->bam_id, id, 2);
    return 0;
}

int vdrive_bam_get_disk_id(unsigned int unit, BYTE *id)
{
    vdrive_t *vdrive = vdrive_internal_get(unit);
    if (vdrive == nullptr || id == nullptr) {
        return -1;
    }
    memcpy(id, vdrive->bam + vdrive->bam_id, 2);
    return 0;
}

// Returns 1 when the block was free and is now taken, 0 when it was in use or has no bit in the
// map. Only the width of the bitmap is checked, not the sectors the track really has, so callers
// must keep to vdrive_get_max_sectors.
int vdrive_bam_allocate_sector(unsigned int format, BYTE *bam, unsigned int track, unsigned int sector)
{
    BYTE *count, *bitmap;
    unsigned int bytes;
    // bytes is set only when an entry was found, so the order of these tests matters.
    if (!vdrive_bam_get_track_entry(format, bam, track, &count, &bitmap, &bytes) || sector / 8 >= bytes) {
        return 0;
    }
    // Sector 10, for example, is bit 2 of byte 1, mask 0x04.
    BYTE bit = (BYTE)(1u << (sector % 8));
    if (!(bitmap[sector / 8] & bit)) {
        return 0;
    }
    bitmap[sector / 8] &= (BYTE)~bit;
    (*count)--;
    return 1;
}

// The reverse of vdrive_bam_allocate_sector. Freeing a free block returns 0 and leaves the count
// alone, so a block cannot be counted twice.
int vdrive_bam_free_sector(unsigned int format, BYTE *bam, unsigned int track, unsigned int sector)
{
    BYTE *count, *bitmap;
    unsigned int bytes;
    if (!vdrive_bam_get_track_entry(format, bam, track, &count, &bitmap, &bytes) || sector / 8 >= bytes) {
        return 0;
    }
    BYTE bit = (BYTE)(1u << (sector % 8));
    if (bitmap[sector / 8] & bit) {
        return 0;
    }
    bitmap[sector / 8] |= bit;
    (*count)++;
    return 1;
}

// Follows a file's links and marks each block used. A failure part of the way leaves the earlier
// blocks allocated.
int vdrive_bam_allocate_chain(vdrive_t *vdrive, unsigned int track, unsigned int sector)
{
    BYTE tmp[256];
    while (track != 0) {
        if (disk_image_check_sector(vdrive->image, track, sector) < 0) {
            vdrive_command_set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, track, sector);
            return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
        }
        // This also ends a chain that loops: coming back to a block finds it already taken.
        if (!vdrive_bam_allocate_sector(vdrive->image_format, vdrive->bam, track, sector)) {
            vdrive_command_set_error(vdrive, CBMDOS_IPE_NO_BLOCK, track, sector);
            return CBMDOS_IPE_NO_BLOCK;
        }
        int rc = disk_image_read_sector(vdrive->image, tmp, track, sector);
        if (rc > 0) {
            return rc;
        }
        if (rc < 0) {
            return CBMDOS_IPE_NOT_READY;
        }
        // The first two bytes of a block name the next one; track 0 marks the last block.
        track = tmp[0];
        sector = tmp[1];
    }
    return 0;
}

// Picks the first block of a file close to the BAM track, moving outwards with the lower side
// first. From track 18 the order is 17, 19, 16, 20 and so on; the BAM track itself is not tried.
// Returns -1 when nothing is free within that distance.
int vdrive_bam_alloc_first_free_sector(vdrive_t *vdrive, BYTE *bam, unsigned int *track, unsigned int *sector)
{
    unsigned int half = vdrive_calculate_disk_half(vdrive->image_format);
    for (unsigned int d = 1; d <= half; d++) {
        // Keeps the subtraction from reaching track 0 or wrapping once the lower side is used up.
        if (vdrive->Bam_Track > d) {
            unsigned int t = vdrive->Bam_Track - d;
            if (alloc_on_track(vdrive, bam, t, sector)) {
                *track = t;
                return 0;
            }
        }
        unsigned int t = vdrive->Bam_Track + d;
        if (t <= vdrive->num_tracks && alloc_on_track(vdrive, bam, t, sector)) {
            *track = t;
            return 0;
        }
    }
    return -1;
}

// Takes *track and *sector as the block just used and replaces them with the next one. It stays on
// the track if it can, and otherwise moves away from the directory track. On failure, which
// returns -1, both are unchanged.
int vdrive_bam_alloc_next_free_sector(vdrive_t *vdrive, BYTE *bam, unsigned int *track, unsigned int *sector)
{
    const unsigned int dir = vdrive->Dir_Track;
    // A chain on the directory track is not extended here.
    if (*track == dir) {
        return -1;
    }
    unsigned int max = vdrive_get_max_sectors(vdrive->image_format, *track);
    // An unknown format gives a huge count; zero skips the search on this track.
    if (max > 256) {
        max = 0;
    }
    unsigned int s = *sector + interleave(vdrive->image_format);
    // Past the end of the track the position wraps and steps back by one, unless it lands on 0.
    // With 21 sectors and a step of 10, sector 15 gives 25, then 4, then 3; sector 11 gives 21,
    // then 0.
    if (max > 0 && s >= max) {
        s -= max;
        if (s != 0) {
            s--;
        }
    }
    // Visits every sector of the track once, starting at the preferred one.
    for (unsigned int n = 0; n < max; n++) {
        if (s >= max) {
            s = 0;
        }
        if (vdrive_bam_allocate_sector(vdrive->image_format, bam, *track, s)) {
            *sector = s;
            return 0;
        }
        s++;
    }
    unsigned int t = *track;
    bool found;
    // From track 10 with the directory on 18, the search runs 10 down to 1, then 17 down to 1,
    // then 19 upwards. Above the directory it is mirrored: outwards to the end, again from 19,
    // then 17 downwards.
    if (t < dir) {
        found = alloc_down(vdrive, bam, t, track, sector) || alloc_down(vdrive, bam, dir - 1, track, sector)
                || alloc_up(vdrive, bam, dir + 1, track, sector);
    } else {
        found = alloc_up(vdrive, bam, t, track, sector) || alloc_up(vdrive, bam, dir + 1, track, sector)
                || alloc_down(vdrive, bam, dir - 1, track, sector);
    }
    return found ? 0 : -1;
}

// Adds up the count bytes, not the bits. The directory track is left out, as is track 53 of a
// 1571, and a track without an entry adds nothing.
unsigned int vdrive_bam_free_block_count(vdrive_t *vdrive)
{
    unsigned int blocks = 0;
    for (unsigned int t = 1; t <= vdrive->num_tracks; t++) {
        if (t == vdrive->Dir_Track
            || (vdrive->image_format == VDRIVE_IMAGE_FORMAT_1571 && t == vdrive->Dir_Track + 35)) {
            continue;
        }
        if (vdrive->image_format > VDRIVE_IMAGE_FORMAT_2040) {
            log_error(vdrive_log, "Unknown disk type %i.  Cannot calulate free sectors.", (int)vdrive->image_format);
            continue;
        }
        BYTE *count, *bitmap;
        unsigned int bytes;
        if (vdrive_bam_get_track_entry(vdrive->image_format, vdrive->bam, t, &count, &bitmap, &bytes)) {
            blocks += *count;
        }
    }
    return blocks;
}

// Builds the header and links in memory from the geometry fields, which must be set already.
// Zeroing the buffer marks every block as used, so the usable ones have to be released afterwards
// through vdrive_bam_free_sector.
void vdrive_bam_create_empty_bam(vdrive_t *vdrive, const char *name, const BYTE *id)
{
    BYTE *bam = vdrive->bam;
    memset(bam, 0, VDRIVE_BAM_SIZE);
    switch (vdrive->image_format) {
    case VDRIVE_IMAGE_FORMAT_1541:
    case VDRIVE_IMAGE_FORMAT_1571:
    case VDRIVE_IMAGE_FORMAT_1581:
    case VDRIVE_IMAGE_FORMAT_2040: {
        const bool is1581 = vdrive->image_format == VDRIVE_IMAGE_FORMAT_1581;
        bam[0] = (BYTE)vdrive->Dir_Track;
        bam[1] = (BYTE)vdrive->Dir_Sector;
        bam[2] = is1581 ? 0x44 : 0x41;
        if (vdrive->image_format == VDRIVE_IMAGE_FORMAT_1571) {
            bam[3] = 0x80;
        }
        // Comes before the id and the bytes after it, because the fill covers their places.
        put_name(bam + vdrive->bam_name, is1581 ? 25 : 27, name);
        put_id(bam + vdrive->bam_id, id);
        if (vdrive->image_format == VDRIVE_IMAGE_FORMAT_1541 || vdrive->image_format == VDRIVE_IMAGE_FORMAT_1571) {
            bam[165] = 0x32;
            bam[166] = 0x41;
        } else if (vdrive->image_format == VDRIVE_IMAGE_FORMAT_2040) {
            // Replaces the value stored in this byte above.
            bam[2] = 0x01;
            bam[164] = 0x20;
            bam[165] = 0x20;
        } else {
            bam[25] = 0x33;
            bam[26] = 0x44;
            // The two further sectors are chained: the first points to track 40 sector 2, and the
            // second ends the chain with track 0.
            for (unsigned int i = 1; i <= 2; i++) {
                BYTE *s = bam + 256 * i;
                s[0] = i == 1 ? 40 : 0;
                s[1] = i == 1 ? 2 : 0xff;
                s[2] = 0x44;
                s[3] = 0xbb;
                put_id(s + 4, id);
                s[6] = 0xc0;
            }
        }
        break;
    }
    case VDRIVE_IMAGE_FORMAT_8050:
    case VDRIVE_IMAGE_FORMAT_8250:
        // Links to track 38 sector 0, the first bitmap sector, instead of the directory.
        bam[0] = 38;
        bam[1] = 0;
        bam[2] = 0x43;
        put_name(bam + 6, 27, name);
        put_id(bam + 24, id);
        bam[27] = 0x32;
        bam[28] = 0x43;
        if (vdrive->image_format == VDRIVE_IMAGE_FORMAT_8050) {
            // The sectors cover tracks 1 to 50 and 51 to 77; the last one links on to the
            // directory at track 39 sector 1.
            put_8050_bam_sector(bam + 256, 38, 3, 1, 51);
            put_8050_bam_sector(bam + 512, 39, 1, 51, 78);
        } else {
            // Four sectors cover tracks 1 to 154 and are linked in the order in which bam_sectors
            // lists them.
            put_8050_bam_sector(bam + 256, 38, 3, 1, 51);
            put_8050_bam_sector(bam + 512, 38, 6, 51, 101);
            put_8050_bam_sector(bam + 768, 38, 9, 101, 151);
            put_8050_bam_sector(bam + 1024, 39, 1, 151, 155);
        }
        break;
    default:
        log_error(vdrive_log, "Unknown disk type %i.  Cannot create BAM.", (int)vdrive->image_format);
        break;
    }
}

// Clears only counts and bitmaps, which leaves every block in those ranges marked used. Names, ids
// and links stay.
void vdrive_bam_clear_all(unsigned int format, BYTE *bam)
{
    // Both ends are included: 4 to 143 is 140 bytes, four for each of 35 tracks.
    auto zero = [bam](unsigned int from, unsigned int to) { memset(bam + from, 0, to - from + 1); };
    switch (format) {
    case VDRIVE_IMAGE_FORMAT_1541:
        zero(4, 143);
        zero(192, 211);
        break;
    case VDRIVE_IMAGE_FORMAT_2040:
        zero(4, 143);
        break;
    case VDRIVE_IMAGE_FORMAT_1571:
        zero(4, 143);
        // Clears the 35 counts of the second side; the next line clears their bitmaps, 35 times
        // three bytes.
        zero(221, 255);
        zero(256, 360);
        break;
    case VDRIVE_IMAGE_FORMAT_1581:
        zero(272, 511);
        zero(528, 767);
        break;
    case VDRIVE_IMAGE_FORMAT_8050:
        // Starts after the first six bytes of the sector, because the track range in bytes 4 and 5
        // must survive; without it no track would be found any more.
        zero(262, 511);
        zero(518, 767);
        break;
    case VDRIVE_IMAGE_FORMAT_8250:
        zero(262, 511);
        zero(518, 767);
        zero(774, 1023);
        zero(1030, 1279);
        break;
    default:
        log_error(vdrive_log, "Unknown disk type %i.  Cannot clear BAM.", (int)format);
        break;
    }
}
