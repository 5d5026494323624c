// The true drives of units 8 and 9 in a machine snapshot: "DRIVE" holds both mechanisms, each
// enabled unit adds "DRIVECPU%d" and its chips' modules, then optionally the disks (as GCR data
// or as a sector image) and the ROM images.
//
// The DRIVE and GCRIMAGE modules are read into temporaries and checked as a whole before anything
// of the drives changes: their fields index the GCR data.

#include "drive/drivesnapshot.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "c64/c64fanout.h"
#include "core/interrupt.h"
#include "core/snapshot.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/driverom.h"
#include "drive/iec/iec.h"
#include "drive/iecbus.h"
#include "drive/rotation.h"
#include "frame/archdep.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/zfile.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/gcr.h"
#include "storage/vdrive.h"

namespace {

// A module from a newer layout than these numbers is logged by its reader and then read all the
// same. Raising a number therefore does not keep older data out; the read functions must tell the
// layouts apart, as drive_snapshot_read_module() does for DRIVE 1.0.
constexpr BYTE DRIVE_MAJOR = 1;
constexpr BYTE DRIVE_MINOR = 1;
constexpr BYTE DRIVECPU_MAJOR = 1;
constexpr BYTE DRIVECPU_MINOR = 1;
constexpr BYTE IMAGE_MAJOR = 1;
constexpr BYTE IMAGE_MINOR = 0;
constexpr unsigned int SNAPSHOT_UNITS = 2;
// Size of the GCR data and also of the speed zone array, which has one byte per data byte. Both
// arrays are written in full, whatever the real track lengths are, so the module has a fixed size.
constexpr size_t GCR_BYTES = (size_t)MAX_GCR_TRACKS * NUM_MAX_BYTES_TRACK;

log_t snap_log = LOG_ERR;

// The log is opened at the first message and kept in snap_log, so no init function has to run
// before a snapshot is written or read.
log_t snapshot_log(void)
{
    if (snap_log == LOG_ERR) {
        snap_log = log_open("DriveSnapshot");
    }
    return snap_log;
}

void log_newer(BYTE major, BYTE minor, int want_major, int want_minor)
{
    log_error(snapshot_log(), "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, want_major,
              want_minor);
}

// Compares major first and minor only on equal majors: against 1.1, both 1.2 and 2.0 count as
// newer, 1.0 and 0.9 do not.
bool newer(BYTE major, BYTE minor, BYTE want_major, BYTE want_minor)
{
    return major > want_major || (major == want_major && minor > want_minor);
}

// Module names carry the unit index 0 or 1.
std::string module_name(const char *format, unsigned int dnr)
{
    // The buffer has room for the longest module name and its terminator. snprintf cuts off
    // anything beyond that, so a new format has to stay within SNAPSHOT_MODULE_NAME_LEN once the
    // number is filled in.
    char name[SNAPSHOT_MODULE_NAME_LEN + 1];
    snprintf(name, sizeof name, format, (int)dnr);
    return name;
}

// Bytes of drive RAM in a DRIVECPU module. The length itself is not stored, so writer and reader
// both derive it from the drive type, and changing a size here makes existing modules unreadable.
// 0 means a type without a CPU module, which both sides treat as failure.
unsigned int ram_size(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
    case DRIVE_TYPE_2031:
        return 0x800;
    case DRIVE_TYPE_1581:
        return 0x2000;
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return 0x1100;
    default:
        return 0;
    }
}

// Bytes of the ROM image a DRIVEROM module holds and where they start in the image ($8000 = 0).
bool rom_range(int type, unsigned int *size, unsigned int *offset)
{
    // Neither size nor offset is stored in the module, so both sides have to get the same answer
    // from the type. For a 2040, offset $6000 is address $E000 and $2000 bytes reach up to $FFFF;
    // for a 1541, $4000 bytes from offset $4000 are $C000-$FFFF.
    switch (type) {
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_2031:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        *size = 0x4000;
        *offset = 0x4000;
        return true;
    case DRIVE_TYPE_1551:
        *size = 0x4000;
        *offset = 0;
        return true;
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
    case DRIVE_TYPE_1581:
        *size = 0x8000;
        *offset = 0;
        return true;
    case DRIVE_TYPE_2040:
        *size = 0x2000;
        *offset = 0x6000;
        return true;
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
        *size = 0x3000;
        *offset = 0x5000;
        return true;
    default:
        // Size and offset stay unset here, so callers must look at the result before they use
        // them.
        return false;
    }
}

// Decides which type numbers from a snapshot may reach drive_t. DRIVE_TYPE_NONE is valid too, as
// it stands for a unit that is switched off.
bool unit_type_known(unsigned int dnr, int type)
{
    switch (type) {
    case DRIVE_TYPE_NONE:
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1581:
    case DRIVE_TYPE_2031:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return true;
    case DRIVE_TYPE_1571CR:
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
        // These types are accepted for unit 8 (index 0) and rejected for unit 9.
        return dnr == 0;
    default:
        return false;
    }
}

bool is_ieee_type(int type)
{
    switch (type) {
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_2031:
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return true;
    default:
        return false;
    }
}

bool is_1571(int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR;
}

