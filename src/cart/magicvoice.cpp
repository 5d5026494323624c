// The Magic Voice. TPI port A strobes nibbles into the FIFO and reads DIR, eos and the GAME line
// behind; port B carries the T6721A's command nibble and WR, two mapping inputs and the EXROM
// line behind; CA and CB are the other two mapping inputs. The chip's eos and DTRD reach TPI
// interrupt inputs 2 and 3, and the latched, unmasked inputs 0-3 hold the NMI.

#include "cart/magicvoice.h"

#include <cstring>
#include <vector>

#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "cart/actionreplay.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/cartsound.h"
#include "cart/t6721.h"
#include "core/chips/tpicore.h"
#include "core/maincpu.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

// Couples a TPI port chip to a T6721A speech chip and a 32-bit FIFO between them. Stores to the
// I/O registers go through the TPI core, whose callbacks push speech bits, send commands or change
// the memory mapping; the speech chip pulls its bits back out through read_bit and reports its
// state as TPI interrupts. The NMI is worked out again from the TPI registers after each step that
// may change them. magicvoice_setup_context must run first, since the other functions use the two
// chips it allocates.
int magicvoice_on;
magicvoice_map_t magicvoice_map;

namespace {

constexpr unsigned int CHIP_SIZE = 0x2000;
constexpr unsigned int ROM_SIZE = 2 * CHIP_SIZE;
constexpr int FIFO_SIZE = 32;
constexpr int FIFO_HIGH = 28;  // DIR drops once more bits than this wait

// Port A
constexpr BYTE PA_STROBE = 0x10;
constexpr BYTE PA_NOT_GAME = 0x20;
constexpr BYTE PA_NOT_EOS = 0x40;
constexpr BYTE PA_DIR = 0x80;
// Port B
constexpr BYTE PB_WR = 0x10;
constexpr BYTE PB_MAP5 = 0x20;
constexpr BYTE PB_MAP6 = 0x40;
constexpr BYTE PB_NOT_EXROM = 0x80;

constexpr int TPI_INPUT_EOS = 2;
constexpr int TPI_INPUT_DTRD = 3;

constexpr BYTE MAP_ROMH_PASS = MAGICVOICE_ROMH_PASS;
constexpr BYTE MAP_ROM_ON = MAGICVOICE_ROM_ON;
constexpr BYTE MAP_A000_PASS = MAGICVOICE_A000_PASS;

// The outputs by nCB, CA, PB5, PB6 (nCB the top bit); the rows not wired set none.
constexpr BYTE mapping_rows[16] = {
    MAP_ROMH_PASS, 0, 0, 0, 0, 0, MAP_ROMH_PASS | MAP_A000_PASS, MAP_ROM_ON,
    MAP_ROM_ON, 0, MAP_ROMH_PASS | MAP_A000_PASS, MAP_ROM_ON, 0, 0, MAP_A000_PASS, MAP_ROM_ON,
};

char *image_name;
// This and the references below are parts of magicvoice_map, so a change made here is seen at once
// by code that reads the public map.
BYTE (&rom)[ROM_SIZE] = magicvoice_map.rom;
tpi_context_t *tpi;
t6721_state_t *chip;
log_t mv_log = LOG_ERR;

BYTE &ext_exrom = magicvoice_map.ext_exrom;
BYTE &ext_game = magicvoice_map.ext_game;
int ncb = 1, ca, pb5, pb6;
BYTE &outputs = magicvoice_map.outputs;

// Ring buffer with one bit per cell. count stays within 0-32, and write_pos equals read_pos plus
// count, modulo 32. reset_pending is set by apd_changed and makes the next push start from an
// empty buffer.
struct fifo_t {
    BYTE cells[FIFO_SIZE];
    int write_pos, read_pos, count;
    int reset_pending;
};
fifo_t fifo;
int dir;
// A strobe before any other port A write therefore pushes four ones.
BYTE previous_pa = 0xff;
int last_dtrd;
int last_nmi;
BYTE last_pc_read;

std::vector<int16_t> speech;

BYTE io_read(WORD addr);

io_source_t mv_io = {
    "Magic Voice", IO_DETACH_CART, nullptr, 0xdf80, 0xdfff, 0x07, 0,
    magicvoice_io_store, io_read, magicvoice_io_peek, magicvoice_io_dump, CARTRIDGE_MAGIC_VOICE, 0,
};

cartmodule_t mv_module = {{"Magic Voice", 1, 1, nullptr, &mv_io, CARTRIDGE_MAGIC_VOICE}, {&mv_io, nullptr}, {}, 0};

void update_mapping(void)
{
    // After a reset nCB is 1 and the rest 0, which gives row 8: the cartridge's own ROM is on.
    // With CB high and CA and PB5 set the index is 4 + 2 = 6, which passes ROMH and $A000 through.
    outputs = mapping_rows[(ncb << 3) | (ca << 2) | (pb5 << 1) | pb6];
    // Fetches go through to the computer only in the rows that set no output, and only while the
    // cartridge is on.
    mem_set_ultimax_fetch_through(magicvoice_on && outputs == 0);
    cart_config_changed_slot0(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, 0);
}

void update_nmi(void)
{
    // DDPC acts as the mask for the latches in PC. The whole set is compared, not just zero
    // against non-zero: going from 4 to 12 triggers again, and only a change to 0 releases the
    // line.
    int nmi = tpi->c_tpi[TPI_DDPC] & tpi->c_tpi[TPI_PC] & 0x0f;
    if (nmi == last_nmi) {
        return;
    }
    last_nmi = nmi;
    if (nmi) {
        cart_trigger_nmi();
    } else {
        cartridge_release_freeze();
    }
}

void set_dir_from_count(void)
{
    // With 28 bits waiting DIR still follows DTRD; the 29th forces it to 0.
    dir = fifo.count > FIFO_HIGH ? 0 : chip->dtrd;
}

void fifo_clear(void)
{
    fifo.write_pos = fifo.read_pos = fifo.count = 0;
}

// A strobe pushes the nibble of the port A write before it, one T6721A tick per bit.
void fifo_push(BYTE v)
{
    // The level counts, not an edge: two writes in a row with the strobe set push twice. Writing
    // $05 and then $15 pushes 1, 0, 1, 0, lowest bit first.
    if (v & PA_STROBE) {
        for (int i = 0; i < 4; i++) {
            if (fifo.reset_pending) {
                fifo_clear();
            } else if (fifo.count == FIFO_SIZE) {
                // The FIFO is full: the rest of the nibble is lost, but the chip still gets one
                // tick, in which it can take a bit.
                dir = 0;
                t6721_update_ticks(chip, 1);
                break;
            }
            fifo.cells[fifo.write_pos] = (BYTE)((previous_pa >> i) & 1);
            fifo.write_pos = (fifo.write_pos + 1) % FIFO_SIZE;
            fifo.count++;
            set_dir_from_count();
            // Cleared before the tick, so that a reset request raised by apd_changed during it is
            // not lost.
            fifo.reset_pending = 0;
            t6721_update_ticks(chip, 1);
        }
    }
    previous_pa = v;
}

// TPI callbacks.

void store_pa(tpi_context_t *, BYTE v)
{
    fifo_push(v);
    update_nmi();
}

void store_pb(tpi_context_t *, BYTE v)
{
    // WR is set before the nibble is handed over, so the chip sees both from the same port write.
    chip->wr = (v & PB_WR) ? 1 : 0;
    t6721_store(chip, v & 0x0f);
    pb5 = (v & PB_MAP5) ? 1 : 0;
    pb6 = (v & PB_MAP6) ? 1 : 0;
    update_mapping();
    update_nmi();
}

// The pins of a port: the outputs where the direction register says so, else the inputs.
inline BYTE port_pins(BYTE reg, BYTE ddr, BYTE inputs)
{
    // With register $5A, direction $0F and inputs $E0 the result is $0A | $E0 = $EA.
    return (BYTE)((reg & ddr) | (inputs & ~ddr));
}

BYTE read_pa(tpi_context_t *t)
{
    // EOS and GAME read inverted, DIR does not: DIR high with no eos and no GAME behind gives $E0.
    BYTE in = (BYTE)((dir ? PA_DIR : 0) | (chip->eos ? 0 : PA_NOT_EOS) | (ext_game ? 0 : PA_NOT_GAME));
    return port_pins(t->c_tpi[TPI_PA], t->c_tpi[TPI_DDPA], in);
}

BYTE read_pb(tpi_context_t *t)
{
    BYTE in = (BYTE)((t6721_read(chip) & 0x0f) | (ext_exrom ? 0 : PB_NOT_EXROM));
    return port_pins(t->c_tpi[TPI_PB], t->c_tpi[TPI_DDPB], in);
}

// Nothing drives port C's inputs: they keep what the last read saw.
BYTE read_pc(tpi_context_t *t)
{
    return port_pins(t->c_tpi[TPI_PC], t->c_tpi[TPI_DDPC], last_pc_read);
}

void set_ca(tpi_context_t *, int level)
{
    ca = level ? 1 : 0;
    update_mapping();
}

void set_cb(tpi_context_t *, int level)
{
    // CB enters the mapping inverted, unlike CA.
    ncb = level ? 0 : 1;
    update_mapping();
}

// The arguments are not needed, as update_nmi reads the latches and mask itself.
void set_int(void *, int)
{
    update_nmi();
}

// T6721A callbacks.

int read_bit(t6721_state_t *c, int *bit)
{
    // An empty FIFO returns 0 and leaves the caller's bit untouched.
    if (fifo.count == 0) {
        return 0;
    }
    fifo.count--;
    // The same limit as in set_dir_from_count: taking one of 29 bits leaves 28, and DIR follows
    // DTRD again.
    dir = fifo.count < FIFO_HIGH + 1 ? c->dtrd : 0;
    *bit = fifo.cells[fifo.read_pos];
    fifo.read_pos = (fifo.read_pos + 1) % FIFO_SIZE;
    return 1;
}

void apd_changed(t6721_state_t *c)
{
    // Only a rising APD empties the FIFO. DIR can then follow DTRD directly, since no bits are
    // waiting.
    if (c->apd) {
        fifo.reset_pending = 1;
        dir = c->dtrd;
        fifo_clear();
    }
}

void eos_changed(t6721_state_t *c)
{
    // Setting the opposite level first gives the TPI input a change whatever level it had before;
    // it ends at the level of eos.
    tpicore_set_int(tpi, TPI_INPUT_EOS, !c->eos);
    tpicore_set_int(tpi, TPI_INPUT_EOS, c->eos);
    update_nmi();
}

void dtrd_changed(t6721_state_t *c)
{
    // Repeated reports of the same level are dropped here, otherwise the pair of calls below would
    // make a new edge for each. The input ends at the inverse of DTRD.
    if (c->dtrd == last_dtrd) {
        return;
    }
    set_dir_from_count();
    tpicore_set_int(tpi, TPI_INPUT_DTRD, c->dtrd);
    tpicore_set_int(tpi, TPI_INPUT_DTRD, !c->dtrd);
    last_dtrd = c->dtrd;
    update_nmi();
}

BYTE io_read(WORD addr)
{
    mv_io.answered = 1;
    return magicvoice_io_read(addr);
}

void switch_off(void)
{
    cartmodule_unregister(&mv_module);
    magicvoice_on = 0;
    // The last mapping may have left this on, and update_mapping is not called here to turn it
    // off.
    mem_set_ultimax_fetch_through(0);
}

int switch_on(void)
{
    // The flag is set only after registration has succeeded, so a failure leaves the cartridge
    // off.
    if (cartmodule_register(&mv_module) < 0) {
        return -1;
    }
    magicvoice_on = 1;
    return 0;
}

int set_enabled_setting(int value, void *)
{
    return magicvoice_set_enabled(value, 1);
}

int set_image_name(const char *name, void *)
{
    if (name != nullptr && *name != '\0' && util_check_filename_access(name) < 0) {
        return -1;
    }
    util_string_set(&image_name, name != nullptr ? name : "");
    if (!magicvoice_on) {
        return 0;
    }
    // A running cartridge is switched off and on to take up the new image. Should that fail, the
    // name is emptied; the old one has already been replaced and does not come back.
    magicvoice_set_enabled(0, 1);
    if (magicvoice_set_enabled(1, 1) < 0 || !magicvoice_on) {
        util_string_set(&image_name, "");
        return -1;
    }
    return 0;
}

const resource_string_t resources_string[] = {
    {"MagicVoiceImage", "", RES_EVENT_NO, nullptr, &image_name, set_image_name, nullptr},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"MagicVoiceCartridgeEnabled", 0, RES_EVENT_STRICT, 0, &magicvoice_on, set_enabled_setting, nullptr},
    RESOURCE_INT_LIST_END,
};

}  // namespace

