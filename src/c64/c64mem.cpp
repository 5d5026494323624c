// The C64 memory map: processor port, the 32 PLA configurations and the page tables the CPU
// reads and stores through. Cpuport and mmu of the Lorenz suite exercise the port and the map.

#include "c64/c64mem.h"

#include <cstring>

#include "c64/c64.h"
#include "c64/c64cia.h"
#include "c64/c64hooks.h"
#include "c64/c64_256k.h"
#include "c64/c64io.h"
#include "c64/c64memrom.h"
#include "c64/plus256k.h"
#include "c64/plus60k.h"
#include "core/clkguard.h"
#include "core/machine.h"
#include "core/maincpu.h"

// Routes CPU reads and stores through tables of handlers indexed by memory configuration and page,
// with a second set of tables giving base pointers and limits for direct opcode fetches.
// mem_initialize_memory fills the tables in layers, plain RAM first and then ROM, I/O and
// cartridge areas, so a later layer replaces an earlier one. Stores to $00/$01 and cartridge line
// changes meet in mem_pla_config_changed, which computes pla_config and moves the active table
// pointers. The VIC-II bank selects among the store tables, and watchpoints put logging handlers
// in front of the real ones.
BYTE mem_ram[C64_RAM_SIZE];
BYTE *mem_stack_page = mem_ram + 0x100;
BYTE mem_chargen_rom[C64_CHARGEN_ROM_SIZE];
BYTE colorram_nibbles[C64_COLORRAM_SIZE];
BYTE *mem_color_ram_cpu;
BYTE *mem_color_ram_vicii;
BYTE *mem_chargen_rom_ptr;

pport_t pport;
// Row number 0-31: bits 0-2 come from the processor port, bit 3 from cart_export.exrom and bit 4
// from cart_export.game, so rows 16-23 are ultimax.
int pla_config;
int mem_vbank;
int mem_tape_sense;

// Page index 256 is used as well as 0-255; mem_initialize_memory makes it a copy of page 0.
read_func_t mem_read_tab[NUM_CONFIGS][MEM_PAGE_ENTRIES];
store_func_t mem_write_tab[NUM_VBANKS][NUM_CONFIGS][MEM_PAGE_ENTRIES];
// Each entry points at the first byte of its page, or is null where bytes must come from the read
// handler.
BYTE *mem_read_base_tab[NUM_CONFIGS][MEM_PAGE_ENTRIES];
int mem_read_limit_tab[NUM_CONFIGS][MEM_PAGE_ENTRIES];

static read_func_t mem_watch_read_tab[MEM_PAGE_ENTRIES];
static store_func_t mem_watch_write_tab[MEM_PAGE_ENTRIES];

// These four select the active rows. Any change to pla_config, mem_vbank or watchpoints_active has
// to be followed by an update here, or the CPU keeps using the old map.
read_func_ptr_t _mem_read_tab_ptr;
store_func_ptr_t _mem_write_tab_ptr;
BYTE **_mem_read_base_tab_ptr;
int *mem_read_limit_tab_ptr;
unsigned int mem_old_reg_pc;

// Addresses of the caller's own fetch base and limit, null until mem_set_bank_pointer is called;
// mem_pla_config_changed writes through them.
static BYTE **cpu_bank_base;
static int *cpu_bank_limit;
static int watchpoints_active;

// 0xFF so that the first configuration change always reports both lines.
static BYTE reported_motor_bit = 0xff;
static BYTE reported_write_bit = 0xff;

// A bit driven high and then turned into an input keeps reading 1 for this many cycles.
static constexpr CLOCK PPORT_FALLOFF_CYCLES = 350000;

// 0 leaves $D000-$DFFF as RAM or character ROM, 1 installs the I/O devices and 2 the ultimax
// handlers.
const int c64meminit_io_config[NUM_CONFIGS] = {
    0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 1, 1, 1,
};
const int c64meminit_roml_visible[NUM_CONFIGS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1,
};
const int c64meminit_romh_visible[NUM_CONFIGS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1,
};
// Zero where ROMH is not visible. c64meminit uses this only for rows 24-31; the ultimax rows have
// $E0 written out in its loops.
const int c64meminit_romh_first_page[NUM_CONFIGS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0xe0, 0xe0, 0xe0, 0xe0, 0xe0, 0xe0, 0xe0, 0xe0, 0, 0, 0xa0, 0xa0, 0, 0, 0xa0, 0xa0,
};

