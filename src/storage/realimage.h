#ifndef ZUVO_STORAGE_REALIMAGE_H
#define ZUVO_STORAGE_REALIMAGE_H

// A real drive behind the bus library as a disk image: reads go to unit 8, writes are dropped.

#include "frame/types.h"
#include "storage/diskimage.h"

void realimage_init(void);
void realimage_media_create(disk_image_t *image);
void realimage_media_destroy(disk_image_t *image);
int realimage_open(disk_image_t *image);
int realimage_close(disk_image_t *image);
int realimage_read_sector(BYTE *buf, unsigned int track, unsigned int sector);
int realimage_write_sector(const BYTE *buf, unsigned int track, unsigned int sector);

#endif
