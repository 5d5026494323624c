// The command channel of a virtual drive unit: DOS commands sent on channel 15, run at the
// flush that ends the transfer (or directly by the monitor). Every outcome is a DOS status.

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "c64/c64fanout.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "storage/cbmdos.h"
#include "storage/diskimage.h"
#include "storage/fsimage.h"
#include "storage/serial.h"
#include "storage/vdrive.h"
#include "storage/vdrive_internal.h"
#include "storage/vdriverel.h"

namespace {

// The limit counts a trailing carriage return, since the length is tested before that is stripped.
// Buffers built on it hold one byte more, for the terminating zero.
constexpr unsigned int COMMAND_MAX = 128;

// With no image attached this is false, so callers test the image pointer themselves when a
// missing disk has to give "not ready".
bool read_only(const vdrive_t *vdrive)
{
    return vdrive->image != nullptr && vdrive->image->read_only;
}

void close_all_but_command(vdrive_t *vdrive)
{
    // Channel 15 is left out because the command being run belongs to it.
    for (unsigned int i = 0; i < 15; i++) {
        vdrive_iec_close(vdrive, i);
    }
}

// Gives back the status and leaves setting it to the caller.
int wrong_command(const char *text)
{
    log_message(vdrive_command_log, "Wrong command `%s'.", text);
    return CBMDOS_IPE_INVAL;
}

// The ROM of the true drive matching the image's format (drive type numbers).
unsigned int rom_type(unsigned int format)
{
    // Both 8050 and 8250 images use the ROM number 1001. A format not listed here falls back to
    // 1541, so the lookup has a type to work with in every case.
    switch (format) {
    case VDRIVE_IMAGE_FORMAT_1571:
        return 1571;
    case VDRIVE_IMAGE_FORMAT_1581:
        return 1581;
    case VDRIVE_IMAGE_FORMAT_2040:
        return 2040;
    case VDRIVE_IMAGE_FORMAT_8050:
    case VDRIVE_IMAGE_FORMAT_8250:
        return 1001;
    default:
        return 1541;
    }
}

// A read gives 0, a DOS code from the image's error information, or 74 for a host failure.
int read_sector(vdrive_t *vdrive, BYTE *buf, int track, int sector)
{
    // The range is tested while the numbers are still signed. After the cast a negative one would
    // turn into a huge unsigned value.
    if (track < 0 || sector < 0 || track > 255 || sector > 255) {
        return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
    }
    int rc = disk_image_read_sector(vdrive->image, buf, (unsigned int)track, (unsigned int)sector);
    return rc < 0 ? CBMDOS_IPE_NOT_READY : rc;
}

// Unlike a read, a write has a single failure status: numbers out of range and a failed image
// write both end as "not ready".
int write_sector(vdrive_t *vdrive, const BYTE *buf, int track, int sector)
{
    if (track < 0 || sector < 0 || track > 255 || sector > 255
        || disk_image_write_sector(vdrive->image, buf, (unsigned int)track, (unsigned int)sector) != 0) {
        return CBMDOS_IPE_NOT_READY;
    }
    return 0;
}

// The image must be attached, as it is handed on unchecked; callers test for that first.
bool pair_exists(vdrive_t *vdrive, int track, int sector)
{
    return track >= 0 && sector >= 0 && track <= 255 && sector <= 255
           && disk_image_check_sector(vdrive->image, (unsigned int)track, (unsigned int)sector) >= 0;
}

// The direct-access channel a block command names, or none.
vdrive_buffer_t *block_channel(vdrive_t *vdrive, int channel)
{
    // The range test must come before the mode test, because the channel number comes straight
    // from the command text and indexes the buffer array.
    if (channel < 0 || channel > 15 || vdrive->buffers[channel].mode != BUFFER_MEMORY_BUFFER) {
        return nullptr;
    }
    return &vdrive->buffers[channel];
}

// Reached when the text holds no number at all. The command is logged and ends with status 0.
int invalid_parameters(int c, int d, int t, int s)
{
    log_message(vdrive_command_log, "B-R/W invalid parameter C:%i D:%i T:%i S:%i.", c, d, t, s);
    return 0;
}

// Loads a sector into the buffer of an open direct-access channel and sets the window the channel
// reads from. The drive number d is parsed to keep the positions right but is otherwise used only
// in the log.
int block_read(vdrive_t *vdrive, const char *args, bool whole)
{
    int c = 0, d = 0, t = 0, s = 0;
    // The parser returns minus the count, so only a list without numbers gets in here. Numbers
    // left out stay 0: "2 0 18" reads channel 2, track 18, sector 0.
    if (vdrive_command_parse_numbers(args, &c, &d, &t, &s) >= 0) {
        return invalid_parameters(c, d, t, s);
    }
    vdrive_buffer_t *p = block_channel(vdrive, c);
    if (p == nullptr) {
        return CBMDOS_IPE_NO_CHANNEL;
    }
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    if (!pair_exists(vdrive, t, s)) {
        return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
    }
    int rc = read_sector(vdrive, p->buffer, t, s);
    // Only a host failure stops here. With another DOS code from the image's error information the
    // window is still set up below, and the code is returned along with it.
    if (rc == CBMDOS_IPE_NOT_READY) {
        return rc;
    }
    if (whole) {
        p->bufptr = 0;
        p->length = 256;
    } else {
        // In the short form the sector's first byte is the index of its last data byte, so reading
        // starts behind it. A first byte of 5 gives length 6, which covers positions 1 to 5.
        p->bufptr = 1;
        p->length = p->buffer[0] + 1u;
    }
    return rc;
}

// Writes the channel's whole 256-byte buffer to the image. The two forms differ in whether byte 0
// is replaced by a count first and in where the pointer ends up.
int block_write(vdrive_t *vdrive, const char *args, bool whole)
{
    int c = 0, d = 0, t = 0, s = 0;
    if (vdrive_command_parse_numbers(args, &c, &d, &t, &s) >= 0) {
        return invalid_parameters(c, d, t, s);
    }
    vdrive_buffer_t *p = block_channel(vdrive, c);
    if (p == nullptr) {
        return CBMDOS_IPE_NO_CHANNEL;
    }
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    if (read_only(vdrive)) {
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    }
    if (!whole) {
        // Byte 0 receives the index of the last byte written, the counterpart of what the short
        // read expects. A pointer of 6 stores 5; a pointer of 0 or 1 stores 1.
        p->buffer[0] = p->bufptr > 1 ? (BYTE)(p->bufptr - 1) : 1;
    }
    if (write_sector(vdrive, p->buffer, t, s) != 0) {
        return CBMDOS_IPE_NOT_READY;
    }
    // The pointer goes back to the first data byte, 0 for a whole sector and 1 behind the count
    // byte. After a failed write it stays where it was.
    p->bufptr = whole ? 0 : 1;
    return 0;
}

// The second character picks the function. The text must be zero-terminated, because characters
// beyond it are looked at without a length test.
int command_user(vdrive_t *vdrive, const char *text, unsigned int length)
{
    if (length < 2) {
        return CBMDOS_IPE_NOT_READY;
    }
    const char c = text[1];
    const char *colon = strchr(text, ':');
    // In "U1:2 0 18 0" the arguments follow the colon, in "U1 2 0 18 0" they follow the second
    // character. A colon directly after the U is itself the function character and so does not
    // mark the arguments.
    const char *args = colon != nullptr && colon != text + 1 ? colon + 1 : text + 2;
    switch (c) {
    case '0':
        return 0;
    case '1':
    case 'A':
        // The added 0x100 selects the whole-sector form. It lies outside the range of a byte, so a
        // letter taken from a "B-" command cannot collide with it.
        return vdrive_command_block(vdrive, 'R' | 0x100, args);
    case '2':
    case 'B':
        return vdrive_command_block(vdrive, 'W' | 0x100, args);
    case 'I':
    case '9':
        // The signed forms are accepted without effect and, unlike the plain reset, leave the open
        // channels alone.
        if (text[2] == '+' || text[2] == '-') {
            return 0;
        }
        close_all_but_command(vdrive);
        // A reset answers with the DOS version message as its status.
        return CBMDOS_IPE_DOS_VERSION;
    case 'J':
    case ':':
        close_all_but_command(vdrive);
        return CBMDOS_IPE_DOS_VERSION;
    default:
        return CBMDOS_IPE_NOT_READY;
    }
}

// bytes: the zero-filled command buffer, so the address bytes of a short command read as 0.
int command_memory(vdrive_t *vdrive, const BYTE *bytes, unsigned int length)
{
    if (length < 2 || bytes[1] != '-') {
        return CBMDOS_IPE_INVAL;
    }
    if (length < 3) {
        return CBMDOS_IPE_SYNTAX;
    }
    // The address comes low byte first: the bytes 0x00 0x05 give 0x0500. The handlers below
    // receive the data from byte 5 on, but the length of the whole command, which is why they
    // compare with 5 and subtract 5 or 6.
    const WORD address = (WORD)(bytes[3] | (bytes[4] << 8));
    switch (bytes[2]) {
    case 'R':
        return vdrive_command_memory_read(vdrive, bytes + 5, address, length);
    case 'W':
        return vdrive_command_memory_write(vdrive, bytes + 5, address, length);
    case 'E':
        return vdrive_command_memory_exec(vdrive, bytes + 5, address, length);
    default:
        return CBMDOS_IPE_SYNTAX;
    }
}

int command_position(vdrive_t *vdrive, const BYTE *bytes, unsigned int length)
{
    if (length < 2) {
        return CBMDOS_IPE_NO_CHANNEL;
    }
    // Only the low four bits count, so a channel byte sent with an offset works too: 0x62 selects
    // channel 2. The mask also keeps the index within 0 to 15.
    const unsigned int channel = bytes[1] & 15;
    if (vdrive->buffers[channel].mode != BUFFER_RELATIVE) {
        return CBMDOS_IPE_NO_CHANNEL;
    }
    // Missing bytes: record 1, record high byte 0, position 1.
    const unsigned int rec_lo = length > 2 ? bytes[2] : 1;
    const unsigned int rec_hi = length > 3 ? bytes[3] : 0;
    const unsigned int position = length > 4 ? bytes[4] : 1;
    return vdrive_rel_position(vdrive, channel, rec_lo, rec_hi, position);
}

// Parses a file name of a rename; 0 or the parse's status.
int parse_name(const char *text, unsigned int length, cbmdos_cmd_parse_t *cmd)
{
    *cmd = {};
    // The text is referenced and not copied here, so it has to outlive the parse. Callers release
    // parsecmd after a failed parse as well as after a good one.
    cmd->cmd = (const BYTE *)text;
    cmd->cmdlength = length;
    cmd->drive = -1;
    return (int)cbmdos_command_parse(cmd);
}

// Takes "R0:NEW=OLD", new name first. The equals sign is looked for behind the colon, so a command
// without a colon is a syntax error.
int command_rename(vdrive_t *vdrive, const char *text)
{
    const char *colon = strchr(text, ':');
    const char *equals = colon != nullptr ? strchr(colon, '=') : nullptr;
    if (equals == nullptr) {
        return CBMDOS_IPE_SYNTAX;
    }
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    const std::string dest(colon + 1, equals);
    const std::string src(equals + 1);
    cbmdos_cmd_parse_t to, from;
    int rc = parse_name(dest.c_str(), (unsigned int)dest.size(), &to);
    if (rc == 0) {
        rc = parse_name(src.c_str(), (unsigned int)src.size(), &from);
        // This release sits inside the inner branch because "from" is not initialised until its
        // own parse has run. If the first name fails, its pointer must not be touched.
        if (rc != 0) {
            lib_free(from.parsecmd);
        }
    }
    if (rc != 0) {
        lib_free(to.parsecmd);
        return CBMDOS_IPE_SYNTAX;
    }
    if (read_only(vdrive)) {
        rc = CBMDOS_IPE_WRITE_PROTECT_ON;
    } else {
        // A directory entry holds 16 characters of name, so longer names are cut before both the
        // search and the copy.
        const unsigned int to_length = to.parselength > 16 ? 16 : to.parselength;
        const unsigned int from_length = from.parselength > 16 ? 16 : from.parselength;
        // The new name is looked up first and must not be found. This search has to come before
        // the one for the old name, since both leave their position in the same drive fields.
        vdrive_dir_find_first_slot(vdrive, to.parsecmd, (int)to_length, to.filetype);
        if (vdrive_dir_find_next_slot(vdrive) != nullptr) {
            rc = CBMDOS_IPE_FILE_EXISTS;
        } else {
            // This search must be the last one before the write: Dir_buffer, SlotNumber,
            // Curr_track and Curr_sector now describe the old entry, and the change below relies
            // on them.
            vdrive_dir_find_first_slot(vdrive, from.parsecmd, (int)from_length, 0);
            if (vdrive_dir_find_next_slot(vdrive) == nullptr) {
                rc = CBMDOS_IPE_NOT_FOUND;
            } else {
                // The search hands out a copy; the entry itself lies in the directory sector.
                BYTE *slot = vdrive->Dir_buffer + 32 * vdrive->SlotNumber;
                // The whole field is filled before the copy, so that a shorter new name leaves no
                // tail of the old one behind.
                memset(slot + SLOT_NAME_OFFSET, CBMDOS_NAME_FILL, CBMDOS_SLOT_NAME_LENGTH);
                memcpy(slot + SLOT_NAME_OFFSET, to.parsecmd, to_length);
                if (to.filetype != 0) {
                    slot[SLOT_TYPE_OFFSET] = (BYTE)to.filetype;
                }
                if (disk_image_write_sector(vdrive->image, vdrive->Dir_buffer, vdrive->Curr_track,
                                            vdrive->Curr_sector)
                    != 0) {
                    rc = CBMDOS_IPE_WRITE_ERROR_VER;
                }
            }
        }
    }
    lib_free(to.parsecmd);
    lib_free(from.parsecmd);
    return rc;
}

// Removes the files matching the pattern, which starts after the colon or, without one, right
// after the S: "S0:A*" and "SA*" both give "A*".
int command_scratch(vdrive_t *vdrive, const char *text, unsigned int arg_length)
{
    const char *colon = strchr(text, ':');
    const char *pattern = colon != nullptr ? colon + 1 : text + 1;
    cbmdos_cmd_parse_t cmd;
    if (parse_name(pattern, (unsigned int)strlen(pattern), &cmd) != 0) {
        lib_free(cmd.parsecmd);
        return CBMDOS_IPE_NO_NAME;
    }
    (void)arg_length;
    int rc;
    if (vdrive->image == nullptr) {
        rc = CBMDOS_IPE_NOT_READY;
    } else if (read_only(vdrive)) {
        rc = CBMDOS_IPE_WRITE_PROTECT_ON;
    } else {
        const unsigned int length = cmd.parselength > 16 ? 16 : cmd.parselength;
        log_debug("remove name= '%s' len=%d (%d) type= %d.", cmd.parsecmd, (int)length, (int)cmd.parselength,
                  (int)cmd.filetype);
        vdrive->deleted_files = 0;
        rc = 0;
        for (;;) {
            // The search starts over on each pass, so no search position has to survive a removal.
            // The loop ends once nothing matches any more, which relies on a removed entry no
            // longer being found.
            vdrive_dir_find_first_slot(vdrive, cmd.parsecmd, (int)length, 0);
            BYTE *slot = vdrive_dir_find_next_slot(vdrive);
            if (slot == nullptr) {
                break;
            }
            BYTE entry[32];
            // The removal works on its own copy, independent of the storage the search hands out.
            memcpy(entry, slot, 32);
            // A removal that fails would be found again for ever.
            if (vdrive_dir_remove_slot(vdrive, entry) != 0) {
                rc = CBMDOS_IPE_WRITE_ERROR_VER;
                break;
            }
            vdrive->deleted_files++;
        }
        if (rc == 0) {
            rc = vdrive->deleted_files > 0 ? CBMDOS_IPE_DELETED : CBMDOS_IPE_NOT_FOUND;
            vdrive_command_set_error(vdrive, (unsigned int)rc, 1, 0);
        }
    }
    lib_free(cmd.parsecmd);
    return rc;
}

// Joins one or more sources into a new file: "C0:NEW=0:A,0:B" writes A and then B to NEW. It runs
// through the ordinary file calls, with channel 1 open for the destination throughout and channel
// 0 reopened for each source.
int command_copy(vdrive_t *vdrive, const char *text)
{
    const char *colon = strchr(text, ':');
    const char *equals = colon != nullptr ? strchr(colon, '=') : nullptr;
    if (equals == nullptr) {
        return CBMDOS_IPE_SYNTAX;
    }
    // The open below would answer a write-protected disk with "file exists".
    if (read_only(vdrive)) {
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    }
    const std::string dest(colon + 1, equals);
    if (vdrive_iec_open(vdrive, (const BYTE *)dest.c_str(), (unsigned int)dest.size(), 1, nullptr) != 0) {
        return CBMDOS_IPE_FILE_EXISTS;
    }
    std::string sources(equals + 1);
    size_t start = 0;
    // The test includes equality so that an empty name is still handled, as after the comma in
    // "A,". After the last name start becomes size + 1, which ends the loop.
    while (start <= sources.size()) {
        size_t comma = sources.find(',', start);
        std::string name = sources.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? sources.size() + 1 : comma + 1;
        size_t prefix = name.find(':');
        if (prefix != std::string::npos) {
            // Drops the drive prefix, so "0:A" is opened as "A".
            name.erase(0, prefix + 1);
        }
        if (vdrive_iec_open(vdrive, (const BYTE *)name.c_str(), (unsigned int)name.size(), 0, nullptr) != 0) {
            // The destination is closed, not removed, when a source cannot be opened, so what
            // earlier sources delivered has already gone into it.
            vdrive_iec_close(vdrive, 1);
            return CBMDOS_IPE_NOT_FOUND;
        }
        for (;;) {
            BYTE byte;
            int st = vdrive_iec_read(vdrive, &byte, 0);
            // The last byte arrives together with the end-of-file status. It must still be
            // written, so that status is let through here and ends the loop only after the write.
            if (st != 0 && st != SERIAL_ST_EOF) {
                break;
            }
            if (vdrive_iec_write(vdrive, byte, 1) != 0) {
                vdrive_iec_close(vdrive, 0);
                vdrive_iec_close(vdrive, 1);
                return CBMDOS_IPE_DISK_FULL;
            }
            if (st == SERIAL_ST_EOF) {
                break;
            }
        }
        vdrive_iec_close(vdrive, 0);
    }
    vdrive_iec_close(vdrive, 1);
    return 0;
}

}  // namespace

