// The virtual drive's directory: searching it by pattern or for a free entry (growing it within
// its track), removing files, freeing chains and the listing as a BASIC program.

#include <cstring>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/cbmdos.h"
#include "storage/diskimage.h"
#include "storage/vdrive.h"
#include "storage/vdrive_internal.h"

namespace {

// A search is state held in the vdrive. vdrive_dir_find_first_slot stores the pattern and loads
// the first directory sector, and vdrive_dir_find_next_slot then goes on from Curr_track,
// Curr_sector and SlotNumber until find_done is set. A hit is copied into found_slot, which all
// drives share, so the next hit overwrites it. The entry itself stays in Dir_buffer, where a
// caller changes it and writes the sector back. Removing a file and building the listing run
// searches of their own and so end one already under way on that drive.
BYTE found_slot[32];

// Marks the sector as read by this search; false when it was read before or is not on the disk.
bool visit(vdrive_t *vdrive, unsigned int track, unsigned int sector)
{
    int index = disk_image_check_sector(vdrive->image, track, sector);
    // The map holds one bit for each sector index, so an index past its last bit counts as not on
    // the disk. Index 19, for example, is bit 3 of byte 2.
    if (index < 0 || (unsigned int)index >= sizeof vdrive->find_visited * 8) {
        return false;
    }
    BYTE bit = (BYTE)(1u << (index % 8));
    if (vdrive->find_visited[index / 8] & bit) {
        log_message(vdrive_dir_log, "Directory chain returns to %u/%u: search ends.", track, sector);
        return false;
    }
    vdrive->find_visited[index / 8] |= bit;
    return true;
}

// Asks the same map as visit but leaves it unchanged. A sector that is off the disk or beyond the
// map counts as visited, so that extend_directory passes over it.
bool visited(vdrive_t *vdrive, unsigned int track, unsigned int sector)
{
    int index = disk_image_check_sector(vdrive->image, track, sector);
    return index < 0 || (unsigned int)index >= sizeof vdrive->find_visited * 8
           || (vdrive->find_visited[index / 8] & (1u << (index % 8)));
}

// A read that delivers no data ends a search.
bool read_dir_sector(vdrive_t *vdrive, unsigned int track, unsigned int sector)
{
    int rc = disk_image_read_sector(vdrive->image, vdrive->Dir_buffer, track, sector);
    // Other positive codes still count as a read: the search goes on with what is in Dir_buffer.
    return rc >= 0 && rc != CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR && rc != CBMDOS_IPE_NOT_READY;
}

// Decides by the mode of the search. A negative find_length asks for a free entry, one whose type
// byte is 0, and then name and type play no part.
bool entry_matches(const vdrive_t *vdrive, const BYTE *e)
{
    if (vdrive->find_length < 0) {
        return e[SLOT_TYPE_OFFSET] == 0;
    }
    if (e[SLOT_TYPE_OFFSET] == 0) {
        return false;
    }
    // The low three bits are the file type and the higher ones are flags, so find_type 2 accepts
    // both 0x02 and 0x82. A find_type of 0 accepts every type.
    if (vdrive->find_type != 0 && (e[SLOT_TYPE_OFFSET] & 7) != vdrive->find_type) {
        return false;
    }
    return cbmdos_parse_wildcard_compare(vdrive->find_name, e + SLOT_NAME_OFFSET) != 0;
}

// A free-entry search at the end of the chain: a new directory sector on the same track.
BYTE *extend_directory(vdrive_t *vdrive)
{
    unsigned int step;
    switch (vdrive->image_format) {
    case VDRIVE_IMAGE_FORMAT_1581:
        step = 1;
        break;
    case VDRIVE_IMAGE_FORMAT_1541:
    case VDRIVE_IMAGE_FORMAT_1571:
    case VDRIVE_IMAGE_FORMAT_8050:
    case VDRIVE_IMAGE_FORMAT_8250:
    case VDRIVE_IMAGE_FORMAT_2040:
        step = 3;
        break;
    default:
        log_message(vdrive_dir_log, "Unknown disk type %i.  Using interleave 3.", (int)vdrive->image_format);
        step = 3;
        break;
    }
    // The caller has just reached the end of the chain, so Curr_track and Curr_sector name its
    // last sector and Dir_buffer holds that sector's bytes. The link to the new sector can
    // therefore be put straight into Dir_buffer.
    const unsigned int track = vdrive->Curr_track;
    const unsigned int max = vdrive_get_max_sectors(vdrive->image_format, track);
    // The sector number must fit the single link byte, and a track without sectors would make the
    // remainder below divide by zero.
    if (max == 0 || max > 256) {
        return nullptr;
    }
    // The search starts one interleave step on and then tries each sector of the track once. With
    // step 3, 19 sectors and current sector 17 it begins at (17 + 3) % 19 = 1.
    unsigned int s = (vdrive->Curr_sector + step) % max;
    for (unsigned int n = 0; n < max; n++, s = (s + 1) % max) {
        // A sector the chain already holds is never taken again, whatever the BAM says.
        if (visited(vdrive, track, s)) {
            continue;
        }
        if (!vdrive_bam_allocate_sector(vdrive->image_format, vdrive->bam, track, s)) {
            continue;
        }
        vdrive->Dir_buffer[0] = (BYTE)track;
        vdrive->Dir_buffer[1] = (BYTE)s;
        // The old last sector is written with its new link before Dir_buffer is cleared for the
        // new one. If that write fails, the sector just allocated is given back.
        if (vdrive_write_sector(vdrive, vdrive->Dir_buffer, vdrive->Curr_track, vdrive->Curr_sector) != 0) {
            vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, track, s);
            return nullptr;
        }
        // The new sector is so far only in memory: link track 0 marks it as the end of the chain
        // and all eight entries are free. The caller fills entry 0 and writes Dir_buffer to
        // Curr_track and Curr_sector.
        memset(vdrive->Dir_buffer, 0, 256);
        vdrive->Dir_buffer[1] = 0xff;
        vdrive->Curr_sector = s;
        vdrive->SlotNumber = 0;
        visit(vdrive, track, s);
        return vdrive->Dir_buffer;
    }
    return nullptr;
}

