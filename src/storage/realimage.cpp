/*
 * Presents a real drive as a disk image: a sector read goes straight to the machine bus library
 * and its result comes back unchanged, while the open, close and media hooks keep no state, so a
 * read depends on none of them.
 */
#include "storage/realimage.h"

#include "c64/c64fanout.h"
#include "frame/log.h"

namespace {
log_t realimage_log = LOG_DEFAULT;
}

void realimage_init(void)
{
    realimage_log = log_open("Real Image");
}

void realimage_media_create(disk_image_t *image)
{
    (void)image;
}

void realimage_media_destroy(disk_image_t *image)
{
    (void)image;
}

int realimage_open(disk_image_t *image)
{
    (void)image;
    return 0;
}

int realimage_close(disk_image_t *image)
{
    (void)image;
    return 0;
}

int realimage_read_sector(BYTE *buf, unsigned int track, unsigned int sector)
{
    // The bus library serves one drive, always unit 8.
    return machine_bus_lib_read_sector(8, track, sector, buf);
}

int realimage_write_sector(const BYTE *buf, unsigned int track, unsigned int sector)
{
    (void)buf;
    (void)track;
    (void)sector;
    return 0;
}
