#ifndef ZUVO_CART_ROMCART_H
#define ZUVO_CART_ROMCART_H

// What the bank-switched ROM and EPROM adapter cartridges share: raw images of a few sizes, the
// CHIP packet loop, and a snapshot module whose reader registers the cartridge.

#include <cstdio>

#include "cart/cartmodule.h"
#include "cart/crt.h"
#include "frame/types.h"

struct snapshot_s;

#define ROMCART_BANK_SIZE 0x2000u

// The first of the sizes (zero-terminated) that the file has; 0, or -1 when none fits.
int romcart_load_sizes(const char *filename, BYTE *dest, const unsigned int *sizes, unsigned int flags);

// Where one packet's data goes, as an offset into the destination, or -1 to refuse the packet.
typedef long (*romcart_place_t)(const crt_chip_header_t *chip);

// Reads packets up to the end of the file, or up to max_packets of them (0: no limit), each with
// `size` data bytes at the offset place() gives, below dest_size. The count read, or -1 at a
// refused packet, data past the destination or a short read.
int romcart_crt_read(FILE *fd, BYTE *dest, unsigned long dest_size, unsigned int size, romcart_place_t place,
                     int max_packets);

// Packets of 8 KiB into the attach buffer, to the end of the file; the same result.
int romcart_crt_banks(FILE *fd, BYTE *rawcart, romcart_place_t place);

// The monitor's view of an I/O page whose reads switch banks: 0, and nothing switched.
BYTE romcart_peek_zero(WORD addr);

// Reads the module; with apply set, takes the fields and registers the cartridge.
int romcart_snapshot_read(struct snapshot_s *s, const cartmodule_snapshot_t *desc, cartmodule_t *m, int apply);

// The cartridge registered after a load that gave 0; -1 after one that gave -1.
int romcart_attached(int loaded, cartmodule_t *m);

// Ocean's CRT rule, which the C64 Games System and Magic Desk share: the bank's low byte below
// 64, loaded at $8000 or $A000, 8 KiB at bank x 8 KiB.
long romcart_ocean_place(const crt_chip_header_t *chip);
// Ocean's layout (Fun Play's and the C64 Games System's too): 512 KiB of ROML, ROMH from 128 KiB
// on; 16K mode.
void romcart_ocean_setup(const BYTE *rawcart);

// Super Games' CRT rule, which Comal 80 shares: a packet is refused only when its load address is
// not $8000, its size not 16 KiB and its bank's low byte above 3; 16 KiB at bank x 16 KiB.
long romcart_supergames_place(const crt_chip_header_t *chip);
// Four 16 KiB banks from the buffer, each split into a ROML and a ROMH bank; 8K mode.
void romcart_supergames_setup(const BYTE *rawcart);
// Simons' BASIC's layout (Westermann's too): ROML and ROMH bank 0 from 16 KiB; 16K mode.
void romcart_16k_setup(const BYTE *rawcart);

// Both banks to `bank` and the lines to 16K mode (Ocean, Fun Play).
void romcart_16k_bank(int bank);

// An EPROM adapter's raw image: its `size` bytes of bank store emptied (0xFF, as an empty socket
// reads), then 8 KiB of base ROM into bank 0; registration follows.
int romcart_eprom_bin_attach(const char *filename, unsigned long size, cartmodule_t *m);
// An EPROM adapter's power-up: 8K mode, bank 0.
void romcart_eprom_config_init(void);

// A type's detach and snapshot operations over its module and its snapshot description.
#define ROMCART_MODULE_OPS(prefix, module, snapshot)                                          \
    void prefix##_detach(void)                                                              \
    {                                                                                       \
        cartmodule_unregister(&(module));                                                   \
    }                                                                                       \
    int prefix##_snapshot_write_module(struct snapshot_s *s, int)                           \
    {                                                                                       \
        return cartmodule_snapshot_write(s, &(snapshot));                                   \
    }                                                                                       \
    int prefix##_snapshot_read_module(struct snapshot_s *s, int, int apply)                 \
    {                                                                                       \
        return romcart_snapshot_read(s, &(snapshot), &(module), apply);                     \
    }

#endif
