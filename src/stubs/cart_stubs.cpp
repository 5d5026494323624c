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


// The port's line state and CRT files until they are built: no lines, no CRT file.
#include "cart/c64cartmem.h"
#include "cart/crt.h"

void cart_config_changed_slot0(BYTE, BYTE, unsigned int) {}
void cart_config_changed_slot1(BYTE, BYTE, unsigned int) {}
void cart_config_changed_slotmain(BYTE, BYTE, unsigned int) {}
void cart_passthrough_changed(void) {}
void cart_reset_memptr(void) {}
void cart_romlbank_set_slotmain(int) {}
void cart_romhbank_set_slotmain(int) {}

int crt_getid(const char *)
{
    return -1;
}

int crt_attach(const char *, BYTE *)
{
    return -1;
}
