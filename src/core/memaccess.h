#ifndef ZUVO_CORE_MEMACCESS_H
#define ZUVO_CORE_MEMACCESS_H

// The main CPU's view of memory. The C64 memory map defines all of this; the core only reads
// through the published table rows. Every row has 257 entries: index 256 repeats page 0 for a PC
// that ran past $FFFF.

#include <cstdint>

#define MEM_PAGE_ENTRIES 257

typedef uint8_t (*read_func_t)(uint16_t addr);
typedef void (*store_func_t)(uint16_t addr, uint8_t value);
typedef read_func_t *read_func_ptr_t;
typedef store_func_t *store_func_ptr_t;

extern read_func_ptr_t _mem_read_tab_ptr;
extern store_func_ptr_t _mem_write_tab_ptr;
extern uint8_t **_mem_read_base_tab_ptr;
extern int *mem_read_limit_tab_ptr;

// Where the CPU's current fetch block started; the map rebuilds the fetch base and limit from it
// after a configuration change.
extern unsigned int mem_old_reg_pc;

extern uint8_t mem_ram[0x10000];
// Page 1 as pushes and pulls reach it: base RAM unless a RAM expansion maps its own RAM there,
// which then moves this pointer whenever it changes that mapping.
extern uint8_t *mem_stack_page;

void mem_set_bank_pointer(uint8_t **base_ptr, int *limit_ptr);

uint8_t mem_read(uint16_t addr);
void mem_store(uint16_t addr, uint8_t value);
uint8_t zero_read(uint16_t addr);
void zero_store(uint16_t addr, uint8_t value);
// A read past the monitor's watch tables, for instruction fetches while they are on.
uint8_t mem_read_nowatch(uint16_t addr);

// True where a ROM trap may sit (the Kernal is visible at the address).
int mem_rom_trap_allowed(uint16_t addr);

// Bank access for the monitor (bank 0 is the CPU's view, with side effects).
struct mem_ioreg_list_s;
const char **mem_bank_list(void);
int mem_bank_from_name(const char *name);
uint8_t mem_bank_read(int bank, uint16_t addr, void *context);
uint8_t mem_bank_peek(int bank, uint16_t addr, void *context);
void mem_bank_write(int bank, uint16_t addr, uint8_t byte, void *context);
struct mem_ioreg_list_s *mem_ioreg_list_get(void *context);
void mem_toggle_watchpoints(int flag, void *context);

// Fills RAM with the power-up pattern (used by a hard reset and the JAM "power-up" answer).
void mem_powerup(void);

#endif
