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

void reu_dma(int immediate)
{
    (void)immediate;
}

// CRT files until they are read: no CRT file.
#include "cart/crt.h"

int crt_getid(const char *)
{
    return -1;
}

int crt_attach(const char *, BYTE *)
{
    return -1;
}
