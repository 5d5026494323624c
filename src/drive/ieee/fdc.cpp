// The floppy controller of the job-code drives (2040, 3040, 4040, 1001, 8050, 8250). Its own
// processor is not run: at fixed intervals this controller scans the job queue the DOS keeps in
// the shared RAM and performs each job directly on the disk image, answering with the result
// codes the DOS waits for; it also plays the controller's part of the start-up handshake. The
// controller of unit 8 serves both mechanisms of a two-mechanism drive.

#include <cstdint>
#include <cstring>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/snapshot.h"
#include "drive/drivecpu.h"
#include "drive/ieee/ieeechips.h"
#include "drive/ieee/memieee.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "storage/attach.h"
#include "storage/diskimage.h"

namespace {

// Stands in for the controller processor with a small state machine driven by an alarm on the
// drive's clock. Each alarm calls run_state, which walks through the start-up handshake in the
// shared RAM and then scans the job slots, and do_job turns a job into disk image calls. Attach
// and detach change the images behind this and leave a count that the scans report to the DOS.
// fdc_init has to come before the first alarm, as it supplies the shared RAM, the ROM and the
// alarm; fdc_reset starts or stops the machine according to the drive type.
enum {
    FDC_OFF = 0,
    FDC_STARTING = 1,
    FDC_WAITING = 2,  // for the DOS
    FDC_INIT = 3,
    FDC_RUNNING = 4,
    FDC_STATES = 5,
};

constexpr BYTE FDC_VER_MAJOR = 0;
constexpr BYTE FDC_VER_MINOR = 0;

// Shared RAM layout
constexpr unsigned int JOB_SLOTS = 15;
constexpr unsigned int JOBS = 3;            // job byte of slot i at JOBS + i
constexpr unsigned int HEADERS = 33;        // header of slot i at HEADERS + 8 i
constexpr unsigned int ZONE_SECTORS = 153;  // 1001/8050/8250: sectors of zone n at 153 + n
constexpr unsigned int ZONE_SECTORS_40 = 156;  // 3040/4040: at 156 - n
constexpr unsigned int CLEARED1 = 161;
constexpr unsigned int CLEARED2 = 162;
constexpr unsigned int CHANGED0 = 166;
constexpr unsigned int CHANGED1 = 167;
constexpr unsigned int DRIVE_KIND = 172;    // 1 8050, 2 1001/8250: 154 tracks when 2 or more
constexpr unsigned int ZONE_LIMITS = 176;   // tracks up to 77
constexpr unsigned int ZONE_LIMITS_HIGH = 180;

// Result codes
constexpr BYTE FDC_OK = 1;
constexpr BYTE FDC_NO_DRIVE = 3;  // also: no disk
constexpr BYTE FDC_FORMAT_FAILED = 5;
constexpr BYTE FDC_VERIFY_FAILED = 7;
constexpr BYTE FDC_READ_ONLY = 8;
constexpr BYTE FDC_ID_MISMATCH = 11;
constexpr BYTE FDC_FAILED = 15;

struct fdc_t {
    int state;
    alarm_t *alarm;
    CLOCK alarm_clk;
    BYTE *buffer;  // the 4 KB shared with the DOS
    BYTE *iprom;   // the ROM image from $C000
    int drive_type;
    int last_track;
    int last_sector;
    // Scans that still have to report a disk change; an attach or a detach adds 2.
    int change_count;
    disk_image_t *image;
    disk_image_t *realimage;  // the image last given to the unit
};

fdc_t fdc[DRIVE_NUM];
log_t fdc_log = LOG_ERR;

bool is_8050_family(int type)
{
    return type == DRIVE_TYPE_1001 || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;
}

bool is_4040_family(int type)
{
    return type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040;
}

bool is_jobcode(int type)
{
    return is_8050_family(type) || is_4040_family(type) || type == DRIVE_TYPE_2040;
}

bool is_dual(int type)
{
    return is_jobcode(type) && type != DRIVE_TYPE_1001;
}

bool accepts(int drive_type, int image_type)
{
    if (is_8050_family(drive_type)) {
        return image_type == DISK_IMAGE_TYPE_D80 || image_type == DISK_IMAGE_TYPE_D82;
    }
    if (is_jobcode(drive_type)) {
        return image_type == DISK_IMAGE_TYPE_ZVX || image_type == DISK_IMAGE_TYPE_G64
               || image_type == DISK_IMAGE_TYPE_D64 || image_type == DISK_IMAGE_TYPE_D67;
    }
    return false;
}

// A two-mechanism drive at unit 8 decides for both units.
int type_for_unit(unsigned int idx)
{
    return is_jobcode(fdc[0].drive_type) ? fdc[0].drive_type : fdc[idx].drive_type;
}

drive_t *drive_of(unsigned int dnr)
{
    return drive_context[dnr] != nullptr ? drive_context[dnr]->drive : nullptr;
}

void set_half_track(unsigned int dnr, int half_track)
{
    if (drive_t *drive = drive_of(dnr)) {
        drive->current_half_track = half_track;
    }
}

// Zone of a track of the 35-track drives.
unsigned int zone_35(unsigned int track)
{
    return track <= 17 ? 0 : track <= 24 ? 1 : track <= 30 ? 2 : 3;
}

BYTE format_disk(fdc_t *f, disk_image_t *image, unsigned int unit, const BYTE *header)
{
    const BYTE *buf = f->buffer;
    int type = f->drive_type;
    bool have_code;
    if (is_8050_family(type)) {
        // The bytes the DOS placed at 0x100 have to match a stretch of the ROM before a format is
        // performed; with other contents the job is answered as done and the image stays
        // untouched.
        have_code = std::memcmp(buf + 0x100, f->iprom, 0x300) == 0;
    } else if (type == DRIVE_TYPE_2040) {
        have_code = std::memcmp(buf + 0x100, f->iprom + 0x2040, 0x200) == 0;
    } else {
        have_code = std::memcmp(buf + 0x100, f->iprom + 0x1000, 0x200) == 0;
    }
    if (!have_code) {
        return FDC_OK;
    }
    if (image->read_only) {
        return FDC_READ_ONLY;
    }
    static const BYTE zero[256] = {};
    static const BYTE sectors_2040[4] = {21, 20, 18, 17};
    BYTE result = FDC_OK;
    unsigned int tracks = is_8050_family(type) ? (buf[DRIVE_KIND] < 2 ? 77 : 154) : 35;
    for (unsigned int track = 1; track <= tracks && result == FDC_OK; track++) {
        unsigned int sectors = 0;
        if (is_8050_family(type)) {
            unsigned int limits = track > 77 ? ZONE_LIMITS_HIGH : ZONE_LIMITS;
            // The limits are exclusive and have to grow from n = 3 down to 0, since the first one
            // above the track decides the zone. With a limit of 40 at n = 3, track 39 is in zone 3
            // and track 40 falls to the next entry. If none is above the track, sectors stays 0
            // and the track is skipped.
            for (int n = 3; n >= 0; n--) {
                if (buf[limits + n] > track) {
                    sectors = buf[ZONE_SECTORS + n];
                    break;
                }
            }
        } else if (type == DRIVE_TYPE_2040) {
            sectors = sectors_2040[zone_35(track)];
        } else {
            sectors = buf[ZONE_SECTORS_40 - zone_35(track)];
        }
        for (unsigned int sector = 0; sector < sectors; sector++) {
            if (disk_image_write_sector(image, zero, track, sector) != 0) {
                log_error(fdc_log, "Could not update T:%d S:%d on disk image.", track, sector);
                result = FDC_FORMAT_FAILED;
                break;
            }
        }
    }
    file_system_bam_set_disk_id(unit, header);
    return result;
}

// Carries out one job and returns the byte that replaces it in the queue. The results all have bit
// 7 clear, so a finished slot is not run again; 0 frees the slot without a result code.
BYTE do_job(unsigned int fnum, unsigned int slot, BYTE job)
{
    fdc_t *f = &fdc[fnum];
    BYTE *buf = f->buffer;
    // Slot 14 has its header at 145 to 152, just below the zone table, and its data at 0xf00 to
    // 0xfff, the end of the shared 4 KB.
    BYTE *header = buf + HEADERS + 8 * slot;
    BYTE *data = buf + 0x100 * (slot + 1);
    // Bit 0 selects the mechanism and the rest the command: 0x81 reads on mechanism 1.
    unsigned int mech = job & 1;
    BYTE command = job & 0xfe;

    if (f->drive_type == DRIVE_TYPE_1001 && mech == 1) {
        return FDC_NO_DRIVE;
    }
    // In a two-mechanism drive the job's bit 0 picks the image; a single drive uses its own
    // number. Images exist for units 8 and 9, hence the bound on dnr.
    unsigned int dnr = is_dual(f->drive_type) ? mech : fnum;
    disk_image_t *image = dnr < 2 ? fdc[dnr].image : nullptr;
    unsigned int unit = 8 + dnr;
    // Execute needs no disk, so start-up works with an empty drive. The other commands can rely on
    // image being set from here on.
    if (image == nullptr && command != 0xd0) {
        return FDC_NO_DRIVE;
    }
    BYTE id[2] = {0, 0};
    if (image != nullptr) {
        // The ID is fetched for each job, so after a swap to a disk with another ID the old header
        // no longer matches and the DOS gets an ID mismatch.
        file_system_bam_get_disk_id(unit, id);
    }
    bool id_ok = header[0] == id[0] && header[1] == id[1];
    unsigned int track = header[2];
    unsigned int sector = header[3];
    int half_track = 2 * static_cast<int>(track);

    BYTE result = 0;
    switch (command) {
        case 0x80:  // read
            if (!id_ok) {
                result = FDC_ID_MISMATCH;
            } else if (disk_image_read_sector(image, data, track, sector) != 0) {
                log_error(fdc_log, "Cannot read T:%d S:%d from disk image.", track, sector);
                result = FDC_FAILED;
            } else {
                result = FDC_OK;
            }
            break;
        case 0x90:  // write
            if (!id_ok) {
                result = FDC_ID_MISMATCH;
            } else if (image->read_only) {
                result = FDC_READ_ONLY;
            } else if (disk_image_write_sector(image, data, track, sector) != 0) {
                log_error(fdc_log, "Could not update T:%d S:%d on disk image.", track, sector);
                result = FDC_FAILED;
            } else {
                result = FDC_OK;
            }
            break;
        case 0xa0: {  // verify
            BYTE disk[256];
            if (!id_ok) {
                result = FDC_ID_MISMATCH;
            } else if (disk_image_read_sector(image, disk, track, sector) != 0) {
                result = FDC_FAILED;
            } else {
                result = std::memcmp(disk, data, sizeof disk) == 0 ? FDC_OK : FDC_VERIFY_FAILED;
            }
            break;
        }
        case 0xb0:  // seek: the DOS learns the disk's ID
            // Copying the ID into the header is what lets later reads, writes and verifies with
            // this header pass their ID check.
            header[0] = id[0];
            header[1] = id[1];
            header[3] = 1;
            result = FDC_OK;
            break;
        case 0xc0:  // bump
            if (f->drive_type == DRIVE_TYPE_2040) {
                header[2] = 18;
            }
            // Bump ends on track 1, counted in half tracks, whatever the header says.
            half_track = 2;
            result = FDC_OK;
            break;
        case 0xd0:  // execute: only the controller code the DOS is known to start
            if (is_4040_family(f->drive_type) && std::memcmp(buf + 0x100, f->iprom + 0x12f8, 0x100) == 0) {
                // The next alarm acts on the new state; the slots still left in the current scan
                // are worked through first.
                f->state = FDC_INIT;
                result = 0;
            } else if (is_8050_family(f->drive_type) && buf[0x100] == 0x78 && buf[0x101] == 0x6c
                       && buf[0x102] == 0xfc && buf[0x103] == 0xff) {
                f->state = FDC_STARTING;
                result = 0;
            } else {
                result = FDC_FAILED;
            }
            break;
        case 0xe0:
            result = format_disk(f, image, unit, header);
            break;
        case 0xf0:
            result = id_ok ? FDC_OK : FDC_ID_MISMATCH;
            break;
        default:
            // Unknown commands free the slot and leave the head position as it was.
            return 0;
    }
    // Reached by failed jobs too, so the head moves to the requested track even on an ID mismatch.
    set_half_track(dnr, half_track);
    f->last_track = header[2];
    f->last_sector = header[3];
    return result;
}

void report_change(fdc_t *f, unsigned int idx, unsigned int flag)
{
    // One scan uses up one count, so a single attach raises the flag in two scans, and a detach
    // followed by an attach in four.
    if (fdc[idx].change_count != 0) {
        f->buffer[flag] = 1;
        fdc[idx].change_count--;
    }
}

CLOCK run_state(unsigned int fnum)
{
    fdc_t *f = &fdc[fnum];
    BYTE *buf = f->buffer;
    int type = f->drive_type;
    switch (f->state) {
        case FDC_STARTING:
            if (is_8050_family(type)) {
                set_half_track(fnum, 76);
                buf[0] = 2;
            } else {
                set_half_track(fnum, 36);
                buf[0] = 0x3f;
            }
            // Byte 0 carries the handshake: a nonzero value is put there and the DOS answers by
            // clearing it. The 2040 skips the waiting states and goes straight to the job scan.
            f->state = type == DRIVE_TYPE_2040 ? FDC_RUNNING : FDC_WAITING;
            return 2000;
        case FDC_WAITING:
            if (is_8050_family(type)) {
                if (buf[0] == 0) {
                    // On the 8050 family the DOS has to clear byte 0 twice: once to get here, and
                    // again before FDC_INIT goes on.
                    buf[0] = 1;
                    f->state = FDC_INIT;
                }
            } else if (is_4040_family(type) && buf[JOBS] == 0xd0) {
                // The queue is not scanned before FDC_RUNNING, so this execute job in slot 0 is
                // taken here and its slot freed.
                buf[JOBS] = 0;
                f->state = FDC_INIT;
            }
            return 2000;
        case FDC_INIT:
            if (buf[0] != 0) {
                return 2000;
            }
            if (is_8050_family(type)) {
                buf[1] = 0x0e;
                buf[2] = 0x2d;
                buf[DRIVE_KIND] = type == DRIVE_TYPE_8050 ? 1 : 2;
                buf[234] = 1;
                buf[238] = 5;
                buf[0] = 3;
            } else {
                buf[0] = 0x0f;
            }
            f->state = FDC_RUNNING;
            return 10000;
        case FDC_RUNNING:
            report_change(f, fnum < 2 ? fnum : 0, CHANGED0);
            if (fnum == 0 && is_dual(type)) {
                report_change(f, 1, CHANGED1);
            }
            // Slots run from 14 down to 0, and bit 7 marks a waiting job. A job written just after
            // a scan waits up to 30000 cycles for the next one.
            for (int slot = JOB_SLOTS - 1; slot >= 0; slot--) {
                BYTE job = buf[JOBS + slot];
                if (job & 0x80) {
                    buf[JOBS + slot] = do_job(fnum, static_cast<unsigned int>(slot), job);
                }
            }
            buf[CLEARED1] = 0;
            buf[CLEARED2] = 0;
            return 30000;
        default:
            return 0;
    }
}

void fdc_alarm(CLOCK, void *data)
{
    unsigned int fnum = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(data));
    fdc_t *f = &fdc[fnum];
    CLOCK next = run_state(fnum);
    if (next == 0) {
        alarm_unset(f->alarm);
        return;
    }
    // Counted from the scheduled time and not from the current clock, so a late alarm does not
    // push the later ones back.
    f->alarm_clk += next;
    alarm_set(f->alarm, f->alarm_clk);
}

