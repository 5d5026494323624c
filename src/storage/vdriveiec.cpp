// The virtual drive's channels as the serial device layer sees them: open with a file name,
// read and write single bytes, close. Directory listings, sequential files with their sector
// chains, direct-access buffers and the command and error channel.

#include <cstdlib>
#include <cstring>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/attach.h"
#include "storage/cbmdos.h"
#include "storage/diskimage.h"
#include "storage/serial.h"
#include "storage/vdrive.h"
#include "storage/vdrive_internal.h"
#include "storage/vdriverel.h"

namespace {

// Each of the sixteen secondary addresses selects a vdrive_buffer_t, whose mode decides what open,
// read, write and close do with it. Opening parses the name, searches the directory and sets the
// mode; reads and writes then move bufptr through one sector and load or store the next when it
// runs over. A written file's entry is kept in the channel's slot and reaches the directory in its
// final form only at close, followed by the BAM. Relative files are passed on to the vdrive_rel
// functions. Commands collect in the command channel's buffer and run when the bus flushes it.
log_t vdrive_iec_log = LOG_ERR;

// The byte handed out together with SERIAL_ST_EOF when there is no more data.
constexpr BYTE END_OF_DATA = 199;

// A drive without an image does not count as read-only, so a "#" buffer opened on it can still be
// written.
bool read_only(const vdrive_t *vdrive)
{
    return vdrive->image != nullptr && vdrive->image->read_only;
}

// Makes the channel free for the next open. needsupdate is left alone, which is why
// vdrive_iec_close clears it separately.
void free_buffer(vdrive_buffer_t *p)
{
    lib_free(p->buffer);
    p->buffer = nullptr;
    lib_free(p->slot);
    p->slot = nullptr;
    p->mode = BUFFER_NOT_IN_USE;
    p->write_failed = 0;
}

// The sum over all tracks is the longest chain a disk can hold. Chain walks compare their step
// count with it to detect a loop.
unsigned int image_sectors(const vdrive_t *vdrive)
{
    unsigned int n = 0;
    for (unsigned int t = 1; t <= vdrive->num_tracks; t++) {
        n += vdrive_get_max_sectors(vdrive->image_format, t);
    }
    return n;
}

BYTE *new_sector(void)
{
    return static_cast<BYTE *>(lib_calloc(256, 1));
}

// Stored low byte first and cut to 16 bits, so 0xffff plus one becomes 0. Appending relies on
// this.
void set_block_count(BYTE *slot, unsigned int count)
{
    slot[SLOT_NR_BLOCKS] = (BYTE)count;
    slot[SLOT_NR_BLOCKS + 1] = (BYTE)(count >> 8);
}

unsigned int block_count(const BYTE *slot)
{
    return slot[SLOT_NR_BLOCKS] | (slot[SLOT_NR_BLOCKS + 1] << 8);
}

// Writes the channel's sector out: a full one gets a successor, the last one its end index.
int write_sequential_sector(vdrive_t *vdrive, vdrive_buffer_t *p, bool last)
{
    // Track 0 means the file has no sector yet; the first is allocated only when data must be
    // written. A replacing file records its start in the replace fields, so the old file's start
    // stays in the slot until close. The count begins again at 0, since a replacing slot was
    // copied with the old file's count.
    if (p->track == 0) {
        unsigned int t, s;
        if (vdrive_bam_alloc_first_free_sector(vdrive, vdrive->bam, &t, &s) < 0) {
            vdrive_command_set_error(vdrive, CBMDOS_IPE_DISK_FULL, 0, 0);
            return -1;
        }
        p->track = t;
        p->sector = s;
        unsigned int at = p->needsupdate ? SLOT_REPLACE_TRACK : SLOT_FIRST_TRACK;
        p->slot[at] = (BYTE)t;
        p->slot[at + 1] = (BYTE)s;
        set_block_count(p->slot, 0);
    }
    // The successor is allocated before the write, because its track and sector are the first two
    // bytes of the sector being written.
    if (!last) {
        unsigned int t = p->track, s = p->sector;
        if (vdrive_bam_alloc_next_free_sector(vdrive, vdrive->bam, &t, &s) < 0) {
            vdrive_command_set_error(vdrive, CBMDOS_IPE_DISK_FULL, 0, 0);
            return -1;
        }
        p->buffer[0] = (BYTE)t;
        p->buffer[1] = (BYTE)s;
        if (vdrive_write_sector(vdrive, p->buffer, p->track, p->sector) != 0) {
            return -1;
        }
        p->track = t;
        p->sector = s;
    } else {
        // Track 0 marks the last sector and the second byte is the index of its last data byte.
        // Three bytes of data occupy 2 to 4, so bufptr is 5 and the index 4. An empty file gets
        // index 1.
        p->buffer[0] = 0;
        p->buffer[1] = (BYTE)(p->bufptr - 1);
        if (vdrive_write_sector(vdrive, p->buffer, p->track, p->sector) != 0) {
            return -1;
        }
    }
    // Counted only after a successful write.
    set_block_count(p->slot, block_count(p->slot) + 1);
    return 0;
}

// Later searches move Curr_track, Curr_sector and SlotNumber, so the channel keeps its own note of
// where its entry lies, for vdrive_iec_update_dirent.
void record_dir_position(vdrive_t *vdrive, vdrive_buffer_t *p)
{
    p->dir_track = (BYTE)vdrive->Curr_track;
    p->dir_sector = (BYTE)vdrive->Curr_sector;
    p->dir_entry = (BYTE)vdrive->SlotNumber;
}

// Loads the first sector at once, so a bad start shows at open. The slot stays null, so close has
// no entry to update.
int open_read(vdrive_t *vdrive, vdrive_buffer_t *p, unsigned int track, unsigned int sector)
{
    p->mode = BUFFER_SEQUENTIAL;
    p->buffer = new_sector();
    p->bufptr = 2;
    p->track = track;
    p->sector = sector;
    // Counts the sectors read so far, this one included, for the loop test in vdrive_iec_read.
    p->record = 1;
    int rc = disk_image_read_sector(vdrive->image, p->buffer, track, sector);
    if (rc != 0) {
        // Positive codes are DOS errors and go to the error channel; negative ones give only the
        // bus status.
        if (rc > 0) {
            vdrive_command_set_error(vdrive, (unsigned int)rc, track, sector);
        }
        free_buffer(p);
        return SERIAL_ST_READ_TIMEOUT;
    }
    vdrive_set_last_read(track, sector, p->buffer);
    return 0;
}

// Handles three cases: replacing a found file, creating a new one and appending to a found one.
// The last two write an entry to disk at open; replacing writes nothing until data arrives.
int open_write(vdrive_t *vdrive, vdrive_buffer_t *p, const cbmdos_cmd_parse_t *cmd, const BYTE *found, bool replace)
{
    if (read_only(vdrive)) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON, 0, 0);
        return SERIAL_ST_READ_TIMEOUT;
    }
    // The old entry is copied because found points into the buffer the next search overwrites.
    // Track 0 makes the first write allocate a fresh chain, so the old one stays intact until
    // close.
    if (found != nullptr && replace) {
        p->buffer = new_sector();
        p->bufptr = 2;
        p->mode = BUFFER_SEQUENTIAL;
        p->slot = static_cast<BYTE *>(lib_malloc(32));
        memcpy(p->slot, found, 32);
        p->needsupdate = 1;
        p->track = p->sector = 0;
        record_dir_position(vdrive, p);
        return 0;
    }
    if (found != nullptr && cmd->readmode == CBMDOS_FAM_WRITE) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_FILE_EXISTS, 0, 0);
        return SERIAL_ST_READ_TIMEOUT;
    }
    BYTE *entry;
    if (found == nullptr) {
        vdrive_dir_create_slot(p, cmd->parsecmd, (int)cmd->parselength, cmd->filetype);
        // A negative length searches for a free entry and may add a directory sector. The returned
        // pointer is only tested; the entry is addressed through Dir_buffer below.
        vdrive_dir_find_first_slot(vdrive, nullptr, -1, 0);
        if (vdrive_dir_find_next_slot(vdrive) == nullptr) {
            free_buffer(p);
            vdrive_command_set_error(vdrive, CBMDOS_IPE_DISK_FULL, 0, 0);
            return SERIAL_ST_READ_TIMEOUT;
        }
    } else {
        // Append: the chain is walked to its last sector, counting blocks.
        p->mode = BUFFER_SEQUENTIAL;
        p->buffer = new_sector();
        p->slot = static_cast<BYTE *>(lib_malloc(32));
        memcpy(p->slot, found, 32);
        // The file counts as open until close sets bit 0x80 again.
        p->slot[SLOT_TYPE_OFFSET] &= 0x7f;
        // Starts one below zero because close counts the last sector again when it rewrites it. A
        // chain of 3 sectors gives 2 here and 3 after closing.
        set_block_count(p->slot, 0xffff);
        unsigned int t = found[SLOT_FIRST_TRACK], s = found[SLOT_FIRST_SECTOR];
        p->track = p->sector = 0;
        p->bufptr = 2;
        unsigned int steps = 0;
        while (t != 0) {
            // More steps than the disk has sectors means that the chain loops.
            if (disk_image_read_sector(vdrive->image, p->buffer, t, s) != 0 || ++steps > image_sectors(vdrive)) {
                free_buffer(p);
                vdrive_command_set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, t, s);
                return SERIAL_ST_READ_TIMEOUT;
            }
            set_block_count(p->slot, block_count(p->slot) + 1);
            p->track = t;
            p->sector = s;
            t = p->buffer[0];
            s = p->buffer[1];
        }
        // A file without sectors starts like a new one, and its first write allocates the sector.
        if (p->track == 0) {
            set_block_count(p->slot, 0);
            memset(p->buffer, 0, 256);
        } else {
            // Writing goes on behind the last data byte: end index 4 gives bufptr 5. Index 255
            // gives 256, so the next byte first moves on to a new sector.
            p->bufptr = p->buffer[1] + 1u;
        }
    }
    entry = vdrive->Dir_buffer + 32 * vdrive->SlotNumber;
    // Starts at the type byte and leaves the two bytes before it, which in entry 0 are the
    // directory sector's own link. Dir_buffer still holds the sector found by the search, since
    // the chain was read into the channel's buffer.
    memcpy(entry + SLOT_TYPE_OFFSET, p->slot + SLOT_TYPE_OFFSET, 30);
    if (vdrive_write_sector(vdrive, vdrive->Dir_buffer, vdrive->Curr_track, vdrive->Curr_sector) != 0) {
        free_buffer(p);
        return SERIAL_ST_READ_TIMEOUT;
    }
    record_dir_position(vdrive, p);
    return 0;
}