void vdrive_command_init(void)
{
    // LOG_ERR marks a log not yet opened, so repeated calls do not open a second one.
    if (vdrive_command_log == LOG_ERR) {
        vdrive_command_log = log_open("VDriveCommand");
    }
}

// Returns minus the count of numbers found, from 0 to -4, and leaves the remaining outputs
// untouched, so callers preset them. "2,0" gives -2, "2 0 18 5" gives -4.
int vdrive_command_parse_numbers(const char *text, int *n1, int *n2, int *n3, int *n4)
{
    int *out[4] = {n1, n2, n3, n4};
    int count = 0;
    const char *p = text;
    while (count < 4) {
        // Separators may repeat and mix; 0x1d is the PETSCII cursor-right code. Anything else that
        // is not a digit ends the list, a minus sign included, so the results are never negative.
        while (*p == ' ' || *p == ')' || *p == ',' || *p == '#' || *p == 0x1d) {
            p++;
        }
        if (*p < '0' || *p > '9') {
            break;
        }
        long value = 0;
        while (*p >= '0' && *p <= '9') {
            // Below this bound another digit cannot overflow an int. Beyond it the value sticks at
            // INT_MAX, which later range checks reject as a track, sector or channel, instead of
            // wrapping round to a plausible number.
            if (value < INT_MAX / 10) {
                value = value * 10 + (*p - '0');
            } else {
                value = INT_MAX;
            }
            p++;
        }
        *out[count++] = (int)(value > INT_MAX ? INT_MAX : value);
    }
    return -count;
}

