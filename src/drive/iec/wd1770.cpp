// The WD1770 controller at sector level. Each 512-byte controller sector is two 256-byte sectors
// of the D81 image: track register + 1 is the image track, side 1 starts at image sector 20.

#include "drive/iec/wd1770.h"

#include <cstring>

#include "core/clkguard.h"
#include "drive/drivecpu.h"
#include "drive/iec/iec.h"
#include "frame/log.h"
#include "storage/diskimage.h"

// Serves the drive CPU's four registers by carrying out controller commands the moment register 0
// is written, with the attached D81 image as the disk. A read command fills the buffer at once and
// the data register then drains it; a write command merely arms pending_write, and the image is
// touched when the data register has taken the last byte. Both directions share byte_count and
// buffer_index, and pending_write decides which way the data register moves them. Busy and spin-up
// are kept as clock stamps that are evaluated when the status is read.
wd1770_t wd1770[4];

namespace {

log_t wd1770_log = LOG_ERR;

constexpr CLOCK BUSY_CYCLES = 100;
constexpr CLOCK SPINUP_CYCLES = 50;
constexpr CLOCK DISK_CHANGE_CYCLES = 1800000;
constexpr int LAST_SECTOR = 10;
constexpr int SECTOR_BYTES = 512;
constexpr int WRITE_TRACK_LAST_MARK = 6288;

constexpr BYTE CMD_MOTOR = 0x08;
constexpr BYTE CMD_UPDATE = 0x10;  // also the multiple bit of type II and the type III split
constexpr BYTE DATA_MARK = 0xfb;

CLOCK now(const drive_context_t *drv)
{
    return *drv->clk_ptr;
}

wd1770_t *chip(const drive_context_t *drv)
{
    return &wd1770[drv->mynumber & 3];
}

// Moves the stamps back when the drive clock is reduced by sub. Zero stays zero because it means
// no stamp, and a stamp that would fall to zero or below becomes 1 so that it still counts as set:
// with sub 1000, 1500 becomes 500 and 900 becomes 1.
void clk_overflow(CLOCK sub, void *data)
{
    wd1770_t *w = (wd1770_t *)data;
    auto lower = [sub](CLOCK &c) {
        if (c != 0) {
            c = c > sub ? c - sub : 1;
        }
    };
    lower(w->busy_clk);
    lower(w->spinup_clk);
    lower(w->attach_clk);
}

// A command stamped at clock 1000 is busy up to 1099; at 1100 the stamp is cleared, so later clock
// adjustments cannot bring the busy state back.
void update_busy(wd1770_t *w, CLOCK clk)
{
    if (w->busy_clk != 0 && clk - w->busy_clk < BUSY_CYCLES) {
        w->busy = 1;
    } else {
        w->busy_clk = 0;
        w->busy = 0;
    }
    if (w->spinup_clk != 0 && clk - w->spinup_clk > SPINUP_CYCLES) {
        w->spun_up = 1;
        w->spinup_clk = 0;
    }
}

BYTE read_status(wd1770_t *w, CLOCK clk)
{
    update_busy(w, clk);
    BYTE s = 0;
    if (w->status_type == 1) {
        s |= w->busy ? 0x01 : 0;
        s |= w->index_count == 0 ? 0x02 : 0;
        s |= w->current_track != 0 ? 0x04 : 0;
        s |= w->spun_up ? 0x20 : 0;
    } else {
        // While bytes remain, busy and data request are both shown however long ago the command
        // began. A one-sector read leaves byte_count at 511, so the 512th data read takes it to
        // -1; from then on the busy bit follows the clock alone.
        s |= w->byte_count >= 0 ? 0x03 : (w->busy ? 0x01 : 0);
    }
    s |= w->record_not_found ? 0x10 : 0;
    s |= w->write_protect ? 0x40 : 0;
    s |= w->motor ? 0x80 : 0;
    w->reg[0] = s;
    return s;
}

void set_motor(wd1770_t *w, BYTE cmd, CLOCK clk)
{
    if (cmd & CMD_MOTOR) {
        if (!w->motor) {
            w->motor = 1;
            w->spinup_clk = clk;
            w->spun_up = 0;
        }
    } else {
        w->motor = 0;
        w->spinup_clk = 0;
        w->spun_up = 0;
    }
}

int image_write_protect(const wd1770_t *w)
{
    return w->image != nullptr ? (w->image->read_only ? 1 : 0) : 0;
}

unsigned int image_track(const wd1770_t *w)
{
    // The track comes from the register and not from the head position, so after a step without
    // the update bit transfers still address the old track.
    return (unsigned int)w->reg[1] + 1;
}

unsigned int image_sector(const wd1770_t *w, int sector, int half)
{
    // On side 0, sector 3 gives image sectors 4 and 5; on side 1, sector 10 gives 38 and 39, the
    // last of the track.
    return (unsigned int)(2 * (sector - 1) + half + (w->side ? 20 : 0));
}

// Both halves of controller sector s; a half that fails is logged and marks the record missing.
void read_sector(wd1770_t *w, int s)
{
    unsigned int track = image_track(w);
    for (int half = 0; half < 2; half++) {
        unsigned int sector = image_sector(w, s, half);
        // With byte_count at -1 for an empty buffer, byte_count + 1 is the next free offset: 0,
        // then 256, 512 and so on. This holds because nothing is drained while sectors are being
        // fetched.
        int pos = w->byte_count + 1;
        if (pos + 256 > WD1770_BUFFER_SIZE) {
            return;
        }
        if (disk_image_read_sector(w->image, w->buffer + pos, track, sector) != 0) {
            log_error(wd1770_log, "Cannot read T:%d S:%d from disk image.", (int)track, (int)sector);
            w->record_not_found = 1;
            return;
        }
        w->byte_count += 256;
    }
}

void write_sector(wd1770_t *w, int s, const BYTE *data)
{
    unsigned int track = image_track(w);
    for (int half = 0; half < 2; half++) {
        unsigned int sector = image_sector(w, s, half);
        if (disk_image_write_sector(w->image, data + 256 * half, track, sector) != 0) {
            log_error(wd1770_log, "Cannot write T:%d S:%d to disk image.", (int)track, (int)sector);
            w->record_not_found = 1;
        }
    }
}

bool sector_on_disk(int s)
{
    return s >= 1 && s <= LAST_SECTOR;
}

void end_transfer(wd1770_t *w)
{
    w->pending_write = 0;
    w->byte_count = -1;
    w->buffer_index = 0;
}

void complete_write(wd1770_t *w)
{
    BYTE cmd = (BYTE)w->pending_write;
    if (w->image != nullptr) {
        if ((cmd & 0xe0) == 0xa0) {
            // The sector register is read again here, so it has to keep its value from the command
            // to the last byte. A multiple write from sector 8 stores sectors 8, 9 and 10 from
            // buffer offsets 0, 512 and 1024.
            int first = w->reg[2];
            int last = (cmd & CMD_UPDATE) ? LAST_SECTOR : first;
            for (int s = first; s <= last; s++) {
                write_sector(w, s, w->buffer + (s - first) * SECTOR_BYTES);
            }
        } else {
            // A written track arrives as a raw stream. The bytes after each data mark become the
            // next sector, numbered from 1 in order of arrival. After a mark at 100 the scan
            // resumes at 613, so a mark value inside the 512 data bytes is not mistaken for a new
            // sector.
            int s = 1;
            int pos = 0;
            while (pos < WD1770_BUFFER_SIZE && s <= LAST_SECTOR) {
                // The limit keeps a whole sector inside the buffer: the last mark accepted is at
                // 6287, and its data fills 6288 to 6799.
                if (w->buffer[pos] == DATA_MARK && pos < WRITE_TRACK_LAST_MARK) {
                    write_sector(w, s++, w->buffer + pos + 1);
                    pos += 1 + SECTOR_BYTES;
                } else {
                    pos++;
                }
            }
        }
    }
    end_transfer(w);
}

void type1_common(drive_context_t *drv, wd1770_t *w, BYTE cmd, CLOCK clk)
{
    w->status_type = 1;
    w->busy_clk = clk;
    w->record_not_found = 0;
    drv->drive->current_half_track = 2 * (w->current_track + 1);
    set_motor(w, cmd, clk);
    w->write_protect = image_write_protect(w);
}

void command(drive_context_t *drv, wd1770_t *w, BYTE cmd)
{
    CLOCK clk = now(drv);
    // The top three bits pick the case, and 0x10 then separates commands that share one: 0x00
    // restores and 0x10 seeks, while 0x80 reads one sector and 0x90 reads through sector 10.
    switch (cmd >> 5) {
    case 0:  // restore, seek
        // The head stops at the last track whatever the data register asks for.
        w->current_track = (cmd & CMD_UPDATE) ? (w->reg[3] > 79 ? 79 : w->reg[3]) : 0;
        w->reg[1] = (BYTE)w->current_track;
        type1_common(drv, w, cmd, clk);
        break;
    case 1:  // step
    case 2:  // step in
    case 3:  // step out
        if ((cmd >> 5) == 2 && w->current_track < 79) {
            w->current_track++;
        } else if ((cmd >> 5) == 3 && w->current_track > 0) {
            w->current_track--;
        }
        if (cmd & CMD_UPDATE) {
            w->reg[1] = (BYTE)w->current_track;
        }
        type1_common(drv, w, cmd, clk);
        break;
    case 4: {  // read sector
        w->status_type = 2;
        w->busy_clk = clk;
        w->record_not_found = 0;
        // Has to precede read_sector, which would otherwise append the new data behind what an
        // unfinished read left.
        end_transfer(w);
        set_motor(w, cmd, clk);
        w->write_protect = 0;
        int first = w->reg[2];
        if (!sector_on_disk(first)) {
            w->record_not_found = 1;
            break;
        }
        if (w->image == nullptr) {
            break;
        }
        int last = (cmd & CMD_UPDATE) ? LAST_SECTOR : first;
        for (int s = first; s <= last; s++) {
            read_sector(w, s);
        }
        break;
    }
    case 5: {  // write sector
        w->status_type = 2;
        w->busy_clk = clk;
        w->record_not_found = 0;
        end_transfer(w);
        set_motor(w, cmd, clk);
        w->write_protect = image_write_protect(w);
        int first = w->reg[2];
        if (!sector_on_disk(first)) {
            w->record_not_found = 1;
            break;
        }
        if (w->write_protect) {
            break;  // the chip ends a write on a protected disk before asking for data
        }
        int last = (cmd & CMD_UPDATE) ? LAST_SECTOR : first;
        // One sector gives 511, so the 512th byte stored takes the count below zero and triggers
        // complete_write. The command byte is never 0 here, which lets pending_write double as the
        // flag.
        w->byte_count = (last - first + 1) * SECTOR_BYTES - 1;
        w->pending_write = cmd;
        break;
    }
    case 6:
        if (cmd & CMD_UPDATE) {  // force interrupt
            w->status_type = 1;
            end_transfer(w);
            w->write_protect = 0;
            w->record_not_found = 0;
            break;
        }
        // read address
        w->status_type = 3;
        set_motor(w, cmd, clk);
        w->write_protect = 0;
        if (drv->drive->type == DRIVE_TYPE_1581) {
            w->buffer[0] = (BYTE)w->current_track;
            w->buffer[1] = 0;
            w->buffer[2] = 1;
            w->buffer[3] = 2;
            w->byte_count = 5;
            w->buffer_index = 0;
        } else {
            w->record_not_found = 1;
        }
        break;
    default:
        if (cmd & CMD_UPDATE) {  // write track
            w->status_type = 3;
            end_transfer(w);
            set_motor(w, cmd, clk);
            w->write_protect = image_write_protect(w);
            if (w->write_protect) {
                break;
            }
            w->byte_count = WD1770_BUFFER_SIZE - 1;
            w->pending_write = cmd;
        } else {  // read track
            w->status_type = 3;
            w->busy_clk = clk;
            w->write_protect = 0;
            w->record_not_found = 0;
        }
        break;
    }
}

}  // namespace

