// Stand-ins for the C64 machine until it exists.

#include "frame/init.h"

const char *machine_get_name(void)
{
    return zsid_mode ? "ZSID" : "C64";
}

void machine_romset_init(void)
{
}

#include "frame/init_hooks.h"

int machine_class = 1;

void machine_setup_context(void)
{
}

int machine_resources_init(void)
{
    return 0;
}

int machine_cmdline_options_init(void)
{
    return 0;
}

void machine_resources_shutdown(void)
{
}

void machine_specific_shutdown(void)
{
}

int machine_autodetect_psid(const char *)
{
    return -1;
}

int kbdbuf_cmdline_options_init(void)
{
    return 0;
}

void kbdbuf_shutdown(void)
{
}

// Memory map: 64 KiB of plain RAM on every page, no ROM, no I/O and no processor port.

#include <cstring>

#include "core/machine.h"
#include "core/memaccess.h"

uint8_t mem_ram[0x10000];

namespace {

uint8_t stub_ram_read(uint16_t addr) { return mem_ram[addr]; }
void stub_ram_store(uint16_t addr, uint8_t value) { mem_ram[addr] = value; }

struct stub_tables {
    read_func_t read[MEM_PAGE_ENTRIES];
    store_func_t write[MEM_PAGE_ENTRIES];
    uint8_t *base[MEM_PAGE_ENTRIES];
    int limit[MEM_PAGE_ENTRIES];
    stub_tables()
    {
        for (int i = 0; i < MEM_PAGE_ENTRIES; i++) {
            read[i] = stub_ram_read;
            write[i] = stub_ram_store;
            base[i] = mem_ram + ((i & 0xff) << 8);
            limit[i] = 0xfffd;
        }
    }
};

stub_tables tables;

} // namespace

read_func_ptr_t _mem_read_tab_ptr = tables.read;
store_func_ptr_t _mem_write_tab_ptr = tables.write;
uint8_t **_mem_read_base_tab_ptr = tables.base;
int *mem_read_limit_tab_ptr = tables.limit;
unsigned int mem_old_reg_pc;

void mem_set_bank_pointer(uint8_t **, int *) {}

uint8_t mem_read(uint16_t addr) { return _mem_read_tab_ptr[addr >> 8](addr); }
void mem_store(uint16_t addr, uint8_t value) { _mem_write_tab_ptr[addr >> 8](addr, value); }
uint8_t zero_read(uint16_t addr) { return mem_ram[addr & 0xff]; }
void zero_store(uint16_t addr, uint8_t value) { mem_ram[addr & 0xff] = value; }

// As with the Kernal visible: the top 8 KiB.
int mem_rom_trap_allowed(uint16_t addr) { return addr >= 0xe000; }

void mem_powerup(void) { ram_init(mem_ram, 0x10000); }

// Machine hooks of machine control and the main CPU.

void machine_specific_init(void) {}
void machine_specific_reset(void) {}
void machine_specific_powerup(void) {}
void machine_video_init(void) {}
void mem_initialize_memory(void) {}
void machine_bus_status_virtualdevices_set(unsigned int) {}

void machine_get_line_cycle(unsigned int *line, unsigned int *cycle, int *half_cycle)
{
    *line = 0;
    *cycle = 0;
    *half_cycle = -1;
}

const char **mem_bank_list(void)
{
    static const char *none[] = { nullptr };
    return none;
}
int mem_bank_from_name(const char *) { return -1; }
uint8_t mem_bank_read(int, uint16_t addr, void *) { return mem_read(addr); }
uint8_t mem_bank_peek(int, uint16_t addr, void *) { return mem_read(addr); }
void mem_bank_write(int, uint16_t addr, uint8_t byte, void *) { mem_store(addr, byte); }
struct mem_ioreg_list_s *mem_ioreg_list_get(void *) { return nullptr; }
void mem_toggle_watchpoints(int, void *) {}

// No keyboard buffer queue to move yet.
void kbdbuf_flush(void)
{
}

// What the keyboard and joysticks need of the machine until it exists: PAL timing, the RESTORE
// line, no light-pen line, the keymap settings' variables.

#include "c64/inputhooks.h"
#include "c64/keyboard.h"

long machine_get_cycles_per_frame(void)
{
    return 19656;
}

void machine_set_restore_key(int pressed)
{
    c64keyboard_restore_key(pressed);
}

void cia1_check_lightpen(void)
{
}

int machine_keymap_index;
char *machine_keymap_file_list[3];

// The history's calls on the machine: no machine snapshot to write or read; PAL timing for its
// seconds.
#include "core/event.h"

int machine_write_snapshot(const char *, int, int, int)
{
    return -1;
}

int machine_read_snapshot(const char *, int)
{
    return -1;
}

long machine_get_cycles_per_second(void)
{
    return 985248;
}
