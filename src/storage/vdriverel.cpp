// Relative files: the side-sector structure on the disk, the channel's window of two data blocks
// over it, and the record-level end-of-file rules.
//
// Record r of length L lies at byte r * L of the file's data; data block n holds bytes 254 n to
// 254 n + 253 at its indexes 2 to 255. The channel keeps the block a record starts in as its data
// buffer and, when the record runs on, the next block as the second buffer; positions above 255
// address the second buffer (index - 254). Everything taken from a side sector is bounded here:
// the file only reaches as far as the side sectors that loaded.

#include "storage/vdriverel.h"

#include <cstring>
#include <utility>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/cbmdos.h"
#include "storage/diskimage.h"
#include "storage/serial.h"
#include "storage/vdrive.h"
#include "storage/vdrive_internal.h"

namespace {

log_t vdrive_rel_log = LOG_ERR;

// A side sector stores 120 two-byte pointers from index 16, which fills it exactly: 16 + 240 =
// 256. The super side sector stores 126 group pointers from index 3, the last one at bytes 253 and
// 254.
constexpr unsigned int SIDE_SECTORS_MAX = 6;
constexpr unsigned int SIDE_INDEX_MAX = 120;
constexpr unsigned int SIDE_GROUPS_MAX = 126;

constexpr unsigned int OFFSET_NEXT_TRACK = 0;
constexpr unsigned int OFFSET_NEXT_SECTOR = 1;
constexpr unsigned int OFFSET_SECTOR_NUM = 2;
constexpr unsigned int OFFSET_RECORD_LEN = 3;
constexpr unsigned int OFFSET_SIDE_SECTOR = 4;
constexpr unsigned int OFFSET_POINTER = 16;
constexpr unsigned int OFFSET_SUPER_MARK = 2;
constexpr unsigned int OFFSET_SUPER_POINTER = 3;
// Sits in the byte where an ordinary side sector has its number within the group, 0 to 5, so
// open_existing can tell the two kinds apart by that byte.
constexpr BYTE SUPER_MARK = 254;

constexpr unsigned int BLOCK_DATA = 254;

// Channel flag bits.
constexpr BYTE DIRTY_SECTOR = 1;     // the data buffer differs from the disk
constexpr BYTE PARTIAL_RECORD = 2;   // the rest of the record is still to be zero-filled
constexpr BYTE WRITTEN_RECORD = 4;   // move on to the next record at the next listen

constexpr BYTE END_OF_RECORD = 13;
// Handed out with end of file when a record's block cannot be read; END_OF_RECORD answers reads
// beyond the existing data.
constexpr BYTE END_OF_DATA = 199;

// On these formats the first growth of a file also allocates a block for the super side sector. On
// others the same 256-byte list exists in memory and is not written while its track is 0.
bool super_on_disk(const vdrive_t *vdrive)
{
    return vdrive->image_format == VDRIVE_IMAGE_FORMAT_1581 || vdrive->image_format == VDRIVE_IMAGE_FORMAT_8250;
}

// Compared with the block count of the directory entry, which includes side sectors as well as
// data blocks.
unsigned int largest_file(const vdrive_t *vdrive)
{
    switch (vdrive->image_format) {
    case VDRIVE_IMAGE_FORMAT_1581:
        return 3026;
    case VDRIVE_IMAGE_FORMAT_8050:
        return 726;
    case VDRIVE_IMAGE_FORMAT_8250:
        return 4126;
    default:
        return 706;
    }
}

bool read_only(const vdrive_t *vdrive)
{
    return vdrive->image != nullptr && vdrive->image->read_only;
}

// Taken from the channel's copy of the directory entry. open_file refuses a length of 0, so the
// divisions by it elsewhere need no check of their own.
unsigned int record_length(const vdrive_buffer_t *p)
{
    return p->slot[SLOT_RECORD_LENGTH];
}

// Low byte first: 44 followed by 1 is 300 blocks.
unsigned int block_count(const BYTE *slot)
{
    return slot[SLOT_NR_BLOCKS] | (slot[SLOT_NR_BLOCKS + 1] << 8);
}

void set_block_count(BYTE *slot, unsigned int count)
{
    slot[SLOT_NR_BLOCKS] = (BYTE)count;
    slot[SLOT_NR_BLOCKS + 1] = (BYTE)(count >> 8);
}

// The pointer goes stale once grow_groups reallocates the area, so fetch it again after any
// growth.
BYTE *side(vdrive_buffer_t *p, unsigned int index)
{
    return p->side_sector + 256 * index;
}

// Side sectors loaded or written so far; they are always the first ones of the area.
unsigned int side_count(const vdrive_buffer_t *p)
{
    // Track 0 marks an unused entry. Loading and growing fill the entries in order without gaps,
    // so the first zero ends the count.
    unsigned int n = 0;
    while (n < p->side_sector_groups * SIDE_SECTORS_MAX && p->side_sector_track[n] != 0) {
        n++;
    }
    return n;
}

// Block pointers of a side sector: a linked one is full; the last one's byte 1 is the index of
// its last pointer byte.
unsigned int pointers_in(const BYTE *ss)
{
    if (ss[OFFSET_NEXT_TRACK] != 0) {
        return SIDE_INDEX_MAX;
    }
    // Byte 1 is 17 for one pointer and 255 for all 120. The arithmetic is signed so that a value
    // below 16 turns negative and is raised to 1 instead of wrapping to a huge count.
    int n = ((int)ss[OFFSET_NEXT_SECTOR] - (int)OFFSET_POINTER + 1) / 2;
    return n < 1 ? 1 : (n > (int)SIDE_INDEX_MAX ? SIDE_INDEX_MAX : (unsigned int)n);
}

// Relies on every side sector but the last being full. Two side sectors, the last with 19 in byte
// 1, give 120 + 2 = 122 blocks.
unsigned int data_blocks(vdrive_buffer_t *p)
{
    unsigned int k = side_count(p);
    return k == 0 ? 0 : (k - 1) * SIDE_INDEX_MAX + pointers_in(side(p, k - 1));
}

// The caller must know that the side sector for block n is loaded; nothing is checked here. Block
// 125 is entry 5 of side sector 1, bytes 26 and 27.
void block_pointer(vdrive_buffer_t *p, unsigned int n, unsigned int *track, unsigned int *sector)
{
    const BYTE *ss = side(p, n / SIDE_INDEX_MAX);
    *track = ss[OFFSET_POINTER + 2 * (n % SIDE_INDEX_MAX)];
    *sector = ss[OFFSET_POINTER + 2 * (n % SIDE_INDEX_MAX) + 1];
}

// Computed from the records, not from the pointers. 100 records of 100 bytes are 10000 bytes, so
// 40 data blocks and 1 side sector, 41 in all, and one more with a super side sector on disk. The
// cap keeps the result within the entry's two bytes.
unsigned int size_in_blocks(const vdrive_t *vdrive, const vdrive_buffer_t *p)
{
    const unsigned long long bytes = (unsigned long long)p->record_max * record_length(p);
    const unsigned long long data = (bytes + BLOCK_DATA - 1) / BLOCK_DATA;
    const unsigned long long total = data + (data + SIDE_INDEX_MAX - 1) / SIDE_INDEX_MAX
                                     + (super_on_disk(vdrive) && p->super_side_sector_track != 0 ? 1 : 0);
    return total > 0xffff ? 0xffff : (unsigned int)total;
}

// Track 0 means "no block" throughout this code, so it counts as a failed read without asking the
// image.
bool read_block(vdrive_t *vdrive, BYTE *buf, unsigned int track, unsigned int sector)
{
    return track != 0 && disk_image_read_sector(vdrive->image, buf, track, sector) == 0;
}

// Must run before the data buffer is replaced or swapped, because the dirty bit says nothing about
// which block it belongs to. The bit is cleared even when no block is loaded.
void write_dirty(vdrive_t *vdrive, vdrive_buffer_t *p)
{
    if ((p->needsupdate & DIRTY_SECTOR) && p->track != 0) {
        vdrive_write_sector(vdrive, p->buffer, p->track, p->sector);
    }
    p->needsupdate &= (BYTE)~DIRTY_SECTOR;
}

// The addresses travel with the contents. The dirty bit does not, so callers write the data buffer
// out first.
void swap_buffers(vdrive_buffer_t *p)
{
    std::swap(p->buffer, p->buffer_next);
    std::swap(p->track, p->track_next);
    std::swap(p->sector, p->sector_next);
}

// Compares the link in the data buffer's first two bytes with the address of the second buffer. A
// link track of 0 marks the last block of the file, which has no successor.
bool next_is_loaded(const vdrive_buffer_t *p)
{
    return p->buffer[0] != 0 && p->track_next == p->buffer[0] && p->sector_next == p->buffer[1];
}

// Reads the data block's successor into the second buffer unless it is there already.
bool fetch_next(vdrive_t *vdrive, vdrive_buffer_t *p)
{
    if (p->buffer[0] == 0) {
        return false;
    }
    if (next_is_loaded(p)) {
        return true;
    }
    const unsigned int t = p->buffer[0], s = p->buffer[1];
    if (!read_block(vdrive, p->buffer_next, t, s)) {
        log_error(vdrive_rel_log, "Cannot read track %i sector %i.", (int)t, (int)s);
        // The buffer may hold partial contents now; clearing its address keeps next_is_loaded and
        // position_at from taking it for a valid block.
        p->track_next = p->sector_next = 0;
        return false;
    }
    p->track_next = t;
    p->sector_next = s;
    return true;
}

// Index 256, the first one past a block, becomes 2, the first data byte of the next. Positions
// that lie before the next block become 0 instead of wrapping.
unsigned int drop_block(unsigned int position)
{
    return position >= BLOCK_DATA ? position - BLOCK_DATA : 0;
}

// The successor becomes the data buffer; positions drop by a block.
bool move_to_next_block(vdrive_t *vdrive, vdrive_buffer_t *p)
{
    // Written before the swap, since the dirty bit would otherwise pass to the wrong block. The
    // old block stays in the second buffer, so position_at can swap back to it without a read. On
    // failure the positions are left as they were.
    write_dirty(vdrive, p);
    if (!fetch_next(vdrive, p)) {
        return false;
    }
    swap_buffers(p);
    p->bufptr = drop_block(p->bufptr);
    p->length = drop_block(p->length);
    p->record_next = drop_block(p->record_next);
    return true;
}

// Byte i of the two-block window; what lies beyond the file reads as 0.
BYTE window_byte(const vdrive_buffer_t *p, unsigned int i)
{
    if (i <= 255) {
        return p->buffer[i];
    }
    // The window reaches index 509, enough for the longest record at the worst place: 255 bytes
    // starting at index 255 end at 509, which is byte 255 of the second buffer.
    if (i - BLOCK_DATA <= 255 && next_is_loaded(p)) {
        return p->buffer_next[i - BLOCK_DATA];
    }
    return 0;
}

// The record ends at its last byte that is not 0, or just before the position.
void set_record_end(vdrive_t *vdrive, vdrive_buffer_t *p)
{
    // Record bytes at 2 to 11 holding "AB" and zeros start with length 11 and end with 3. A record
    // of zeros only ends at bufptr - 1, and reading it still yields one byte before end of file.
    p->length = p->record_next - 1;
    if (p->length > 255) {
        // The result can be ignored: if the block is not there, window_byte reads as 0 and the
        // record simply ends earlier.
        fetch_next(vdrive, p);
    }
    while (p->length > 0 && p->length >= p->bufptr && window_byte(p, p->length) == 0) {
        p->length--;
    }
}

// Records follow each other without gaps, so the next one starts at record_next. With length 100,
// record 2 lies at 202 to 301; the next starts at 302, and moving on a block makes that 48 and its
// end 148. Past the last record or the last block the position stays above 255.
void next_record(vdrive_t *vdrive, vdrive_buffer_t *p)
{
    p->bufptr = p->record_next;
    p->record++;
    p->record_next = p->bufptr + record_length(p);
    // A record starting in the next block: take that block first, so that the window covers the
    // whole record.
    while (p->bufptr > 255 && p->record < p->record_max && p->buffer[0] != 0) {
        if (!move_to_next_block(vdrive, p)) {
            break;
        }
    }
    set_record_end(vdrive, p);
}

// Counts records from 0. Record 400 of length 100 is byte 40000: data block 157, offset 122, found
// as entry 37 of side sector 1. It fails when that side sector is not loaded; it does not compare
// with record_max, and the track it returns can still be 0.
bool locate(vdrive_buffer_t *p, unsigned int record, unsigned int *track, unsigned int *sector,
            unsigned int *offset)
{
    // The products are 64 bits wide so that a large record number cannot wrap around into a valid
    // block.
    const unsigned long long byte = (unsigned long long)record * record_length(p);
    const unsigned long long n = byte / BLOCK_DATA;
    const unsigned long long index = n / SIDE_INDEX_MAX;
    if (index >= (unsigned long long)p->side_sector_groups * SIDE_SECTORS_MAX || p->side_sector_track[index] == 0) {
        return false;
    }
    block_pointer(p, (unsigned int)n, track, sector);
    *offset = (unsigned int)(byte % BLOCK_DATA);
    return true;
}

// Zeros run from the position to the record's end, crossing into the next block when needed;
// move_to_next_block saves the block being left. Both record flags are cleared even when there was
// nothing to fill.
void fill_record(vdrive_t *vdrive, vdrive_buffer_t *p)
{
    if (p->needsupdate & PARTIAL_RECORD) {
        while (p->bufptr < p->record_next) {
            if (p->bufptr > 255 && !move_to_next_block(vdrive, p)) {
                break;
            }
            p->buffer[p->bufptr++] = 0;
            p->needsupdate |= DIRTY_SECTOR;
        }
    }
    p->needsupdate &= (BYTE)~(PARTIAL_RECORD | WRITTEN_RECORD);
}

// Positions at a record counted from 1 (0 meaning 1) and a byte in it counted from 1.
int position_at(vdrive_t *vdrive, vdrive_buffer_t *p, unsigned int record, unsigned int position)
{
    if (position == 0) {
        position = 1;
    }
    if (position > record_length(p)) {
        log_error(vdrive_rel_log, "Position larger than record!?");
        return CBMDOS_IPE_OVERFLOW;
    }
    // Has to come before anything else changes, because it still needs the old record's bufptr and
    // record_next.
    fill_record(vdrive, p);
    // Set before the checks below, so a position beyond the end is remembered and the next write
    // can extend the file up to that record.
    p->record = record > 0 ? record - 1 : 0;
    if (p->record >= p->record_max) {
        // Record 1 of an empty file counts as a valid position, as the first write will create it.
        return p->record == 0 ? CBMDOS_IPE_OK : CBMDOS_IPE_RECORD_NOT_RESENT;
    }
    unsigned int t, s, offset;
    if (!locate(p, p->record, &t, &s, &offset)) {
        return CBMDOS_IPE_RECORD_NOT_RESENT;
    }
    // Reuses the data buffer, then the second buffer, before reading the disk. A buffer with
    // changes is written out before either replacement.
    if (!(p->track == t && p->sector == s && t != 0)) {
        write_dirty(vdrive, p);
        if (t != 0 && p->track_next == t && p->sector_next == s) {
            swap_buffers(p);
        } else if (read_block(vdrive, p->buffer, t, s)) {
            p->track = t;
            p->sector = s;
        } else {
            log_error(vdrive_rel_log, "Cannot read track %i sector %i.", (int)t, (int)s);
            // Track 0 tells later reads and writes that no block is loaded, so they do not touch
            // the buffer.
            p->track = p->sector = 0;
            return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
        }
    }
    // The extra 2 skips the link bytes. Position 3 in a record at offset 46 gives index 50; with
    // length 100 the record ends before index 148.
    p->bufptr = offset + (position - 1) + 2;
    p->record_next = offset + record_length(p) + 2;
    set_record_end(vdrive, p);
    return CBMDOS_IPE_OK;
}

// New records continue the pattern of the file: each begins with $FF, the rest are zeros.
void fill_pattern(BYTE *block, unsigned int from, unsigned int length, unsigned int *in_record,
                  unsigned int *completed)
{
    // in_record counts the bytes already placed in the current record and carries over between
    // calls, so a record may straddle two blocks. A whole block with length 100 gets $FF at 2, 102
    // and 202, completes 2 records and leaves in_record at 54.
    for (unsigned int i = from; i <= 255; i++) {
        block[i] = *in_record == 0 ? 0xff : 0;
        if (++*in_record >= length) {
            *in_record = 0;
            ++*completed;
        }
    }
}

// Adds room for six more side sectors to four parallel arrays. The new part has to be zeroed,
// since side_count stops at a zero track and the flush looks at the update flags.
void grow_groups(vdrive_buffer_t *p)
{
    const unsigned int old = p->side_sector_groups * SIDE_SECTORS_MAX;
    const unsigned int now = old + SIDE_SECTORS_MAX;
    p->side_sector = static_cast<BYTE *>(lib_realloc(p->side_sector, 256 * now));
    p->side_sector_track = static_cast<BYTE *>(lib_realloc(p->side_sector_track, now));
    p->side_sector_sector = static_cast<BYTE *>(lib_realloc(p->side_sector_sector, now));
    p->side_sector_needsupdate = static_cast<BYTE *>(lib_realloc(p->side_sector_needsupdate, now));
    memset(p->side_sector + 256 * old, 0, 256 * SIDE_SECTORS_MAX);
    memset(p->side_sector_track + old, 0, SIDE_SECTORS_MAX);
    memset(p->side_sector_sector + old, 0, SIDE_SECTORS_MAX);
    memset(p->side_sector_needsupdate + old, 0, SIDE_SECTORS_MAX);
    p->side_sector_groups++;
}

// Side sector k of the file at (t, s), its first pointer the data block (dt, ds).
void add_side_sector(vdrive_buffer_t *p, unsigned int k, unsigned int t, unsigned int s, unsigned int dt,
                     unsigned int ds)
{
    const unsigned int group = k / SIDE_SECTORS_MAX, number = k % SIDE_SECTORS_MAX;
    // True for the first side sector of a later group, which needs its own entry in the super side
    // sector. The first group is allocated at open, and vdrive_rel_add_records enters it in the
    // list.
    if (group >= p->side_sector_groups) {
        grow_groups(p);
        p->super_side_sector[OFFSET_SUPER_POINTER + 2 * group] = (BYTE)t;
        p->super_side_sector[OFFSET_SUPER_POINTER + 2 * group + 1] = (BYTE)s;
        p->super_side_sector_needsupdate = 1;
    }
    // Fetched after the possible growth, which can move the area.
    BYTE *ss = side(p, k);
    memset(ss, 0, 256);
    // Each side sector repeats the addresses of its whole group, so a new one starts from the
    // table in the group's first member.
    if (number > 0) {
        memcpy(ss + OFFSET_SIDE_SECTOR, side(p, group * SIDE_SECTORS_MAX) + OFFSET_SIDE_SECTOR, 2 * SIDE_SECTORS_MAX);
    }
    // 17 is the index of the last byte of a single pointer.
    ss[OFFSET_NEXT_SECTOR] = OFFSET_POINTER + 1;
    ss[OFFSET_SECTOR_NUM] = (BYTE)number;
    ss[OFFSET_RECORD_LEN] = (BYTE)record_length(p);
    ss[OFFSET_POINTER] = (BYTE)dt;
    ss[OFFSET_POINTER + 1] = (BYTE)ds;
    p->side_sector_track[k] = (BYTE)t;
    p->side_sector_sector[k] = (BYTE)s;
    // Enters the new address in every member of the group, itself included, and marks them all for
    // writing.
    for (unsigned int j = group * SIDE_SECTORS_MAX; j <= k; j++) {
        side(p, j)[OFFSET_SIDE_SECTOR + 2 * number] = (BYTE)t;
        side(p, j)[OFFSET_SIDE_SECTOR + 2 * number + 1] = (BYTE)s;
        p->side_sector_needsupdate[j] = 1;
    }
    // The link also crosses from one group to the next. It replaces the last-pointer index in byte
    // 1, after which pointers_in takes that side sector as full; it may therefore be set only when
    // all 120 pointers are used.
    if (k > 0) {
        side(p, k - 1)[OFFSET_NEXT_TRACK] = (BYTE)t;
        side(p, k - 1)[OFFSET_NEXT_SECTOR] = (BYTE)s;
        p->side_sector_needsupdate[k - 1] = 1;
    }
}

// Resetting the whole structure after the frees leaves no stale pointer and gives the channel its
// default mode.
void free_relative(vdrive_buffer_t *p)
{
    lib_free(p->buffer);
    lib_free(p->buffer_next);
    lib_free(p->slot);
    lib_free(p->side_sector);
    lib_free(p->side_sector_track);
    lib_free(p->side_sector_sector);
    lib_free(p->side_sector_needsupdate);
    lib_free(p->super_side_sector);
    *p = vdrive_buffer_t();
}

// Reads the side sectors of every group the super side sector lists, stopping at the first one
// that is unreadable or out of place. -1 when not even the first one could be read.
int load_side_sectors(vdrive_t *vdrive, vdrive_buffer_t *p)
{
    unsigned int groups = 0;
    while (groups < SIDE_GROUPS_MAX && p->super_side_sector[OFFSET_SUPER_POINTER + 2 * groups] != 0) {
        groups++;
    }
    // At least one group is made even for an empty list, so the arrays exist when the file grows
    // later.
    while (p->side_sector_groups < (groups > 0 ? groups : 1)) {
        grow_groups(p);
    }
    for (unsigned int g = 0; g < groups; g++) {
        // Each group starts from its address in the list and then follows the links, for six side
        // sectors at most, so links that form a loop cannot keep this running.
        unsigned int t = p->super_side_sector[OFFSET_SUPER_POINTER + 2 * g];
        unsigned int s = p->super_side_sector[OFFSET_SUPER_POINTER + 2 * g + 1];
        for (unsigned int number = 0; number < SIDE_SECTORS_MAX; number++) {
            const unsigned int k = g * SIDE_SECTORS_MAX + number;
            BYTE *ss = side(p, k);
            if (!read_block(vdrive, ss, t, s)) {
                log_error(vdrive_rel_log, "Cannot read side sector.");
                // The track entry is still 0 at this point, so side_count ends the file just
                // before this side sector. Failing later than the first one therefore shortens the
                // file instead of refusing it.
                memset(ss, 0, 256);
                return k == 0 ? -1 : 0;
            }
            if (ss[OFFSET_SECTOR_NUM] != number) {
                log_error(vdrive_rel_log, "Side sector number do not match.");
                memset(ss, 0, 256);
                return 0;
            }
            p->side_sector_track[k] = (BYTE)t;
            p->side_sector_sector[k] = (BYTE)s;
            t = ss[OFFSET_NEXT_TRACK];
            s = ss[OFFSET_NEXT_SECTOR];
            if (t == 0) {
                return 0;
            }
        }
    }
    return 0;
}

int open_existing(vdrive_t *vdrive, vdrive_buffer_t *p, const BYTE *slot)
{
    p->slot = static_cast<BYTE *>(lib_malloc(32));
    memcpy(p->slot, slot, 32);
    p->super_side_sector = static_cast<BYTE *>(lib_calloc(256, 1));
    p->super_side_sector[OFFSET_SUPER_MARK] = SUPER_MARK;
    const unsigned int t = slot[SLOT_SIDE_TRACK], s = slot[SLOT_SIDE_SECTOR];
    // An entry without a side sector leaves the group list empty, and the file opens with no
    // records.
    if (t != 0) {
        BYTE first[256];
        if (!read_block(vdrive, first, t, s)) {
            log_error(vdrive_rel_log, "Cannot read side sector.");
            vdrive_command_set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, t, s);
            return -1;
        }
        if (first[OFFSET_SUPER_MARK] == SUPER_MARK) {
            memcpy(p->super_side_sector, first, 256);
            p->super_side_sector_track = (BYTE)t;
            p->super_side_sector_sector = (BYTE)s;
        } else {
            // Other formats keep the group list in memory only.
            p->super_side_sector[OFFSET_NEXT_TRACK] = (BYTE)t;
            p->super_side_sector[OFFSET_NEXT_SECTOR] = (BYTE)s;
            p->super_side_sector[OFFSET_SUPER_POINTER] = (BYTE)t;
            p->super_side_sector[OFFSET_SUPER_POINTER + 1] = (BYTE)s;
        }
    }
    if (load_side_sectors(vdrive, p) < 0) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, p->super_side_sector[OFFSET_SUPER_POINTER],
                                 p->super_side_sector[OFFSET_SUPER_POINTER + 1]);
        return -1;
    }
    // These come from the directory search that found the entry, so no other directory search may
    // run between find_entry and here.
    p->dir_track = (BYTE)vdrive->Curr_track;
    p->dir_sector = (BYTE)vdrive->Curr_sector;
    p->dir_entry = (BYTE)vdrive->SlotNumber;
    return 0;
}