// The half tracks a type's head can stand on; the 1581's controller reaches track 80.
bool half_track_fits(int type, int half_track)
{
    // No limit is set for the IEEE types. What keeps their head position inside the GCR buffer are
    // the index checks in track_start() and load_gcrimage().
    if (is_ieee_type(type)) {
        return true;
    }
    // Half tracks count in steps of two per track, with track 1 at half track 2: 84 is track 42,
    // 140 is track 70 and 160 is track 80. DRIVE_TYPE_NONE and the 1570 use the 84 as well.
    int last = 84;
    if (type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR) {
        last = 140;
    } else if (type == DRIVE_TYPE_1581) {
        last = 160;
    }
    return half_track >= 2 && half_track <= last;
}

BYTE *track_start(drive_t *drive, int half_track)
{
    // Half track 2 gives index 0, and 36 and 37 both give 17, since the division drops the odd
    // half. Half tracks 0 and 1 give -1, which the next check turns into a null pointer.
    int index = half_track / 2 - 1;
    if (drive->gcr == nullptr || index < 0 || index >= MAX_GCR_TRACKS) {
        return nullptr;
    }
    return drive->gcr->data + (size_t)index * NUM_MAX_BYTES_TRACK;
}

// One unit's mechanism as the DRIVE module holds it.
struct mechanism_t {
    // The three clocks attach_clk, detach_clk and attach_detach_clk are not set by
    // apply_mechanism(). They wait here until the very end of drive_snapshot_read_module().
    DWORD attach_clk;
    int byte_ready_level;
    int clock_frequency;
    int half_track;
    DWORD detach_clk;
    BYTE disk_id[2];
    int extend_image_policy;
    // Counted in bits, not bytes: the checks compare it with eight times a track length.
    DWORD head_offset;
    BYTE gcr_read;
    BYTE gcr_write_value;
    int idling_method;
    int parallel_cable;
    int read_only;
    // Belongs to the rotation table and not to drive_t, so it travels through the zones array
    // instead of apply_mechanism().
    DWORD speed_zone;
    DWORD type;
    drive_rotation_snap_t rot;
    // From here on the fields are not part of the per-unit block. They come from the tail of the
    // DRIVE module, after the blocks of both units, and are filled with the drive's present values
    // beforehand.
    DWORD attach_detach_clk;
    int byte_ready_edge;
    int byte_ready_active;
};

// Order and width of these fields are the 1.1 layout, and read_mechanism_1_1() has to match them
// one by one, as nothing in the module marks a field. The chain stops at the first failed write.
// The zone is passed in because it comes from the rotation table, not from the drive.
int write_mechanism(snapshot_module_t *m, const drive_t *d, DWORD zone)
{
    const drive_rotation_snap_t &r = d->snap;
    if (snapshot_module_write_dword(m, d->attach_clk) < 0 || snapshot_module_write_byte(m, (BYTE)d->byte_ready_level) < 0
        || snapshot_module_write_byte(m, (BYTE)d->clock_frequency) < 0
        || snapshot_module_write_word(m, (WORD)d->current_half_track) < 0
        || snapshot_module_write_dword(m, d->detach_clk) < 0 || snapshot_module_write_byte(m, d->disk_id[0]) < 0
        || snapshot_module_write_byte(m, d->disk_id[1]) < 0
        || snapshot_module_write_byte(m, (BYTE)d->extend_image_policy) < 0
        || snapshot_module_write_dword(m, (DWORD)d->gcr_head_offset) < 0
        || snapshot_module_write_byte(m, d->gcr_read) < 0 || snapshot_module_write_byte(m, d->gcr_write_value) < 0
        || snapshot_module_write_byte(m, (BYTE)d->idling_method) < 0
        || snapshot_module_write_byte(m, (BYTE)d->parallel_cable) < 0
        || snapshot_module_write_byte(m, (BYTE)d->read_only) < 0 || snapshot_module_write_dword(m, zone) < 0
        || snapshot_module_write_dword(m, (DWORD)d->type) < 0 || snapshot_module_write_dword(m, (DWORD)r.accum) < 0
        || snapshot_module_write_dword(m, r.rotation_last_clk) < 0
        || snapshot_module_write_dword(m, (DWORD)r.bit_counter) < 0
        || snapshot_module_write_dword(m, (DWORD)r.zero_count) < 0
        || snapshot_module_write_word(m, (WORD)r.last_read_data) < 0
        || snapshot_module_write_byte(m, r.last_write_data) < 0 || snapshot_module_write_dword(m, r.seed) < 0) {
        return -1;
    }
    return 0;
}

