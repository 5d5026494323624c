#ifndef ZUVO_CART_C64CARTMEM_H
#define ZUVO_CART_C64CARTMEM_H

// The expansion port's line state and the stores the main-slot cartridges share. Cartridges set
// their lines through the three entry points of their position; the merge of slot 1 and the main
// slot goes to the slot-0 cartridge (if any) and then to `cart_export`, which the memory map and
// the VIC-II act on.

#include "c64/c64hooks.h"
#include "frame/types.h"

// A mode byte: bits 0-1 the mapping, bits 2-7 a bank (main slot only).
enum {
    CART_MODE_8K = 0,
    CART_MODE_16K = 1,
    CART_MODE_OFF = 2,
    CART_MODE_ULTIMAX = 3,
    CART_BANK_SHIFT = 2,
};

// The flag word of a line change.
enum {
    CART_WFLAG_WRITE = 1,              // at a CPU write: the VIC-II switches at that write's cycle
    CART_WFLAG_RELEASE_NMI = 2,        // release the cartridge NMI afterwards
    CART_WFLAG_PHI2_NO_ULTIMAX = 4,    // the VIC-II's phi2 fetches never see ultimax memory
    CART_WFLAG_EXPORT_RAM = 8,         // cartridge RAM replaces ROML
    CART_WFLAG_NMI_ONLY = 16,          // raise the cartridge NMI without a freeze afterwards
};

#define CART_ROM_BANKS_SIZE 0x100000
#define CART_RAM_SIZE 0x8000

extern cart_export_lines_t export_slot1;
extern cart_export_lines_t export_slotmain;
extern cart_export_lines_t export_passthrough;

extern BYTE roml_banks[CART_ROM_BANKS_SIZE];
extern BYTE romh_banks[CART_ROM_BANKS_SIZE];
extern BYTE export_ram0[CART_RAM_SIZE];
extern int roml_bank;
extern int romh_bank;
extern int export_ram;

void cart_config_changed_slot0(BYTE mode_phi1, BYTE mode_phi2, unsigned int wflag);
void cart_config_changed_slot1(BYTE mode_phi1, BYTE mode_phi2, unsigned int wflag);
void cart_config_changed_slotmain(BYTE mode_phi1, BYTE mode_phi2, unsigned int wflag);
void cart_passthrough_changed(void);

void cart_set_port_exrom_slot0(int value);
void cart_set_port_game_slot0(int value);
void cart_set_port_exrom_slot1(int value);
void cart_set_port_game_slot1(int value);
void cart_set_port_exrom_slotmain(int value);
void cart_set_port_game_slotmain(int value);
void cart_set_port_phi1_slotmain(int value);
void cart_set_port_phi2_slotmain(int value);
void cart_port_config_changed_slot0(void);
void cart_port_config_changed_slot1(void);
void cart_port_config_changed_slotmain(void);

void cart_romlbank_set_slotmain(int bank);
void cart_romhbank_set_slotmain(int bank);
// Drops both VIC-II fetch caches.
void cart_reset_memptr(void);

#endif