int magicvoice_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void magicvoice_resources_shutdown(void)
{
    lib_free(image_name);
    image_name = nullptr;
}

int magicvoice_set_enabled(int value, int from_setting)
{
    // The shared helper gets the flag and image name by address, so it works on the same variables
    // as the resources. from_setting is 1 for the resource and magicvoice_enable, 0 for attach and
    // detach.
    static const cartmodule_switch_t sw = {CARTRIDGE_MAGIC_VOICE, &magicvoice_on, &image_name, switch_on, switch_off};
    return cartmodule_set_enabled(&sw, value, from_setting);
}

int magicvoice_bin_attach(const char *filename, BYTE *rawcart)
{
    if (cartmodule_bin_read(filename, rawcart, ROM_SIZE) < 0) {
        return -1;
    }
    return magicvoice_set_enabled(1, 0);
}

int magicvoice_crt_attach(FILE *fd, BYTE *rawcart)
{
    if (cartmodule_crt_read(fd, rawcart, 2, CHIP_SIZE, arfamily_place_2banks) < 0) {
        return -1;
    }
    // Success returns the cartridge number, whereas the binary attach passes on the result of the
    // switch.
    return magicvoice_set_enabled(1, 0) < 0 ? -1 : CARTRIDGE_MAGIC_VOICE;
}