int open_new(vdrive_t *vdrive, vdrive_buffer_t *p, const cbmdos_cmd_parse_t *cmd, unsigned int length)
{
    if (read_only(vdrive)) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON, 0, 0);
        return -1;
    }
    // A search without a name and with type -1 looks for a free entry. If it finds none, the
    // directory cannot take another file.
    vdrive_dir_find_first_slot(vdrive, nullptr, -1, 0);
    if (vdrive_dir_find_next_slot(vdrive) == nullptr) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_DISK_FULL, 0, 0);
        return -1;
    }
    p->slot = static_cast<BYTE *>(lib_calloc(32, 1));
    memset(p->slot + SLOT_NAME_OFFSET, CBMDOS_NAME_FILL, CBMDOS_SLOT_NAME_LENGTH);
    // Longer names are cut; shorter ones keep the fill bytes set above.
    const unsigned int n = cmd->parselength > CBMDOS_SLOT_NAME_LENGTH ? CBMDOS_SLOT_NAME_LENGTH : cmd->parselength;
    if (cmd->parsecmd != nullptr) {
        memcpy(p->slot + SLOT_NAME_OFFSET, cmd->parsecmd, n);
    }
    // Bit 7 marks the entry as properly closed.
    p->slot[SLOT_TYPE_OFFSET] = 0x80 | CBMDOS_FT_REL;
    p->slot[SLOT_RECORD_LENGTH] = (BYTE)length;
    BYTE *entry = vdrive->Dir_buffer + 32 * vdrive->SlotNumber;
    // Leaves out the start of the 32-byte entry, because in the first entry of a directory sector
    // those bytes link to the next sector.
    memcpy(entry + SLOT_TYPE_OFFSET, p->slot + SLOT_TYPE_OFFSET, 30);
    vdrive_write_sector(vdrive, vdrive->Dir_buffer, vdrive->Curr_track, vdrive->Curr_sector);
    p->dir_track = (BYTE)vdrive->Curr_track;
    p->dir_sector = (BYTE)vdrive->Curr_sector;
    p->dir_entry = (BYTE)vdrive->SlotNumber;
    p->super_side_sector = static_cast<BYTE *>(lib_calloc(256, 1));
    p->super_side_sector[OFFSET_SUPER_MARK] = SUPER_MARK;
    grow_groups(p);
    return 0;
}