namespace {

// The regions cover pages $00-$FF without a gap or overlap, which mem_limit_init relies on to
// leave no limit unset. Each column of the LIM_ rows belongs to the region with the same index.
constexpr int NUM_LIMIT_REGIONS = 8;
constexpr unsigned int mem_limit_region_start[NUM_LIMIT_REGIONS] = {
    0x00, 0x01, 0x10, 0x80, 0xa0, 0xc0, 0xd0, 0xe0,
};
constexpr unsigned int mem_limit_region_end[NUM_LIMIT_REGIONS] = {
    0x00, 0x0f, 0x7f, 0x9f, 0xbf, 0xcf, 0xdf, 0xff,
};

// Rows of fetch limits shared by several configurations.
constexpr int LIM_ALLRAM[NUM_LIMIT_REGIONS] = {-1, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd};
// A limit lies three bytes below the end of a contiguous block, so a three-byte instruction
// starting at or before it stays inside: RAM up to $CFFF gives $CFFD. -1 stands for no direct
// fetch.
constexpr int LIM_CHAR[NUM_LIMIT_REGIONS] = {-1, 0xcffd, 0xcffd, 0xcffd, 0xcffd, 0xcffd, 0xdffd, 0xfffd};
constexpr int LIM_BASCHAR[NUM_LIMIT_REGIONS] = {-1, 0x9ffd, 0x9ffd, 0x9ffd, 0xbffd, 0xcffd, 0xdffd, 0xfffd};
constexpr int LIM_IO[NUM_LIMIT_REGIONS] = {-1, 0xcffd, 0xcffd, 0xcffd, 0xcffd, 0xcffd, -1, 0xfffd};
constexpr int LIM_BASIO[NUM_LIMIT_REGIONS] = {-1, 0x9ffd, 0x9ffd, 0x9ffd, 0xbffd, 0xcffd, -1, 0xfffd};
constexpr int LIM_HICHAR[NUM_LIMIT_REGIONS] = {-1, 0x9ffd, 0x9ffd, 0x9ffd, -1, 0xcffd, 0xdffd, 0xfffd};
constexpr int LIM_LOCHAR[NUM_LIMIT_REGIONS] = {-1, 0x7ffd, 0x7ffd, -1, -1, 0xcffd, 0xdffd, 0xfffd};
constexpr int LIM_HIIO[NUM_LIMIT_REGIONS] = {-1, 0x9ffd, 0x9ffd, 0x9ffd, -1, 0xcffd, -1, 0xfffd};
constexpr int LIM_LOIO[NUM_LIMIT_REGIONS] = {-1, 0x7ffd, 0x7ffd, -1, -1, 0xcffd, -1, 0xfffd};
constexpr int LIM_ULTIMAX[NUM_LIMIT_REGIONS] = {-1, 0x0ffd, -1, -1, -1, -1, -1, -1};

// Configurations 10 and 14 have RAM at $A000-$BFFF and still no direct fetch there.
constexpr const int *mem_limit_values[NUM_CONFIGS] = {
    LIM_ALLRAM, LIM_CHAR, LIM_CHAR, LIM_BASCHAR, LIM_ALLRAM, LIM_IO, LIM_IO, LIM_BASIO,
    LIM_ALLRAM, LIM_CHAR, LIM_HICHAR, LIM_LOCHAR, LIM_ALLRAM, LIM_IO, LIM_HIIO, LIM_LOIO,
    LIM_ULTIMAX, LIM_ULTIMAX, LIM_ULTIMAX, LIM_ULTIMAX, LIM_ULTIMAX, LIM_ULTIMAX, LIM_ULTIMAX, LIM_ULTIMAX,
    LIM_ALLRAM, LIM_CHAR, LIM_HICHAR, LIM_LOCHAR, LIM_ALLRAM, LIM_IO, LIM_HIIO, LIM_LOIO,
};

// Must agree with the LIM_ rows: the configurations listed here are the ones whose $D0-$DF limit
// is $DFFD.
bool config_has_chargen(unsigned int config)
{
    switch (config) {
    case 1: case 2: case 3: case 9: case 10: case 11: case 25: case 26: case 27:
        return true;
    default:
        return false;
    }
}

bool config_has_basic(unsigned int config)
{
    return config == 3 || config == 7 || config == 11 || config == 15;
}

bool config_has_kernal(unsigned int config)
{
    switch (config) {
    case 2: case 3: case 6: case 7: case 10: case 11: case 14: case 15:
    case 26: case 27: case 30: case 31:
        return true;
    default:
        return false;
    }
}

// RAM store for page 0 (bytes $02-$FF and the byte under the port): only bank 0 is seen by the
// VIC-II here.
inline void zero_ram_store(WORD addr, BYTE value)
{
    // The 256K expansions are tested first because they replace the memory itself; while either is
    // on, neither mem_ram nor the VIC-II store is reached from here.
    if (c64_256k_enabled) {
        c64_256k_ram_segment0_store(addr, value);
    } else if (plus256k_enabled) {
        plus256k_ram_low_store(addr, value);
    } else if (mem_vbank == 0) {
        vicii_mem_vbank_store(addr, value);
    } else {
        mem_ram[addr] = value;
    }
}

// Runs when the CPU clock is set back by amount, and moves both fall-off deadlines by the same
// distance so that the remaining time is unchanged.
void pport_clk_rebase_callback(CLOCK amount, void *data)
{
    (void)data;
    // The count starts at 1, so the first rebase makes it 2 and the second makes it 3, which ends
    // the fall-off even if $01 was not read meanwhile.
    if (pport.bit6_falloff_count != 0 && ++pport.bit6_falloff_count >= 3) {
        pport.bit6_held = 0;
        pport.bit6_falloff_count = 0;
    }
    if (pport.bit7_falloff_count != 0 && ++pport.bit7_falloff_count >= 3) {
        pport.bit7_held = 0;
        pport.bit7_falloff_count = 0;
    }
    pport.bit6_falloff_clk -= amount;
    pport.bit7_falloff_clk -= amount;
}

BYTE mem_watch_read(WORD addr)
{
    monitor_watch_push_load_addr(addr, 1);
    // Goes to mem_read_tab directly: the active pointer leads to this function while watchpoints
    // are on, so mem_read would recurse without end.
    return mem_read_tab[pla_config][addr >> 8](addr);
}

void mem_watch_store(WORD addr, BYTE value)
{
    monitor_watch_push_store_addr(addr, 1);
    mem_write_tab[mem_vbank][pla_config][addr >> 8](addr, value);
}

// An ultimax configuration whose slot-0 cartridge leaves all of the computer's own memory in
// place fetches opcodes from it directly, through the rows of the configuration without ultimax;
// every data read and store still goes through the ultimax handlers.
bool ultimax_fetch_through;

void point_tables(void)
{
    // Testing the flag here keeps watchpoints in force across configuration changes.
    if (watchpoints_active) {
        _mem_read_tab_ptr = mem_watch_read_tab;
        _mem_write_tab_ptr = mem_watch_write_tab;
    } else {
        _mem_read_tab_ptr = mem_read_tab[pla_config];
        _mem_write_tab_ptr = mem_write_tab[mem_vbank][pla_config];
    }
    // Rows 16-23 have 0x10 in bits 3-4. Configuration 23 then fetches through row 7, while the
    // data pointers set above stay on row 23.
    unsigned int fetch = ultimax_fetch_through && (pla_config & 0x18) == 0x10 ? (pla_config & 7) : pla_config;
    _mem_read_base_tab_ptr = mem_read_base_tab[fetch];
    mem_read_limit_tab_ptr = mem_read_limit_tab[fetch];
}

// Who answers in the I/O area, page by page from $D000: the VIC-II, the SID, the colour RAM (each
// mirrored over four pages), the two CIAs and the expansion port's I/O 1 and I/O 2.
struct io_page_t {
    read_func_t read;
    store_func_t store;
    read_func_t peek;
};

#define IO_PAGES4(read, store, peek) {read, store, peek}, {read, store, peek}, {read, store, peek}, {read, store, peek}
const io_page_t io_pages[16] = {
    IO_PAGES4(vicii_read, vicii_store, vicii_peek),
    IO_PAGES4(sid_read, sid_store, sid_peek),
    IO_PAGES4(colorram_read, colorram_store, colorram_read),
    {cia1_read, cia1_store, cia1_peek},
    {cia2_read, cia2_store, cia2_peek},
    {c64io1_read, c64io1_store, c64io1_peek},
    {c64io2_read, c64io2_store, c64io2_peek},
};
#undef IO_PAGES4

const io_page_t *io_page(WORD addr)
{
    // The low four bits of the page pick the entry: $DC0D gives page $DC, index 12, which is CIA
    // 1. Addresses outside the area give null, and the callers must test for it.
    return addr >= 0xd000 && addr <= 0xdfff ? &io_pages[(addr >> 8) & 0x0f] : nullptr;
}

}  // namespace