void magicvoice_config_setup(BYTE *rawcart)
{
    memcpy(rom, rawcart, ROM_SIZE);
}

void magicvoice_config_init(cart_export_lines_t *lines)
{
    // The lines of the cartridges behind are recorded even while this one is off; the mapping
    // inputs are reset only when it is on.
    ext_exrom = lines->exrom;
    ext_game = lines->game;
    if (magicvoice_on) {
        ncb = 1;
        ca = pb5 = pb6 = 0;
        update_mapping();
    }
}

// Keeps the current mapping inputs, unlike magicvoice_config_init; later reads of ports A and B
// report the new lines.
void magicvoice_passthrough_changed(cart_export_lines_t *lines)
{
    ext_exrom = lines->exrom;
    ext_game = lines->game;
    update_mapping();
}

void magicvoice_reset(void)
{
    if (!magicvoice_on) {
        return;
    }
    ncb = 1;
    ca = pb5 = pb6 = 0;
    t6721_reset(chip);
    tpicore_reset(tpi);
    // Mapping and NMI are worked out after both chips are reset, so they reflect the cleared
    // state.
    update_mapping();
    update_nmi();
}

void magicvoice_setup_context(struct machine_context_s *machine_ctx)
{
    (void)machine_ctx;
    // The TPI is built before the speech chip because that chip's callbacks reach into it. They
    // are installed before t6721_reset, so they are in place should the reset report a change.
    tpi = (tpi_context_t *)lib_calloc(1, sizeof(tpi_context_t));
    tpi->myname = lib_msprintf("TPI");
    tpi->clk_ptr = &maincpu_clk;
    tpi->rmw_flag = &maincpu_rmw_flag;
    tpicore_setup_context(tpi);
    tpi->irq_line = 1;
    tpi->store_pa = store_pa;
    tpi->store_pb = store_pb;
    tpi->read_pa = read_pa;
    tpi->read_pb = read_pb;
    tpi->read_pc = read_pc;
    tpi->set_ca = set_ca;
    tpi->set_cb = set_cb;
    tpi->set_int = set_int;

    chip = (t6721_state_t *)lib_calloc(1, sizeof(t6721_state_t));
    chip->read_bit = read_bit;
    chip->apd_changed = apd_changed;
    chip->eos_changed = eos_changed;
    chip->dtrd_changed = dtrd_changed;
    t6721_reset(chip);
}