int iec_open(vdrive_t *vdrive, const BYTE *name, unsigned int length, unsigned int secondary,
             cbmdos_cmd_parse_t *cmd_parse_ext)
{
    vdrive_buffer_t *p = &vdrive->buffers[secondary];
    // A name may be missing only for the command channel or when the caller brings a parsed
    // command.
    if (cmd_parse_ext == nullptr && (name == nullptr || length == 0 || name[0] == 0)
        && p->mode != BUFFER_COMMAND_CHANNEL) {
        return SERIAL_ST_DEVICE_NOT_PRESENT;
    }
    if (p->mode == BUFFER_COMMAND_CHANNEL) {
        // The name is a command: its bytes go in as if written one by one, and iec_flush runs it
        // later. An empty name leaves the channel as it is.
        int st = 0;
        for (unsigned int i = 0; i < length; i++) {
            st = vdrive_iec_write(vdrive, name[i], secondary);
        }
        if (length > 0) {
            p->readmode = 1;
        }
        return st;
    }
    // Without an image only a "#" buffer can be opened, because it lives in memory alone.
    if (vdrive->image == nullptr && (name == nullptr || name[0] != '#')) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_NOT_READY, 18, 0);
        log_message(vdrive_iec_log, "Drive not ready.");
        return SERIAL_ST_READ_TIMEOUT;
    }
    // Clears the previous error before the checks below may set a new one.
    vdrive_command_set_error(vdrive, CBMDOS_IPE_OK, 0, 0);
    if (p->mode != BUFFER_NOT_IN_USE) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_NO_CHANNEL, 0, 0);
        return SERIAL_ST_READ_TIMEOUT;
    }

    cbmdos_cmd_parse_t local = {};
    cbmdos_cmd_parse_t *cmd = cmd_parse_ext;
    // A command parsed here belongs to this call, and its parsecmd is freed on the way out. One
    // passed in stays the caller's.
    if (cmd == nullptr) {
        cmd = &local;
        cmd->cmd = name;
        cmd->cmdlength = length;
        cmd->secondary = secondary;
        cmd->recordlength = 0;
        cmd->drive = -1;
        if (cbmdos_command_parse(cmd) != CBMDOS_IPE_OK) {
            lib_free(cmd->parsecmd);
            return SERIAL_ST_READ_TIMEOUT;
        }
    }
    int st = 0;
    if (cmd->drive == 1) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_NOT_READY, 18, 0);
        st = SERIAL_ST_READ_TIMEOUT;
    } else {
        if (cmd->parselength > 16) {
            cmd->parselength = 16;
        }
        // Taken from the unparsed command, where the leading "#", "$" or "@" can be seen.
        const BYTE first = cmd->cmd != nullptr && cmd->cmdlength > 0 ? cmd->cmd[0] : 0;
        if (first == '#') {
            p->mode = BUFFER_MEMORY_BUFFER;
            p->buffer = new_sector();
            p->length = 256;
            p->bufptr = 1;
        } else if (first == '$' && secondary == 0) {
            p->mode = BUFFER_DIRECTORY_READ;
            p->buffer = static_cast<BYTE *>(lib_malloc(VDRIVE_LISTING_SIZE));
            int n = vdrive_dir_create_directory(vdrive, cmd->parsecmd, (int)cmd->parselength, 0, p->buffer);
            if (n < 0) {
                free_buffer(p);
                vdrive_command_set_error(vdrive, CBMDOS_IPE_NOT_FOUND, 0, 0);
                st = SERIAL_ST_READ_TIMEOUT;
            } else {
                p->length = (unsigned int)n;
                p->bufptr = 0;
            }
        } else if (first == '$') {
            p->readmode = CBMDOS_FAM_READ;
            st = open_read(vdrive, p, vdrive->Dir_Track, 0);
        } else {
            const bool writing = cmd->readmode != CBMDOS_FAM_READ;
            // When writing, the type is not part of the search, so a file of the same name but
            // another type is found as well.
            vdrive_dir_find_first_slot(vdrive, cmd->parsecmd, (int)cmd->parselength, writing ? 0 : cmd->filetype);
            const BYTE *found = vdrive_dir_find_next_slot(vdrive);
            while (found != nullptr && (found[SLOT_TYPE_OFFSET] & 7) == CBMDOS_FT_DEL) {
                found = vdrive_dir_find_next_slot(vdrive);
            }
            p->readmode = cmd->readmode;
            // The relative-file code takes over if either the command or the file found says REL,
            // even for a plain read.
            if (cmd->filetype == CBMDOS_FT_REL || (found != nullptr && (found[SLOT_TYPE_OFFSET] & 7) == CBMDOS_FT_REL)) {
                st = vdrive_rel_open(vdrive, secondary, cmd, cmd->parsecmd);
            } else if (writing) {
                // A leading "@" asks for an existing file to be replaced.
                st = open_write(vdrive, p, cmd, found, first == '@');
            } else if (found == nullptr) {
                vdrive_command_set_error(vdrive, CBMDOS_IPE_NOT_FOUND, 0, 0);
                st = SERIAL_ST_READ_TIMEOUT;
            } else {
                st = open_read(vdrive, p, found[SLOT_FIRST_TRACK], found[SLOT_FIRST_SECTOR]);
            }
        }
    }
    if (cmd == &local) {
        lib_free(local.parsecmd);
    }
    return st;
}