void clk_overflow(CLOCK sub, void *data)
{
    fdc_t *f = static_cast<fdc_t *>(data);
    if (f->state != FDC_OFF) {
        // Keeps the stored time in step with the reduced drive clock; a time at or below sub
        // becomes 0.
        f->alarm_clk = f->alarm_clk > sub ? f->alarm_clk - sub : 0;
    }
}

bool unit_ok(unsigned int unit)
{
    return unit == 8 || unit == 9;
}

// The image leaves the controller but stays the unit's, for a re-attach.
void drop_image(unsigned int idx)
{
    fdc_t *f = &fdc[idx];
    if (f->image == nullptr) {
        return;
    }
    // fdc_detach_image forgets realimage and adds to change_count, so the first is saved and the
    // second zeroed again. A reset thus does not count as a removal.
    disk_image_t *keep = f->realimage;
    f->change_count = 0;
    fdc_detach_image(f->image, 8 + idx);
    f->image = nullptr;
    f->change_count = 0;
    f->realimage = keep;
}

}  // namespace

void fdc_init(drive_context_t *drv)
{
    unsigned int fnum = static_cast<unsigned int>(drv->mynumber);
    if (fnum >= DRIVE_NUM) {
        return;
    }
    fdc_t *f = &fdc[fnum];
    f->buffer = drv->cpud->drive_ram + IEEE_SHARED_RAM;
    f->iprom = drv->drive->rom + (0xc000 - 0x8000);
    if (fdc_log == LOG_ERR) {
        fdc_log = log_open("fdc");
    }
    // A repeated call refreshes the pointers above but must not create a second alarm or clock
    // callback.
    if (f->alarm == nullptr) {
        char *name = lib_msprintf("fdc%i", drv->mynumber);
        f->alarm = alarm_new(drv->cpu->alarm_context, name, fdc_alarm, reinterpret_cast<void *>(uintptr_t{fnum}));
        lib_free(name);
        clk_guard_add_callback(drv->cpu->clk_guard, clk_overflow, f);
    }
}