int read_mechanism_1_1(snapshot_module_t *m, mechanism_t *u)
{
    // The signed counters are stored as double words and the shift register as a word, so they go
    // through unsigned temporaries and are converted only after the whole block has been read. A
    // counter written as -1 comes back as -1.
    DWORD accum, bits, zeros;
    WORD shift;
    if (snapshot_module_read_dword(m, &u->attach_clk) < 0
        || snapshot_module_read_byte_into_int(m, &u->byte_ready_level) < 0
        || snapshot_module_read_byte_into_int(m, &u->clock_frequency) < 0
        || snapshot_module_read_word_into_int(m, &u->half_track) < 0
        || snapshot_module_read_dword(m, &u->detach_clk) < 0 || snapshot_module_read_byte(m, &u->disk_id[0]) < 0
        || snapshot_module_read_byte(m, &u->disk_id[1]) < 0
        || snapshot_module_read_byte_into_int(m, &u->extend_image_policy) < 0
        || snapshot_module_read_dword(m, &u->head_offset) < 0 || snapshot_module_read_byte(m, &u->gcr_read) < 0
        || snapshot_module_read_byte(m, &u->gcr_write_value) < 0
        || snapshot_module_read_byte_into_int(m, &u->idling_method) < 0
        || snapshot_module_read_byte_into_int(m, &u->parallel_cable) < 0
        || snapshot_module_read_byte_into_int(m, &u->read_only) < 0
        || snapshot_module_read_dword(m, &u->speed_zone) < 0 || snapshot_module_read_dword(m, &u->type) < 0
        || snapshot_module_read_dword(m, &accum) < 0 || snapshot_module_read_dword(m, &u->rot.rotation_last_clk) < 0
        || snapshot_module_read_dword(m, &bits) < 0 || snapshot_module_read_dword(m, &zeros) < 0
        || snapshot_module_read_word(m, &shift) < 0 || snapshot_module_read_byte(m, &u->rot.last_write_data) < 0
        || snapshot_module_read_dword(m, &u->rot.seed) < 0) {
        return -1;
    }
    u->rot.accum = (int)accum;
    u->rot.bit_counter = (int)bits;
    u->rot.zero_count = (int)zeros;
    u->rot.last_read_data = shift;
    return 0;
}

// The 1.0 layout starts with the accumulator, orders the rest differently and has one double word
// and two bytes that are read just to step over them. It holds no bit counter, zero count, last
// read or written data and no seed; these keep what the caller put into u->rot before the call.
int read_mechanism_1_0(snapshot_module_t *m, mechanism_t *u)
{
    DWORD accum, ignored_dword;
    BYTE ignored;
    if (snapshot_module_read_dword(m, &accum) < 0 || snapshot_module_read_dword(m, &u->attach_clk) < 0
        || snapshot_module_read_dword(m, &ignored_dword) < 0
        || snapshot_module_read_byte_into_int(m, &u->byte_ready_level) < 0
        || snapshot_module_read_byte_into_int(m, &u->clock_frequency) < 0
        || snapshot_module_read_word_into_int(m, &u->half_track) < 0
        || snapshot_module_read_dword(m, &u->detach_clk) < 0 || snapshot_module_read_byte(m, &u->disk_id[0]) < 0
        || snapshot_module_read_byte(m, &u->disk_id[1]) < 0
        || snapshot_module_read_byte_into_int(m, &u->extend_image_policy) < 0
        || snapshot_module_read_byte(m, &ignored) < 0 || snapshot_module_read_dword(m, &u->head_offset) < 0
        || snapshot_module_read_byte(m, &u->gcr_read) < 0 || snapshot_module_read_byte(m, &u->gcr_write_value) < 0
        || snapshot_module_read_byte_into_int(m, &u->idling_method) < 0 || snapshot_module_read_byte(m, &ignored) < 0
        || snapshot_module_read_byte_into_int(m, &u->parallel_cable) < 0
        || snapshot_module_read_byte_into_int(m, &u->read_only) < 0
        || snapshot_module_read_dword(m, &u->rot.rotation_last_clk) < 0
        || snapshot_module_read_dword(m, &u->speed_zone) < 0 || snapshot_module_read_dword(m, &u->type) < 0) {
        return -1;
    }
    u->rot.accum = (int)accum;
    return 0;
}

// Gatekeeper for everything that is later used as an index, offset or type. It covers switched off
// units too, so a unit of type NONE still needs a half track from 2 to 84 and a clock frequency of
// 1 or 2.
bool mechanism_valid(unsigned int dnr, const mechanism_t &u)
{
    int type = (int)u.type;
    // The type is stored unsigned. Values above $7FFFFFFF do not fit an int and are refused before
    // the converted number counts for anything.
    if (u.type > 0x7fffffff || !unit_type_known(dnr, type)) {
        log_error(snapshot_log(), "Drive %u: unknown drive type %lu in snapshot.", dnr + 8, (unsigned long)u.type);
        return false;
    }
    // Allowed are speed zones 0 to 3, bit counters 0 to 7 and head offsets below the bits of the
    // longest possible track. The tighter limit, the real length of the track under the head, is
    // checked in load_gcrimage() when the snapshot brings GCR data.
    if (!half_track_fits(type, u.half_track) || u.speed_zone > 3
        || u.head_offset >= 8u * NUM_MAX_BYTES_TRACK || u.rot.bit_counter < 0 || u.rot.bit_counter > 7
        || (u.clock_frequency != 1 && u.clock_frequency != 2)) {
        log_error(snapshot_log(), "Drive %u: invalid mechanism state in snapshot.", dnr + 8);
        return false;
    }
    return true;
}

// Copies a checked mechanism into the drive. The speed zone and the three attach and detach clocks
// are left out on purpose: the caller puts the zone into the rotation table and sets the clocks
// after the drives are enabled.
void apply_mechanism(drive_t *d, const mechanism_t &u)
{
    d->byte_ready_level = u.byte_ready_level;
    d->clock_frequency = u.clock_frequency;
    d->current_half_track = u.half_track;
    // Computed from the drive's own buffer, since a pointer cannot be stored. It stays right when
    // GCR data is restored later, because apply_gcrimage() copies into that same buffer and does
    // not replace it.
    d->gcr_track_start_ptr = track_start(d, u.half_track);
    d->disk_id[0] = u.disk_id[0];
    d->disk_id[1] = u.disk_id[1];
    d->extend_image_policy = u.extend_image_policy;
    d->gcr_head_offset = (int)u.head_offset;
    d->gcr_read = u.gcr_read;
    d->gcr_write_value = u.gcr_write_value;
    d->idling_method = u.idling_method;
    d->parallel_cable = u.parallel_cable;
    d->read_only = u.read_only;
    d->type = (int)u.type;
    d->snap = u.rot;
    d->byte_ready_edge = u.byte_ready_edge;
    d->byte_ready_active = u.byte_ready_active;
}

