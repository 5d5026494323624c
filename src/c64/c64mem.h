#ifndef ZUVO_C64_C64MEM_H
#define ZUVO_C64_C64MEM_H

// The C64's CPU view of its 64 KB: processor port, the 32 memory configurations, page tables,
// colour RAM and the I/O area.

#include "core/memaccess.h"
#include "frame/types.h"

#define C64_RAM_SIZE 0x10000
#define C64_KERNAL_ROM_SIZE 0x2000
#define C64_BASIC_ROM_SIZE 0x2000
#define C64_CHARGEN_ROM_SIZE 0x1000
#define C64_COLORRAM_SIZE 0x400

#define NUM_CONFIGS 32
#define NUM_VBANKS 4

// The 6510 processor port at $00/$01.
struct pport_t {
    BYTE dir;        // last value written to $00 (1 = output)
    BYTE data;       // last value written to $01
    BYTE dir_read;   // what a read of $00 returns
    BYTE data_read;  // what a read of $01 returns before bits 6/7 fall off
    BYTE data_out;   // pin levels; an input keeps the level it last drove
    CLOCK bit6_falloff_clk;
    CLOCK bit7_falloff_clk;
    BYTE bit6_held;
    BYTE bit7_held;
    BYTE bit6_falloff_count;  // 0 = idle, else 1 + clock rebases since the fall-off began
    BYTE bit7_falloff_count;
};

extern pport_t pport;
extern int pla_config;
extern int mem_vbank;
extern int mem_tape_sense;

extern BYTE mem_chargen_rom[C64_CHARGEN_ROM_SIZE];
extern BYTE colorram_nibbles[C64_COLORRAM_SIZE];
extern BYTE *mem_color_ram_cpu;
extern BYTE *mem_color_ram_vicii;
extern BYTE *mem_chargen_rom_ptr;

extern read_func_t mem_read_tab[NUM_CONFIGS][MEM_PAGE_ENTRIES];
extern store_func_t mem_write_tab[NUM_VBANKS][NUM_CONFIGS][MEM_PAGE_ENTRIES];
extern BYTE *mem_read_base_tab[NUM_CONFIGS][MEM_PAGE_ENTRIES];
extern int mem_read_limit_tab[NUM_CONFIGS][MEM_PAGE_ENTRIES];

extern const int c64meminit_io_config[NUM_CONFIGS];
extern const int c64meminit_roml_visible[NUM_CONFIGS];
extern const int c64meminit_romh_visible[NUM_CONFIGS];
extern const int c64meminit_romh_first_page[NUM_CONFIGS];

BYTE ram_read(WORD addr);
void ram_store(WORD addr, BYTE value);
void ram_hi_store(WORD addr, BYTE value);
BYTE chargen_read(WORD addr);
void chargen_store(WORD addr, BYTE value);
BYTE colorram_read(WORD addr);
void colorram_store(WORD addr, BYTE value);

BYTE read_bank_io(WORD addr);
void store_bank_io(WORD addr, BYTE value);
BYTE mem_bank_peek_io(WORD addr);

BYTE mem_read_without_ultimax(WORD addr);
// Non-zero while a slot-0 cartridge in ultimax mode answers everywhere with the computer's own
// memory; takes effect at the next change of the memory configuration.
void mem_set_ultimax_fetch_through(int on);
void mem_store_without_ultimax(WORD addr, BYTE value);
void mem_store_without_romlh(WORD addr, BYTE value);

void mem_initialize_memory(void);
void c64meminit(unsigned int base);
void mem_read_tab_set(unsigned int config, unsigned int page, read_func_t read);
void mem_read_base_set(unsigned int config, unsigned int page, BYTE *base);
void mem_set_write_hook(unsigned int config, unsigned int page, store_func_t store);
void mem_limit_init(int limits[NUM_CONFIGS][MEM_PAGE_ENTRIES]);
void mem_limit_plus60k_init(int limits[NUM_CONFIGS][MEM_PAGE_ENTRIES]);
void mem_limit_256k_init(int limits[NUM_CONFIGS][MEM_PAGE_ENTRIES]);

void mem_pla_config_changed(void);
void mem_set_tape_sense(int sense);
void mem_set_vbank(int new_vbank);
void mem_toggle_watchpoints(int flag, void *context);
void c64_mem_init(void);

void c64pla_pport_reset(void);
void c64pla_config_changed(int tape_sense, int caps_sense, BYTE pullup);

// Bank access for the monitor, loaders and snapshots.
const char **mem_bank_list(void);
int mem_bank_from_name(const char *name);
BYTE mem_bank_read(int bank, WORD addr, void *context);
BYTE mem_bank_peek(int bank, WORD addr, void *context);
void mem_bank_write(int bank, WORD addr, BYTE byte, void *context);
struct mem_ioreg_list_s *mem_ioreg_list_get(void *context);
int mem_io_area_dump(WORD addr);
void mem_get_screen_parameter(WORD *base, BYTE *rows, BYTE *columns, int *bank);
void mem_get_basic_text(WORD *start, WORD *end);
void mem_set_basic_text(WORD start, WORD end);
void mem_inject(DWORD addr, BYTE value);
void mem_color_ram_to_snapshot(BYTE *color_ram);
void mem_color_ram_from_snapshot(const BYTE *color_ram);

#endif