void fdc_reset(unsigned int fnum, unsigned int type)
{
    if (fnum >= DRIVE_NUM) {
        return;
    }
    fdc_t *f = &fdc[fnum];
    // Dropped while drive_type still holds the old type, which the detach checks; the attach calls
    // at the end need the new one.
    if (fnum < 2) {
        drop_image(fnum);
    }
    if (fnum == 0 && is_dual(f->drive_type)) {
        drop_image(1);
    }
    int t = static_cast<int>(type);
    if (is_jobcode(t)) {
        f->state = FDC_STARTING;
        f->drive_type = t;
        f->alarm_clk = drive_clk[fnum] + 20;
        if (f->alarm != nullptr) {
            alarm_set(f->alarm, f->alarm_clk);
        }
    } else {
        f->drive_type = 0;
        f->state = FDC_OFF;
        if (f->alarm != nullptr) {
            alarm_unset(f->alarm);
        }
    }
    if (fnum < 2 && f->realimage != nullptr) {
        fdc_attach_image(f->realimage, 8 + fnum);
    }
    // A two-mechanism drive at unit 8 may now accept an image that unit 9 was refused before.
    if (fnum == 0 && is_dual(t) && fdc[1].realimage != nullptr) {
        fdc_attach_image(fdc[1].realimage, 9);
    }
}

