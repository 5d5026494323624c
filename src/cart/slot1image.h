#ifndef ZUVO_CART_SLOT1IMAGE_H
#define ZUVO_CART_SLOT1IMAGE_H

// The RAM image of the slot-1 freezers (Expert Cartridge, ISEPIC): a raw file or a CRT file of
// one CHIP packet, read in whole or not at all, and written back in the form it came in only
// when it was read whole or created here; saves replace the user's file safely.

#include <cstddef>
#include <cstdio>

#include "cart/cartimage.h"
#include "frame/types.h"

enum { SLOT1IMAGE_NONE = 0, SLOT1IMAGE_RAW = 1, SLOT1IMAGE_CRT = 2 };

typedef struct slot1image_s {
    cartimage_t image;      // its texts: reading, reading failed, creating failed, writing, writing failed
    int kind;               // SLOT1IMAGE_*: the form a flush writes
    int crt_type;           // the signed CRT hardware type
    const char *crt_name;
} slot1image_t;

// Zeroed RAM unless there is some already; 0 or -1.
int slot1image_alloc(slot1image_t *s);
// Takes the file in: a CRT file of the type, else exactly the image's size. A file that cannot be
// read stays as it is and the RAM keeps its bytes; a missing one is created from the RAM. 0, or -1
// when that creation failed.
int slot1image_load(slot1image_t *s, const char *name);
// With write set and the image read whole or created, writes it back; frees the RAM in any case.
void slot1image_drop(slot1image_t *s, const char *name, int write);
// The RAM to the file in its kind's form; -1 for kind none.
int slot1image_flush(slot1image_t *s, const char *name);
int slot1image_bin_save(const slot1image_t *s, const char *name);
int slot1image_crt_save(const slot1image_t *s, const char *name);

// The name setting's first steps: 0 when *name (null taken as "") is the current name, -1 when a
// file of that name could not be written, 1 to go on with the change.
int slot1image_name_change(const char *current, const char **name);
// A snapshot's RAM: allocated if need be and filled, tied to no file.
int slot1image_restore(slot1image_t *s, const BYTE *ram);

// The attach's reads of the image's size into the attach buffer: a raw image (a load address in
// front skipped), or one CHIP packet whose header is not looked at. A read whole sets the form a
// flush writes back.
int slot1image_bin_read(slot1image_t *s, const char *filename, BYTE *rawcart);
int slot1image_crt_read(slot1image_t *s, FILE *fd, BYTE *rawcart);

#endif