BYTE ram_read(WORD addr)
{
    return mem_ram[addr];
}

void ram_store(WORD addr, BYTE value)
{
    mem_ram[addr] = value;
}

void ram_hi_store(WORD addr, BYTE value)
{
    // This handler is installed for all four banks, so it checks at run time whether page $FF lies
    // in the VIC-II's bank, unlike the other RAM pages, where the table has already decided.
    if (mem_vbank == 3) {
        vicii_mem_vbank_3fxx_store(addr, value);
    } else {
        mem_ram[addr] = value;
    }
    // A store to $FF00 is the REU's delayed start signal. It is given after the byte has been
    // written, so the transfer finds the new value in memory.
    if (addr == 0xff00) {
        reu_dma(-1);
    }
}

BYTE chargen_read(WORD addr)
{
    return mem_chargen_rom[addr & 0x0fff];
}

void chargen_store(WORD addr, BYTE value)
{
    mem_chargen_rom[addr & 0x0fff] = value;
}

BYTE colorram_read(WORD addr)
{
    // Only four bits are stored; the upper four are whatever the VIC-II left on the bus. With $A5
    // on the bus and a nibble of $0E the result is $AE.
    return (BYTE)((vicii_read_phi1() & 0xf0) | colorram_nibbles[addr & 0x3ff]);
}

