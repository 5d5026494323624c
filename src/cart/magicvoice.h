#ifndef ZUVO_CART_MAGICVOICE_H
#define ZUVO_CART_MAGICVOICE_H

// The Magic Voice speech cartridge (id 49, slot 0): 16 KiB of ROM in two chips, a 6525 TPI at
// $DF80 that feeds a T6721A through a 32-bit serial FIFO, and mapping logic the TPI drives. It
// holds the port in ultimax mode and decides per area whether a read sees its ROM, the
// cartridges behind it or the computer's own memory; the TPI's interrupt output is the NMI.

#include <cstdint>
#include <cstdio>

#include "c64/c64hooks.h"
#include "frame/types.h"

struct machine_context_s;
struct snapshot_s;
struct sound_s;
struct t6721_state_s;
struct tpi_context_s;

int magicvoice_resources_init(void);
void magicvoice_resources_shutdown(void);

// Switches the cartridge on or off. from_setting: on attaches MagicVoiceImage (an empty name
// leaves it off); otherwise it registers the port user and I/O source around a ROM copied in.
int magicvoice_set_enabled(int value, int from_setting);

int magicvoice_bin_attach(const char *filename, BYTE *rawcart);
int magicvoice_crt_attach(FILE *fd, BYTE *rawcart);
void magicvoice_config_setup(BYTE *rawcart);
void magicvoice_config_init(cart_export_lines_t *lines);
void magicvoice_passthrough_changed(cart_export_lines_t *lines);
void magicvoice_reset(void);

void magicvoice_setup_context(struct machine_context_s *machine_ctx);
void magicvoice_init(void);
void magicvoice_shutdown(void);

void magicvoice_enable(void);
void magicvoice_detach(void);
const char *magicvoice_get_file_name(void);
extern int magicvoice_on;
inline int magicvoice_cart_enabled(void)
{
    return magicvoice_on;
}

int magicvoice_snapshot_write_module(struct snapshot_s *s, int type);
int magicvoice_snapshot_read_module(struct snapshot_s *s, int type, int apply);

// What the slot-0 hooks answer from, kept by the module: the mapping outputs, the lines of the
// cartridges behind and the two ROM chips. The hooks run on every access to $1000-$FFFF.
enum { MAGICVOICE_ROMH_PASS = 1, MAGICVOICE_ROM_ON = 2, MAGICVOICE_A000_PASS = 4 };
struct magicvoice_map_t {
    BYTE outputs;
    BYTE ext_exrom, ext_game;
    BYTE rom[0x4000];
};
extern magicvoice_map_t magicvoice_map;

// The slot-0 hooks: 1 the byte given, 0 ask the cartridges behind, -1 the computer's own
// memory, -2 (at $A000-$BFFF) the ROMH of the cartridges behind.
inline int magicvoice_roml_read(WORD addr, BYTE *value)
{
    (void)addr;
    (void)value;
    return (magicvoice_map.outputs & MAGICVOICE_A000_PASS) ? 0 : -1;
}

inline int magicvoice_a000_bfff_read(WORD addr, BYTE *value)
{
    if (magicvoice_map.outputs & MAGICVOICE_A000_PASS) {
        return -2;
    }
    if (magicvoice_map.outputs & MAGICVOICE_ROM_ON) {
        *value = magicvoice_map.rom[addr & 0x1fff];
        return 1;
    }
    return -1;
}

inline int magicvoice_romh_read(WORD addr, BYTE *value)
{
    if (magicvoice_map.outputs & MAGICVOICE_ROMH_PASS) {
        return 0;
    }
    if (magicvoice_map.outputs & MAGICVOICE_ROM_ON) {
        *value = magicvoice_map.rom[0x2000 + (addr & 0x1fff)];
        return 1;
    }
    return -1;
}

inline int magicvoice_ultimax_read(WORD addr, BYTE *value)
{
    (void)addr;
    (void)value;
    return -1;
}

// The VIC-II sees ROMH behind only while it is passed and the cartridge behind is ultimax.
inline int magicvoice_romh_phi1_read(WORD addr, BYTE *value)
{
    (void)addr;
    (void)value;
    const magicvoice_map_t &m = magicvoice_map;
    return (m.outputs & MAGICVOICE_ROMH_PASS) && m.ext_exrom == 0 && m.ext_game == 1 ? 0 : -1;
}

inline int magicvoice_romh_phi2_read(WORD addr, BYTE *value)
{
    return magicvoice_romh_phi1_read(addr, value);
}

int magicvoice_peek_mem(WORD addr, BYTE *value);

BYTE magicvoice_io_read(WORD addr);
BYTE magicvoice_io_peek(WORD addr);
void magicvoice_io_store(WORD addr, BYTE value);
int magicvoice_io_dump(WORD addr);

// The sound core's hooks for registers 0x80-0x9F (the register less 0x80).
int magicvoice_sound_machine_init(struct sound_s *psid, int speed, int cycles_per_sec);
void magicvoice_sound_machine_close(struct sound_s *psid);
void magicvoice_sound_machine_calculate_samples(struct sound_s *psid, int16_t *pbuf, int nr, int interleave);
void magicvoice_sound_machine_store(struct sound_s *psid, WORD addr, BYTE value);
BYTE magicvoice_sound_machine_read(struct sound_s *psid, WORD addr);
void magicvoice_sound_machine_reset(struct sound_s *psid);

// For tests: the chips, the FIFO's fill and DIR, and the mapping outputs.
struct tpi_context_s *magicvoice_tpi(void);
struct t6721_state_s *magicvoice_t6721(void);
int magicvoice_fifo_count(void);
int magicvoice_dir(void);
int magicvoice_mapping(void);

#endif
