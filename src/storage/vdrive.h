#ifndef ZUVO_STORAGE_VDRIVE_H
#define ZUVO_STORAGE_VDRIVE_H

// The virtual drive: Commodore DOS at file level on a disk image, without the drive's processor.
// One record per unit holds the image, its geometry, the BAM in memory, the sixteen channels and
// the state of the directory search.

#include "frame/types.h"

struct disk_image_s;
struct snapshot_s;

#define VDRIVE_IMAGE_FORMAT_1541 0
#define VDRIVE_IMAGE_FORMAT_1571 1
#define VDRIVE_IMAGE_FORMAT_1581 2
#define VDRIVE_IMAGE_FORMAT_8050 3
#define VDRIVE_IMAGE_FORMAT_8250 4
#define VDRIVE_IMAGE_FORMAT_2040 5

// Channel modes.
#define BUFFER_NOT_IN_USE 0
#define BUFFER_DIRECTORY_READ 1
#define BUFFER_SEQUENTIAL 2
#define BUFFER_MEMORY_BUFFER 3
#define BUFFER_RELATIVE 4
#define BUFFER_COMMAND_CHANNEL 5

#define VDRIVE_BAM_SIZE (5 * 256)
#define VDRIVE_LISTING_SIZE 10240
#define VDRIVE_UNIT_INTERNAL 100

// Directory entry bytes.
#define SLOT_TYPE_OFFSET 2
#define SLOT_FIRST_TRACK 3
#define SLOT_FIRST_SECTOR 4
#define SLOT_NAME_OFFSET 5
#define SLOT_SIDE_TRACK 21
#define SLOT_SIDE_SECTOR 22
#define SLOT_RECORD_LENGTH 23
#define SLOT_REPLACE_TRACK 28
#define SLOT_REPLACE_SECTOR 29
#define SLOT_NR_BLOCKS 30

typedef struct vdrive_buffer_s {
    unsigned int mode;
    unsigned int readmode;
    BYTE *buffer;
    BYTE *slot;  // 32-byte copy of the file's entry, owned
    unsigned int bufptr;
    unsigned int track;
    unsigned int sector;
    unsigned int length;
    unsigned int record;
    // Relative files.
    BYTE *side_sector;
    BYTE *side_sector_track;
    BYTE *side_sector_sector;
    BYTE *super_side_sector;
    BYTE super_side_sector_track;
    BYTE super_side_sector_sector;
    BYTE *buffer_next;
    unsigned int track_next;
    unsigned int sector_next;
    unsigned int record_max;
    unsigned int record_next;
    BYTE *side_sector_needsupdate;
    unsigned int side_sector_groups;  // the side-sector area and its lists hold 6 per group
    BYTE needsupdate;  // also the "@" replace flag of sequential files
    BYTE super_side_sector_needsupdate;
    // Where the file's entry lies.
    BYTE dir_track;
    BYTE dir_sector;
    BYTE dir_entry;
    BYTE write_failed;  // a sector of this sequential file did not reach the disk
} vdrive_buffer_t;

typedef struct vdrive_s {
    struct disk_image_s *image;
    unsigned int image_format;
    unsigned int unit;
    unsigned int Bam_Track;
    unsigned int Bam_Sector;
    unsigned int bam_name;
    unsigned int bam_id;
    unsigned int Dir_Track;
    unsigned int Dir_Sector;
    unsigned int num_tracks;
    BYTE bam[VDRIVE_BAM_SIZE];
    vdrive_buffer_t buffers[16];
    BYTE Dir_buffer[256];
    int SlotNumber;
    int find_length;  // -1: a free entry
    BYTE find_name[16];
    unsigned int find_type;
    unsigned int Curr_track;
    unsigned int Curr_sector;
    unsigned int deleted_files;
    BYTE mem_buffer[256];
    unsigned int mem_length;
    // The unit's pending status: while not 0, a further non-zero status is dropped.
    unsigned int last_code;
    // The search has ended; the directory sectors it has read (by image index), so that a chain
    // that loops ends instead of running forever.
    int find_done;
    BYTE find_visited[4166 / 8 + 1];
} vdrive_t;

void vdrive_init(void);
void vdrive_device_setup(vdrive_t *vdrive, unsigned int unit);
void vdrive_device_shutdown(vdrive_t *vdrive);
int vdrive_attach_image(struct disk_image_s *image, unsigned int unit, vdrive_t *vdrive);
void vdrive_detach_image(struct disk_image_s *image, unsigned int unit, vdrive_t *vdrive);
void vdrive_close_all_channels(vdrive_t *vdrive);
void vdrive_get_last_read(unsigned int *track, unsigned int *sector, BYTE **buffer);
void vdrive_set_last_read(unsigned int track, unsigned int sector, BYTE *buffer);
unsigned int vdrive_get_max_sectors(unsigned int format, unsigned int track);
unsigned int vdrive_calculate_disk_half(unsigned int format);