void colorram_store(WORD addr, BYTE value)
{
    colorram_nibbles[addr & 0x3ff] = value & 0x0f;
}

BYTE zero_read(WORD addr)
{
    addr &= 0xff;
    switch (addr) {
    case 0:
        return pport.dir_read;
    case 1: {
        // Expiry is evaluated lazily, on a read of $01, and needs no alarm. The comparison is
        // strict, so a bit still reads 1 on the deadline cycle itself.
        if (pport.bit6_falloff_count || pport.bit7_falloff_count) {
            if (pport.bit6_falloff_clk < maincpu_clk) {
                pport.bit6_held = 0;
                pport.bit6_falloff_count = 0;
            }
            if (pport.bit7_falloff_clk < maincpu_clk) {
                pport.bit7_held = 0;
                pport.bit7_falloff_count = 0;
            }
        }
        BYTE value = pport.data_read;
        // data_read keeps the level last driven on bits 6 and 7, so these masks are what makes a
        // bit read 0 once its charge is gone.
        if (!pport.bit6_held) {
            value &= 0xbf;
        }
        if (!pport.bit7_held) {
            value &= 0x7f;
        }
        return value;
    }
    default:
        if (c64_256k_enabled) {
            return c64_256k_ram_segment0_read(addr);
        }
        if (plus256k_enabled) {
            return plus256k_ram_low_read(addr);
        }
        return mem_ram[addr];
    }
}

void zero_store(WORD addr, BYTE value)
{
    addr &= 0xff;
    if (addr > 1) {
        zero_ram_store(addr, value);
        return;
    }

    // The RAM under the port receives what the VIC-II put on the bus in the first half cycle.
    if (mem_vbank == 0) {
        zero_ram_store(addr, vicii_read_phi1_lowlevel());
    } else {
        zero_ram_store(addr, vicii_read_phi1_lowlevel());
        machine_handle_pending_alarms(maincpu_rmw_flag + 1);
    }

    if (addr == 0) {
        // Turning a charged bit into an input starts its countdown. With maincpu_clk at 1000 the
        // deadline is 351000, and further writes that leave it an input do not extend it, because
        // the count is already non-zero.
        if (pport.bit7_held) {
            if (!(value & 0x80)) {
                if (!pport.bit7_falloff_count) {
                    pport.bit7_falloff_count = 1;
                    pport.bit7_falloff_clk = maincpu_clk + PPORT_FALLOFF_CYCLES;
                }
            } else {
                // Making the bit an output again cancels the countdown, and the bit stays held.
                pport.bit7_falloff_count = 0;
            }
        }
        if (pport.bit6_held) {
            if (!(value & 0x40)) {
                if (!pport.bit6_falloff_count) {
                    pport.bit6_falloff_count = 1;
                    pport.bit6_falloff_clk = maincpu_clk + PPORT_FALLOFF_CYCLES;
                }
            } else {
                pport.bit6_falloff_count = 0;
            }
        }
        // An unchanged value skips the costly map update; the fall-off handling above has to run
        // even then.
        if (pport.dir != value) {
            pport.dir = value;
            mem_pla_config_changed();
        }
    } else {
        // A bit is charged only when it is an output and is driven high. Driving it low does not
        // clear the flag, as data_read then already carries 0.
        if ((pport.dir & 0x80) && (value & 0x80)) {
            pport.bit7_held = 1;
        }
        if ((pport.dir & 0x40) && (value & 0x40)) {
            pport.bit6_held = 1;
        }
        if (pport.data != value) {
            pport.data = value;
            mem_pla_config_changed();
        }
    }
}