void iec_flush(vdrive_t *vdrive, unsigned int secondary)
{
    vdrive_buffer_t *p = &vdrive->buffers[secondary];
    // Runs a command only if bytes were written since the last one. Resetting bufptr keeps a
    // second flush from running it again.
    if (p->mode == BUFFER_COMMAND_CHANNEL && p->readmode == 1 && p->bufptr > 0) {
        vdrive_command_execute(vdrive, p->buffer, p->bufptr);
        p->bufptr = 0;
    }
}

void iec_listen(vdrive_t *vdrive, unsigned int secondary)
{
    // Only relative files are told of a new listen.
    if (vdrive != nullptr && vdrive->buffers[secondary & 0x0f].mode == BUFFER_RELATIVE) {
        vdrive_rel_listen(vdrive, secondary);
    }
}

}  // namespace

void vdrive_iec_init(void)
{
    vdrive_iec_log = log_open("VDriveIEC");
}

int vdrive_iec_attach(unsigned int unit, const char *name)
{
    return machine_bus_device_attach(unit, name, vdrive_iec_read, vdrive_iec_write, vdrive_iec_open, vdrive_iec_close,
                                     iec_flush, iec_listen);
}

int vdrive_iec_open(vdrive_t *vdrive, const BYTE *name, unsigned int length, unsigned int secondary,
                    cbmdos_cmd_parse_t *cmd_parse_ext)
{
    if (vdrive == nullptr) {
        return SERIAL_ST_DEVICE_NOT_PRESENT;
    }
    // The mask keeps the channel within 0 to 15, as iec_open uses it directly as an index: 0x62
    // becomes 2.
    return iec_open(vdrive, name, length, secondary & 0x0f, cmd_parse_ext);
}

