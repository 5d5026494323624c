#ifndef ZUVO_C64_C64IO_H
#define ZUVO_C64_C64IO_H

// The expansion-port I/O pages $DE00-$DEFF (IO1) and $DF00-$DFFF (IO2): every device that answers
// there registers a source, and the arbiter decides who drives the bus on a read.

#include "frame/types.h"

// What a read collision does to the offending source.
typedef enum io_detach_kind_e {
    IO_DETACH_CART = 0,     // cartridge_detach_image(cart_id)
    IO_DETACH_RESOURCE = 1, // setting_name is set to 0
    IO_DETACH_NONE = 2      // nothing (any other value means the same)
} io_detach_kind_t;

// One device's claim on an I/O page; owned by the device, never copied or freed here.
typedef struct io_source_s {
    const char *name;
    int detach_kind;
    const char *setting_name;
    WORD first_address;
    WORD last_address;
    BYTE address_mask;  // the operations get the CPU address AND this mask
    int answered;       // the read operation sets it when it drove the bus on this read
    void (*store)(WORD addr, BYTE value);
    BYTE (*read)(WORD addr);
    BYTE (*peek)(WORD addr);
    int (*dump)(WORD addr);
    int cart_id;        // owner's cartridge type; -1 = nothing to detach
    int priority;       // non-zero: an answer is taken at once, without collision checks
} io_source_t;

typedef struct io_source_list_s {
    struct io_source_list_s *previous;
    io_source_t *device;
    struct io_source_list_s *next;
} io_source_list_t;

// Appends the source to the IO1 list when its first address lies in page $DE, else to IO2. The
// node is what c64io_unregister takes.
io_source_list_t *c64io_register(io_source_t *device);
void c64io_unregister(io_source_list_t *node);

BYTE c64io1_read(WORD addr);
void c64io1_store(WORD addr, BYTE value);
BYTE c64io1_peek(WORD addr);
BYTE c64io2_read(WORD addr);
void c64io2_store(WORD addr, BYTE value);
BYTE c64io2_peek(WORD addr);

// Shows an error to the user (defined by the user interface).
void ui_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

struct mem_ioreg_list_s;
// Appends the registered I/O sources to the monitor's register list.
void c64io_ioreg_add_list(struct mem_ioreg_list_s **list);

#endif