// The unit's attached disk as the storage layer holds it (a 1581 keeps its D81 off the GCR side).
disk_image_t *attached_image(unsigned int dnr)
{
    drive_t *d = drive_context[dnr]->drive;
    if (d->image != nullptr) {
        return d->image;
    }
    vdrive_t *v = file_system_get_vdrive(8 + dnr);
    return v != nullptr ? v->image : nullptr;
}

// The kinds for which read_noimage_or_image() knows a file size. A kind added here needs its size
// in the switch there, or the snapshot is written but refused at reading.
bool image_readable_type(int type)
{
    return type == DISK_IMAGE_TYPE_D81 || type == DISK_IMAGE_TYPE_D80 || type == DISK_IMAGE_TYPE_D82;
}

// Stores the disk in one of three modules: GCRIMAGE if the unit has GCR data loaded, NOIMAGE if no
// disk is attached, IMAGE for a sector image the reader can rebuild. For other kinds it succeeds
// without a module, which the reader takes as "leave the disk alone".
int write_image_module(snapshot_t *s, unsigned int dnr)
{
    drive_t *d = drive_context[dnr]->drive;
    if (d->gcr_image_loaded && d->gcr != nullptr) {
        snapshot_module_t *m = snapshot_module_create(s, module_name("GCRIMAGE%i", dnr).c_str(), IMAGE_MAJOR, IMAGE_MINOR);
        if (m == nullptr) {
            return -1;
        }
        if (snapshot_module_write_byte_array(m, d->gcr->data, (unsigned int)GCR_BYTES) < 0
            || snapshot_module_write_byte_array(m, d->gcr->speed_zone, (unsigned int)GCR_BYTES) < 0
            || snapshot_module_write_dword_array(m, (const DWORD *)d->gcr->track_size, MAX_GCR_TRACKS) < 0) {
            snapshot_module_close(m);
            return -1;
        }
        return snapshot_module_close(m);
    }
    disk_image_t *image = attached_image(dnr);
    if (image == nullptr) {
        // The module is empty; its presence alone tells the reader to detach the disk.
        snapshot_module_t *m = snapshot_module_create(s, module_name("NOIMAGE%i", dnr).c_str(), IMAGE_MAJOR, IMAGE_MINOR);
        return m == nullptr ? -1 : snapshot_module_close(m);
    }
    if (!image_readable_type(image->type)) {
        return 0;  // a kind the reader cannot re-create: the disk stays as it is at reading
    }
    snapshot_module_t *m = snapshot_module_create(s, module_name("IMAGE%i", dnr).c_str(), IMAGE_MAJOR, IMAGE_MINOR);
    if (m == nullptr) {
        return -1;
    }
    int rc = snapshot_module_write_word(m, (WORD)image->type);
    BYTE buffer[256];
    // The geometry is found by probing: a track ends at the first sector that cannot be read, the
    // image at the first track without a sector 0. A D81 gives 80 tracks of 40 sectors, 3200
    // blocks. The blocks follow one another without track or sector numbers, so the reader finds
    // the boundaries by the same kind of probing.
    for (unsigned int track = 1; rc == 0; track++) {
        if (disk_image_read_sector(image, buffer, track, 0) != 0) {
            break;
        }
        for (unsigned int sector = 0; rc == 0; sector++) {
            // Sector 0 is already in the buffer from the probe of the track, so the first pass
            // writes it without reading again.
            if (sector > 0 && disk_image_read_sector(image, buffer, track, sector) != 0) {
                break;
            }
            rc = snapshot_module_write_byte_array(m, buffer, 256);
        }
    }
    // Running out of sectors leaves rc at 0; a negative value can only come from a failed write to
    // the module.
    if (rc < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int write_rom_module(snapshot_t *s, unsigned int dnr)
{
    drive_t *d = drive_context[dnr]->drive;
    unsigned int size, offset;
    if (!rom_range(d->type, &size, &offset)) {
        return -1;
    }
    snapshot_module_t *m = snapshot_module_create(s, module_name("DRIVEROM%i", dnr).c_str(), IMAGE_MAJOR, IMAGE_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // Taken from the unit's own image, so idle-trap patches that are in it at this moment are
    // saved along with the ROM bytes.
    if (snapshot_module_write_byte_array(m, d->rom + offset, size) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

// Restores the disk from a NOIMAGE or IMAGE module. NOIMAGE detaches the disk; IMAGE builds a
// temporary file of the right length, attaches it and fills it sector by sector through the
// storage layer. With neither module the attached disk stays, and that counts as success, as it is
// the normal case for snapshots without disks.
int read_noimage_or_image(snapshot_t *s, unsigned int dnr)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, module_name("NOIMAGE%i", dnr).c_str(), &major, &minor);
    if (m != nullptr) {
        snapshot_module_close(m);
        file_system_detach_disk((int)(8 + dnr));
        return 0;
    }
    m = snapshot_module_open(s, module_name("IMAGE%i", dnr).c_str(), &major, &minor);
    if (m == nullptr) {
        return 0;
    }
    if (newer(major, minor, IMAGE_MAJOR, IMAGE_MINOR)) {
        log_newer(major, minor, IMAGE_MAJOR, IMAGE_MINOR);
    }
    WORD type;
    if (snapshot_module_read_word(m, &type) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // File length for the stored kind: 2083 blocks of 256 bytes for a D80, 4166 for a D82 and 3200
    // for a D81.
    long size;
    switch (type) {
    case DISK_IMAGE_TYPE_D80:
        size = 533248;
        break;
    case DISK_IMAGE_TYPE_D82:
        size = 1066496;
        break;
    case DISK_IMAGE_TYPE_D81:
        size = 819200;
        break;
    default:
        log_error(snapshot_log(), "Snapshot of disk image unknown (type %d)", (int)type);
        snapshot_module_close(m);
        return -1;
    }
    char *name = nullptr;
    FILE *f = archdep_mkstemp_fd(&name, "w");
    if (f == nullptr) {
        log_error(snapshot_log(), "Could not create temporary file!");
        snapshot_module_close(m);
        return -1;
    }
    // Seeking to the last byte and writing it gives the file its full length at once: for a D81,
    // one byte at offset 819199. The file must have this length before it is attached, as the
    // sectors are written afterwards.
    bool sized = fseek(f, size - 1, SEEK_SET) == 0 && fputc(0, f) != EOF;
    // fclose() stands first so that it runs even if the seek or write failed. Its result counts as
    // well, because buffered data may only reach the disk here.
    sized = (fclose(f) == 0) && sized;
    if (!sized) {
        log_error(snapshot_log(), "Could not create large temporary file");
        remove(name);
        lib_free(name);
        snapshot_module_close(m);
        return -1;
    }
    if (file_system_attach_disk(8 + dnr, name) < 0) {
        log_error(snapshot_log(), "Invalid Disk Image");
        remove(name);
        lib_free(name);
        snapshot_module_close(m);
        return -1;
    }
    char *text = lib_msprintf("Disk image unit #%d imported from snapshot", (int)(8 + dnr));
    // Up to this point the error paths remove the temporary file themselves. Once it is attached
    // it must stay, so its further handling is registered here and nothing below removes it.
    zfile_close_action(name, 1, text);
    lib_free(text);
    lib_free(name);

    disk_image_t *image = attached_image(dnr);
    BYTE buffer[256];
    unsigned int track = 1, sector = 0;
    // Mirror image of the loop in write_image_module(). Each block goes to the next sector; if the
    // image refuses it, the track is full and the same buffer is tried as sector 0 of the next
    // track. On a D81, sector 40 of track 1 is refused and the block lands on track 2, sector 0.
    while (image != nullptr && snapshot_module_read_byte_array(m, buffer, 256) == 0) {
        if (disk_image_write_sector(image, buffer, track, sector) == 0) {
            sector++;
            continue;
        }
        track++;
        sector = 0;
        // Refused even as the first sector of a new track: the image is full and remaining data in
        // the module is ignored. The usual end is the loop condition, when the module has no
        // further block.
        if (disk_image_write_sector(image, buffer, track, sector) != 0) {
            break;
        }
        sector++;
    }
    snapshot_module_close(m);
    // The disk was attached while the file was still blank, so the BAM has to be read again now
    // that the sectors are there.
    vdrive_bam_reread_bam(8 + dnr);
    return 0;
}

// A GCRIMAGE module, read and checked against the unit's new head position before any drive
// state changes; applied with the images.
struct gcrimage_t {
    bool present = false;
    std::vector<BYTE> data;
    std::vector<BYTE> zones;
    DWORD sizes[MAX_GCR_TRACKS] = {};
};

// Reads the module into g and touches no drive state, so that a bad module is found while the
// drives are still unchanged. No module is a success with g->present left false. The half track
// and offset are those from the snapshot, not the ones the drive has now.
int load_gcrimage(snapshot_t *s, unsigned int dnr, int half_track, DWORD head_offset, gcrimage_t *g)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, module_name("GCRIMAGE%i", dnr).c_str(), &major, &minor);
    if (m == nullptr) {
        return 0;
    }
    if (newer(major, minor, IMAGE_MAJOR, IMAGE_MINOR)) {
        log_newer(major, minor, IMAGE_MAJOR, IMAGE_MINOR);
    }
    g->data.resize(GCR_BYTES);
    g->zones.resize(GCR_BYTES);
    // A unit without a GCR buffer fails here, since apply_gcrimage() would have nowhere to copy
    // the data to.
    if (drive_context[dnr]->drive->gcr == nullptr
        || snapshot_module_read_byte_array(m, g->data.data(), (unsigned int)GCR_BYTES) < 0
        || snapshot_module_read_byte_array(m, g->zones.data(), (unsigned int)GCR_BYTES) < 0
        || snapshot_module_read_dword_array(m, g->sizes, MAX_GCR_TRACKS) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);
    // Tracks lie NUM_MAX_BYTES_TRACK bytes apart in the buffer, so a longer length would reach
    // into the next track or, on the last one, past the end.
    for (DWORD size : g->sizes) {
        if (size > NUM_MAX_BYTES_TRACK) {
            log_error(snapshot_log(), "Drive %u: invalid GCR track length %lu in snapshot.", dnr + 8,
                      (unsigned long)size);
            return -1;
        }
    }
    int index = half_track / 2 - 1;
    // The offset is in bits: with 7692 bytes on the track, 0 to 61535 pass and 61536 fails. Offset
    // 0 is accepted on its own account, so that a head over a track of length 0 passes. The
    // product cannot overflow, because the lengths were limited above.
    if (index >= 0 && index < MAX_GCR_TRACKS && head_offset != 0 && head_offset >= 8 * g->sizes[index]) {
        log_error(snapshot_log(), "Drive %u: head past the end of its GCR track in snapshot.", dnr + 8);
        return -1;
    }
    // Set last, so that data which failed a check is not marked for apply_gcrimage().
    g->present = true;
    return 0;
}

void apply_gcrimage(unsigned int dnr, const gcrimage_t &g)
{
    if (!g.present) {
        return;
    }
    drive_t *d = drive_context[dnr]->drive;
    std::memcpy(d->gcr->data, g.data.data(), GCR_BYTES);
    std::memcpy(d->gcr->speed_zone, g.zones.data(), GCR_BYTES);
    for (int i = 0; i < MAX_GCR_TRACKS; i++) {
        d->gcr->track_size[i] = g.sizes[i];
    }
    d->gcr_image_loaded = 1;
    // The GCR data no longer stems from the image attached before, so the drive lets go of it.
    // attached_image() then falls back to the image of the vdrive.
    d->image = nullptr;
}

int read_rom(snapshot_t *s, unsigned int dnr)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, module_name("DRIVEROM%i", dnr).c_str(), &major, &minor);
    if (m == nullptr) {
        return 0;
    }
    if (newer(major, minor, IMAGE_MAJOR, IMAGE_MINOR)) {
        log_newer(major, minor, IMAGE_MAJOR, IMAGE_MINOR);
    }
    drive_t *d = drive_context[dnr]->drive;
    unsigned int size, offset;
    std::vector<BYTE> rom(DRIVE_ROM_SIZE);
    // The range depends on the type in drive_t, so apply_mechanism() must have run before. The
    // bytes go to a buffer first, and a short module leaves the ROM image as it was.
    if (!rom_range(d->type, &size, &offset) || snapshot_module_read_byte_array(m, rom.data(), size) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);
    std::memcpy(d->rom + offset, rom.data(), size);
    // Has to follow the copy, since the ROM contents have just changed.
    machine_drive_rom_do_checksum(dnr);
    return 0;
}

