#ifndef ZUVO_CART_RAMCARTS_H
#define ZUVO_CART_RAMCARTS_H

// The steps GEO-RAM, RamCart and the Double Quick Brown Box share around their image file: the
// RAM allocated zeroed, the file loaded or created, the RAM written back on release only when the
// file was read whole or created here.

#include <cstddef>

#include "cart/cartimage.h"
#include "frame/log.h"

// How the allocation's file step went.
enum { RAMCARTS_NO_FILE, RAMCARTS_READ, RAMCARTS_CREATED, RAMCARTS_UNREADABLE };

// Allocates size zeroed bytes, says "%dKB unit installed." and, with a name, loads the file or
// creates it from the zeroed RAM (with the image's texts on its log; null texts: all silently). 0 and *how, or -1 with nothing
// allocated when memory runs out or the file cannot be created.
int ramcarts_allocate(cartimage_t *img, size_t size, const char *name, int *how);
// With write set, a name and a file that may be replaced, writes the RAM back (the writing texts
// on log); frees the RAM unless keep is set and the write failed. 0, or -1 when the write failed.
int ramcarts_release(cartimage_t *img, const char *name, int write, log_t log, bool keep);

// A device's switch and the steps its settings run while it is on.
typedef struct ramcarts_device_s {
    int *enabled;
    char **filename;
    int (*release)(void);   // -1 only when it kept the RAM: the setting is refused
    int (*allocate)(void);  // -1 takes the device off through off()
    void (*off)(void);
} ramcarts_device_t;

// The image name: the same name does nothing; another must be accessible; a device that is on
// releases its RAM, takes the name and allocates again. 0 or -1.
int ramcarts_set_filename(const ramcarts_device_t *d, const char *name);
// The size in KB among those known() takes: the same does nothing; another is refused with
// `unknown` (its "%d" the size) on log; on, the RAM is released and allocated around it.
int ramcarts_set_size(const ramcarts_device_t *d, int *size_kb, int kb, bool (*known)(int), const char *unknown,
                      log_t log);

#endif