BYTE mem_read(WORD addr)
{
    return _mem_read_tab_ptr[addr >> 8](addr);
}

void mem_store(WORD addr, BYTE value)
{
    _mem_write_tab_ptr[addr >> 8](addr, value);
}

BYTE mem_read_without_ultimax(WORD addr)
{
    // Masking with 7 drops both cartridge lines, so ultimax handlers can reach the computer's own
    // memory, ROM and I/O. Indexing the table directly also bypasses the watchpoints.
    return mem_read_tab[pla_config & 7][addr >> 8](addr);
}

void mem_set_ultimax_fetch_through(int on)
{
    ultimax_fetch_through = on != 0;
}

void mem_store_without_ultimax(WORD addr, BYTE value)
{
    mem_write_tab[mem_vbank][pla_config & 7][addr >> 8](addr, value);
}

void mem_store_without_romlh(WORD addr, BYTE value)
{
    // Row 0 maps RAM everywhere, although $8000-$9FFF there goes through raml_no_ultimax_store,
    // which c64meminit installs.
    mem_write_tab[mem_vbank][0][addr >> 8](addr, value);
}

int mem_rom_trap_allowed(WORD addr)
{
    // Visibility matters because at the same addresses there may be RAM or cartridge ROM, whose
    // code a KERNAL trap must not intercept.
    return addr >= 0xe000 && config_has_kernal((unsigned int)pla_config);
}

void mem_set_bank_pointer(BYTE **base, int *limit)
{
    // The pointers are kept, so both variables must outlive their use here. Only base is tested
    // for null later, so a non-null base needs a valid limit with it.
    cpu_bank_base = base;
    cpu_bank_limit = limit;
}

// Sets the port state only. The caller must follow with mem_pla_config_changed, as
// mem_initialize_memory does, before the map matches it.
void c64pla_pport_reset(void)
{
    pport.data = 0x3f;
    pport.data_read = 0x3f;
    pport.data_out = 0x3f;
    pport.dir = 0;
    pport.dir_read = 0;
    pport.bit6_held = 0;
    pport.bit7_held = 0;
    pport.bit6_falloff_count = 0;
    pport.bit7_falloff_count = 0;
}

void c64pla_config_changed(int tape_sense, int caps_sense, BYTE pullup)
{
    // Output bits take the data register and inputs keep their earlier level. With data_out $3F,
    // dir $2F and data $37 this gives $10 | $27 = $37.
    pport.data_out = (BYTE)((pport.data_out & ~pport.dir) | (pport.data & pport.dir));
    // Pull-ups raise undriven lines, and the second factor forces an output driven low to read 0
    // despite them. The example continues with ($37 | $17) & $F7 = $37.
    pport.data_read = (BYTE)((pport.data_out | pullup) & (~pport.dir | pport.data));

    if ((pullup & 0x40) && !caps_sense) {
        pport.data_read &= 0xbf;
    }
    // Bit 5 as an input reads 0, whatever level data_out has kept for it.
    if (!(pport.dir & 0x20)) {
        pport.data_read &= 0xdf;
    }
    if (tape_sense && !(pport.dir & 0x10)) {
        pport.data_read &= 0xef;
    }

    // The motor line is active low: 0 switches the motor on, and an input counts as 0. The write
    // line below treats an input as high instead. Both are reported only when they change.
    BYTE motor = pport.data & pport.dir & 0x20;
    if (motor != reported_motor_bit) {
        reported_motor_bit = motor;
        datasette_set_motor(motor == 0);
    }
    BYTE write = (BYTE)((pport.data | ~pport.dir) & 0x08);
    if (write != reported_write_bit) {
        reported_write_bit = write;
        datasette_toggle_write_bit(write);
    }

    pport.dir_read = pport.dir;
}