// Runs one block command. The plain letters are the "B-" forms, those with 0x100 added the
// whole-sector "U" forms.
int vdrive_command_block(vdrive_t *vdrive, int letter, const char *args)
{
    int c = 0, d = 0, t = 0, s = 0;
    switch (letter) {
    case 'R' | 0x100:
        return block_read(vdrive, args, true);
    case 'W' | 0x100:
        return block_write(vdrive, args, true);
    case 'R':
        return block_read(vdrive, args, false);
    case 'W':
        return block_write(vdrive, args, false);
    case 'E':
        // Running drive code is not emulated here, so the numbers are parsed just for the log and
        // the command succeeds.
        vdrive_command_parse_numbers(args, &c, &d, &t, &s);
        log_message(vdrive_command_log, "Warning - B-E: %d %d %d %d (needs TDE)", c, d, t, s);
        return 0;
    case 'P': {
        // Only the channel is required. The second number is the position here, not a drive, and a
        // missing one means position 0.
        if (vdrive_command_parse_numbers(args, &c, &d, &t, &s) > -1) {
            return CBMDOS_IPE_SYNTAX;
        }
        vdrive_buffer_t *p = block_channel(vdrive, c);
        if (p == nullptr) {
            return CBMDOS_IPE_NO_CHANNEL;
        }
        // The position indexes a 256-byte buffer.
        p->bufptr = (unsigned int)d & 0xff;
        return 0;
    }
    case 'A':
    case 'F': {
        if (vdrive_command_parse_numbers(args, &c, &d, &t, &s) > -4) {
            return CBMDOS_IPE_SYNTAX;
        }
        if (vdrive->image == nullptr) {
            return CBMDOS_IPE_NOT_READY;
        }
        BYTE *count, *bitmap;
        unsigned int bytes;
        // The order matters: the bitmap size is set only once the track entry has been found. The
        // last test keeps the bit inside that bitmap: sector 17 lies in byte 2, so at least 3
        // bytes are needed.
        if (!pair_exists(vdrive, t, s)
            || !vdrive_bam_get_track_entry(vdrive->image_format, vdrive->bam, (unsigned int)t, &count, &bitmap,
                                           &bytes)
            || (unsigned int)s / 8 >= bytes) {
            return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
        }
        if (letter == 'F') {
            vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, (unsigned int)t, (unsigned int)s);
            return 0;
        }
        // Success means the sector was free and is now marked. Otherwise the code below looks for
        // a free one to suggest.
        if (vdrive_bam_allocate_sector(vdrive->image_format, vdrive->bam, (unsigned int)t, (unsigned int)s)) {
            return 0;
        }
        unsigned int nt = (unsigned int)t, ns = (unsigned int)s;
        // The search marks the sector it finds as used. It is only to be named in the status, so
        // it is freed again at once; with nothing free, 0 and 0 are reported.
        if (vdrive_bam_alloc_next_free_sector(vdrive, vdrive->bam, &nt, &ns) == 0) {
            vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, nt, ns);
        } else {
            nt = 0;
            ns = 0;
        }
        vdrive_command_set_error(vdrive, CBMDOS_IPE_NO_BLOCK, nt, ns);
        return CBMDOS_IPE_NO_BLOCK;
    }
    default:
        return CBMDOS_IPE_INVAL;
    }
}