// Records in a file whose data end in its last block at that block's byte 1.
unsigned int count_records(vdrive_t *vdrive, vdrive_buffer_t *p)
{
    // Byte 1 of the last block is the index of its last data byte. Three blocks ending at index
    // 101 hold 508 + 100 = 608 bytes, which is 6 records of length 100; an incomplete one is not
    // counted. An unreadable last block gives 0.
    const unsigned int blocks = data_blocks(p);
    if (blocks == 0) {
        return 0;
    }
    unsigned int t, s;
    block_pointer(p, blocks - 1, &t, &s);
    BYTE last[256];
    if (!read_block(vdrive, last, t, s)) {
        log_error(vdrive_rel_log, "Cannot read relative file data sector.");
        vdrive_command_set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, t, s);
        return 0;
    }
    const long long bytes = (long long)(blocks - 1) * BLOCK_DATA + last[1] - 1;
    return bytes > 0 ? (unsigned int)(bytes / record_length(p)) : 0;
}

// The entry the name finds, deleted ones passed over, as the channel open searched for it.
const BYTE *find_entry(vdrive_t *vdrive, const cbmdos_cmd_parse_t *cmd, const char *name)
{
    // When the mode is not plain reading, type 0 is passed in place of the command's file type.
    const bool writing = cmd->readmode != CBMDOS_FAM_READ;
    vdrive_dir_find_first_slot(vdrive, name, (int)strlen(name), writing ? 0 : cmd->filetype);
    const BYTE *found = vdrive_dir_find_next_slot(vdrive);
    while (found != nullptr && (found[SLOT_TYPE_OFFSET] & 7) == CBMDOS_FT_DEL) {
        found = vdrive_dir_find_next_slot(vdrive);
    }
    return found;
}