// Copies without the terminating zero, because a zero byte inside a listing line would end that
// line early.
void put_text(BYTE *at, const char *text)
{
    memcpy(at, text, strlen(text));
}

BYTE shown(BYTE b)
{
    return b == CBMDOS_NAME_FILL ? ' ' : b;
}

}  // namespace

// The sign of length picks the search: positive for a pattern, zero for a name made of fill bytes
// only, negative for a free entry, where name is not read and may be null. The result is that of
// the first sector read. Callers may ignore it, since a failed start sets find_done and the next
// call then finds nothing.
int vdrive_dir_find_first_slot(vdrive_t *vdrive, const char *name, int length, unsigned int type)
{
    if (length > 0) {
        BYTE *slot = cbmdos_dir_slot_create(name, (unsigned int)length);
        memcpy(vdrive->find_name, slot, CBMDOS_SLOT_NAME_LENGTH);
        lib_free(slot);
    } else if (length == 0) {
        memset(vdrive->find_name, CBMDOS_NAME_FILL, CBMDOS_SLOT_NAME_LENGTH);
    }
    vdrive->find_length = length;
    vdrive->find_type = type;
    // Starts one before entry 0, because vdrive_dir_find_next_slot steps forward before it looks.
    vdrive->SlotNumber = -1;
    vdrive->Curr_track = vdrive->Dir_Track;
    vdrive->Curr_sector = vdrive->Dir_Sector;
    memset(vdrive->find_visited, 0, sizeof vdrive->find_visited);
    vdrive->find_done = 0;
    int rc = disk_image_read_sector(vdrive->image, vdrive->Dir_buffer, vdrive->Curr_track, vdrive->Curr_sector);
    if (rc < 0 || rc == CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR || rc == CBMDOS_IPE_NOT_READY
        || !visit(vdrive, vdrive->Curr_track, vdrive->Curr_sector)) {
        vdrive->find_done = 1;
    }
    return rc;
}

