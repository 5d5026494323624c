// DigiMAX: four 8-bit DACs added into the sound output. CPU writes reach the sound side through
// the sound core, so each level change lands at the sample of its cycle.

#include "cart/digimax.h"

#include "c64/c64hooks.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/cartsound.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "sound/sound.h"

namespace {

// Takes level writes from an I/O window or from CIA2 port B and turns them into sound. A write
// sets cpu_dac at once and is queued with sound_store; the sound core hands it back through
// digimax_sound_machine_store, which sets sound_dac, and the sample routine mixes only from there.
// Reads return the cpu_dac side. Changing the base switches the device off, moves it and switches
// it on again, because the base decides whether an I/O source is registered at all.
constexpr int USERPORT_BASE = 0xDD00;
constexpr WORD SOUND_REGS = 0x20;

int digimax_on = 0;
int digimax_address = 0xDE00;

// Copies of the CIA2 port registers, followed even while the DigiMAX is off, so a later port B
// write finds the right channel and mask.
BYTE cia2_pa, cia2_ddra, cia2_ddrb;
BYTE cpu_dac[4];
BYTE sound_dac[4];

io_source_t digimax_io = {
    "DigiMAX", IO_DETACH_RESOURCE, "DIGIMAX", 0xDE00, 0xDE03, 0x03, 0,
    digimax_io_store, digimax_io_read, nullptr, nullptr, CARTRIDGE_DIGIMAX, 0,
};

cartmodule_t digimax_port = {{"DigiMAX", 0, 0, &digimax_io, nullptr, CARTRIDGE_DIGIMAX}, {&digimax_io, nullptr}, {}, 0};

// Besides the userport, accepts multiples of 0x20 from 0xDE00 to 0xDFE0: 0xDE20 passes, 0xDE10
// does not.
bool base_valid(int base)
{
    return base == USERPORT_BASE || (base >= 0xDE00 && base <= 0xDFE0 && (base & 0x1F) == 0);
}

int set_enabled(int value, void *)
{
    return digimax_set_enabled(value);
}

int set_base(int value, void *)
{
    return digimax_set_base(value);
}

const resource_int_t resources_int[] = {
    {"DIGIMAX", 0, RES_EVENT_STRICT, 0, &digimax_on, set_enabled, nullptr},
    {"DIGIMAXbase", 0xDE00, RES_EVENT_NO, 0, &digimax_address, set_base, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-digimax", "DIGIMAX", 1, "Enable the DigiMAX cartridge"),
    CMDLINE_ROW_SET("+digimax", "DIGIMAX", 0, "Disable the DigiMAX cartridge"),
    CMDLINE_ROW_SET_ARG("-digimaxbase", "DIGIMAXbase", "<base address>", "Base address of the DigiMAX cartridge"),
    CMDLINE_LIST_END,
};

BYTE snap_base[4];

const cartmodule_field_t snapshot_fields[] = {
    {snap_base, 4},
    {&cia2_pa, 1},
    {&cia2_ddra, 1},
    {&cia2_ddrb, 1},
    {cpu_dac, 4},
    {sound_dac, 4},
};

int snapshot_base_of(const BYTE *b)
{
    return (int)((DWORD)b[0] | (DWORD)b[1] << 8 | (DWORD)b[2] << 16 | (DWORD)b[3] << 24);
}

// fields[0] is the base only because snap_base is the first row of snapshot_fields; keep the two
// in step.
int check_snapshot(const BYTE *const *fields)
{
    return base_valid(snapshot_base_of(fields[0])) ? 0 : -1;
}

const cartmodule_snapshot_t digimax_snapshot = {"CARTDIGIMAX", 0, 0, snapshot_fields, 6, check_snapshot};

}  // namespace

int digimax_resources_init(void)
{
    return resources_register_int(resources_int);
}

void digimax_resources_shutdown(void)
{
}

int digimax_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int digimax_cart_enabled(void)
{
    return digimax_on;
}

int digimax_enable(void)
{
    return resources_set_int("DIGIMAX", 1);
}

void digimax_detach(void)
{
    resources_set_int("DIGIMAX", 0);
}

void digimax_reset(void)
{
}

int digimax_set_enabled(int value)
{
    int on = value != 0;
    if (on == digimax_on) {
        return 0;
    }
    // The userport base needs no I/O source, as its writes come through digimax_userport_store. If
    // registering fails, digimax_on stays 0.
    if (on && digimax_address != USERPORT_BASE && cartmodule_register(&digimax_port) < 0) {
        return -1;
    }
    if (!on) {
        cartmodule_unregister(&digimax_port);
    }
    digimax_on = on;
    return 0;
}

int digimax_set_base(int base)
{
    if (base == digimax_address) {
        return 0;
    }
    int was_on = digimax_on;
    // Must come before the addresses change, so that the port record is taken out as it was put
    // in.
    digimax_set_enabled(0);
    if (!base_valid(base)) {
        return -1;
    }
    if (base != USERPORT_BASE) {
        digimax_io.first_address = (WORD)base;
        digimax_io.last_address = (WORD)(base + 3);
        bool io1 = base < 0xDF00;
        digimax_port.record.io1 = io1 ? &digimax_io : nullptr;
        digimax_port.record.io2 = io1 ? nullptr : &digimax_io;
    }
    // Set before switching on again, since digimax_set_enabled looks at it to decide whether to
    // register.
    digimax_address = base;
    return digimax_set_enabled(was_on);
}

void digimax_io_store(WORD addr, BYTE value)
{
    cpu_dac[addr & 3] = value;
    sound_store((WORD)(SOUND_REGS + (addr & 3)), value, 0);
}

BYTE digimax_io_read(WORD addr)
{
    digimax_io.answered = 1;
    return (BYTE)(sound_read((WORD)(SOUND_REGS + (addr & 3)), 0) & 0xFF);
}

int digimax_userport_store(WORD addr, BYTE value)
{
    switch (addr & 0x1F) {
    case 0:
        cia2_pa = value;
        break;
    case 2:
        cia2_ddra = value;
        break;
    case 3:
        cia2_ddrb = value;
        break;
    case 1:
        if (digimax_on && digimax_address == USERPORT_BASE) {
            static constexpr int channel_of[4] = {2, 3, 0, 1};
            // Port A bits 2 and 3 choose the channel, and a line set as input counts as 0. With
            // cia2_ddra 0x3F and cia2_pa 0x04 the index is 1, so channel 3; with cia2_pa 0x08 it
            // is 2, so channel 0.
            int channel = channel_of[(cia2_ddra & cia2_pa & 0x0C) >> 2];
            // Only port B lines set as outputs carry level bits; the rest count as 0. A port A or
            // direction write alone changes no level.
            BYTE level = value & cia2_ddrb;
            cpu_dac[channel] = level;
            sound_store((WORD)(SOUND_REGS + channel), level, 0);
        }
        break;
    default:
        break;
    }
    return 0;
}

void digimax_sound_machine_store(WORD addr, BYTE value)
{
    sound_dac[addr & 3] = value;
}

BYTE digimax_sound_machine_read(WORD addr)
{
    return cpu_dac[addr & 3];
}

int digimax_sound_machine_init(void)
{
    // Clears only the sound side; cpu_dac keeps what the program last wrote. digimax_sound_reset
    // clears both.
    for (BYTE &v : sound_dac) {
        v = 0;
    }
    return 1;
}

void digimax_sound_reset(void)
{
    for (int i = 0; i < 4; i++) {
        cpu_dac[i] = 0;
        sound_dac[i] = 0;
    }
}

void digimax_sound_machine_calculate_samples(int16_t *pbuf, int nr, int interleave)
{
    if (!digimax_on) {
        return;
    }
    // The levels are read once and hold for all nr samples, so a store takes effect with the next
    // call. A level of 0xFF becomes 16320.
    const int y[4] = {sound_dac[0] * 64, sound_dac[1] * 64, sound_dac[2] * 64, sound_dac[3] * 64};
    for (int i = 0; i < nr; i++) {
        // Only the first sample of each group is touched: with interleave 2 these are pbuf[0],
        // pbuf[2], pbuf[4] and so on.
        int16_t *x = &pbuf[i * interleave];
        for (int c = 0; c < 4; c++) {
            *x = cart_sound_mix(*x, y[c]);
        }
    }
}

int digimax_snapshot_write_module(struct snapshot_s *s, int)
{
    DWORD base = (DWORD)digimax_address;
    // Low byte first, as snapshot_base_of reads it: 0xDE20 is stored as 20 DE 00 00.
    for (int i = 0; i < 4; i++) {
        snap_base[i] = (BYTE)(base >> (8 * i));
    }
    return cartmodule_snapshot_write(s, &digimax_snapshot);
}

// The base comes from the module whole and is applied again even where it equals the current one,
// so the I/O source and the port user follow it.
int digimax_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    if (cartmodule_snapshot_read(s, &digimax_snapshot, apply) < 0) {
        return -1;
    }
    if (!apply) {
        return 0;
    }
    int base = snapshot_base_of(snap_base);
    digimax_set_enabled(0);
    // No valid base is 0, so digimax_set_base cannot take its early exit for an unchanged base. It
    // also leaves the device off here; the resource call at the end switches it on.
    digimax_address = 0;
    if (digimax_set_base(base) < 0) {
        return -1;
    }
    return resources_set_int("DIGIMAX", 1);
}