// Brings up a unit whose type has already been set by apply_mechanism(): its ROM image, then the
// page tables, then the idle method with its patches.
void enable_unit(unsigned int dnr, int type)
{
    drive_context_t *drv = drive_context[dnr];
    drive_t *d = drv->drive;
    // Kept aside before the setup calls, so that the method from the snapshot is the one set
    // through the resource below.
    int idling = d->idling_method;
    d->enable = 1;
    machine_drive_rom_setup_image(dnr);
    drivemem_init(drv, (unsigned int)type);
    char name[32];
    snprintf(name, sizeof name, "Drive%uIdleMethod", dnr + 8);
    resources_set_int(name, idling);
    // Must come after the ROM image is set up, because it saves the bytes it covers and patches
    // that image, and after the idle method is set, because the method decides whether the patches
    // are written.
    driverom_initialize_traps(d);
    drive_set_active_led_color(type, dnr);
    machine_bus_status_drivetype_set(8 + dnr, 1);
}

}  // namespace

// Writes clock, registers, timing state, interrupt state and drive RAM as one module. The
// interrupt state is in two parts, one before the RAM and one after it, and the reader depends on
// that order. A type without a RAM size fails before a module is created.
int drivecpu_snapshot_write_module(drive_context_t *drv, struct snapshot_s *s)
{
    drivecpu_context_t *cpu = drv->cpu;
    unsigned int ram = ram_size(drv->drive->type);
    if (ram == 0) {
        return -1;
    }
    snapshot_module_t *m = snapshot_module_create(s, cpu->snap_module_name, DRIVECPU_MAJOR, DRIVECPU_MINOR);
    if (m == nullptr) {
        return -1;
    }
    const cpu_regs_t &r = cpu->cpu_regs;
    if (snapshot_module_write_dword(m, *drv->clk_ptr) < 0 || snapshot_module_write_byte(m, r.a) < 0
        || snapshot_module_write_byte(m, r.x) < 0 || snapshot_module_write_byte(m, r.y) < 0
        || snapshot_module_write_byte(m, r.sp) < 0 || snapshot_module_write_word(m, (WORD)r.pc) < 0
        || snapshot_module_write_byte(m, mos6510_get_status(&r)) < 0
        || snapshot_module_write_dword(m, cpu->last_opcode_info) < 0
        || snapshot_module_write_dword(m, cpu->last_clk) < 0 || snapshot_module_write_dword(m, cpu->cycle_accum) < 0
        || snapshot_module_write_dword(m, cpu->last_exc_cycles) < 0
        || snapshot_module_write_dword(m, cpu->stop_clk) < 0 || interrupt_write_snapshot(cpu->int_status, m) < 0
        || snapshot_module_write_byte_array(m, drv->cpud->drive_ram, ram) < 0
        || interrupt_write_new_snapshot(cpu->int_status, m) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

// Restores the CPU in two stages: first the registers and timing, read completely into locals
// before the first is assigned, then the interrupt state and RAM on top of a fresh reset of
// interrupts and chips. The chips' own modules must be read after this function, as the reset in
// it would undo them.
int drivecpu_snapshot_read_module(drive_context_t *drv, struct snapshot_s *s)
{
    drivecpu_context_t *cpu = drv->cpu;
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, cpu->snap_module_name, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    // Done before the values are taken over, so that the reset cannot overwrite them.
    drivecpu_reset(drv);
    DWORD clk, info, last_clk, accum, spare, stop;
    BYTE a, x, y, sp, status;
    WORD pc;
    unsigned int ram = ram_size(drv->drive->type);
    if (ram == 0 || snapshot_module_read_dword(m, &clk) < 0 || snapshot_module_read_byte(m, &a) < 0
        || snapshot_module_read_byte(m, &x) < 0 || snapshot_module_read_byte(m, &y) < 0
        || snapshot_module_read_byte(m, &sp) < 0 || snapshot_module_read_word(m, &pc) < 0
        || snapshot_module_read_byte(m, &status) < 0 || snapshot_module_read_dword(m, &info) < 0
        || snapshot_module_read_dword(m, &last_clk) < 0 || snapshot_module_read_dword(m, &accum) < 0
        || snapshot_module_read_dword(m, &spare) < 0 || snapshot_module_read_dword(m, &stop) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    *drv->clk_ptr = clk;
    cpu_regs_t &r = cpu->cpu_regs;
    r.a = a;
    r.x = x;
    r.y = y;
    r.sp = sp;
    r.pc = pc;
    mos6510_set_status(&r, status);
    cpu->last_opcode_info = info;
    cpu->last_clk = last_clk;
    // Keeps the low 16 bits: a stored $12345 becomes $2345.
    cpu->cycle_accum = accum & 0xffff;
    cpu->last_exc_cycles = spare;
    cpu->stop_clk = stop;
    log_message(drv->drive->log, "RESET (For undump).");
    // Both resets have to come before the interrupt state is read from the module, or they would
    // clear what was just restored.
    interrupt_cpu_status_reset(cpu->int_status);
    machine_drive_reset(drv);
    if (interrupt_read_snapshot(cpu->int_status, m) < 0
        || snapshot_module_read_byte_array(m, drv->cpud->drive_ram, ram) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // Depends on the restored program counter, so it follows the registers and the RAM.
    drivecpu_set_bank_base(drv);
    if (interrupt_read_new_snapshot(cpu->int_status, m) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int drive_snapshot_write_module(struct snapshot_s *s, int save_disks, int save_roms)
{
    // The number, 10 with true drive emulation and 8 without, has to agree with the one
    // drive_snapshot_read_module() passes at its end. This module is written in both cases;
    // everything below exists only with true drive emulation.
    if (vdrive_snapshot_module_write(s, drive_true_emulation ? 10 : 8) < 0) {
        return -1;
    }
    if (!drive_true_emulation) {
        return 0;
    }

    // Changes that so far exist only as GCR data go back to the disk images first, so that images
    // saved below contain them.
    drive_gcr_data_writeback_all();
    DWORD zones[DRIVE_NUM];
    rotation_table_get(zones);

    int video = 0;
    resources_get_int("MachineVideoStandard", &video);
    snapshot_module_t *m = snapshot_module_create(s, "DRIVE", DRIVE_MAJOR, DRIVE_MINOR);
    if (m == nullptr) {
        return -1;
    }
    int rc = snapshot_module_write_dword(m, (DWORD)video);
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS && rc == 0; dnr++) {
        rc = write_mechanism(m, drive_context[dnr]->drive, zones[dnr]);
    }
    // The tail is grouped by field, not by unit: the clocks of both units first, then a pair of
    // bytes for each. The reader takes it in the same order.
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS && rc == 0; dnr++) {
        rc = snapshot_module_write_dword(m, drive_context[dnr]->drive->attach_detach_clk);
    }
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS && rc == 0; dnr++) {
        const drive_t *d = drive_context[dnr]->drive;
        rc = (snapshot_module_write_byte(m, (BYTE)d->byte_ready_edge) < 0
              || snapshot_module_write_byte(m, (BYTE)d->byte_ready_active) < 0)
                 ? -1
                 : 0;
    }
    if (rc < 0) {
        snapshot_module_close(m);
        return -1;
    }
    if (snapshot_module_close(m) < 0) {
        return -1;
    }

    // Switched off units get no CPU or chip modules. The reader asks for them under the same
    // condition, with the enable flag it derived from the restored type.
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        if (drv->drive->enable
            && (drivecpu_snapshot_write_module(drv, s) < 0 || machine_drive_snapshot_write(drv, s) < 0)) {
            return -1;
        }
    }
    if (save_disks) {
        // Runs for both units, enabled or not, unlike the ROM loop below: a switched off unit may
        // have no type with a ROM range, and write_rom_module() would then fail.
        for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
            if (write_image_module(s, dnr) < 0) {
                return -1;
            }
        }
    }
    if (save_roms) {
        for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
            if (drive_context[dnr]->drive->enable && write_rom_module(s, dnr) < 0) {
                return -1;
            }
        }
    }
    return 0;
}

