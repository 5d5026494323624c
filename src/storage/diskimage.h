#ifndef ZUVO_STORAGE_DISKIMAGE_H
#define ZUVO_STORAGE_DISKIMAGE_H

// The disk image layer: a host file or a real drive seen as tracks and 256-byte sectors, with the
// geometry of every Commodore disk kind and the GCR track access of G64 images.

#include <cstdio>

#include "frame/log.h"
#include "frame/types.h"

struct gcr_s;

typedef enum {
    DISK_IMAGE_DEVICE_FS = 0,
    DISK_IMAGE_DEVICE_REAL = 1,
    DISK_IMAGE_DEVICE_RAW = 2
} disk_image_device_t;

// The type number doubles as the drive model the image belongs to.
typedef enum {
    DISK_IMAGE_TYPE_ZVX = 0,
    DISK_IMAGE_TYPE_G64 = 100,
    DISK_IMAGE_TYPE_D64 = 1541,
    DISK_IMAGE_TYPE_D71 = 1571,
    DISK_IMAGE_TYPE_D81 = 1581,
    DISK_IMAGE_TYPE_D67 = 2040,
    DISK_IMAGE_TYPE_D80 = 8050,
    DISK_IMAGE_TYPE_D82 = 8250
} disk_image_type_t;

// The tape type that the image creator hands to the tape layer.
#define DISK_IMAGE_TYPE_TAP 1531

typedef struct disk_image_s {
    void *media;      // fsimage_media_t for a host file, none for a real drive
    int read_only;
    int device;       // disk_image_device_t
    int type;         // disk_image_type_t
    int tracks;       // writable: the drive's 40-track extension raises it before writing
    struct gcr_s *gcr;
} disk_image_t;

// Registers nothing; kept for the start-up and shut-down lists.
int disk_image_resources_init(void);
int disk_image_cmdline_options_init(void);
void disk_image_resources_shutdown(void);
void disk_image_init(void);

disk_image_t *disk_image_create(void);
void disk_image_destroy(disk_image_t *image);

void disk_image_media_create(disk_image_t *image);
int disk_image_media_destroy(disk_image_t *image);

// name_set takes over the caller's allocated name.
void disk_image_name_set(disk_image_t *image, char *name);
char *disk_image_name_get(const disk_image_t *image);
void disk_image_fsimage_name_set(disk_image_t *image, char *name);
char *disk_image_fsimage_name_get(const disk_image_t *image);
FILE *disk_image_fsimage_fd_get(const disk_image_t *image);
void disk_image_rawimage_driver_name_set(disk_image_t *image);

int disk_image_open(disk_image_t *image);
int disk_image_close(disk_image_t *image);

// 0, a DOS status code (20-29, 66, 74) with the data delivered where there is any, or -1.
int disk_image_read_sector(const disk_image_t *image, BYTE *buf, unsigned int track, unsigned int sector);
int disk_image_write_sector(const disk_image_t *image, const BYTE *buf, unsigned int track, unsigned int sector);
// The sector's index in image order, or -1 when the pair is not on this image.
int disk_image_check_sector(const disk_image_t *image, unsigned int track, unsigned int sector);

unsigned int disk_image_sector_per_track(unsigned int format, unsigned int track);
// Bit-rate zone of a 0-based track index (0-41 and 0-69); the index is not checked.
unsigned int disk_image_speed_map_1541(unsigned int track);
unsigned int disk_image_speed_map_1571(unsigned int track);

int disk_image_read_gcr_image(disk_image_t *image);
int disk_image_read_track(disk_image_t *image, unsigned int track, BYTE *gcr_data, int *gcr_track_size);
int disk_image_write_track(disk_image_t *image, unsigned int track, int gcr_track_size,
                           BYTE *gcr_speed_zone, BYTE *gcr_track_start_ptr);

void disk_image_attach_log(const disk_image_t *image, log_t log, unsigned int unit);
void disk_image_detach_log(const disk_image_t *image, log_t log, unsigned int unit);

int disk_image_fsimage_create(const char *name, unsigned int type);
int cbmimage_create_image(const char *name, unsigned int type);

#endif