// Prepares the entry and an empty first sector in memory without touching the disk. A name longer
// than 16 bytes is cut and a shorter one padded with fill bytes. Both buffers belong to the
// channel until free_buffer.
void vdrive_dir_create_slot(vdrive_buffer_t *p, const char *name, int length, unsigned int filetype)
{
    p->slot = static_cast<BYTE *>(lib_calloc(32, 1));
    memset(p->slot + SLOT_NAME_OFFSET, CBMDOS_NAME_FILL, 16);
    memcpy(p->slot + SLOT_NAME_OFFSET, name, length > 16 ? 16 : (size_t)(length < 0 ? 0 : length));
    p->slot[SLOT_TYPE_OFFSET] = (BYTE)filetype;
    p->buffer = new_sector();
    p->bufptr = 2;
    p->mode = BUFFER_SEQUENTIAL;
    p->track = p->sector = 0;
    p->needsupdate = 0;
}

// Reads the directory sector afresh and replaces only this file's entry, so changes made to its
// other entries since the open are kept.
int vdrive_iec_update_dirent(vdrive_t *vdrive, unsigned int channel)
{
    vdrive_buffer_t *p = &vdrive->buffers[channel];
    BYTE sector[256];
    if (p->slot == nullptr || disk_image_read_sector(vdrive->image, sector, p->dir_track, p->dir_sector) != 0
        || p->dir_entry > 7) {
        return -1;
    }
    memcpy(sector + 32 * p->dir_entry + SLOT_TYPE_OFFSET, p->slot + SLOT_TYPE_OFFSET, 30);
    return vdrive_write_sector(vdrive, sector, p->dir_track, p->dir_sector);
}