// Fills mem_buffer with up to 128 bytes. There is no drive RAM behind it: addresses below 0x8000
// read as 0, those above come from the ROM matching the image's format, and 0x55 stands in where
// that read fails.
int vdrive_command_memory_read(vdrive_t *vdrive, const BYTE *data, WORD address, unsigned int length)
{
    // The count byte is there only if the command is longer than 5 bytes. A missing count, 0 or
    // more than 128 all read 128 bytes.
    unsigned int count = length > 5 ? data[0] : 0;
    if (count == 0 || count > 128) {
        count = 128;
    }
    for (unsigned int i = 0; i < count; i++) {
        // The cast wraps the address at 64K, so the byte after 0xffff is taken from 0x0000.
        const WORD at = (WORD)(address + i);
        BYTE byte = 0;
        if (at >= 0x8000 && machine_drive_rom_read(rom_type(vdrive->image_format), at, &byte) < 0) {
            byte = 0x55;
        }
        vdrive->mem_buffer[i] = byte;
    }
    vdrive->mem_length = count;
    log_message(vdrive_command_log, "Warning - M-R %04x %02x (+%02x) (may need TDE)", address, count,
                (int)length - 6);
    vdrive_command_set_error(vdrive, 4, 0, 0);
    return 4;
}

// Logs the request and reports success; no memory is changed. The count byte is read only when the
// command is long enough to have one.
int vdrive_command_memory_write(vdrive_t *, const BYTE *data, WORD address, unsigned int length)
{
    log_message(vdrive_command_log, "Warning - M-W %04x %02x (+%02x) (may need TDE)", address,
                length > 5 ? data[0] : 0, (int)length - 6);
    return 0;
}

