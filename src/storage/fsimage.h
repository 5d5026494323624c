#ifndef ZUVO_STORAGE_FSIMAGE_H
#define ZUVO_STORAGE_FSIMAGE_H

// Disk images in host files: probing, the sector index of each kind, sector I/O with the drive-error
// bytes some images carry, creation of empty images, and the G64 track routines.

#include <cstdio>

#include "frame/types.h"
#include "storage/diskimage.h"

// The sector count of the largest image (D82).
#define FSIMAGE_ERROR_INFO_SIZE 4166

typedef struct fsimage_s {
    FILE *fd;
    char *name;
    BYTE *error_info;     // one byte per sector in image order, or none
    int error_info_tracks; // tracks found at open when error info follows the sectors
} fsimage_media_t;

void fsimage_init(void);
void fsimage_create_init(void);
void fsimage_probe_init(void);
void fsimage_gcr_init(void);

void fsimage_media_create(disk_image_t *image);
void fsimage_media_destroy(disk_image_t *image);
void fsimage_name_set(disk_image_t *image, char *name);
char *fsimage_name_get(const disk_image_t *image);
FILE *fsimage_fd_get(const disk_image_t *image);
void fsimage_error_info_create(disk_image_t *image);
void fsimage_error_info_destroy(disk_image_t *image);

int fsimage_open(disk_image_t *image);
int fsimage_close(disk_image_t *image);
int fsimage_probe(disk_image_t *image);

int fsimage_read_sector(const disk_image_t *image, BYTE *buf, unsigned int track, unsigned int sector);
int fsimage_write_sector(const disk_image_t *image, const BYTE *buf, unsigned int track, unsigned int sector);
int fsimage_check_sector(const disk_image_t *image, unsigned int track, unsigned int sector);

// Replaces any existing file only once the new image is whole.
int fsimage_create(const char *name, unsigned int type);

// G64 images.
int fsimage_read_gcr_image(disk_image_t *image);
int fsimage_gcr_read_track(const disk_image_t *image, unsigned int track, BYTE *gcr_data, int *gcr_track_size);
int fsimage_gcr_write_track(disk_image_t *image, unsigned int track, int gcr_track_size, BYTE *gcr_speed_zone,
                            BYTE *gcr_track_start_ptr);
int fsimage_gcr_read_sector(const disk_image_t *image, BYTE *buf, unsigned int track, unsigned int sector);
int fsimage_gcr_write_sector(const disk_image_t *image, const BYTE *buf, unsigned int track, unsigned int sector);
// Writes the empty 42-track template to an open stream; messages go to the given log.
int fsimage_gcr_create_template(FILE *fd, log_t log);

#endif