int vdrive_iec_read(vdrive_t *vdrive, BYTE *data, unsigned int secondary)
{
    if (vdrive == nullptr) {
        return SERIAL_ST_DEVICE_NOT_PRESENT;
    }
    vdrive_buffer_t *p = &vdrive->buffers[secondary & 0x0f];
    switch (p->mode) {
    case BUFFER_NOT_IN_USE:
        vdrive_command_set_error(vdrive, CBMDOS_IPE_NOT_OPEN, 0, 0);
        return SERIAL_ST_READ_TIMEOUT;
    case BUFFER_DIRECTORY_READ:
        if (p->bufptr >= p->length) {
            *data = END_OF_DATA;
            return SERIAL_ST_EOF;
        }
        *data = p->buffer[p->bufptr++];
        // The end is reported together with the last byte, not one read later.
        return p->bufptr == p->length ? SERIAL_ST_EOF : 0;
    case BUFFER_SEQUENTIAL:
        if (p->readmode != CBMDOS_FAM_READ) {
            return SERIAL_ST_READ_TIMEOUT;
        }
        // A sector with a successor holds data up to byte 255. The next one is loaded only when a
        // byte from it is wanted.
        if (p->buffer[0] != 0 && p->bufptr > 255) {
            unsigned int t = p->buffer[0], s = p->buffer[1];
            // A chain longer than the disk loops; it ends as a failed read.
            if (++p->record > image_sectors(vdrive)) {
                *data = END_OF_DATA;
                return SERIAL_ST_EOF;
            }
            int rc = disk_image_read_sector(vdrive->image, p->buffer, t, s);
            if (rc != 0) {
                if (rc > 0) {
                    vdrive_command_set_error(vdrive, (unsigned int)rc, t, s);
                }
                // Turns the buffer into an empty last sector. As bufptr 2 is above end index 0,
                // each later read reports the end too and does not try the disk again.
                p->buffer[0] = 0;
                p->buffer[1] = 0;
                p->bufptr = 2;
                *data = END_OF_DATA;
                return SERIAL_ST_EOF;
            }
            p->track = t;
            p->sector = s;
            vdrive_set_last_read(t, s, p->buffer);
            p->bufptr = 2;
        }
        // Catches an empty file, whose end index 1 is already below bufptr 2, and reads after the
        // end.
        if (p->buffer[0] == 0 && p->bufptr > p->buffer[1]) {
            *data = END_OF_DATA;
            return SERIAL_ST_EOF;
        }
        *data = p->buffer[p->bufptr++];
        return p->buffer[0] == 0 && p->bufptr > p->buffer[1] ? SERIAL_ST_EOF : 0;
    case BUFFER_MEMORY_BUFFER:
        *data = p->buffer[p->bufptr++];
        // Reading wraps to byte 1, the position set at open, while writing wraps to byte 0.
        if (p->bufptr >= p->length) {
            p->bufptr = 1;
            return SERIAL_ST_EOF;
        }
        return 0;
    case BUFFER_RELATIVE:
        return vdrive_rel_read(vdrive, data, secondary);
    case BUFFER_COMMAND_CHANNEL:
        // Once the message has been read to its end, the status is set to OK before another byte
        // is taken. Here length is the index of the last byte, unlike in the listing, where it is
        // the byte count.
        if (p->bufptr > p->length) {
            vdrive_command_set_error(vdrive, CBMDOS_IPE_OK, 0, 0);
        }
        *data = p->buffer[p->bufptr++];
        return p->bufptr > p->length ? SERIAL_ST_EOF : 0;
    default:
        log_error(vdrive_iec_log, "Fatal: unknown buffermode on floppy-read.");
        return 0;
    }
}