// Logs the address and reports success without running anything. There is no count byte in this
// command, hence 5 and not 6 in the log line.
int vdrive_command_memory_exec(vdrive_t *, const BYTE *, WORD address, unsigned int length)
{
    log_message(vdrive_command_log, "Warning - M-E %04x (+%02x) (needs TDE)", address, (int)length - 5);
    return 0;
}

// Takes "NAME,ID". It writes an empty first directory sector and a new BAM; other data sectors are
// not wiped here.
int vdrive_command_format(vdrive_t *vdrive, const char *text)
{
    if (text == nullptr) {
        return CBMDOS_IPE_SYNTAX;
    }
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    if (read_only(vdrive)) {
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    }
    // An image kept in a host file also needs that file to be open.
    if (vdrive->image->device == DISK_IMAGE_DEVICE_FS && fsimage_fd_get(vdrive->image) == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    const char *comma = strchr(text, ',');
    // The preset blank remains as the name when the text starts with the comma or is empty. The
    // clipping below matters for direct callers, whose text has not passed the command length
    // check.
    char name[COMMAND_MAX + 1] = " ";
    size_t name_length = comma != nullptr ? (size_t)(comma - text) : strlen(text);
    if (name_length > COMMAND_MAX) {
        name_length = COMMAND_MAX;
    }
    if (name_length > 0) {
        memcpy(name, text, name_length);
        name[name_length] = '\0';
    }
    // Missing id characters stay blank: "DISK,A" gives 'A' and a space.
    BYTE id[2] = {' ', ' '};
    if (comma != nullptr && comma[1] != '\0') {
        id[0] = (BYTE)comma[1];
        if (comma[2] != '\0') {
            id[1] = (BYTE)comma[2];
        }
    }
    // Link track 0 marks the last sector of the chain and 0xff its last used byte. The rest is
    // zero, which makes all directory entries empty.
    BYTE sector[256] = {0x00, 0xff};
    if (disk_image_write_sector(vdrive->image, sector, vdrive->Dir_Track, vdrive->Dir_Sector) != 0) {
        return CBMDOS_IPE_WRITE_ERROR_VER;
    }
    vdrive_bam_create_empty_bam(vdrive, name, id);
    // The new BAM must be on the image before the validation, which starts by reading the BAM back
    // from there and then marks the BAM and directory sectors as used.
    if (vdrive_bam_write_bam(vdrive) != 0) {
        return CBMDOS_IPE_WRITE_ERROR_VER;
    }
    return vdrive_command_validate(vdrive);
}

// Rebuilds the BAM from nothing: every sector is freed, then the ones reached from the BAM sector
// and the directory entries are marked again. Sectors that nothing refers to thereby become free.
int vdrive_command_validate(vdrive_t *vdrive)
{
    // Closing comes first, so that open files are finished before their entries are judged and the
    // BAM is read.
    close_all_but_command(vdrive);
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    vdrive_bam_read_bam(vdrive);
    if (read_only(vdrive)) {
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    }
    // Keeps the BAM as read, to put back if a chain cannot be followed.
    BYTE saved[VDRIVE_BAM_SIZE];
    memcpy(saved, vdrive->bam, sizeof saved);
    vdrive_bam_clear_all(vdrive->image_format, vdrive->bam);
    for (unsigned int t = 1; t <= vdrive->num_tracks; t++) {
        // The sector count depends on the track, so only sectors the format really has are freed.
        // Bits past the end of a track stay as the clearing left them.
        const unsigned int max = vdrive_get_max_sectors(vdrive->image_format, t);
        for (unsigned int s = 0; s < max; s++) {
            vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, t, s);
        }
    }
    // On a 1541 disk the BAM sector links on to the directory, so this one chain covers both.
    int rc = vdrive_bam_allocate_chain(vdrive, vdrive->Bam_Track, vdrive->Bam_Sector);
    if (rc == 0 && vdrive->image_format == VDRIVE_IMAGE_FORMAT_1571) {
        // Track 53 holds the BAM of the second side and is in no chain, so the whole track is
        // claimed by hand.
        for (unsigned int s = 0; s < vdrive_get_max_sectors(VDRIVE_IMAGE_FORMAT_1571, 53); s++) {
            vdrive_bam_allocate_sector(VDRIVE_IMAGE_FORMAT_1571, vdrive->bam, 53, s);
        }
    } else if (rc == 0 && vdrive->image_format == VDRIVE_IMAGE_FORMAT_1581) {
        // On a 1581 disk the header links straight to the directory and skips the two BAM sectors,
        // 1 and 2, so they are marked separately.
        vdrive_bam_allocate_sector(VDRIVE_IMAGE_FORMAT_1581, vdrive->bam, vdrive->Bam_Track, 1);
        vdrive_bam_allocate_sector(VDRIVE_IMAGE_FORMAT_1581, vdrive->bam, vdrive->Bam_Track, 2);
    }
    if (rc == 0) {
        vdrive_dir_find_first_slot(vdrive, "*", 1, 0);
        BYTE *slot;
        while ((slot = vdrive_dir_find_next_slot(vdrive)) != nullptr) {
            if (slot[SLOT_TYPE_OFFSET] == 0) {
                continue;
            }
            // Bit 7 is set when a file is closed properly. An entry of type 0x02 is erased and its
            // sectors stay free, while 0x82 is kept. The change goes to Dir_buffer because slot is
            // only a copy.
            if (!(slot[SLOT_TYPE_OFFSET] & 0x80)) {
                vdrive->Dir_buffer[32 * vdrive->SlotNumber + SLOT_TYPE_OFFSET] = 0;
                if (disk_image_write_sector(vdrive->image, vdrive->Dir_buffer, vdrive->Curr_track,
                                            vdrive->Curr_sector)
                    != 0) {
                    return CBMDOS_IPE_WRITE_ERROR_VER;
                }
                continue;
            }
            rc = vdrive_bam_allocate_chain(vdrive, slot[SLOT_FIRST_TRACK], slot[SLOT_FIRST_SECTOR]);
            if (rc == 0) {
                // A relative file has a second chain for its side sectors.
                rc = vdrive_bam_allocate_chain(vdrive, slot[SLOT_SIDE_TRACK], slot[SLOT_SIDE_SECTOR]);
            }
            if (rc != 0) {
                break;
            }
        }
    }
    if (rc != 0) {
        // The image's BAM has not been rewritten at this point, so restoring the copy brings
        // memory back in line with it.
        memcpy(vdrive->bam, saved, sizeof saved);
        return rc;
    }
    return vdrive_bam_write_bam(vdrive) == 0 ? 0 : CBMDOS_IPE_WRITE_ERROR_VER;
}

