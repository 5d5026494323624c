#ifndef ZUVO_C64_C64RAMEXP_H
#define ZUVO_C64_C64RAMEXP_H

// What the three internal RAM expansions share: their RAM with its optional image file, the
// CPU-lines lock and the switching of the enable setting.

#include <cstddef>

#include "core/memaccess.h"
#include "frame/log.h"
#include "frame/types.h"

// The messages of one expansion; each "%s" is the image name.
typedef struct ramexp_texts_s {
    const char *installed;
    const char *reading;
    const char *reading_failed;
    const char *creating;
    const char *creating_failed;
    const char *writing;
    const char *writing_failed;
    int failures_are_errors;   // the three "failed" lines go to the error level
} ramexp_texts_t;

// The image steps every RAM device with a host image shares (the expansions here, the RAM
// cartridges). Loading takes exactly size bytes: RAMIMAGE_READ; a missing file is created from the
// RAM as it is: RAMIMAGE_CREATED; RAMIMAGE_UNREADABLE when the file exists but is not a whole
// image (left untouched, the RAM as it was); RAMIMAGE_CREATE_FAILED. Only after READ or CREATED
// may the RAM be written back over the file.
enum { RAMIMAGE_READ = 0, RAMIMAGE_CREATED = 1, RAMIMAGE_UNREADABLE = -1, RAMIMAGE_CREATE_FAILED = -2 };
int ramimage_load(const char *name, BYTE *ram, size_t size, const ramexp_texts_t *texts, log_t log);
// Writes the RAM to the file with the writing texts; 0 or -1.
int ramimage_write_back(const char *name, const BYTE *ram, size_t size, const ramexp_texts_t *texts, log_t log);

typedef struct ramexp_s {
    const char *lock_name;
    int lock_value;
    size_t size;
    const ramexp_texts_t *texts;
    log_t log;
    BYTE *ram;              // null while off
    char *image_name;       // the image setting (heap string, "" for none)
    int image_valid;        // the image was read whole or created: it may be written back
} ramexp_t;

// Allocates the RAM and loads or creates the image; 0, or -1 with nothing allocated. An image that
// exists but cannot be read whole is left alone and the activation fails.
int ramexp_activate(ramexp_t *exp);
// Writes the image back and frees the RAM; -1 (still on) when the image cannot be written.
int ramexp_deactivate(ramexp_t *exp);

// One expansion's enable and image settings: the three expansions switch the same way, the hooks
// carry what differs.
typedef struct ramexp_switch_s {
    ramexp_t *exp;
    int *enabled;
    int (*activate)(void);      // 0, or -1 with nothing allocated
    int (*deactivate)(void);    // -1 (still on) when the image cannot be written
    void (*switched)(int on);   // after the enable state changed; may be null
} ramexp_switch_t;

// The enable setting's set function: a change hard-resets the machine.
int ramexp_set_enabled(const ramexp_switch_t *sw, int value);
// The image setting's set function: a running expansion writes its old image and loads the new
// one; when that fails it switches off.
int ramexp_set_image_name(const ramexp_switch_t *sw, const char *name);

// Whether a page's store operation writes plain RAM (the pages a bank switch can take over).
bool ramexp_is_ram_store(store_func_t store);

// The enable setting's checks: -1 (after telling the user) when another holder has the lock.
int ramexp_check_lock(void);

// What the expansions need of the VIC-II: the memory it fetches from, offset bytes into a block of
// block_size bytes (the C64 RAM, or an expansion's RAM).
void vicii_set_ram_base(BYTE *block, unsigned int block_size, unsigned int offset);

#endif