// Status of the error channel; see the command channel.
void vdrive_command_set_error(vdrive_t *vdrive, unsigned int code, unsigned int track, unsigned int sector);

// BAM.
int vdrive_bam_read_bam(vdrive_t *vdrive);
int vdrive_bam_write_bam(vdrive_t *vdrive);
void vdrive_bam_reread_bam(unsigned int unit);
int vdrive_bam_set_disk_id(unsigned int unit, const BYTE *id);
int vdrive_bam_get_disk_id(unsigned int unit, BYTE *id);
int vdrive_bam_allocate_sector(unsigned int format, BYTE *bam, unsigned int track, unsigned int sector);
int vdrive_bam_free_sector(unsigned int format, BYTE *bam, unsigned int track, unsigned int sector);
int vdrive_bam_allocate_chain(vdrive_t *vdrive, unsigned int track, unsigned int sector);
int vdrive_bam_alloc_first_free_sector(vdrive_t *vdrive, BYTE *bam, unsigned int *track, unsigned int *sector);
int vdrive_bam_alloc_next_free_sector(vdrive_t *vdrive, BYTE *bam, unsigned int *track, unsigned int *sector);
unsigned int vdrive_bam_free_block_count(vdrive_t *vdrive);
void vdrive_bam_create_empty_bam(vdrive_t *vdrive, const char *name, const BYTE *id);
void vdrive_bam_clear_all(unsigned int format, BYTE *bam);
// The free count and bitmap of a track in the BAM buffer; 0 when the format has no entry for it.
int vdrive_bam_get_track_entry(unsigned int format, BYTE *bam, unsigned int track, BYTE **count, BYTE **bitmap,
                               unsigned int *bitmap_bytes);

// Directory.
int vdrive_dir_find_first_slot(vdrive_t *vdrive, const char *name, int length, unsigned int type);
BYTE *vdrive_dir_find_next_slot(vdrive_t *vdrive);
int vdrive_dir_remove_slot(vdrive_t *vdrive, const BYTE *slot);
void vdrive_dir_free_chain(vdrive_t *vdrive, unsigned int track, unsigned int sector);
int vdrive_dir_create_directory(vdrive_t *vdrive, const char *name, int length, unsigned int filetype, BYTE *buffer);

int vdrive_snapshot_module_write(struct snapshot_s *s, unsigned int start);
int vdrive_snapshot_module_read(struct snapshot_s *s, unsigned int start);

// Channels, as the serial device layer calls them.
struct cbmdos_cmd_parse_s;
void vdrive_iec_init(void);
int vdrive_iec_attach(unsigned int unit, const char *name);
int vdrive_iec_open(vdrive_t *vdrive, const BYTE *name, unsigned int length, unsigned int secondary,
                    struct cbmdos_cmd_parse_s *cmd_parse_ext);
int vdrive_iec_read(vdrive_t *vdrive, BYTE *data, unsigned int secondary);
int vdrive_iec_write(vdrive_t *vdrive, BYTE data, unsigned int secondary);
int vdrive_iec_close(vdrive_t *vdrive, unsigned int secondary);
// 0, or -1 when the entry could not be read or written back.
int vdrive_iec_update_dirent(vdrive_t *vdrive, unsigned int channel);
// Prepares a channel for writing a new file: entry copy, sector buffer, position 2.
void vdrive_dir_create_slot(vdrive_buffer_t *p, const char *name, int length, unsigned int filetype);

// The command channel (it defines this): runs a received command, stores and returns its status.
int vdrive_command_execute(vdrive_t *vdrive, const BYTE *buf, unsigned int length);
void vdrive_command_init(void);
// Minus the count of decimal numbers read (at most four).
int vdrive_command_parse_numbers(const char *text, int *n1, int *n2, int *n3, int *n4);
int vdrive_command_format(vdrive_t *vdrive, const char *text);
int vdrive_command_validate(vdrive_t *vdrive);
// letter: the block command's letter; U1 and U2 pass 'R' or 'W' with 0x100 added (whole sector).
int vdrive_command_block(vdrive_t *vdrive, int letter, const char *args);
int vdrive_command_memory_read(vdrive_t *vdrive, const BYTE *data, WORD address, unsigned int length);
int vdrive_command_memory_write(vdrive_t *vdrive, const BYTE *data, WORD address, unsigned int length);
int vdrive_command_memory_exec(vdrive_t *vdrive, const BYTE *data, WORD address, unsigned int length);

// Images opened outside the units (unit 100): listings of image files, new formatted images.
void vdrive_internal_init(void);
vdrive_t *vdrive_internal_open_fsimage(const char *path, unsigned int read_only);
int vdrive_internal_close_disk_image(vdrive_t *vdrive);
int vdrive_internal_create_format_disk_image(const char *path, const char *name, unsigned int type);

#endif