// Opens the file whose entry `slot` is, or makes it when there is none.
int open_file(vdrive_t *vdrive, unsigned int secondary, cbmdos_cmd_parse_t *cmd, const char *name, const BYTE *slot)
{
    vdrive_buffer_t *p = &vdrive->buffers[secondary];
    unsigned int length = cmd->recordlength;
    if (slot != nullptr) {
        // A length of 0 in the command means none was given, and the file's own is used. A
        // different one is refused.
        if (length != 0 && length != slot[SLOT_RECORD_LENGTH]) {
            vdrive_command_set_error(vdrive, CBMDOS_IPE_RECORD_NOT_RESENT, 0, 0);
            return SERIAL_ST_READ_TIMEOUT;
        }
        length = slot[SLOT_RECORD_LENGTH];
    }
    // A length of 0 would leave every record address undefined.
    if (length == 0) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_OVERFLOW, 0, 0);
        return SERIAL_ST_READ_TIMEOUT;
    }
    int rc;
    if (slot != nullptr) {
        log_debug("Open existing REL file '%s' with record length %i on channel %d.", name, (int)length,
                  (int)secondary);
        rc = open_existing(vdrive, p, slot);
    } else {
        log_debug("Open new REL file '%s' with record length %i on channel %d.", name, (int)length, (int)secondary);
        rc = open_new(vdrive, p, cmd, length);
    }
    if (rc < 0) {
        free_relative(p);
        return SERIAL_ST_READ_TIMEOUT;
    }
    // The mode has to be set before vdrive_rel_add_records, which refuses channels that are not
    // relative.
    p->mode = BUFFER_RELATIVE;
    p->readmode = cmd->readmode;
    p->bufptr = 0;
    p->buffer = static_cast<BYTE *>(lib_calloc(256, 1));
    p->buffer_next = static_cast<BYTE *>(lib_calloc(256, 1));
    p->track = p->sector = p->track_next = p->sector_next = 0;
    p->record = 0;
    p->needsupdate = 0;
    p->record_max = count_records(vdrive, p);
    // A new file gets its first records at once; asking for record 0 adds blocks until at least
    // one record is complete.
    if (slot == nullptr) {
        vdrive_rel_add_records(vdrive, secondary, 0);
    }
    position_at(vdrive, p, 1, 1);
    return 0;
}

}  // namespace

