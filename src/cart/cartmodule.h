#ifndef ZUVO_CART_CARTMODULE_H
#define ZUVO_CART_CARTMODULE_H

// The shape every cartridge type module shares: its port user record and I/O sources, registered
// together and removed together, and its snapshot module as one field list that both the writer
// and the reader walk.

#include <cstdio>

#include "c64/c64export.h"
#include "c64/c64io.h"
#include "frame/types.h"

struct snapshot_s;

typedef struct cartmodule_s {
    export_t record;
    io_source_t *sources[2];         // null where the type has none
    io_source_list_t *nodes[2];
    int registered;
} cartmodule_t;

// The record, then each source; 0, or -1 with nothing left registered.
int cartmodule_register(cartmodule_t *m);
// Removes what is registered; nothing when nothing is.
void cartmodule_unregister(cartmodule_t *m);

// One run of bytes in a snapshot module.
typedef struct cartmodule_field_s {
    BYTE *data;
    unsigned int size;
} cartmodule_field_t;

typedef struct cartmodule_snapshot_s {
    const char *name;
    BYTE major, minor;
    const cartmodule_field_t *fields;
    int num_fields;
    // Checks the fields as read (in the same order, from a scratch copy) before they are applied;
    // null when any bytes will do.
    int (*check)(const BYTE *const *fields);
} cartmodule_snapshot_t;

int cartmodule_snapshot_write(struct snapshot_s *s, const cartmodule_snapshot_t *desc);
// Reads the whole module into scratch space: the version exactly, every field whole and nothing
// after them, then the check. With apply set the fields take the values; -1 changes nothing.
int cartmodule_snapshot_read(struct snapshot_s *s, const cartmodule_snapshot_t *desc, int apply);

// The CRT packet loop: count packets, each a header and size data bytes. place looks at the
// header bytes a type checks (6: third byte of the length, 11: bank low byte, 12: load address
// high byte, 14: size high byte) and gives the data's offset in rawcart, or -1 to refuse the file.
typedef struct cartmodule_chip_s {
    BYTE length2, bank, load_hi, size_hi;
} cartmodule_chip_t;
int cartmodule_crt_read(FILE *fd, BYTE *rawcart, int count, unsigned int size,
                        long (*place)(const cartmodule_chip_t *chip));

// A device switched on through its setting, which attaches its image by id (an empty name leaves
// it off), or from the attach path once the image is read; either way off switches it off.
typedef struct cartmodule_switch_s {
    int id;
    const int *enabled;
    char *const *image;
    int (*switch_on)(void);  // the port user and I/O source around the image: 0 or -1
    void (*switch_off)(void);
} cartmodule_switch_t;
int cartmodule_set_enabled(const cartmodule_switch_t *sw, int value, int from_setting);

// Exactly size bytes from the start of the file; -1 when it is shorter or cannot be read.
int cartmodule_bin_read(const char *filename, BYTE *rawcart, unsigned int size);

// Raw image loads of exactly size bytes (a two-byte load address in front is skipped).
int cartmodule_bin_load(const char *filename, BYTE *rawcart, unsigned int size);

// The loads and the snapshot read followed by registering m, as every member attaches: 0 or -1.
int cartmodule_bin_attach(cartmodule_t *m, const char *filename, BYTE *rawcart, unsigned int size);
int cartmodule_crt_attach(cartmodule_t *m, FILE *fd, BYTE *rawcart, int count, unsigned int size,
                          long (*place)(const cartmodule_chip_t *chip));
int cartmodule_snapshot_read_register(cartmodule_t *m, struct snapshot_s *s, const cartmodule_snapshot_t *desc,
                                      int apply);

#endif