void mem_pla_config_changed(void)
{
    // A port line set as input counts as 1 through ~dir. After reset, dir 0 gives 7: BASIC, KERNAL
    // and I/O. With dir $2F, data $36 gives ($D0 | $36) & 7 = 6, which removes BASIC.
    pla_config = ((~pport.dir | pport.data) & 7) | ((cart_export.exrom & 1) << 3)
                 | ((cart_export.game & 1) << 4);

    c64pla_config_changed(mem_tape_sense, 1, 0x17);
    point_tables();

    // The CPU may be running from the page that has just been switched, so its cached base and
    // limit are refreshed at once; otherwise it would go on fetching from the old memory.
    if (cpu_bank_base != nullptr) {
        unsigned int page = (mem_old_reg_pc >> 8) & 0xff;
        // The page start is subtracted from this pointer so that the CPU can index it with a full
        // address: for PC $E123 the base of page $E1 less $E100, plus $E123, is byte $23 of that
        // page.
        BYTE *base = _mem_read_base_tab_ptr[page];
        *cpu_bank_base = base != nullptr ? base - (mem_old_reg_pc & 0xff00) : nullptr;
        *cpu_bank_limit = mem_read_limit_tab_ptr[page];
    }
}

void mem_set_tape_sense(int sense)
{
    // The sense line shows in bit 4 of $01, and data_read is recomputed only as part of a
    // configuration change.
    mem_tape_sense = sense;
    mem_pla_config_changed();
}

void mem_set_vbank(int new_vbank)
{
    mem_vbank = new_vbank & 3;
    // With watchpoints on, the pointer must stay on the logging table; mem_watch_store looks up
    // mem_vbank on each store and so follows the new bank by itself.
    if (!watchpoints_active) {
        _mem_write_tab_ptr = mem_write_tab[mem_vbank][pla_config];
    }
    vicii_set_vbank(mem_vbank);
}

uint8_t mem_read_nowatch(uint16_t addr)
{
    return mem_read_tab[pla_config][addr >> 8](addr);
}

void mem_toggle_watchpoints(int flag, void *context)
{
    (void)context;
    // Only data reads and stores are redirected. The fetch base and limit pointers stay as they
    // are.
    watchpoints_active = flag != 0;
    if (watchpoints_active) {
        _mem_read_tab_ptr = mem_watch_read_tab;
        _mem_write_tab_ptr = mem_watch_write_tab;
    } else {
        _mem_read_tab_ptr = mem_read_tab[pla_config];
        _mem_write_tab_ptr = mem_write_tab[mem_vbank][pla_config];
    }
}

void c64_mem_init(void)
{
    // Without this callback a clock rebase would leave the fall-off deadlines too far in the
    // future.
    clk_guard_add_callback(maincpu_clk_guard, pport_clk_rebase_callback, nullptr);
}

void mem_powerup(void)
{
    ram_init(mem_ram, C64_RAM_SIZE);
    cartridge_ram_init();
}

void mem_read_tab_set(unsigned int config, unsigned int page, read_func_t read)
{
    mem_read_tab[config][page] = read;
}

void mem_read_base_set(unsigned int config, unsigned int page, BYTE *base)
{
    mem_read_base_tab[config][page] = base;
}

void mem_set_write_hook(unsigned int config, unsigned int page, store_func_t store)
{
    // The same handler goes into all banks and replaces any VIC-II store chosen for the page, so
    // the handler itself has to deal with video memory where that matters.
    for (unsigned int bank = 0; bank < NUM_VBANKS; bank++) {
        mem_write_tab[bank][config][page] = store;
    }
}

void mem_limit_init(int limits[NUM_CONFIGS][MEM_PAGE_ENTRIES])
{
    for (int config = 0; config < NUM_CONFIGS; config++) {
        for (int region = 0; region < NUM_LIMIT_REGIONS; region++) {
            for (unsigned int page = mem_limit_region_start[region]; page <= mem_limit_region_end[region]; page++) {
                // Configuration 7 uses LIM_BASIO, so page $A5, in region 4, gets $BFFD.
                limits[config][page] = mem_limit_values[config][region];
            }
        }
        limits[config][256] = -1;
    }
}

void mem_limit_plus60k_init(int limits[NUM_CONFIGS][MEM_PAGE_ENTRIES])
{
    // Starts from the ordinary limits and then sends fetches from $1000 upwards through the read
    // handlers; pages $01-$0F keep their direct access.
    mem_limit_init(limits);
    for (int config = 0; config < NUM_CONFIGS; config++) {
        for (unsigned int page = 0x10; page <= 0x100; page++) {
            limits[config][page] = -1;
        }
    }
}

void mem_limit_256k_init(int limits[NUM_CONFIGS][MEM_PAGE_ENTRIES])
{
    for (int config = 0; config < NUM_CONFIGS; config++) {
        for (unsigned int page = 0; page < MEM_PAGE_ENTRIES; page++) {
            limits[config][page] = -1;
        }
    }
}