int fdc_attach_image(disk_image_t *image, unsigned int unit)
{
    if (!unit_ok(unit) || image == nullptr) {
        return -1;
    }
    unsigned int idx = unit - 8;
    // Remembered before the type check: an image refused now is tried again at a later reset, when
    // the drive type may fit.
    fdc[idx].realimage = image;
    int type = type_for_unit(idx);
    if (type == 0 || !accepts(type, image->type)) {
        return -1;
    }
    disk_image_attach_log(image, fdc_log, unit);
    fdc[idx].image = image;
    fdc[idx].change_count += 2;
    return 0;
}

int fdc_detach_image(disk_image_t *image, unsigned int unit)
{
    if (!unit_ok(unit) || image == nullptr) {
        return -1;
    }
    unsigned int idx = unit - 8;
    // Forgotten even if the call goes on to refuse, so a reset does not bring the image back.
    fdc[idx].realimage = nullptr;
    int type = type_for_unit(idx);
    if (type == 0 || !accepts(type, image->type)) {
        return -1;
    }
    disk_image_detach_log(image, fdc_log, unit);
    fdc[idx].image = nullptr;
    fdc[idx].change_count += 2;
    return 0;
}

int fdc_snapshot_write_module(snapshot_t *s, int fnum)
{
    if (fnum < 0 || fnum >= DRIVE_NUM) {
        return -1;
    }
    fdc_t *f = &fdc[fnum];
    if (f->state == FDC_OFF) {
        return 0;
    }
    char *name = lib_msprintf("FDC%i", fnum);
    snapshot_module_t *m = snapshot_module_create(s, name, FDC_VER_MAJOR, FDC_VER_MINOR);
    lib_free(name);
    if (m == nullptr) {
        return -1;
    }
    int err = 0;
    err |= snapshot_module_write_byte(m, static_cast<BYTE>(f->state));
    // Saved as a delay from the drive clock so that it can be applied to another clock value: 2000
    // saved and a clock of 50000 on loading give an alarm at 52000.
    err |= snapshot_module_write_dword(m, f->alarm_clk - drive_clk[fnum]);
    err |= snapshot_module_write_byte(m, 1);
    err |= snapshot_module_write_byte(m, static_cast<BYTE>(f->last_track));
    err |= snapshot_module_write_byte(m, static_cast<BYTE>(f->last_sector));
    // The close comes first in the condition so that the module is closed even after a failed
    // write.
    if (snapshot_module_close(m) < 0 || err) {
        return -1;
    }
    return 0;
}