void wd1770d_init(drive_context_t *drv)
{
    if (wd1770_log == LOG_ERR) {
        wd1770_log = log_open("WD1770");
    }
    clk_guard_add_callback(drv->cpu->clk_guard, clk_overflow, chip(drv));
}

void wd1770d_reset(drive_context_t *drv)
{
    wd1770_t *w = chip(drv);
    // The image and side outlive the reset, so they are saved around the memset. byte_count must
    // then become -1, because a 0 would announce one byte waiting.
    disk_image_s *image = w->image;
    int side = w->side;
    std::memset(w, 0, sizeof *w);
    w->status_type = 1;
    w->current_track = 20;
    w->byte_count = -1;
    w->image = image;
    w->side = side;
}

BYTE wd1770d_read(drive_context_t *drv, WORD addr)
{
    wd1770_t *w = chip(drv);
    switch (addr & 3) {
    case 0:
        return read_status(w, now(drv));
    case 1:
    case 2:
        return w->reg[addr & 3];
    default:
        if (w->byte_count >= 0 && w->pending_write == 0 && w->buffer_index < WD1770_BUFFER_SIZE) {
            w->reg[3] = w->buffer[w->buffer_index++];
            w->byte_count--;
        }
        return w->reg[3];
    }
}

void wd1770d_store(drive_context_t *drv, WORD addr, BYTE value)
{
    wd1770_t *w = chip(drv);
    switch (addr & 3) {
    case 0:
        command(drv, w, value);
        break;
    case 1:
    case 2:
        w->reg[addr & 3] = value;
        break;
    default:
        if (w->pending_write != 0 && w->buffer_index < WD1770_BUFFER_SIZE) {
            w->buffer[w->buffer_index++] = value;
            if (--w->byte_count < 0) {
                complete_write(w);
            }
        }
        // Set whether or not a transfer took the byte, because seek finds its target track here.
        w->reg[3] = value;
        break;
    }
}