void vdrive_rel_init(void)
{
    vdrive_rel_log = log_open("VDriveREL");
}

int vdrive_rel_open(vdrive_t *vdrive, unsigned int secondary, cbmdos_cmd_parse_t *cmd, const char *name)
{
    if (name == nullptr) {
        name = "";
    }
    return open_file(vdrive, secondary, cmd, name, find_entry(vdrive, cmd, name));
}

// The record number arrives in two bytes and counts from 1: 44 and 1 select record 300, stored as
// 299.
int vdrive_rel_position(vdrive_t *vdrive, unsigned int secondary, unsigned int rec_lo, unsigned int rec_hi,
                        unsigned int position)
{
    vdrive_buffer_t *p = &vdrive->buffers[secondary & 0x0f];
    if (p->mode != BUFFER_RELATIVE) {
        return CBMDOS_IPE_NO_CHANNEL;
    }
    const unsigned int record = (rec_lo & 0xff) | ((rec_hi & 0xff) << 8);
    log_debug("Requested position %d, %d on channel %d.", (int)record, (int)position, (int)(secondary & 0x0f));
    return position_at(vdrive, p, record, position & 0xff);
}

// Hands out one byte per call and reports end of file with the record's last byte, having already
// moved on to the next record. Trailing zeros are not delivered, because set_record_end leaves
// them out of length.
int vdrive_rel_read(vdrive_t *vdrive, BYTE *data, unsigned int secondary)
{
    vdrive_buffer_t *p = &vdrive->buffers[secondary & 0x0f];
    if (p->record >= p->record_max) {
        *data = END_OF_RECORD;
        vdrive_command_set_error(vdrive, CBMDOS_IPE_RECORD_NOT_RESENT, 0, 0);
        return SERIAL_ST_EOF;
    }
    if (p->track == 0) {
        // Positioning could not read the record's block.
        *data = END_OF_DATA;
        return SERIAL_ST_EOF;
    }
    while (p->bufptr > 255) {
        log_debug("Forced from read to position %d, 0 on channel %d.", (int)p->record + 1, (int)(secondary & 0x0f));
        if (!move_to_next_block(vdrive, p)) {
            *data = END_OF_DATA;
            return SERIAL_ST_EOF;
        }
    }
    if (p->buffer[0] == 0 && p->bufptr > p->buffer[1] + 1u) {
        *data = END_OF_RECORD;
        vdrive_command_set_error(vdrive, CBMDOS_IPE_RECORD_NOT_RESENT, 0, 0);
        return SERIAL_ST_EOF;
    }
    *data = p->buffer[p->bufptr++];
    // With "AB" at 2 and 3, length is 3: the first call leaves bufptr at 3 and returns 0, the
    // second leaves it at 4 and ends the record.
    if (p->bufptr <= p->length) {
        return 0;
    }
    next_record(vdrive, p);
    return SERIAL_ST_EOF;
}