// Overlays ROM, I/O and cartridge handlers on rows that already hold the RAM defaults; pages it
// does not touch keep those. The tables have NUM_CONFIGS rows, so base must be 0 for them.
void c64meminit(unsigned int base)
{
    for (unsigned int c = 0; c < NUM_CONFIGS; c++) {
        unsigned int config = base + c;

        if (config_has_basic(c)) {
            for (unsigned int page = 0xa0; page <= 0xbf; page++) {
                // Only the read side changes, so stores under BASIC still reach RAM. The same
                // holds for the KERNAL below.
                mem_read_tab_set(config, page, c64memrom_basic64_read);
                mem_read_base_set(config, page, c64memrom_basic64_rom + ((page & 0x1f) << 8));
            }
        }

        if (c64meminit_io_config[c] == 1) {
            for (unsigned int page = 0xd0; page <= 0xdf; page++) {
                mem_read_tab_set(config, page, io_pages[page & 0x0f].read);
                mem_set_write_hook(config, page, io_pages[page & 0x0f].store);
                // A null base keeps fetches from going round the device handlers, whose reads can
                // have side effects.
                mem_read_base_set(config, page, nullptr);
            }
        } else if (c64meminit_io_config[c] == 2) {
            for (unsigned int page = 0xd0; page <= 0xdf; page++) {
                mem_read_tab_set(config, page, ultimax_d000_dfff_read);
                mem_set_write_hook(config, page, ultimax_d000_dfff_store);
                mem_read_base_set(config, page, nullptr);
            }
        }

        if (config_has_kernal(c)) {
            for (unsigned int page = 0xe0; page <= 0xff; page++) {
                mem_read_tab_set(config, page, c64memrom_kernal64_read);
                // Direct fetches use the trap copy of the ROM, while data reads go through
                // c64memrom_kernal64_read.
                mem_read_base_set(config, page, c64memrom_kernal64_trap_rom + ((page & 0x1f) << 8));
            }
        }

        if (c64meminit_roml_visible[c]) {
            for (unsigned int page = 0x80; page <= 0x9f; page++) {
                mem_read_tab_set(config, page, roml_read);
                mem_read_base_set(config, page, nullptr);
                // Ultimax rows pass here too, but the ultimax block further down replaces this
                // hook with roml_store, so it has to come later.
                mem_set_write_hook(config, page, roml_no_ultimax_store);
            }
        } else if (c < 16 || c >= 24) {
            for (unsigned int page = 0x80; page <= 0x9f; page++) {
                mem_set_write_hook(config, page, raml_no_ultimax_store);
            }
        }

        // The 16K cartridge rows 26, 27, 30 and 31 start at $A0, so the loop covers $A0-$BF.
        if (c >= 24 && c64meminit_romh_visible[c]) {
            unsigned int first = (unsigned int)c64meminit_romh_first_page[c];
            for (unsigned int page = first; page < first + 32; page++) {
                mem_read_tab_set(config, page, romh_read);
                mem_read_base_set(config, page, nullptr);
                mem_set_write_hook(config, page, romh_no_ultimax_store);
            }
        }

        // Ultimax leaves only $0000-$0FFF on the RAM handlers. Bit 1 of the row number selects the
        // hirom variant of the ROMH read, for rows 18, 19, 22 and 23.
        if (c >= 16 && c < 24) {
            for (unsigned int page = 0xe0; page <= 0xff; page++) {
                mem_read_tab_set(config, page, (c & 2) ? ultimax_romh_read_hirom : romh_read);
                mem_read_base_set(config, page, nullptr);
            }
            for (unsigned int page = 0x10; page <= 0x7f; page++) {
                mem_read_tab_set(config, page, ultimax_1000_7fff_read);
                mem_set_write_hook(config, page, ultimax_1000_7fff_store);
                mem_read_base_set(config, page, nullptr);
            }
            for (unsigned int page = 0x80; page <= 0x9f; page++) {
                mem_set_write_hook(config, page, roml_store);
            }
            for (unsigned int page = 0xa0; page <= 0xbf; page++) {
                mem_read_tab_set(config, page, ultimax_a000_bfff_read);
                mem_set_write_hook(config, page, ultimax_a000_bfff_store);
                mem_read_base_set(config, page, nullptr);
            }
            for (unsigned int page = 0xc0; page <= 0xcf; page++) {
                mem_read_tab_set(config, page, ultimax_c000_cfff_read);
                mem_set_write_hook(config, page, ultimax_c000_cfff_store);
                mem_read_base_set(config, page, nullptr);
            }
            for (unsigned int page = 0xe0; page <= 0xff; page++) {
                // This includes page $FF, where romh_store takes the place of ram_hi_store.
                mem_set_write_hook(config, page, romh_store);
            }
        }
    }
}