// Returns the next match, or null once the chain is used up. A free-entry search that finds none
// may instead return Dir_buffer itself with a new sector in it, so callers that write should
// locate the entry through Dir_buffer and SlotNumber.
BYTE *vdrive_dir_find_next_slot(vdrive_t *vdrive)
{
    if (vdrive->find_done) {
        return nullptr;
    }
    for (;;) {
        // Steps past the previous hit, so repeated calls go on within the same sector.
        vdrive->SlotNumber++;
        for (; vdrive->SlotNumber < 8; vdrive->SlotNumber++) {
            const BYTE *e = vdrive->Dir_buffer + 32 * vdrive->SlotNumber;
            if (entry_matches(vdrive, e)) {
                memcpy(found_slot, e, 32);
                return found_slot;
            }
        }
        unsigned int track = vdrive->Dir_buffer[0], sector = vdrive->Dir_buffer[1];
        if (track == 0 || !visit(vdrive, track, sector)) {
            break;
        }
        BYTE keep[256];
        // A failed read may spoil Dir_buffer. The last good sector is put back because
        // extend_directory writes it out again with a new link, and Curr_track and Curr_sector
        // still name it.
        memcpy(keep, vdrive->Dir_buffer, 256);
        if (!read_dir_sector(vdrive, track, sector)) {
            memcpy(vdrive->Dir_buffer, keep, 256);
            break;
        }
        vdrive->Curr_track = track;
        vdrive->Curr_sector = sector;
        vdrive->SlotNumber = -1;
    }
    // Set before extending too, so a free-entry search yields at most one new sector.
    vdrive->find_done = 1;
    if (vdrive->find_length >= 0) {
        return nullptr;
    }
    return extend_directory(vdrive);
}

// Frees each sector in the BAM held in memory and follows the links until track 0. A start track
// of 0 does nothing, which suits entries without a side chain. Callers write the BAM afterwards.
void vdrive_dir_free_chain(vdrive_t *vdrive, unsigned int track, unsigned int sector)
{
    BYTE buf[256];
    while (track != 0) {
        // The walk ends at the first sector that is off the disk or that the BAM will not free,
        // instead of following a bad link further.
        if (disk_image_check_sector(vdrive->image, track, sector) < 0
            || !vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, track, sector)) {
            return;
        }
        // Read into a buffer of its own, so Dir_buffer keeps the directory sector that
        // vdrive_dir_remove_slot changes next.
        int rc = disk_image_read_sector(vdrive->image, buf, track, sector);
        if (rc < 0 || rc == CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR || rc == CBMDOS_IPE_NOT_READY) {
            return;
        }
        track = buf[0];
        sector = buf[1];
    }
}

int vdrive_dir_remove_slot(vdrive_t *vdrive, const BYTE *slot)
{
    BYTE entry[32];
    // The caller may pass the pointer that a search returned, and the search below overwrites that
    // buffer.
    memcpy(entry, slot, 32);
    unsigned int length = 0;
    while (length < CBMDOS_SLOT_NAME_LENGTH && entry[SLOT_NAME_OFFSET + length] != CBMDOS_NAME_FILL) {
        length++;
    }
    vdrive_dir_find_first_slot(vdrive, (const char *)entry + SLOT_NAME_OFFSET, (int)length,
                               entry[SLOT_TYPE_OFFSET] & 7);
    // The name is also a pattern ("*", "?"): only the entry with exactly these bytes is the file.
    const BYTE *found;
    while ((found = vdrive_dir_find_next_slot(vdrive)) != nullptr) {
        if (memcmp(found + SLOT_NAME_OFFSET, entry + SLOT_NAME_OFFSET, CBMDOS_SLOT_NAME_LENGTH) == 0) {
            break;
        }
    }
    if (found == nullptr) {
        return 0;
    }
    vdrive_dir_free_chain(vdrive, found[SLOT_FIRST_TRACK], found[SLOT_FIRST_SECTOR]);
    vdrive_dir_free_chain(vdrive, found[SLOT_SIDE_TRACK], found[SLOT_SIDE_SECTOR]);
    const int bam = vdrive_bam_write_bam(vdrive);
    vdrive->Dir_buffer[32 * vdrive->SlotNumber + SLOT_TYPE_OFFSET] = 0;
    const int dir = vdrive_write_sector(vdrive, vdrive->Dir_buffer, vdrive->Curr_track, vdrive->Curr_sector);
    // Both writes are tried even if the first fails, and either failure gives -1. A file that was
    // not found gives 0, as a removal does.
    return bam != 0 || dir != 0 ? -1 : 0;
}

