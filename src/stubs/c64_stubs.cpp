// Stand-ins for the parts of the C64 machine that are built later: expansion-port I/O, RAM
// expansions, glue logic, IEC and RS232 glue.

#include "c64/c64glue.h"
#include "c64/c64hooks.h"
#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "c64/c64parts.h"

int machine_video_resources_init(void)
{
    return 0;
}

int c64export_resources_init(void)
{
    return 0;
}

int plus60k_resources_init(void)
{
    return 0;
}

int plus60k_cmdline_options_init(void)
{
    return 0;
}

int plus256k_resources_init(void)
{
    return 0;
}

int plus256k_cmdline_options_init(void)
{
    return 0;
}

int c64_256k_resources_init(void)
{
    return 0;
}

int c64_256k_cmdline_options_init(void)
{
    return 0;
}

int c64_glue_resources_init(void)
{
    return 0;
}

int c64_glue_cmdline_options_init(void)
{
    return 0;
}

void machine_video_init(void)
{
}

void plus60k_resources_shutdown(void)
{
}

void plus60k_init(void)
{
}

void plus60k_reset(void)
{
}

void plus60k_shutdown(void)
{
}

void plus256k_resources_shutdown(void)
{
}

void plus256k_init(void)
{
}

void plus256k_reset(void)
{
}

void plus256k_shutdown(void)
{
}

void c64_256k_resources_shutdown(void)
{
}

void c64_256k_init(void)
{
}

void c64_256k_reset(void)
{
}

void c64_256k_shutdown(void)
{
}

void c64_glue_init(void)
{
}

void c64iec_init(void)
{
}

void c64fastiec_init(void)
{
}

void c64_rsuser_init(void)
{
}

void machine_drive_stub(void)
{
}

void machine_printer_setup_context(struct machine_context_s *machine_ctx)
{
    (void)machine_ctx;
}

// Weak, so that a test can put a device into the I/O page.
__attribute__((weak)) void c64io1_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void c64io2_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

// Glue logic: the discrete logic of the board passes a bank change at once.
void c64_glue_set_vbank(int vbank, int ddr_changed)
{
    (void)ddr_changed;
    mem_set_vbank(vbank);
}

void c64_glue_undump(int vbank)
{
    mem_set_vbank(vbank);
}

void c64_glue_reset(void)
{
    mem_set_vbank(0);
}

// No glue module yet: nothing to save.
int c64_glue_snapshot_write_module(struct snapshot_s *s)
{
    (void)s;
    return 0;
}

int c64_glue_snapshot_read_module(struct snapshot_s *s)
{
    (void)s;
    return 0;
}

// The expansion-port I/O pages without devices read the open bus.
BYTE c64io1_read(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

BYTE c64io2_read(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

BYTE c64io1_peek(WORD addr)
{
    (void)addr;
    return 0;
}

BYTE c64io2_peek(WORD addr)
{
    (void)addr;
    return 0;
}

void c64io_ioreg_add_list(struct mem_ioreg_list_s **list)
{
    (void)list;
}

// Glue fan-out: no serial-bus layer to tell about the virtual devices yet.
void machine_bus_status_virtualdevices_set(unsigned int enable)
{
    (void)enable;
}