void mem_initialize_memory(void)
{
    mem_chargen_rom_ptr = mem_chargen_rom;
    mem_color_ram_cpu = colorram_nibbles;
    mem_color_ram_vicii = colorram_nibbles;

    mem_limit_init(mem_read_limit_tab);

    for (unsigned int page = 0; page < MEM_PAGE_ENTRIES; page++) {
        mem_watch_read_tab[page] = mem_watch_read;
        mem_watch_write_tab[page] = mem_watch_store;
    }

    for (unsigned int config = 0; config < NUM_CONFIGS; config++) {
        mem_read_tab_set(config, 0, zero_read);
        mem_set_write_hook(config, 0, zero_store);
        mem_read_base_set(config, 0, mem_ram);
        for (unsigned int page = 1; page <= 0xfe; page++) {
            mem_read_tab_set(config, page, ram_read);
            mem_read_base_set(config, page, mem_ram + (page << 8));
            for (unsigned int bank = 0; bank < NUM_VBANKS; bank++) {
                store_func_t store = ram_store;
                // A page belongs to the bank given by its top two bits. Page $79 is in bank 1 at
                // offset $39 and gets the 39xx handler there, but plain ram_store in the other
                // banks. The VIC-II takes its idle pattern from $39FF or $3FFF of its bank, hence
                // the two special pages.
                if ((page >> 6) == bank) {
                    if ((page & 0x3f) == 0x39) {
                        store = vicii_mem_vbank_39xx_store;
                    } else if ((page & 0x3f) == 0x3f) {
                        store = vicii_mem_vbank_3fxx_store;
                    } else {
                        store = vicii_mem_vbank_store;
                    }
                }
                mem_write_tab[bank][config][page] = store;
            }
        }
        mem_read_tab_set(config, 0xff, ram_read);
        mem_set_write_hook(config, 0xff, ram_hi_store);
        mem_read_base_set(config, 0xff, mem_ram + 0xff00);

        // Stores keep the RAM handlers, so writing under the character ROM changes RAM and not the
        // font.
        if (config_has_chargen(config)) {
            for (unsigned int page = 0xd0; page <= 0xdf; page++) {
                mem_read_tab_set(config, page, chargen_read);
                mem_read_base_set(config, page, mem_chargen_rom + ((page & 0x0f) << 8));
            }
        }
    }

    c64meminit(0);

    // Must follow c64meminit so that the finished entries are copied. An address that runs past
    // the top, such as $FFFF + 2 = $10001, has page index $100 and finds the page 0 handlers.
    for (unsigned int config = 0; config < NUM_CONFIGS; config++) {
        mem_read_tab[config][256] = mem_read_tab[config][0];
        mem_read_base_tab[config][256] = mem_read_base_tab[config][0];
        for (unsigned int bank = 0; bank < NUM_VBANKS; bank++) {
            mem_write_tab[bank][config][256] = mem_write_tab[bank][config][0];
        }
    }

    // Gives the active pointers a valid row before the calls below run; the port reset and cleared
    // cartridge lines then yield 7 again through the normal path.
    pla_config = 7;
    point_tables();

    vicii_set_chargen_addr_options(0x7000, 0x1000);

    c64pla_pport_reset();
    cart_export.exrom = 0;
    cart_export.game = 0;
    mem_pla_config_changed();

    cartridge_init_config();

    // The RAM expansions substitute their operations last; each does nothing while off.
    mem_patch_plus60k();
    mem_patch_plus256k();
    mem_patch_c64_256k();
}

BYTE read_bank_io(WORD addr)
{
    const io_page_t *io = io_page(addr);
    // Outside $D000-$DFFF no device answers, so the read returns the VIC-II's bus byte;
    // store_bank_io drops such a store.
    return io != nullptr ? io->read(addr) : vicii_read_phi1();
}

void store_bank_io(WORD addr, BYTE value)
{
    const io_page_t *io = io_page(addr);
    if (io != nullptr) {
        io->store(addr, value);
    }
}

BYTE mem_bank_peek_io(WORD addr)
{
    const io_page_t *io = io_page(addr);
    // Uses the devices' peek entries, except that the colour RAM has the same function for both.
    return io != nullptr ? io->peek(addr) : vicii_read_phi1();
}