int vdrive_dir_create_directory(vdrive_t *vdrive, const char *name, int length, unsigned int filetype, BYTE *buffer)
{
    const char *pattern = name;
    // Strips a leading "$" and then a ":", so "$:A*" searches for "A*".
    if (length > 0 && pattern[0] == '$') {
        pattern++;
        length--;
    }
    if (length > 0 && pattern[0] == ':') {
        pattern++;
        length--;
    }
    // With nothing left, all files are listed. This also keeps a negative length from turning the
    // search into one for a free entry.
    if (length <= 0) {
        pattern = "*";
        length = 1;
    }

    buffer[0] = 0x01;
    buffer[1] = 0x04;
    BYTE *l = buffer + 2;
    memset(l, 0, 32);
    l[0] = 1;
    l[1] = 1;
    l[4] = 0x12;
    l[5] = '"';
    for (unsigned int i = 0; i < 16; i++) {
        l[6 + i] = shown(vdrive->bam[vdrive->bam_name + i]);
    }
    l[22] = '"';
    l[23] = ' ';
    for (unsigned int i = 0; i < 5; i++) {
        l[24 + i] = shown(vdrive->bam[vdrive->bam_id + i]);
    }
    l[29] = 0;
    // The title line uses 30 bytes: the name at 6 to 21, the id at 24 to 28 and the ending zero at
    // 29. The first entry therefore starts at 2 + 30 = 32.
    unsigned int pos = 2 + 30;

    vdrive_dir_find_first_slot(vdrive, pattern, length, filetype);
    const BYTE *e;
    while ((e = vdrive_dir_find_next_slot(vdrive)) != nullptr) {
        if (e[SLOT_TYPE_OFFSET] == 0) {
            continue;
        }
        // Leaves room for this line of 32 bytes and the closing one of 32. The same limit is
        // tested again before the closing line.
        if (pos > VDRIVE_LISTING_SIZE - 65) {
            log_error(vdrive_log, "Directory too long: giving up.");
            return -1;
        }
        l = buffer + pos;
        memset(l, ' ', 32);
        l[0] = 1;
        l[1] = 1;
        unsigned int blocks = e[SLOT_NR_BLOCKS] | (e[SLOT_NR_BLOCKS + 1] << 8);
        l[2] = (BYTE)blocks;
        l[3] = (BYTE)(blocks >> 8);
        // The block count is the line's number, so fewer digits need more spaces to keep the names
        // in one column. The opening quote goes to offset 5 for 123 blocks, 6 for 42 and 7 for 7.
        BYTE *q = l + 5 + (blocks < 100) + (blocks < 10);
        *q++ = '"';
        unsigned int name_length = 0;
        while (name_length < 16 && e[SLOT_NAME_OFFSET + name_length] != CBMDOS_NAME_FILL) {
            name_length++;
        }
        for (unsigned int i = 0; i < 16; i++) {
            q[i] = shown(e[SLOT_NAME_OFFSET + i]);
        }
        // The closing quote follows the name directly: a name of 4 bytes has it at q[4], one of 16
        // at q[16].
        q[name_length] = '"';
        BYTE type = e[SLOT_TYPE_OFFSET];
        // A "*" marks a file whose closed bit 0x80 is not set, and "<" further down marks one with
        // bit 0x40.
        q[17] = (type & 0x80) ? ' ' : '*';
        const char *type_name = cbmdos_filetype_get(type & 7);
        put_text(q + 18, type_name != nullptr ? type_name : "???");
        q[21] = (type & 0x40) ? '<' : ' ';
        l[31] = 0;
        pos += 32;
    }
    if (pos > VDRIVE_LISTING_SIZE - 65) {
        log_error(vdrive_log, "Directory too long: giving up.");
        return -1;
    }
    l = buffer + pos;
    memset(l, ' ', 32);
    l[0] = 1;
    l[1] = 1;
    unsigned int free_blocks = vdrive_bam_free_block_count(vdrive);
    l[2] = (BYTE)free_blocks;
    l[3] = (BYTE)(free_blocks >> 8);
    put_text(l + 4, "BLOCKS FREE.");
    // The zero at 29 ends the line and the two after it are an empty link, which ends the BASIC
    // program. A listing with no entries is 32 + 32 = 64 bytes long.
    l[29] = 0;
    l[30] = 0;
    l[31] = 0;
    return (int)(pos + 32);
}
