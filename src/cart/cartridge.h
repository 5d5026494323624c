#ifndef ZUVO_CART_CARTRIDGE_H
#define ZUVO_CART_CARTRIDGE_H

// The expansion port: which cartridge sits where, attach and detach policy, the freeze button and
// the cartridge NMI, saving and flushing images, and the sound hooks. Every per-type operation is
// a switch on the id over the rows of cart_types.def.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;
struct machine_context_s;

// Cartridge ids (`cartridge_type_t`): -1 none, 0 a CRT file naming its own type, 1-52 the CRT
// hardware types, the raw generic images, and the devices beside the main slot.
enum {
    CARTRIDGE_NONE = -1,
    CARTRIDGE_CRT = 0,
    CARTRIDGE_EXPERT = 6,
    CARTRIDGE_ACTION_REPLAY = 1,
    CARTRIDGE_KCS_POWER = 2,
    CARTRIDGE_FINAL_III = 3,
    CARTRIDGE_ATOMIC_POWER = 9,
    CARTRIDGE_FINAL_I = 13,
    CARTRIDGE_MAGIC_FORMEL = 14,
    CARTRIDGE_SUPER_SNAPSHOT_V5 = 20,
    CARTRIDGE_FINAL_PLUS = 29,
    CARTRIDGE_ACTION_REPLAY4 = 30,
    CARTRIDGE_CAPTURE = 34,
    CARTRIDGE_ACTION_REPLAY3 = 35,
    CARTRIDGE_MMC64 = 37,
    CARTRIDGE_MMC_REPLAY = 38,
    CARTRIDGE_IDE64 = 39,
    CARTRIDGE_SUPER_SNAPSHOT_V4 = 40,
    CARTRIDGE_IEEE488 = 41,
    CARTRIDGE_GAME_KILLER = 42,
    CARTRIDGE_FREEZE_FRAME = 45,
    CARTRIDGE_FREEZE_MACHINE = 46,
    CARTRIDGE_SNAPSHOT64 = 47,
    CARTRIDGE_MAGIC_VOICE = 49,
    CARTRIDGE_ACTION_REPLAY2 = 50,
    CARTRIDGE_DIASHOW_MAKER = 52,
    CARTRIDGE_GENERIC_16KB = -2,
    CARTRIDGE_GENERIC_8KB = -3,
    CARTRIDGE_ULTIMAX = -6,
    CARTRIDGE_DIGIMAX = -100,
    CARTRIDGE_DQBB = -101,
    CARTRIDGE_GEORAM = -102,
    CARTRIDGE_ISEPIC = -103,
    CARTRIDGE_RAMCART = -104,
    CARTRIDGE_REU = -105,
    CARTRIDGE_SFX_SOUND_EXPANDER = -106,
    CARTRIDGE_SFX_SOUND_SAMPLER = -107,
};

// What the id table says of one type; the option row is null for types without one.
typedef struct cart_type_info_s {
    int id;
    const char *prefix;   // module prefix of the type's operations
    const char *name;     // port user record and I/O source name
    int slot;             // CART_SLOT_*
    const char *option;   // raw attach option, "-cartcrt" for id 0
    const char *help;
} cart_type_info_t;

enum { CART_SLOT_NONE = -1, CART_SLOT_MAIN = 0, CART_SLOT_0 = 1, CART_SLOT_1 = 2, CART_SLOT_IO = 3 };

// The row of an id (null when the table has none), and the whole table in its order.
const cart_type_info_t *cart_type_info(int id);
const cart_type_info_t *cart_type_table(int *count);

#define CART_ATTACH_BUFFER_SIZE 0x1100000

// Framework state.
extern int mem_cartridge_type;
extern char *cart_main_file_name;
extern int cart_main_attach_type;
extern CLOCK cart_freeze_alarm_time;
extern CLOCK cart_nmi_alarm_time;
// The three settings' variables; cartmodule registers them.
extern int cart_setting_reset;
extern int cart_setting_type;
extern char *cart_setting_file;

void cartridge_setup_context(struct machine_context_s *machine_ctx);
void cartridge_init(void);
void cartridge_init_config(void);
void cartridge_reset(void);
void cartridge_shutdown(void);

int cartridge_attach_image(int type, const char *filename);
void cartridge_detach_image(int type);
void cartridge_set_default(void);
int cartridge_save_image(int type, const char *filename);
int cartridge_crt_save(int type, const char *filename);
int cartridge_bin_save(int type, const char *filename);
int cartridge_flush_image(int type);
int cartridge_enable(int type);
const char *cartridge_get_file_name(int type);

void cartridge_trigger_freeze(void);
void cartridge_trigger_freeze_nmi_only(void);
void cartridge_release_freeze(void);
void cart_trigger_nmi(void);
void cart_power_off(void);
// The freeze delay's random numbers, 0 to 2^31 - 1; null puts rand back.
void cartridge_set_random_source(int (*func)(void));

int cartridge_type_enabled(int type);
int cart_type_enabled(int type);
int cart_is_slotmain(int type);
int cart_getid_slot0(void);
int cart_getid_slot1(void);
int cart_getid_slotmain(void);
void cart_attach_from_snapshot(int type);

// Re-arms the freeze and NMI alarms from their stored clocks (after a snapshot was read).
void cart_undump_alarms(void);

// Per-type dispatch used by the CRT reader and the port snapshot.
int cart_crt_attach_type(int type, FILE *fd, BYTE *rawcart, const BYTE *header, const char *filename);
int cart_has_crt_reader(int type);
int cart_snapshot_write_type(int type, struct snapshot_s *s);
// apply 0 only checks the type's module (version, length, ranges), changing nothing.
int cart_snapshot_read_type(int type, struct snapshot_s *s, int apply);
int cart_has_snapshot_reader(int type);

#endif
