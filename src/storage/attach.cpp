// What serves the disk units: the FileSystemDevice and read-only settings, attaching and
// detaching disk images (history events), and switching a unit between nothing, a host folder,
// a real drive and a virtual drive.

#include "storage/attach.h"

#include <cstdint>
#include <cstring>

#include "c64/c64fanout.h"
#include "core/event.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "storage/diskimage.h"
#include "storage/serial.h"
#include "storage/vdrive.h"

namespace {

constexpr unsigned int FIRST_UNIT = 8;
constexpr unsigned int UNITS = 4;

// These numbers are the values of the FileSystemDevice settings, and some are passed on unchanged
// as the serial device type of the unit, so they have to agree with the serial layer's own
// constants.
constexpr int ATTACH_DEVICE_NONE = 0;
constexpr int ATTACH_DEVICE_FS = 1;
constexpr int ATTACH_DEVICE_REAL = 2;
constexpr int ATTACH_DEVICE_RAW = 3;
constexpr int ATTACH_DEVICE_VIRT = 4;

// One slot for each unit, at index unit - 8. The drive is allocated by file_system_init and is
// null before that and after file_system_shutdown; its image pointer owns the attached disk image.
struct file_system_unit_t {
    serial_t *serial;
    vdrive_t *vdrive;
};

file_system_unit_t file_system[UNITS];
int file_system_device_enabled[UNITS];
int attach_device_readonly_enabled[UNITS];
log_t attach_log = LOG_ERR;

bool is_disk_unit(unsigned int unit)
{
    return unit >= FIRST_UNIT && unit < FIRST_UNIT + UNITS;
}

// The quiet lookup: a unit outside 8 to 11 gives null without the log entry that
// file_system_get_vdrive makes.
vdrive_t *unit_vdrive(unsigned int unit)
{
    return is_disk_unit(unit) ? file_system[unit - FIRST_UNIT].vdrive : nullptr;
}

// Open files are completed before the set-up forgets the channels.
void setup_afresh(vdrive_t *vdrive, unsigned int unit)
{
    if (vdrive->image != nullptr) {
        vdrive_close_all_channels(vdrive);
    }
    vdrive_device_setup(vdrive, unit);
}

// The machine, the drive and the virtual drive let go of the image before its file is closed and
// its media record destroyed, since they may use it until then. The disk_image_t itself stays
// allocated for the caller to free.
void detach_disk_image(disk_image_t *image, vdrive_t *vdrive, unsigned int unit)
{
    if (image == nullptr) {
        return;
    }
    machine_drive_image_detach(image, unit);
    drive_image_detach(image, unit);
    vdrive_detach_image(image, unit, vdrive);
    disk_image_close(image);
    disk_image_media_destroy(image);
}

void detach_disk_image_and_free(vdrive_t *vdrive, unsigned int unit)
{
    disk_image_t *image = vdrive->image;
    if (image == nullptr) {
        return;
    }
    detach_disk_image(image, vdrive, unit);
    disk_image_destroy(image);
    // Cleared because a null image is how the other functions here recognise an empty drive.
    vdrive->image = nullptr;
}

void install_fsdevice(unsigned int unit)
{
    if (fsdevice_attach(unit, "FS Drive") < 0) {
        log_error(attach_log, "Could not initialize FS drive for device #%i.", (int)unit);
    }
}

// Setter of the FileSystemDevice settings, also called by detach_unit to put the configured device
// back. It undoes what the old value needed, sets up the new one and stores the value last. Values
// other than 0, 1, 2 and 4 return -1 and change nothing.
int set_file_system_device(int val, void *param)
{
    unsigned int unit = (unsigned int)(intptr_t)param;
    unsigned int idx = unit - FIRST_UNIT;
    if (val != ATTACH_DEVICE_NONE && val != ATTACH_DEVICE_FS && val != ATTACH_DEVICE_REAL && val != ATTACH_DEVICE_VIRT) {
        return -1;
    }
    int old = file_system_device_enabled[idx];
    vdrive_t *vdrive = file_system[idx].vdrive;

    // Without a drive the value is only stored, and file_system_init acts on it later.
    if (vdrive == nullptr) {
        // The settings file is read before the units exist.
        if (val == ATTACH_DEVICE_REAL && serial_realdevice_enable() < 0) {
            log_warning(attach_log, "Falling back to fs device.");
            val = ATTACH_DEVICE_FS;
        }
        file_system_device_enabled[idx] = val;
        return 0;
    }

    // The real device support is released before another kind of device takes over the unit.
    if (old == ATTACH_DEVICE_REAL && val != ATTACH_DEVICE_REAL) {
        serial_realdevice_disable();
    }
    if (old == ATTACH_DEVICE_RAW) {
        detach_disk_image_and_free(vdrive, unit);
    }

    if (val == ATTACH_DEVICE_REAL) {
        // If no real drive can be had, val becomes the host folder and the next block sets that
        // up, so the stored value is 1 and not the 2 that was asked for.
        if (serial_realdevice_enable() < 0) {
            log_warning(attach_log, "Falling back to fs device.");
            val = ATTACH_DEVICE_FS;
        } else {
            if (vdrive->image != nullptr) {
                detach_disk_image_and_free(vdrive, unit);
                ui_display_drive_current_image(idx, "");
            }
            setup_afresh(vdrive, unit);
            serial_device_type_set(SERIAL_DEVICE_REAL, unit);
        }
    }
    // A host folder and an attached image exclude each other, so the image goes first and the
    // display is cleared.
    if (val == ATTACH_DEVICE_FS) {
        if (vdrive->image != nullptr) {
            detach_disk_image_and_free(vdrive, unit);
            ui_display_drive_current_image(idx, "");
        }
        setup_afresh(vdrive, unit);
        serial_device_type_set(SERIAL_DEVICE_FS, unit);
        install_fsdevice(unit);
    }
    // With an image attached, the virtual drive already serves the unit and must keep its
    // channels, so only the value is stored.
    if ((val == ATTACH_DEVICE_NONE || val == ATTACH_DEVICE_VIRT) && vdrive->image == nullptr) {
        setup_afresh(vdrive, unit);
        serial_device_type_set(val, unit);
        vdrive_iec_attach(unit, "CBM Disk Drive");
    }
    file_system_device_enabled[idx] = val;
    return 0;
}

// Attaches without asking whether a history is playing, which lets playback use it too. The new
// image is opened in a local record first, so a file that does not open leaves the previous image
// in the drive.
int attach_disk_image(unsigned int unit, const char *filename)
{
    vdrive_t *vdrive = file_system_get_vdrive(unit);
    if (vdrive == nullptr) {
        return -1;
    }
    const unsigned int idx = unit - FIRST_UNIT;
    setup_afresh(vdrive, unit);
    serial_device_type_set(SERIAL_DEVICE_VIRT, unit);
    if (filename == nullptr) {
        log_error(attach_log, "No name, cannot attach floppy image.");
        return -1;
    }

    disk_image_t opened = {};
    // The setting is only the request; the image's own flag is what gets recorded below, after
    // opening.
    opened.read_only = attach_device_readonly_enabled[idx];
    opened.device = DISK_IMAGE_DEVICE_FS;
    opened.type = -1;
    int fsdev = file_system_device_enabled[idx];
    if (fsdev != ATTACH_DEVICE_NONE && fsdev != ATTACH_DEVICE_FS && fsdev != ATTACH_DEVICE_VIRT) {
        // A real drive serves the unit: there is no host file to open.
        return -1;
    }
    disk_image_media_create(&opened);
    disk_image_fsimage_name_set(&opened, lib_stralloc(filename));
    if (disk_image_open(&opened) < 0) {
        disk_image_media_destroy(&opened);
        return -1;
    }

    // From here the old image is gone. The heap record takes over the media and file of the local
    // one by plain copy, so the local record must not be closed or destroyed any more.
    detach_disk_image_and_free(vdrive, unit);
    disk_image_t *image = disk_image_create();
    *image = opened;
    vdrive->image = image;

    // The bitwise AND calls all three and fails only if every one refuses: -1 & -1 & -1 is -1, but
    // -1 & 0 & -1 is 0. One taker is enough to keep the image. A logical operator would skip
    // calls.
    int err = drive_image_attach(image, unit) & vdrive_attach_image(image, unit, vdrive)
              & machine_drive_image_attach(image, unit);
    if (err != 0) {
        disk_image_close(image);
        disk_image_media_destroy(image);
        disk_image_destroy(image);
        vdrive->image = nullptr;
        return -1;
    }
    // A failure here is logged but does not undo the attachment.
    if (vdrive_iec_attach(unit, "CBM Disk Drive") != 0) {
        log_error(attach_log, "Could not initialize vdrive emulation for device #%i.", (int)unit);
    }
    fliplist_set_current(unit, filename);
    ui_display_drive_current_image(idx, filename);
    // Recorded only after success, so a history holds no attempts that failed.
    event_record_attach_image(unit, filename, (unsigned int)image->read_only);
    return 0;
}

// Setting the configured device again after the image is gone returns the unit to what served it
// before, for example the host folder on a unit set to 1.
void detach_unit(unsigned int unit)
{
    vdrive_t *vdrive = unit_vdrive(unit);
    if (vdrive == nullptr) {
        return;
    }
    detach_disk_image_and_free(vdrive, unit);
    ui_display_drive_current_image(unit - FIRST_UNIT, "");
    set_file_system_device(file_system_device_enabled[unit - FIRST_UNIT], (void *)(intptr_t)unit);
}

// An attached image has its mode fixed when it is opened, so a change detaches it and attaches it
// again. Without an image the value is simply stored for the next attachment.
int set_attach_device_readonly(int val, void *param)
{
    unsigned int unit = (unsigned int)(intptr_t)param;
    unsigned int idx = unit - FIRST_UNIT;
    vdrive_t *vdrive = file_system[idx].vdrive;
    const char *old_name = vdrive != nullptr && vdrive->image != nullptr ? disk_image_fsimage_name_get(vdrive->image)
                                                                           : nullptr;
    if (old_name == nullptr) {
        attach_device_readonly_enabled[idx] = val;
        return 0;
    }
    // Copied because the detach below destroys the image that owns the name.
    char *name = lib_stralloc(old_name);
    detach_unit(unit);
    // Has to stand between the two calls, as attach_disk_image reads this value when it opens the
    // file. Its result becomes the setter's result.
    attach_device_readonly_enabled[idx] = val;
    int rc = attach_disk_image(unit, name);
    lib_free(name);
    return rc;
}

// The unit number goes into the setting's name, selects the array element and travels to the
// setter as param, so the three cannot disagree.
#define FS_DEVICE_RESOURCE(n, factory) \
    {"FileSystemDevice" #n, factory, RES_EVENT_STRICT, factory, &file_system_device_enabled[n - 8], \
     set_file_system_device, (void *)(n)}
#define READONLY_RESOURCE(n) \
    {"AttachDevice" #n "Readonly", 0, RES_EVENT_SAME, 0, &attach_device_readonly_enabled[n - 8], \
     set_attach_device_readonly, (void *)(n)}

// By factory value, unit 8 is served by a host folder and units 9 to 11 by nothing.
const resource_int_t resources_int[] = {
    READONLY_RESOURCE(8), READONLY_RESOURCE(9), READONLY_RESOURCE(10), READONLY_RESOURCE(11),
    FS_DEVICE_RESOURCE(8, 1), FS_DEVICE_RESOURCE(9, 0), FS_DEVICE_RESOURCE(10, 0), FS_DEVICE_RESOURCE(11, 0),
    RESOURCE_INT_LIST_END,
};

// For unit 8 this gives -device8 with a value, and -attach8ro and -attach8rw, which set
// AttachDevice8Readonly to 1 and 0.
#define DEVICE_OPTIONS(n) \
    {"-device" #n, CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "FileSystemDevice" #n, nullptr, \
     CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, "<type>", \
     "Set device type for device #" #n " (0: NONE, 1: FILESYSTEM, 2: OPENCBM, 3: BLOCK DEVICE)"}, \
    {"-attach" #n "ro", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "AttachDevice" #n "Readonly", \
     RESOURCE_INT(1), CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, nullptr, \
     "Attach disk image for drive #" #n " read only"}, \
    {"-attach" #n "rw", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "AttachDevice" #n "Readonly", \
     RESOURCE_INT(0), CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, nullptr, \
     "Attach disk image for drive #" #n " read write (if possible)"}

const cmdline_option_t cmdline_options[] = {
    DEVICE_OPTIONS(8), DEVICE_OPTIONS(9), DEVICE_OPTIONS(10), DEVICE_OPTIONS(11),
    CMDLINE_LIST_END,
};

}  // namespace

int file_system_resources_init(void)
{
    return resources_register_int(resources_int);
}

int file_system_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

// Creates the drives and puts the stored settings into effect. The settings must have been
// registered and read by then, because set_file_system_device could only store them while there
// were no drives.
int file_system_init(void)
{
    attach_log = log_open("Attach");
    for (unsigned int unit = 0; unit < FIRST_UNIT; unit++) {
        serial_device_type_set(SERIAL_DEVICE_VIRT, unit);
    }
    for (unsigned int idx = 0; idx < UNITS; idx++) {
        unsigned int unit = FIRST_UNIT + idx;
        file_system[idx].serial = serial_device_get(unit);
        // Zeroed memory gives a null image pointer, which the setters and detach functions take as
        // no disk.
        file_system[idx].vdrive = static_cast<vdrive_t *>(lib_calloc(1, sizeof(vdrive_t)));
        int value = file_system_device_enabled[idx];
        if (value >= ATTACH_DEVICE_NONE && value <= ATTACH_DEVICE_RAW) {
            vdrive_device_setup(file_system[idx].vdrive, unit);
            serial_device_type_set(value, unit);
        }
        if (value != ATTACH_DEVICE_NONE) {
            install_fsdevice(unit);
        } else {
            vdrive_iec_attach(unit, "CBM Disk Drive");
        }
    }
    return 0;
}

// Frees the drives but no images, so file_system_detach_disk_shutdown has to come first. The null
// pointers make later lookups find no drive.
void file_system_shutdown(void)
{
    for (file_system_unit_t &u : file_system) {
        vdrive_device_shutdown(u.vdrive);
        lib_free(u.vdrive);
        u.vdrive = nullptr;
    }
}

vdrive_t *file_system_get_vdrive(unsigned int unit)
{
    if (!is_disk_unit(unit)) {
        log_error(attach_log, "Wrong unit for vdrive");
        return nullptr;
    }
    return file_system[unit - FIRST_UNIT].vdrive;
}

// During playback the history decides which disks are attached, so a call from outside it is
// refused.
int file_system_attach_disk(unsigned int unit, const char *filename)
{
    if (event_playback_active()) {
        return -1;
    }
    return attach_disk_image(unit, filename);
}

void file_system_detach_disk(int unit)
{
    if (event_playback_active()) {
        return;
    }
    if (unit < 0) {
        for (unsigned int u = FIRST_UNIT; u < FIRST_UNIT + UNITS; u++) {
            detach_unit(u);
        }
    } else if (is_disk_unit((unsigned int)unit)) {
        detach_unit((unsigned int)unit);
    } else {
        log_error(attach_log, "Cannot detach unit %i.", unit);
    }
    // The second byte is an empty name, which playback reads as a detach. Unit -1 is stored as the
    // byte 255.
    BYTE data[2] = {(BYTE)unit, 0};
    event_record(EVENT_ATTACHDISK, data, sizeof data);
}

// Playback enters here because the public attach and detach functions refuse while it runs. A name
// attaches; an empty or null one detaches.
int file_system_event_playback(unsigned int unit, const char *filename)
{
    if (filename != nullptr && filename[0] != '\0') {
        return attach_disk_image(unit, filename);
    }
    // The cast recovers a negative unit: 0xffffffff becomes -1, which means units 8 to 11.
    if ((int)unit < 0) {
        for (unsigned int u = FIRST_UNIT; u < FIRST_UNIT + UNITS; u++) {
            detach_unit(u);
        }
    } else {
        detach_unit(unit);
    }
    return 0;
}

// A unit set to a real drive releases the real device support; any other gives up its image. The
// null test allows the call when file_system_init has not run.
void file_system_detach_disk_shutdown(void)
{
    for (unsigned int idx = 0; idx < UNITS; idx++) {
        unsigned int unit = FIRST_UNIT + idx;
        if (file_system_device_enabled[idx] == ATTACH_DEVICE_REAL) {
            serial_realdevice_disable();
        } else if (file_system[idx].vdrive != nullptr) {
            detach_disk_image_and_free(file_system[idx].vdrive, unit);
        }
    }
}

int file_system_bam_set_disk_id(unsigned int unit, const BYTE *id)
{
    return vdrive_bam_set_disk_id(unit, id);
}

int file_system_bam_get_disk_id(unsigned int unit, BYTE *id)
{
    return vdrive_bam_get_disk_id(unit, id);
}
