#ifndef ZUVO_STORAGE_FSDEVICE_INTERNAL_H
#define ZUVO_STORAGE_FSDEVICE_INTERNAL_H

// The file-system device's unit records, shared by its channel and command modules.

#include <string>
#include <vector>

#include "frame/ioutil.h"
#include "storage/fileio.h"
#include "storage/fsdevice.h"
#include "storage/tapeimage.h"

#define FSDEVICE_UNITS 4
#define FSDEVICE_CHANNELS 16
#define FSDEVICE_COMMAND_MAX 4095

// Slot answers: done, end of file, refused (the Kernal's read time-out bit).
#define FS_OK 0
#define FS_EOF 0x40
#define FS_ERROR 2

enum {
    FSDEVICE_MODE_WRITE = 0,
    FSDEVICE_MODE_READ = 1,
    FSDEVICE_MODE_APPEND = 2,
    FSDEVICE_MODE_DIRECTORY = 3
};

typedef struct fsdevice_channel_s {
    fileio_file_t *fd;
    ioutil_dir_t *host_dir;
    tape_image_t tape;             // open while its name is set
    int mode;
    std::string dir;               // the host folder being listed
    std::vector<BYTE> line;        // the listing line being delivered
    size_t line_pos;
    int eof;                       // the final listing line was made
    unsigned int type;
    BYTE buffered;
    int isbuffered;
    int iseof;
    std::string pattern;           // PETSCII, empty for every entry
    BYTE start_addr[2];            // a tape program's start address, delivered first
    int start_left;
    int write_failed;              // a write failed: the file is dropped at close
} fsdevice_channel_t;

typedef struct fsdevice_unit_s {
    std::string errorl;
    size_t elen_pos;
    std::vector<BYTE> cmdbuf;
    fsdevice_channel_t channels[FSDEVICE_CHANNELS];
    int track;
    int sector;
    BYTE bam[320];
    int last_error;
    std::string root;              // absolute, no trailing "/"
    std::vector<std::string> current;  // folders below the root
} fsdevice_unit_t;

// Unit 8 to 11 of a context, null for anything else.
fsdevice_unit_t *fsdevice_unit_of(struct vdrive_s *vdrive);
unsigned int fsdevice_unit_number(struct vdrive_s *vdrive);

// The unit's current host folder.
std::string fsdevice_current_dir(const fsdevice_unit_t *u);
// Resolves an ASCII path from the current folder into folders below the root; 0, or 62 for an
// absolute path, ".." past the root, or a path whose links lead out of the root.
int fsdevice_resolve(const fsdevice_unit_t *u, const std::string &arg, std::vector<std::string> *out);
std::string fsdevice_path_of(const fsdevice_unit_t *u, const std::vector<std::string> &folders);

unsigned int fsdevice_read_flags(unsigned int unit);
unsigned int fsdevice_write_flags(unsigned int unit);

std::string fsdevice_to_ascii(const std::string &petscii);

#endif
