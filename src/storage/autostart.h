#ifndef ZUVO_STORAGE_AUTOSTART_H
#define ZUVO_STORAGE_AUTOSTART_H

// Loads and runs whatever file the user names: a disk image, a tape image, a snapshot or a
// program file. After a reset it watches the screen once per frame for "READY." and the Kernal's
// tape and disk messages and types LOAD and RUN, with warp on while it loads; program files may
// instead be injected into RAM or copied into a fresh disk image first.

#include "frame/log.h"
#include "frame/types.h"

struct fileio_info_s;

typedef enum {
    AUTOSTART_NONE = 0,
    AUTOSTART_ERROR = 1,
    AUTOSTART_HASTAPE = 2,
    AUTOSTART_PRESSPLAYONTAPE = 3,
    AUTOSTART_LOADINGTAPE = 4,
    AUTOSTART_HASDISK = 5,
    AUTOSTART_LOADINGDISK = 6,
    AUTOSTART_HASSNAPSHOT = 7,
    AUTOSTART_WAITLOADREADY = 8,
    AUTOSTART_WAITLOADING = 9,
    AUTOSTART_WAITSEARCHINGFOR = 10,
    AUTOSTART_INJECT = 11,
    AUTOSTART_DONE = 12
} autostart_state_t;

// Answers of the screen test.
#define AUTOSTART_YES 0
#define AUTOSTART_NO 1
#define AUTOSTART_NOT_YET 2

// Program-file modes (AutostartPrgMode).
#define AUTOSTART_PRG_MODE_VFS 0
#define AUTOSTART_PRG_MODE_INJECT 1
#define AUTOSTART_PRG_MODE_DISK 2

int autostart_resources_init(void);
void autostart_resources_shutdown(void);
int autostart_cmdline_options_init(void);
// A negative line-length address stands for the line length itself (its negation).
int autostart_init(CLOCK min_cycles, int handle_drive_true_emulation, int blnsw, int pnt, int pntr, int lnmx);
// New machine values, without opening the log.
void autostart_reinit(CLOCK min_cycles, int handle_drive_true_emulation, int blnsw, int pnt, int pntr, int lnmx);
void autostart_shutdown(void);

int autostart_autodetect(const char *file_name, const char *program_name, unsigned int program_number,
                         unsigned int runmode);
// The medium already on unit 1 (tape) or 8 (disk).
int autostart_device(int num);
void autostart_advance(void);
void autostart_reset(void);
int autostart_in_progress(void);
autostart_state_t autostart_state(void);

// AUTOSTART_YES, _NO or _NOT_YET: the text on the cursor line, or the line above it with the
// editor waiting for input (cursor column 0, blink flag 0, empty keyboard buffer).
int autostart_screen_check(const char *text, int above_cursor);

extern int autostart_ignore_reset;

// Program files (autostartprg.cpp).
void autostart_prg_init(void);
void autostart_prg_shutdown(void);
int autostart_prg_with_virtual_fs(const char *file_name, struct fileio_info_s *fh, log_t log);
int autostart_prg_with_ram_injection(const char *file_name, struct fileio_info_s *fh, log_t log);
int autostart_prg_with_disk_image(const char *file_name, struct fileio_info_s *fh, log_t log,
                                  const char *image_name);
int autostart_prg_perform_injection(log_t log);

#endif
