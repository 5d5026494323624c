// The directory of a disk read straight from its blocks: an image file opened for the purpose, the
// disk of a unit, or a real drive's own listing, chosen by what serves the unit.

#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "c64/c64fanout.h"
#include "frame/lib.h"
#include "storage/attach.h"
#include "storage/cbmdos.h"
#include "storage/diskimage.h"
#include "storage/imagecontents.h"
#include "storage/serial.h"
#include "storage/vdrive.h"

namespace {

// The type byte of a directory entry becomes five characters: bit 7 set marks a properly closed
// file and clear puts "*" in front, bit 6 marks a locked one with "<" behind. $82 gives " PRG ",
// $C2 gives " PRG<" and $02 gives "*PRG ".
void entry_type(BYTE *out, BYTE type)
{
    const char *name = cbmdos_filetype_get(type & 7);
    snprintf(reinterpret_cast<char *>(out), IMAGE_CONTENTS_TYPE_LEN + 1, "%c%s%c", (type & 0x80) ? ' ' : '*',
             name != nullptr ? name : "???", (type & 0x40) ? '<' : ' ');
}

}  // namespace

// Returns null without a vdrive, an image or a readable BAM. Past the null check, each way out
// closes the vdrive's disk image, so callers must not close it again.
image_contents_t *diskcontents_block_read(vdrive_t *vdrive)
{
    machine_drive_flush();
    if (vdrive == nullptr) {
        return nullptr;
    }
    if (vdrive->image == nullptr || vdrive_bam_read_bam(vdrive) != 0) {
        vdrive_internal_close_disk_image(vdrive);
        return nullptr;
    }
    image_contents_t *contents = image_contents_new();
    // The header fields are fixed-length bytes without a terminator, hence the copy by length and
    // the zero set by hand.
    memcpy(contents->name, vdrive->bam + vdrive->bam_name, IMAGE_CONTENTS_NAME_LEN);
    contents->name[IMAGE_CONTENTS_NAME_LEN] = 0;
    memcpy(contents->id, vdrive->bam + vdrive->bam_id, IMAGE_CONTENTS_ID_LEN);
    contents->id[IMAGE_CONTENTS_ID_LEN] = 0;
    contents->blocks_free = (int)vdrive_bam_free_block_count(vdrive);

    // A chain that comes back to a sector it has passed ends there, so every entry shows once.
    std::set<std::pair<unsigned int, unsigned int>> visited;
    unsigned int track = vdrive->Dir_Track, sector = vdrive->Dir_Sector;
    BYTE buffer[256];
    // A nonzero read status also ends the walk; the entries gathered up to then are still
    // returned.
    while (visited.insert({track, sector}).second
           && disk_image_read_sector(vdrive->image, buffer, track, sector) == 0) {
        // A 256-byte directory sector holds eight 32-byte slots. The chain link sits in the first
        // two bytes of slot 0.
        for (unsigned int i = 0; i < 8; i++) {
            const BYTE *e = buffer + 32 * i;
            // A zero type byte is a scratched or unused slot; later slots can still be in use, so
            // the scan goes on.
            if (e[SLOT_TYPE_OFFSET] == 0) {
                continue;
            }
            image_contents_file_list_t *entry = image_contents_file_add(contents);
            memcpy(entry->name, e + SLOT_NAME_OFFSET, IMAGE_CONTENTS_NAME_LEN);
            entry->name[IMAGE_CONTENTS_NAME_LEN] = 0;
            // The block count is stored low byte first: $2C, $01 reads as 300.
            entry->size = e[SLOT_NR_BLOCKS] | (e[SLOT_NR_BLOCKS + 1] << 8);
            entry_type(entry->type, e[SLOT_TYPE_OFFSET]);
        }
        // Track 0 in the link marks the last sector of the chain.
        if (buffer[0] == 0) {
            break;
        }
        track = buffer[0];
        sector = buffer[1];
    }
    vdrive_internal_close_disk_image(vdrive);
    return contents;
}

image_contents_t *diskcontents_filesystem_read(const char *file_name)
{
    if (file_name == nullptr) {
        return nullptr;
    }
    vdrive_t *vdrive = vdrive_internal_open_fsimage(file_name, 1);
    if (vdrive == nullptr) {
        return nullptr;
    }
    // The block reader closes the image opened above.
    return diskcontents_block_read(vdrive);
}

// Only the default case looks at file_name; a real or raw device is found by its unit number
// alone.
image_contents_t *diskcontents_read(const char *file_name, unsigned int unit)
{
    switch (machine_bus_device_type_get(unit)) {
    case SERIAL_DEVICE_REAL:
        return diskcontents_iec_read(unit);
    case SERIAL_DEVICE_RAW:
        return diskcontents_block_read(file_system_get_vdrive(unit));
    default:
        return diskcontents_filesystem_read(file_name);
    }
}

// Binds the unit so that a file name is the sole argument.
image_contents_t *diskcontents_read_unit8(const char *file_name)
{
    return diskcontents_read(file_name, 8);
}

image_contents_t *diskcontents_read_unit9(const char *file_name)
{
    return diskcontents_read(file_name, 9);
}

image_contents_t *diskcontents_read_unit10(const char *file_name)
{
    return diskcontents_read(file_name, 10);
}

image_contents_t *diskcontents_read_unit11(const char *file_name)
{
    return diskcontents_read(file_name, 11);
}
