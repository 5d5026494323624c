#ifndef ZUVO_C64_C64EXPORT_H
#define ZUVO_C64_C64EXPORT_H

// Users of the expansion port's lines (cartridges, RAM expansions), listed for the cartridge
// snapshot and the monitor, and the CPU-lines lock that keeps two devices that take over the
// CPU's memory lines from being on together.

#include "c64/c64io.h"
#include "core/monitor_interface.h"   // mon_out

// One user of the port; owned by the user, never copied or freed here.
typedef struct export_s {
    const char *name;
    int game;   // 1 = drives GAME
    int exrom;  // 1 = drives EXROM
    io_source_t *io1;
    io_source_t *io2;
    int cartid;
} export_t;

typedef struct export_list_s {
    struct export_list_s *previous;
    const export_t *device;
    struct export_list_s *next;
} export_list_t;

int c64export_add(const export_t *device);
// -1 when that very record is not in the list.
int c64export_remove(const export_t *device);
// The node after the given one, the first for null; null at the end.
export_list_t *c64export_query_list(export_list_t *node);
int c64export_dump(void);
int c64export_resources_init(void);

// 0 = free.
int get_cpu_lines_lock(void);
void set_cpu_lines_lock(int lock, const char *name);
void remove_cpu_lines_lock(void);
const char *get_cpu_lines_lock_name(void);

// What the listing asks of the cartridge layer: true unless the id is a slot-0/slot-1 or
// I/O-only device.
int cart_is_slotmain(int cartid);

#endif
