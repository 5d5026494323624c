// Disk images opened outside the four units: the image-contents reader lists image files
// through them, and the menus and autostart create new formatted images.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "c64/c64fanout.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "storage/diskimage.h"
#include "storage/vdrive.h"
#include "storage/vdrive_internal.h"

namespace {

// A disk_image_t and a vdrive_t are built together here and handed out as one handle, which
// vdrive_internal_close_disk_image takes apart again. Creating an image uses this pair: it opens a
// new file, formats it through the virtual drive, closes it and then moves it into place.
log_t vdrive_internal_log = LOG_ERR;

}  // namespace

void vdrive_internal_init(void)
{
    vdrive_internal_log = log_open("VDrive Internal");
}

// Returns a drive that owns its image, or null. Each failure undoes the steps already taken, in
// reverse order.
vdrive_t *vdrive_internal_open_fsimage(const char *path, unsigned int read_only)
{
    disk_image_t *image = disk_image_create();
    image->read_only = (int)read_only;
    image->device = DISK_IMAGE_DEVICE_FS;
    image->type = -1;
    image->gcr = nullptr;
    disk_image_media_create(image);
    disk_image_fsimage_name_set(image, lib_stralloc(path));
    if (disk_image_open(image) < 0) {
        disk_image_media_destroy(image);
        disk_image_destroy(image);
        log_error(vdrive_internal_log, "Cannot open file `%s'", path);
        return nullptr;
    }
    // Zero filled, so the channels and search state start empty before the setup call.
    vdrive_t *vdrive = static_cast<vdrive_t *>(lib_calloc(1, sizeof(vdrive_t)));
    vdrive_device_setup(vdrive, VDRIVE_UNIT_INTERNAL);
    vdrive->image = image;
    if (vdrive_attach_image(image, VDRIVE_UNIT_INTERNAL, vdrive) < 0) {
        // Not an image the virtual drive serves; close it again.
        vdrive_device_shutdown(vdrive);
        lib_free(vdrive);
        disk_image_close(image);
        disk_image_media_destroy(image);
        disk_image_destroy(image);
        return nullptr;
    }
    return vdrive;
}

int vdrive_internal_close_disk_image(vdrive_t *vdrive)
{
    if (vdrive == nullptr) {
        return 0;
    }
    // Units 8 to 11 are left alone, and this counts as success, as a null drive does.
    if (vdrive->unit >= 8 && vdrive->unit <= 11) {
        return 0;
    }
    disk_image_t *image = vdrive->image;
    if (image != nullptr) {
        // The drive lets go of the image before the file behind it is closed.
        vdrive_detach_image(image, VDRIVE_UNIT_INTERNAL, vdrive);
        if (disk_image_close(image) < 0) {
            return -1;
        }
        disk_image_media_destroy(image);
        disk_image_destroy(image);
    }
    vdrive_device_shutdown(vdrive);
    lib_free(vdrive);
    return 0;
}

int vdrive_internal_create_format_disk_image(const char *path, const char *name, unsigned int type)
{
    if (path == nullptr) {
        return -1;
    }
    // Created and formatted under a name of its own beside the target, which a failure leaves
    // as it was.
    const std::string temp = std::string(path) + ".zuvo-new-" + std::to_string(getpid());
    if (cbmimage_create_image(temp.c_str(), type) < 0) {
        unlink(temp.c_str());
        return -1;
    }
    machine_drive_flush();
    vdrive_t *vdrive = vdrive_internal_open_fsimage(temp.c_str(), 0);
    if (vdrive == nullptr) {
        unlink(temp.c_str());
        return -1;
    }
    // A missing or empty name becomes a single space.
    const char *text = name != nullptr && name[0] != '\0' ? name : " ";
    const int formatted = vdrive_command_format(vdrive, text);
    // Closed whether or not formatting worked, and before the rename, so the target only ever
    // receives a finished file.
    const int closed = vdrive_internal_close_disk_image(vdrive);
    // The tests run in order, so the rename happens only if formatting and closing both succeeded.
    if (formatted != 0 || closed != 0 || rename(temp.c_str(), path) != 0) {
        unlink(temp.c_str());
        return -1;
    }
    return 0;
}