int vdrive_iec_write(vdrive_t *vdrive, BYTE data, unsigned int secondary)
{
    if (vdrive == nullptr) {
        return SERIAL_ST_DEVICE_NOT_PRESENT;
    }
    vdrive_buffer_t *p = &vdrive->buffers[secondary & 0x0f];
    // The command channel is exempt, as its bytes go to memory and not to the disk.
    if (read_only(vdrive) && p->mode != BUFFER_COMMAND_CHANNEL) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON, 0, 0);
        return SERIAL_ST_READ_TIMEOUT;
    }
    switch (p->mode) {
    case BUFFER_NOT_IN_USE:
        vdrive_command_set_error(vdrive, CBMDOS_IPE_NOT_OPEN, 0, 0);
        return SERIAL_ST_READ_TIMEOUT;
    case BUFFER_DIRECTORY_READ:
        vdrive_command_set_error(vdrive, CBMDOS_IPE_NOT_WRITE, 0, 0);
        return SERIAL_ST_READ_TIMEOUT;
    case BUFFER_SEQUENTIAL:
        // After a failed sector write the channel refuses all further bytes, and close then leaves
        // the file unclosed.
        if (p->readmode == CBMDOS_FAM_READ || p->write_failed) {
            return SERIAL_ST_READ_TIMEOUT;
        }
        // A full sector is written only when one more byte arrives. A file of exactly 254 bytes
        // thus stays in the buffer until close, which writes it as the last sector with end index
        // 255.
        if (p->bufptr > 255) {
            if (write_sequential_sector(vdrive, p, false) < 0) {
                p->write_failed = 1;
                return SERIAL_ST_READ_TIMEOUT;
            }
            p->bufptr = 2;
        }
        p->buffer[p->bufptr++] = data;
        return 0;
    case BUFFER_MEMORY_BUFFER:
        p->buffer[p->bufptr++] = data;
        if (p->bufptr >= p->length) {
            p->bufptr = 0;
        }
        return 0;
    case BUFFER_RELATIVE:
        return vdrive_rel_write(vdrive, data, secondary);
    case BUFFER_COMMAND_CHANNEL:
        // Mode 0 means the buffer holds a message for reading; the first byte written starts a new
        // command over it.
        if (p->readmode == 0) {
            p->readmode = 1;
            p->bufptr = 0;
        }
        if (p->bufptr > 255) {
            return SERIAL_ST_READ_TIMEOUT;
        }
        p->buffer[p->bufptr++] = data;
        return 0;
    default:
        log_error(vdrive_iec_log, "Fatal: Unknown write mode.");
        exit(-1);
    }
}