int wd1770_attach_image(struct disk_image_s *image, unsigned int unit)
{
    if (unit < 8 || unit > 11 || image == nullptr || image->type != DISK_IMAGE_TYPE_D81) {
        return -1;
    }
    wd1770_t *w = &wd1770[unit - 8];
    disk_image_attach_log(image, wd1770_log, unit);
    w->image = image;
    w->attach_clk = drive_clk[unit - 8];
    if (w->attach_clk == 0) {
        w->attach_clk = 1;  // 0 means the change period is over
    }
    return 0;
}

int wd1770_detach_image(struct disk_image_s *image, unsigned int unit)
{
    if (unit < 8 || unit > 11 || image == nullptr || image->type != DISK_IMAGE_TYPE_D81) {
        return -1;
    }
    disk_image_detach_log(image, wd1770_log, unit);
    wd1770[unit - 8].image = nullptr;
    return 0;
}

// Reports a change while no image is attached and for 1800000 drive cycles after an attach.
// Clearing the stamp afterwards keeps later clock values from reopening the period.
int wd1770_disk_change(drive_context_t *drv)
{
    wd1770_t *w = chip(drv);
    if (w->image == nullptr) {
        return 1;
    }
    if (w->attach_clk != 0) {
        if (now(drv) - w->attach_clk < DISK_CHANGE_CYCLES) {
            return 1;
        }
        w->attach_clk = 0;
    }
    return 0;
}

void wd1770_vsync_hook(void)
{
    for (unsigned int dnr = 0; dnr < 4; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        if (drv != nullptr && drv->drive != nullptr && drv->drive->type == DRIVE_TYPE_1581) {
            // Counts 0 to 10 and wraps, so the index bit of the status shows for one frame in
            // eleven.
            wd1770[dnr].index_count = wd1770[dnr].index_count >= 10 ? 0 : wd1770[dnr].index_count + 1;
        }
    }
}