int vdrive_rel_write(vdrive_t *vdrive, BYTE data, unsigned int secondary)
{
    const unsigned int channel = secondary & 0x0f;
    vdrive_buffer_t *p = &vdrive->buffers[channel];
    if (read_only(vdrive)) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON, 0, 0);
        return SERIAL_ST_READ_TIMEOUT;
    }
    // Writing at or past the end first extends the file; on success the channel stands at the
    // first byte of the wanted record.
    if (p->record >= p->record_max && vdrive_rel_add_records(vdrive, channel, p->record) != 0) {
        return 0;
    }
    if (p->track == 0) {
        return 0;
    }
    while (p->bufptr > 255) {
        log_debug("Forced from write to position %d, 0 on channel %d.", (int)p->record + 1, (int)channel);
        if (!move_to_next_block(vdrive, p)) {
            return SERIAL_ST_EOF;
        }
    }
    if (p->buffer[0] == 0 && p->bufptr > p->buffer[1] + 1u
        && (vdrive_rel_add_records(vdrive, channel, p->record) != 0 || p->bufptr > 255)) {
        return 0;
    }
    // The record's limit is record_next, not length, so a record can be rewritten longer than its
    // present contents. Bytes beyond the limit are dropped with an overflow error.
    if (p->bufptr < p->record_next) {
        p->buffer[p->bufptr++] = data;
        p->needsupdate |= DIRTY_SECTOR | WRITTEN_RECORD;
        // While the record is not full its old tail is still in place; the flag has fill_record
        // clear it later.
        if (p->bufptr < p->record_next) {
            p->needsupdate |= PARTIAL_RECORD;
        } else {
            p->needsupdate &= (BYTE)~PARTIAL_RECORD;
        }
    } else {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_OVERFLOW, 0, 0);
    }
    return 0;
}

