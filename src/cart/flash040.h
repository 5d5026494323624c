#ifndef ZUVO_CART_FLASH040_H
#define ZUVO_CART_FLASH040_H

// One parallel flash chip of the AMD 29F0x0 family as the flash cartridges carry it: JEDEC unlock
// cycles, autoselect, byte program, chip and sector erase with suspend and resume, and the status
// bits software polls meanwhile. Erases take emulated time on the main CPU's alarms. The owner
// keeps the contents and passes linear chip addresses (below the variant's size); banking is its
// business.

#include "frame/types.h"

struct alarm_context_s;
struct alarm_s;
struct snapshot_s;

enum {
    FLASH040_TYPE_NORMAL = 0,  // Am29F040
    FLASH040_TYPE_B = 1,       // Am29F040 decoding 11 address bits in the unlock cycles
    FLASH040_TYPE_010 = 2,     // Am29F010
    FLASH040_TYPE_NUM
};

// The command modes; their numbers are stored in snapshots.
enum {
    FLASH040_STATE_READ = 0,
    FLASH040_STATE_MAGIC_1 = 1,
    FLASH040_STATE_MAGIC_2 = 2,
    FLASH040_STATE_AUTOSELECT = 3,
    FLASH040_STATE_BYTE_PROGRAM = 4,
    FLASH040_STATE_BYTE_PROGRAM_ERROR = 5,
    FLASH040_STATE_ERASE_MAGIC_1 = 6,
    FLASH040_STATE_ERASE_MAGIC_2 = 7,
    FLASH040_STATE_ERASE_SELECT = 8,
    FLASH040_STATE_CHIP_ERASE = 9,
    FLASH040_STATE_SECTOR_ERASE = 10,
    FLASH040_STATE_SECTOR_ERASE_TIMEOUT = 11,
    FLASH040_STATE_SECTOR_ERASE_SUSPEND = 12,
    FLASH040_STATE_NUM
};

#define FLASH040_ERASE_MASK_SIZE 8

typedef struct flash040_chip_s {
    BYTE *data;  // the owner's buffer of the variant's size
    int state;
    int base_state;  // read or autoselect: where a command ends
    BYTE program_byte;  // the byte being programmed, or the erase status that toggles
    BYTE erase_mask[FLASH040_ERASE_MASK_SIZE];
    int dirty;  // contents changed since init: owners write back only then
    int type;
    BYTE last_read;
    struct alarm_s *erase_alarm;
    // Called after every change of the contents (program, erase), so an owner can drop what
    // mirrors them; a no-op unless the owner sets one after init.
    void (*changed)(void *owner);
    void *owner;
} flash040_chip_t;

// Sets up a zeroed or shut-down record, or one already set up (whose alarm is reused).
void flash040core_init(flash040_chip_t *chip, struct alarm_context_s *alarm_context, int type, BYTE *data);
void flash040core_reset(flash040_chip_t *chip);
// Frees the erase alarm; a pending erase never fires on a record the owner frees next.
void flash040core_shutdown(flash040_chip_t *chip);

BYTE flash040core_read_status(flash040_chip_t *chip, unsigned int addr);

// Array reads are one access; the command modes answer through the status path.
static inline BYTE flash040core_read(flash040_chip_t *chip, unsigned int addr)
{
    if (chip->state == FLASH040_STATE_READ) {
        return chip->last_read = chip->data[addr];
    }
    return flash040core_read_status(chip, addr);
}

void flash040core_store(flash040_chip_t *chip, unsigned int addr, BYTE value);

// Module "name" version 2.0: mode, base mode, status byte, erase mask, last read byte.
int flash040core_snapshot_write_module(struct snapshot_s *s, flash040_chip_t *chip, const char *name);
int flash040core_snapshot_read_module(struct snapshot_s *s, flash040_chip_t *chip, const char *name);
// The module after n others of the name; with a null chip it is only checked.
int flash040core_snapshot_read_module_nth(struct snapshot_s *s, flash040_chip_t *chip, const char *name, int n);

#endif