void magicvoice_init(void)
{
    // Needs the name given in magicvoice_setup_context, so that must have run.
    mv_log = log_open(tpi->myname);
    tpi->log = mv_log;
    ext_exrom = ext_game = 0;
}

void magicvoice_shutdown(void)
{
    if (tpi != nullptr) {
        tpicore_shutdown(tpi);
        tpi = nullptr;
    }
    lib_free(chip);
    // magicvoice_sound_machine_init tests this pointer to tell whether there is a chip to set up.
    chip = nullptr;
}

void magicvoice_enable(void)
{
    magicvoice_set_enabled(1, 1);
}

void magicvoice_detach(void)
{
    magicvoice_set_enabled(0, 0);
}

const char *magicvoice_get_file_name(void)
{
    // Null before a name is first set and again after the resources are shut down.
    return image_name;
}

int magicvoice_snapshot_write_module(struct snapshot_s *s, int type)
{
    (void)s;
    (void)type;
    return -1;
}

int magicvoice_snapshot_read_module(struct snapshot_s *s, int type, int apply)
{
    (void)s;
    (void)type;
    (void)apply;
    return -1;
}

// -2 has no place in the monitor's view: the cartridges behind show their own $A000.
int magicvoice_peek_mem(WORD addr, BYTE *value)
{
    if (addr >= 0x8000 && addr <= 0x9fff) {
        return magicvoice_roml_read(addr, value);
    }
    if (addr >= 0xa000 && addr <= 0xbfff) {
        int r = magicvoice_a000_bfff_read(addr, value);
        return r == -2 ? 0 : r;
    }
    if (addr >= 0xe000) {
        return magicvoice_romh_read(addr, value);
    }
    return -1;
}

