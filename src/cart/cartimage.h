#ifndef ZUVO_CART_CARTIMAGE_H
#define ZUVO_CART_CARTIMAGE_H

// The RAM of a cartridge device with a host image file (REU, and the other RAM cartridges):
// allocated zeroed while the device is on, loaded from the file or the file created from it, and
// written back on release only when the file was read whole or created here. Unlike the
// internal expansions, a device stays on with zeroed RAM over a file it cannot read, and its RAM
// is freed even when the write-back fails.

#include <cstddef>

#include "c64/c64ramexp.h"
#include "frame/log.h"
#include "frame/types.h"

typedef struct cartimage_s {
    const ramexp_texts_t *texts;  // the "installed" text is unused: devices log their own
    log_t log;
    size_t size;
    BYTE *ram;     // null while released
    int loaded;    // the file was read whole or created: the RAM may go back over it
} cartimage_t;

// Allocates size zeroed bytes: 0, or -1 without memory.
int cartimage_open(cartimage_t *img, size_t size);
// With a name, loads the file or creates it from the zeroed RAM; 0, or -1 with the RAM freed when
// the file could not be created. A file that cannot be read leaves the RAM zeroed (0).
int cartimage_load(cartimage_t *img, const char *name);
// With write set, a name and the flag, writes the RAM back; frees the RAM in any case.
// 0, or -1 when the write-back failed.
int cartimage_release(cartimage_t *img, const char *name, int write);
// A save the user asked for: the whole RAM to the file, whatever the flag. 0 or -1.
int cartimage_save(const cartimage_t *img, const char *name);

struct cartmodule_s;

// A RAM device's switch: on allocates the RAM, then registers the module (releasing the RAM again
// when that fails); off releases the RAM and removes the module. Each does nothing when the device
// already is so.
typedef struct cartimage_device_s {
    int *enabled;
    struct cartmodule_s *module;
    int (*allocate)(void);
    void (*release)(void);
} cartimage_device_t;
// 0, or -1 when switching on failed and the device stays off.
int cartimage_set_enabled(const cartimage_device_t *d, int value);

struct snapshot_s;
struct snapshot_module_s;

// A RAM device's snapshot module opened for reading, its size in KB read and checked: the major
// version exactly, at most max_kb, one known() takes (else `unknown`, its "%d" the size, as a
// message on log). The module with *size_kb, or null with nothing left open.
struct snapshot_module_s *cartimage_snapshot_open(struct snapshot_s *s, const char *name, BYTE major, int max_kb,
                                                  bool (*known)(int), const char *unknown, log_t log, int *size_kb);
// The RAM the module holds next: size_kb KB in a fresh allocation (lib_free), or null.
BYTE *cartimage_snapshot_read_ram(struct snapshot_module_s *m, int size_kb);

#endif
