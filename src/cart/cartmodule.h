#ifndef ZUVO_CART_CARTMODULE_H
#define ZUVO_CART_CARTMODULE_H

// The shape every cartridge type module shares: its port user record and I/O sources, registered
// together and removed together, and its snapshot module as one field list that both the writer
// and the reader walk.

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

#endif
