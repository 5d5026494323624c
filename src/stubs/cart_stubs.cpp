// Cartridge stand-in: the expansion port is empty.

#include "c64/c64hooks.h"
#include "c64/c64mem.h"

int cartridge_resources_init(void)
{
    return 0;
}

int cartridge_cmdline_options_init(void)
{
    return 0;
}

int cartridge_snapshot_write_modules(struct snapshot_s *s)
{
    (void)s;
    return 0;
}

int cartridge_snapshot_read_modules(struct snapshot_s *s)
{
    (void)s;
    return 0;
}

int digimax_userport_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
    return 0;
}

void cartridge_resources_shutdown(void)
{
}

void cartridge_setup_context(struct machine_context_s *machine_ctx)
{
    (void)machine_ctx;
}

void cartridge_init(void)
{
}

void cartridge_reset(void)
{
}

void cartridge_shutdown(void)
{
}

void cartridge_detach_image(int type)
{
    (void)type;
}

// No cartridge image loads, and there is none to save, make default or freeze.
int cartridge_attach_image(int, const char *)
{
    return -1;
}

int cartridge_flush_image(int)
{
    return -1;
}

int cartridge_save_image(int, const char *)
{
    return -1;
}

void cartridge_set_default(void) {}
void cartridge_trigger_freeze(void) {}

void cartridge_init_config(void)
{
}

void cartridge_ram_init(void)
{
}

void reu_dma(int immediate)
{
    (void)immediate;
}

void roml_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void roml_no_ultimax_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void romh_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void romh_no_ultimax_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void ultimax_1000_7fff_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void ultimax_a000_bfff_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void ultimax_c000_cfff_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

cart_export_lines_t cart_export;

// No cartridge watches $8000-$9FFF: the byte goes to RAM.
void raml_no_ultimax_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
    ram_store(addr, value);
}

BYTE cartridge_peek_mem(WORD addr)
{
    (void)addr;
    return mem_ram[addr];
}

BYTE roml_read(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

BYTE romh_read(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

BYTE ultimax_romh_read_hirom(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

BYTE *ultimax_romh_phi1_ptr(WORD addr)
{
    (void)addr;
    return nullptr;
}

BYTE *ultimax_romh_phi2_ptr(WORD addr)
{
    (void)addr;
    return nullptr;
}

BYTE ultimax_1000_7fff_read(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

BYTE ultimax_a000_bfff_read(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

BYTE ultimax_c000_cfff_read(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

BYTE ultimax_d000_dfff_read(WORD addr)
{
    (void)addr;
    return read_bank_io(addr);
}

void ultimax_d000_dfff_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
    store_bank_io(addr, value);
}

// No cartridge layer: no id names a main-slot cartridge.
int cart_is_slotmain(int cartid)
{
    (void)cartid;
    return 0;
}

// What the machine's sound fan-out calls: no cartridge sound chips.
#include "c64/c64fanout.h"

void cartridge_sound_machine_init(struct sound_s *, int, int) {}
void cartridge_sound_machine_close(struct sound_s *) {}
void cartridge_sound_machine_calculate_samples(struct sound_s *, int16_t *, int, int, int *) {}
void cartridge_sound_machine_store(struct sound_s *, WORD, BYTE) {}
int cartridge_sound_machine_read(struct sound_s *, WORD, BYTE *) { return 0; }
void cartridge_sound_machine_reset(struct sound_s *, CLOCK) {}

// No cartridge is plugged in, so none of the bus interfaces either.
int cartridge_type_enabled(int) { return 0; }