int vdrive_iec_close(vdrive_t *vdrive, unsigned int secondary)
{
    if (vdrive == nullptr) {
        return SERIAL_ST_DEVICE_NOT_PRESENT;
    }
    vdrive_buffer_t *p = &vdrive->buffers[secondary & 0x0f];
    switch (p->mode) {
    case BUFFER_NOT_IN_USE:
        break;
    case BUFFER_SEQUENTIAL:
        // Only channels opened for writing have a slot, so others just free their buffers.
        if (p->readmode != CBMDOS_FAM_READ && p->slot != nullptr) {
            if (read_only(vdrive)) {
                vdrive_command_set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON, 0, 0);
                return SERIAL_ST_READ_TIMEOUT;
            }
            // A file whose last sector or entry did not reach the disk stays unclosed, and a
            // file it was to replace keeps its chain.
            bool ok = !p->write_failed && write_sequential_sector(vdrive, p, true) == 0;
            // The entry is marked closed only after the last sector is on disk.
            if (ok) {
                p->slot[SLOT_TYPE_OFFSET] |= 0x80;
                if (p->needsupdate) {
                    // The old start is saved before the new one takes its place. Its chain is
                    // freed only after the changed entry is written, since until then the
                    // directory still points to it.
                    unsigned int old_t = p->slot[SLOT_FIRST_TRACK], old_s = p->slot[SLOT_FIRST_SECTOR];
                    p->slot[SLOT_FIRST_TRACK] = p->slot[SLOT_REPLACE_TRACK];
                    p->slot[SLOT_FIRST_SECTOR] = p->slot[SLOT_REPLACE_SECTOR];
                    p->slot[SLOT_REPLACE_TRACK] = 0;
                    p->slot[SLOT_REPLACE_SECTOR] = 0;
                    ok = vdrive_iec_update_dirent(vdrive, secondary & 0x0f) == 0;
                    if (ok && old_t != 0) {
                        vdrive_dir_free_chain(vdrive, old_t, old_s);
                    }
                } else {
                    ok = vdrive_iec_update_dirent(vdrive, secondary & 0x0f) == 0;
                }
            }
            // Comes last, so that the BAM includes both the new chain and the sectors freed from
            // the old one.
            if (ok) {
                ok = vdrive_bam_write_bam(vdrive) == 0;
            }
            p->needsupdate = 0;
            // The channel becomes free even after a failure, which the caller learns from the
            // status.
            free_buffer(p);
            if (!ok) {
                return SERIAL_ST_READ_TIMEOUT;
            }
            break;
        }
        p->needsupdate = 0;
        free_buffer(p);
        break;
    case BUFFER_RELATIVE:
        vdrive_rel_close(vdrive, secondary);
        break;
    case BUFFER_DIRECTORY_READ:
    case BUFFER_MEMORY_BUFFER:
        free_buffer(p);
        break;
    case BUFFER_COMMAND_CHANNEL:
        // The command channel stays open; only its message is reset.
        vdrive_command_set_error(vdrive, CBMDOS_IPE_OK, 0, 0);
        break;
    default:
        log_error(vdrive_iec_log, "Fatal: unknown floppy-close-mode: %i.", (int)p->mode);
        break;
    }
    return 0;
}