BYTE magicvoice_io_read(WORD addr)
{
    BYTE value = tpicore_read(tpi, addr);
    switch (addr & 7) {
    case TPI_PC:
        last_pc_read = value;
        break;
    case TPI_AIR:
        // Bits 2 and 3 show the chip's live state in place of the core's: a core value of $0C with
        // eos set and nothing playing reads as $04.
        value = (BYTE)((value & ~0x0c) | (chip->eos ? 0x04 : 0) | (chip->playing ? 0x08 : 0));
        break;
    default:
        break;
    }
    update_nmi();
    return value;
}

BYTE magicvoice_io_peek(WORD addr)
{
    // Neither the live AIR bits nor the NMI update of magicvoice_io_read apply here, so a peek can
    // differ from a read.
    return tpicore_peek(tpi, addr);
}

void magicvoice_io_store(WORD addr, BYTE value)
{
    tpicore_store(tpi, addr, value);
    // The port callbacks already do this for ports A and B; here it also covers stores to port C
    // and its mask.
    update_nmi();
}

int magicvoice_io_dump(WORD addr)
{
    (void)addr;
    mon_out("TPI\n");
    tpicore_dump(tpi);
    mon_out("T6721:\n");
    t6721_dump(chip);
    return 0;
}

int magicvoice_sound_machine_init(struct sound_s *psid, int speed, int cycles_per_sec)
{
    // A machine without the cartridge's context (a sound-only rig) has no chip to set up.
    if (chip != nullptr && cart_sound_first_chip(psid)) {
        t6721_sound_machine_init(chip, speed, cycles_per_sec);
    }
    return 0;
}

void magicvoice_sound_machine_close(struct sound_s *psid)
{
    (void)psid;
}

// With two SIDs the chip advances on the first one's call; the second mixes the same samples.
void magicvoice_sound_machine_calculate_samples(struct sound_s *psid, int16_t *pbuf, int nr, int interleave)
{
    if (!magicvoice_on || nr <= 0) {
        return;
    }
    if (cart_sound_first_chip(psid)) {
        if (speech.size() < (size_t)nr) {
            speech.resize((size_t)nr);
        }
        t6721_update_output(chip, speech.data(), nr);
    } else if (speech.size() < (size_t)nr) {
        // Without enough samples from the first SID's call nothing is mixed: a request for 500
        // with room for 400 leaves pbuf as it was.
        return;
    }
    for (int i = 0; i < nr; i++) {
        // interleave is the step between samples of one channel: at 2, sample 3 is mixed into
        // pbuf[6].
        pbuf[i * interleave] = cart_sound_mix(pbuf[i * interleave], speech[(size_t)i]);
    }
}

void magicvoice_sound_machine_store(struct sound_s *psid, WORD addr, BYTE value)
{
    (void)psid;
    (void)addr;
    (void)value;
}

BYTE magicvoice_sound_machine_read(struct sound_s *psid, WORD addr)
{
    (void)psid;
    (void)addr;
    return 0;
}

void magicvoice_sound_machine_reset(struct sound_s *psid)
{
    (void)psid;
}

struct tpi_context_s *magicvoice_tpi(void)
{
    // Null before setup and after shutdown; the context stays owned by this module.
    return tpi;
}

struct t6721_state_s *magicvoice_t6721(void)
{
    return chip;
}

int magicvoice_fifo_count(void)
{
    return fifo.count;
}

int magicvoice_dir(void)
{
    return dir;
}

int magicvoice_mapping(void)
{
    // A combination of the mapping flags, or 0 in a row that is not wired.
    return outputs;
}