void vdrive_rel_listen(vdrive_t *vdrive, unsigned int secondary)
{
    vdrive_buffer_t *p = &vdrive->buffers[secondary & 0x0f];
    if (p->mode != BUFFER_RELATIVE || !(p->needsupdate & WRITTEN_RECORD)) {
        return;
    }
    // Filling comes first, as it works from the current position. It also clears WRITTEN_RECORD,
    // so a second listen without a write does not skip a record.
    fill_record(vdrive, p);
    next_record(vdrive, p);
}

// Completes the record without advancing. Since WRITTEN_RECORD is cleared as well, a following
// listen stays where it is.
void vdrive_rel_fill_record(vdrive_t *vdrive, unsigned int secondary)
{
    vdrive_buffer_t *p = &vdrive->buffers[secondary & 0x0f];
    if (p->mode == BUFFER_RELATIVE) {
        fill_record(vdrive, p);
    }
}

int vdrive_rel_close(vdrive_t *vdrive, unsigned int secondary)
{
    vdrive_buffer_t *p = &vdrive->buffers[secondary & 0x0f];
    log_debug("VDrive REL close channel %d.", (int)(secondary & 0x0f));
    // Filling can change the data buffer, so it precedes the write. Side sectors and the
    // allocation map need nothing here, because vdrive_rel_add_records writes them whenever it
    // runs.
    fill_record(vdrive, p);
    write_dirty(vdrive, p);
    free_relative(p);
    return 0;
}

// The record counts from 0 here, unlike in vdrive_rel_position. All three results are 0 when the
// record has no address.
void vdrive_rel_locate(vdrive_t *vdrive, unsigned int secondary, unsigned int record, unsigned int *track,
                       unsigned int *sector, unsigned int *offset)
{
    vdrive_buffer_t *p = &vdrive->buffers[secondary & 0x0f];
    if (p->mode != BUFFER_RELATIVE || !locate(p, record, track, sector, offset)) {
        *track = *sector = *offset = 0;
    }
}