// Entry point for a command as sent: checks the length, makes a terminated copy, picks a handler
// by the first letter and sets the returned status. An empty command leaves the previous status
// standing.
int vdrive_command_execute(vdrive_t *vdrive, const BYTE *buf, unsigned int length)
{
    if (length == 0) {
        return 0;
    }
    if (length > COMMAND_MAX) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_LONG_LINE, 0, 0);
        return CBMDOS_IPE_LONG_LINE;
    }
    if (buf[length - 1] == '\r') {
        length--;
    }
    // The zero fill terminates the text for the string functions in the handlers and makes absent
    // binary arguments read as 0.
    BYTE bytes[COMMAND_MAX + 1] = {};
    memcpy(bytes, buf, length);
    const char *text = (const char *)bytes;
    // Searched by length, because binary commands may hold zero bytes that would stop a string
    // search early.
    const char *colon = (const char *)memchr(bytes, ':', length);
    unsigned int arg_length = length;
    int rc;
    if (colon != nullptr && (bytes[0] == 0 || bytes[0] == ':')) {
        rc = wrong_command(text);
    } else {
        if (colon != nullptr) {
            arg_length = length - (unsigned int)(colon - text);
        }
        // A lone carriage return has become length 0 by now and ends in the default branch as a
        // wrong command.
        switch (length > 0 ? bytes[0] : 0) {
        case 'B':
            // The test for a zero byte further down is needed because strchr also finds the
            // terminator of its list.
            if (length < 3 || bytes[1] != '-') {
                rc = wrong_command(text);
            } else if (strchr("AEFPRW", bytes[2]) == nullptr || bytes[2] == 0) {
                rc = wrong_command(text);
            } else {
                rc = vdrive_command_block(vdrive, bytes[2], colon != nullptr ? colon + 1 : text + 3);
            }
            break;
        case 'C':
            rc = command_copy(vdrive, text);
            break;
        case 'I':
            // Initialising closes the files first and then reads the BAM from the image again,
            // replacing the one in memory.
            close_all_but_command(vdrive);
            if (vdrive->image != nullptr) {
                vdrive_bam_read_bam(vdrive);
            }
            rc = 0;
            break;
        case 'M':
            rc = command_memory(vdrive, bytes, length);
            break;
        case 'N':
            rc = colon != nullptr ? vdrive_command_format(vdrive, colon + 1) : CBMDOS_IPE_SYNTAX;
            break;
        case 'P':
            rc = command_position(vdrive, bytes, length);
            break;
        case 'R':
            rc = command_rename(vdrive, text);
            break;
        case 'S':
            rc = command_scratch(vdrive, text, arg_length);
            break;
        case 'U':
            rc = command_user(vdrive, text, length);
            break;
        case 'V':
            rc = vdrive_command_validate(vdrive);
            break;
        default:
            rc = wrong_command(text);
            break;
        }
    }
    vdrive_command_set_error(vdrive, (unsigned int)rc, 0, 0);
    return rc;
}