int fdc_snapshot_read_module(snapshot_t *s, int fnum)
{
    if (fnum < 0 || fnum >= DRIVE_NUM) {
        return -1;
    }
    fdc_t *f = &fdc[fnum];
    char *name = lib_msprintf("FDC%i", fnum);
    BYTE vmajor = 0, vminor = 0;
    snapshot_module_t *m = snapshot_module_open(s, name, &vmajor, &vminor);
    if (m == nullptr) {
        log_message(fdc_log, "Could not find snapshot module %s", name);
        lib_free(name);
        return -1;
    }
    lib_free(name);
    if (vmajor != FDC_VER_MAJOR) {
        log_error(fdc_log, "Snapshot module version (%d.%d) newer than %d.%d.", vmajor, vminor, FDC_VER_MAJOR,
                  FDC_VER_MINOR);
        snapshot_module_close(m);
        return -1;
    }
    BYTE state, mechanisms, track, sector, skip;
    DWORD delay;
    bool ok = snapshot_module_read_byte(m, &state) >= 0 && snapshot_module_read_dword(m, &delay) >= 0
              && snapshot_module_read_byte(m, &mechanisms) >= 0 && snapshot_module_read_byte(m, &track) >= 0
              && snapshot_module_read_byte(m, &sector) >= 0;
    // More than one mechanism means two further bytes, which are read past.
    if (ok && mechanisms > 1) {
        ok = snapshot_module_read_byte(m, &skip) >= 0 && snapshot_module_read_byte(m, &skip) >= 0;
    }
    // Checked before f is touched, so a bad module leaves the controller as it was.
    if (!ok || state >= FDC_STATES) {
        snapshot_module_close(m);
        return -1;
    }
    f->state = state;
    f->last_track = track;
    f->last_sector = sector;
    f->alarm_clk = drive_clk[fnum] + delay;
    if (f->alarm != nullptr) {
        if (f->state != FDC_OFF) {
            alarm_set(f->alarm, f->alarm_clk);
        } else {
            alarm_unset(f->alarm);
        }
    }
    return snapshot_module_close(m);
}