// Restores the drives in two phases: read and check everything in DRIVE and GCRIMAGE, then change
// the drives in a fixed order of mechanism, unit setup, CPU and chips, disks, ROMs and clocks.
// Later steps rely on earlier ones and partly overwrite what those set up, so the order matters.
int drive_snapshot_read_module(struct snapshot_s *s)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, "DRIVE", &major, &minor);
    if (m == nullptr) {
        // A snapshot without this module was written with true drive emulation off, so it is
        // switched off here as well, and that is no error.
        resources_set_int("DriveTrueEmulation", 0);
        return 0;
    }
    bool layout_1_0 = major == 1 && minor == 0;
    if (newer(major, minor, DRIVE_MAJOR, DRIVE_MINOR)) {
        log_newer(major, minor, DRIVE_MAJOR, DRIVE_MINOR);
    }

    // Everything into temporaries: the drives change only once the whole module passed.
    DWORD video;
    mechanism_t unit[SNAPSHOT_UNITS];
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        const drive_t *d = drive_context[dnr]->drive;
        mechanism_t &u = unit[dnr];
        u = mechanism_t{};
        u.rot = d->snap;
        u.attach_detach_clk = d->attach_detach_clk;
        u.byte_ready_edge = d->byte_ready_edge;
        u.byte_ready_active = d->byte_ready_active;
    }
    // Holds the zones of all drives, not just the two in the snapshot. Only the first two entries
    // are replaced later, so the others go back into the table unchanged.
    DWORD zones[DRIVE_NUM];
    rotation_table_get(zones);
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        unit[dnr].rot = drive_context[dnr]->drive->snap;  // the 1.0 layout leaves part of it
    }
    int rc = snapshot_module_read_dword(m, &video);
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS && rc == 0; dnr++) {
        rc = layout_1_0 ? read_mechanism_1_0(m, &unit[dnr]) : read_mechanism_1_1(m, &unit[dnr]);
    }
    if (rc < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // The tail is optional: what it lacks stays as it was.
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        snapshot_module_read_dword(m, &unit[dnr].attach_detach_clk);
    }
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        snapshot_module_read_byte_into_int(m, &unit[dnr].byte_ready_edge);
        snapshot_module_read_byte_into_int(m, &unit[dnr].byte_ready_active);
    }
    snapshot_module_close(m);
    gcrimage_t gcr[SNAPSHOT_UNITS];
    // Both units have to pass before either is changed. mechanism_valid() runs first, as
    // load_gcrimage() works with the half track and offset it has checked.
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        if (!mechanism_valid(dnr, unit[dnr])
            || load_gcrimage(s, dnr, unit[dnr].half_track, unit[dnr].head_offset, &gcr[dnr]) < 0) {
            return -1;
        }
    }

    // Writes pending changes of the disks in use to their images before the snapshot's state takes
    // their place.
    drive_gcr_data_writeback_all();
    // Switched on before the mechanisms are applied, so that anything this does to the drives is
    // overwritten by the snapshot and not the other way round.
    resources_set_int("DriveTrueEmulation", 1);
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        apply_mechanism(drive_context[dnr]->drive, unit[dnr]);
        zones[dnr] = unit[dnr].speed_zone;
    }
    rotation_table_set(zones);

    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        drive_t *d = drive_context[dnr]->drive;
        if (!is_1571(d->type)) {
            if (d->type != DRIVE_TYPE_1581) {
                d->side = 0;
            }
            resources_set_int("MachineVideoStandard", (int)video);
        }
    }
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        int type = drv->drive->type;
        // An 8050 or 8250 as unit 9 passes unit_type_known() but is switched off here, just like a
        // unit without a type.
        if (type == DRIVE_TYPE_NONE || (dnr == 1 && (type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250))) {
            drive_disable(drv);
            machine_bus_status_drivetype_set(8 + dnr, 0);
        } else {
            enable_unit(dnr, type);
        }
    }

    // Puts $FF on the cable for both drives before the CPU and chip modules are read; done later,
    // it could replace what these restore.
    parallel_cable_drive_write(0xff, 0, 0);
    parallel_cable_drive_write(0xff, 0, 1);

    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        // The CPU module goes first because reading it resets the unit's chips; the chip modules
        // then fill in their state.
        if (drv->drive->enable && (drivecpu_snapshot_read_module(drv, s) < 0 || machine_drive_snapshot_read(drv, s) < 0)) {
            return -1;
        }
    }
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        if (read_noimage_or_image(s, dnr) < 0) {
            return -1;
        }
        // Follows the detach or attach above, so that neither can replace the GCR data from the
        // snapshot.
        apply_gcrimage(dnr, gcr[dnr]);
    }
    // Needs the units set up already: enable_unit() prepares the ROM image anew and would
    // overwrite ROM bytes restored before it.
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        if (read_rom(s, dnr) < 0) {
            return -1;
        }
    }
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        // Uses the track under the head, so it waits until the head position and the GCR track
        // lengths are both restored.
        drive_current_track_size_set(drive_context[dnr]->drive);
    }
    for (unsigned int dnr = 0; dnr < SNAPSHOT_UNITS; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        drive_t *d = drv->drive;
        if (d->type != DRIVE_TYPE_NONE) {
            drive_enable(drv);
            // The clocks come last because attaching, detaching and enabling above may set them to
            // values of their own.
            d->attach_clk = unit[dnr].attach_clk;
            d->detach_clk = unit[dnr].detach_clk;
            d->attach_detach_clk = unit[dnr].attach_detach_clk;
        }
    }
    iec_update_ports_embedded();
    drive_update_ui_status();
    // The counterpart of the first write in drive_snapshot_write_module(). True drive emulation
    // was set from the snapshot above, so the number matches the one used at writing.
    return vdrive_snapshot_module_read(s, drive_true_emulation ? 10 : 8);
}