// Appends one data block per pass until the record, counted from 0, exists; returns 0 on success
// and 1 when it had to stop. A length of 255 needs two passes for its first record. What was added
// before a stop is kept, since the flush after the loop runs either way.
int vdrive_rel_add_records(vdrive_t *vdrive, unsigned int secondary, unsigned int record)
{
    const unsigned int channel = secondary & 0x0f;
    vdrive_buffer_t *p = &vdrive->buffers[channel];
    if (p->mode != BUFFER_RELATIVE) {
        return 1;
    }
    const unsigned int length = record_length(p);
    const unsigned int size_before = block_count(p->slot);
    int rc = 0;
    while (p->record_max <= record) {
        if (block_count(p->slot) >= largest_file(vdrive)) {
            vdrive_command_set_error(vdrive, CBMDOS_IPE_TOOLARGE, 0, 0);
            rc = 1;
            break;
        }
        const unsigned int blocks = data_blocks(p);
        const unsigned int k = side_count(p);
        // A new side sector is due when there is none yet or the last one has all its 120 pointers
        // in use.
        const bool new_side = k == 0 || pointers_in(side(p, k - 1)) >= SIDE_INDEX_MAX;
        if (new_side && k >= SIDE_GROUPS_MAX * SIDE_SECTORS_MAX) {
            vdrive_command_set_error(vdrive, CBMDOS_IPE_TOOLARGE, 0, 0);
            rc = 1;
            break;
        }
        BYTE last[256];
        unsigned int lt = 0, ls = 0;
        if (blocks > 0) {
            block_pointer(p, blocks - 1, &lt, &ls);
            // The last block may be the data buffer with unsaved changes; they must be on the disk
            // before it is read back and extended.
            write_dirty(vdrive, p);
            if (!read_block(vdrive, last, lt, ls)) {
                log_error(vdrive_rel_log, "Cannot read relative file data sector.");
                vdrive_command_set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, lt, ls);
                rc = 1;
                break;
            }
        }
        // The search starts from the file's last block and overwrites dt and ds with the block
        // found.
        unsigned int dt = lt, ds = ls;
        const int got = blocks > 0 ? vdrive_bam_alloc_next_free_sector(vdrive, vdrive->bam, &dt, &ds)
                                   : vdrive_bam_alloc_first_free_sector(vdrive, vdrive->bam, &dt, &ds);
        if (got < 0) {
            vdrive_command_set_error(vdrive, CBMDOS_IPE_DISK_FULL, 0, 0);
            rc = 1;
            break;
        }
        unsigned int st = dt, ss = ds;
        if (new_side && vdrive_bam_alloc_next_free_sector(vdrive, vdrive->bam, &st, &ss) < 0) {
            // Nothing of this block is used: give the data block back.
            vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, dt, ds);
            vdrive_command_set_error(vdrive, CBMDOS_IPE_DISK_FULL, 0, 0);
            rc = 1;
            break;
        }
        unsigned int in_record = 0, completed = 0;
        if (blocks == 0) {
            unsigned int sst = st, sss = ss;
            const bool super = super_on_disk(vdrive) && p->super_side_sector_track == 0;
            // Needs a third block for the super side sector. If there is none, both blocks already
            // taken are returned and nothing of the file has changed.
            if (super && vdrive_bam_alloc_next_free_sector(vdrive, vdrive->bam, &sst, &sss) < 0) {
                vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, dt, ds);
                vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, st, ss);
                vdrive_command_set_error(vdrive, CBMDOS_IPE_DISK_FULL, 0, 0);
                rc = 1;
                break;
            }
            p->slot[SLOT_FIRST_TRACK] = (BYTE)dt;
            p->slot[SLOT_FIRST_SECTOR] = (BYTE)ds;
            p->super_side_sector[OFFSET_NEXT_TRACK] = (BYTE)st;
            p->super_side_sector[OFFSET_NEXT_SECTOR] = (BYTE)ss;
            p->super_side_sector[OFFSET_SUPER_POINTER] = (BYTE)st;
            p->super_side_sector[OFFSET_SUPER_POINTER + 1] = (BYTE)ss;
            p->super_side_sector_needsupdate = 1;
            if (super) {
                p->super_side_sector_track = (BYTE)sst;
                p->super_side_sector_sector = (BYTE)sss;
            }
            // The entry points to the super side sector where the disk has one, otherwise straight
            // to the first side sector.
            if (p->super_side_sector_track != 0) {
                p->slot[SLOT_SIDE_TRACK] = p->super_side_sector_track;
                p->slot[SLOT_SIDE_SECTOR] = p->super_side_sector_sector;
            } else {
                p->slot[SLOT_SIDE_TRACK] = (BYTE)st;
                p->slot[SLOT_SIDE_SECTOR] = (BYTE)ss;
            }
            vdrive_iec_update_dirent(vdrive, channel);
        } else {
            // The rest of the last block, after its last complete record, becomes new records.
            const unsigned long long start = (unsigned long long)p->record_max * length;
            const unsigned long long base = (unsigned long long)(blocks - 1) * BLOCK_DATA;
            unsigned int from = 2;
            if (start >= base) {
                // 256 lies past the block, so fill_pattern writes nothing.
                from = start - base + 2 > 256 ? 256 : (unsigned int)(start - base + 2);
            } else {
                // The unfinished record began in an earlier block; this is how much of it lies
                // before the last one. A base of 254 with start 200 and length 100 gives 54.
                in_record = (unsigned int)((base - start) % length);
            }
            fill_pattern(last, from, length, &in_record, &completed);
            last[0] = (BYTE)dt;
            last[1] = (BYTE)ds;
            vdrive_write_sector(vdrive, last, lt, ls);
            // Loaded copies must follow the disk, because position_at reuses them by address and
            // would miss the new link.
            if (p->track == lt && p->sector == ls) {
                memcpy(p->buffer, last, 256);
            }
            if (p->track_next == lt && p->sector_next == ls) {
                memcpy(p->buffer_next, last, 256);
            }
        }
        BYTE block[256] = {};
        fill_pattern(block, 2, length, &in_record, &completed);
        block[0] = 0;
        // The block's end leaves out the record that is still incomplete. If 8 bytes of one were
        // started, byte 1 is 247, and count_records finds the same number of records on the next
        // open.
        block[1] = (BYTE)(255 - (in_record > BLOCK_DATA ? BLOCK_DATA : in_record));
        vdrive_write_sector(vdrive, block, dt, ds);
        p->record_max += completed;
        if (new_side) {
            add_side_sector(p, k, st, ss, dt, ds);
        } else {
            BYTE *last_side = side(p, k - 1);
            const unsigned int n = pointers_in(last_side);
            // The new pointer goes right after the n existing ones, and byte 1 moves to its last
            // byte. With one pointer present it takes bytes 18 and 19, and byte 1 becomes 19.
            last_side[OFFSET_POINTER + 2 * n] = (BYTE)dt;
            last_side[OFFSET_POINTER + 2 * n + 1] = (BYTE)ds;
            last_side[OFFSET_NEXT_SECTOR] = (BYTE)(OFFSET_POINTER + 1 + 2 * n);
            p->side_sector_needsupdate[k - 1] = 1;
        }
        // Updated on every pass because the size limit at the top of the loop reads it.
        set_block_count(p->slot, size_in_blocks(vdrive, p));
        // Returns to the wanted record, which p->record still holds. While it does not exist yet,
        // this just keeps the number for the next pass.
        position_at(vdrive, p, p->record + 1, 1);
    }
    // Written once after all passes, since several may have changed the same side sectors. The
    // list of a disk without a super side sector has track 0 and stays in memory.
    if (p->super_side_sector_needsupdate && p->super_side_sector_track != 0) {
        vdrive_write_sector(vdrive, p->super_side_sector, p->super_side_sector_track,
                                p->super_side_sector_sector);
    }
    p->super_side_sector_needsupdate = 0;
    const unsigned int sides = p->side_sector_groups * SIDE_SECTORS_MAX;
    for (unsigned int j = 0; j < sides; j++) {
        if (p->side_sector_needsupdate[j] && p->side_sector_track[j] != 0) {
            vdrive_write_sector(vdrive, side(p, j), p->side_sector_track[j], p->side_sector_sector[j]);
        }
        p->side_sector_needsupdate[j] = 0;
    }
    vdrive_bam_write_bam(vdrive);
    const unsigned int size = size_in_blocks(vdrive, p);
    set_block_count(p->slot, size);
    // Compared with the size on entry, so the directory is left alone when no growth was needed.
    if (size != size_before) {
        vdrive_iec_update_dirent(vdrive, channel);
    }
    return rc;
}
