// Stardos: an analog level that $DE00 accesses charge and $DF00 accesses discharge, drifting up
// to its rest level; ROML shows while the level has crossed the upper threshold and not yet
// fallen below the lower one. ROMH replaces the Kernal wherever HIRAM would show it; the rest of
// the ultimax map is the computer's own memory, and the VIC-II never sees the cartridge.

#include <cstdint>
#include <cstring>

#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/iocarts.h"
#include "cart/romcart.h"
#include "cart/timedcarts.h"
#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/maincpu.h"
#include "core/snapshot.h"

namespace {

constexpr int STARDOS_ID = 31;
// Change of level per access. Leaving drift aside, nine charges from rest reach 2703125 and show
// ROML, and eight discharges from rest reach 1375000 and hide it.
constexpr int STEP = 78125;
// Between LOWER and UPPER the flag keeps its value, so the rest level shows or hides ROML
// depending on which threshold was passed last.
constexpr int LOWER = 1400000;
constexpr int UPPER = 2700000;
constexpr int REST = 2000000;
constexpr int MAXIMUM = 5000000;
// Added per alarm callback; the alarm runs at instruction boundaries, so below the rest level the
// level rises by this much per instruction.
constexpr int DRIFT = 2;

alarm_t *stardos_alarm = nullptr;
// Copy of the alarm's due time for snapshots and clock rebasing; CLOCK_MAX means none is pending.
CLOCK stardos_alarm_time = CLOCK_MAX;
// The guard callback is added once and stays after a detach, so attaching again must not add
// another.
bool stardos_guarded = false;
// Neither attach, reset nor power-up touches these.
int stardos_level_value = 0;
int stardos_flag = 0;

void stardos_alarm_update(void)
{
    if (stardos_alarm == nullptr) {
        return;
    }
    // A pending alarm is moved in place: below the rest level this runs at every instruction.
    if (stardos_level_value < REST) {
        stardos_alarm_time = maincpu_clk + 1;
        alarm_set(stardos_alarm, stardos_alarm_time);
    } else {
        // At or above rest nothing is scheduled, so a charged level stays where it is until it is
        // discharged.
        alarm_unset(stardos_alarm);
        stardos_alarm_time = CLOCK_MAX;
    }
}

void stardos_drift(CLOCK, void *)
{
    stardos_level_value += DRIFT;
    // Stops exactly at rest: 1999999 becomes 2000001 and is set to 2000000. Rest lies below UPPER,
    // so drift can clear the flag but never set it.
    if (stardos_level_value > REST) {
        stardos_level_value = REST;
    } else if (stardos_level_value < LOWER) {
        stardos_flag = 0;
    }
    stardos_alarm_update();
}

void stardos_charge(void)
{
    stardos_level_value += STEP;
    // The limit keeps repeated charging from overflowing the level and bounds the discharges
    // needed to hide ROML.
    if (stardos_level_value > MAXIMUM) {
        stardos_level_value = MAXIMUM;
        stardos_flag = 1;
    } else if (stardos_level_value < LOWER) {
        stardos_flag = 0;
    } else if (stardos_level_value > UPPER) {
        stardos_flag = 1;
    }
    stardos_alarm_update();
}

void stardos_discharge(void)
{
    stardos_level_value -= STEP;
    if (stardos_level_value < 0) {
        stardos_level_value = 0;
        stardos_flag = 0;
    } else if (stardos_level_value < LOWER) {
        // One step down can still end above UPPER: from 5000000 it gives 4921875, and the flag
        // stays set.
        stardos_flag = 0;
    } else if (stardos_level_value > UPPER) {
        stardos_flag = 1;
    }
    stardos_alarm_update();
}

void stardos_clk_rebase(CLOCK amount, void *)
{
    // The due time moves with the clock, but the no-alarm mark must not be shifted.
    if (stardos_alarm_time != CLOCK_MAX) {
        stardos_alarm_time -= amount;
    }
}

void stardos_io1_store(WORD, BYTE)
{
    stardos_charge();
}

void stardos_io2_store(WORD, BYTE)
{
    stardos_discharge();
}

// Shows the flag without charging or discharging.
BYTE stardos_io_peek(WORD)
{
    return (BYTE)stardos_flag;
}

// Declared ahead because the I/O tables name these handlers, while the handlers set a field of the
// tables.
BYTE stardos_io1_read(WORD);
BYTE stardos_io2_read(WORD);

io_source_t stardos_io1 = {"Stardos", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, stardos_io1_store,
                           stardos_io1_read, stardos_io_peek, nullptr, STARDOS_ID, 0};
io_source_t stardos_io2 = {"Stardos", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0, stardos_io2_store,
                           stardos_io2_read, stardos_io_peek, nullptr, STARDOS_ID, 0};
cartmodule_t stardos_module = {{"Stardos", 1, 1, &stardos_io1, &stardos_io2, STARDOS_ID},
                               {&stardos_io1, &stardos_io2}, {}, 0};

BYTE stardos_io1_read(WORD)
{
    // The read charges the level but does not count as answered, so the 0 returned is not the
    // cartridge's data.
    stardos_io1.answered = 0;
    stardos_charge();
    return 0;
}

BYTE stardos_io2_read(WORD)
{
    stardos_io2.answered = 0;
    stardos_discharge();
    return 0;
}

int stardos_register(void)
{
    if (cartmodule_register(&stardos_module) < 0) {
        return -1;
    }
    // Made once and kept for later calls. Without an alarm context the pointer stays null, and the
    // update and the snapshot read both test for that.
    if (stardos_alarm == nullptr && maincpu_alarm_context != nullptr) {
        stardos_alarm = alarm_new(maincpu_alarm_context, "StardosRomAlarm", stardos_drift, nullptr);
    }
    if (!stardos_guarded && maincpu_clk_guard != nullptr) {
        clk_guard_add_callback(maincpu_clk_guard, stardos_clk_rebase, nullptr);
        stardos_guarded = true;
    }
    // Nothing is scheduled yet; stardos_config_init or the snapshot read starts the drift.
    stardos_alarm_time = CLOCK_MAX;
    return 0;
}

constexpr BYTE SNAP_MAJOR = 0, SNAP_MINOR = 1;
constexpr const char *SNAP_MODULE = "CARTSTARDOS";

}  // namespace

int stardos_bin_attach(const char *filename, BYTE *rawcart)
{
    return cartmodule_bin_load(filename, rawcart, 0x4000) < 0 ? -1 : stardos_register();
}

// Two packets, headers not tested, at attach buffer offsets 0 and 8192.
int stardos_crt_attach(FILE *fd, BYTE *rawcart)
{
    for (unsigned int k = 0; k < 2; k++) {
        crt_chip_header_t chip;
        if (crt_read_chip_header(fd, &chip) < 0 || crt_read_chip(fd, rawcart + k * ROMCART_BANK_SIZE, ROMCART_BANK_SIZE) < 0) {
            return -1;
        }
    }
    return stardos_register();
}

void stardos_config_setup(BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, ROMCART_BANK_SIZE);
    memcpy(romh_banks, rawcart + ROMCART_BANK_SIZE, ROMCART_BANK_SIZE);
    // Off for the VIC-II and ultimax for the CPU, so CPU reads of ROM reach the functions below,
    // which choose between cartridge and computer.
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_ULTIMAX, 0);
}

void stardos_config_init(void)
{
    // The level survives an attach, so the flag is worked out from it again. Between the
    // thresholds the old flag stands.
    if (stardos_level_value < LOWER) {
        stardos_flag = 0;
    } else if (stardos_level_value > UPPER) {
        stardos_flag = 1;
    }
    stardos_alarm_update();
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_ULTIMAX, 0);
}

void stardos_detach(void)
{
    if (stardos_alarm != nullptr) {
        alarm_destroy(stardos_alarm);
        stardos_alarm = nullptr;
    }
    // With this mark the guard callback that remains does nothing.
    stardos_alarm_time = CLOCK_MAX;
    cartmodule_unregister(&stardos_module);
}

BYTE stardos_roml_read(WORD addr)
{
    // ROML needs the flag and also LORAM, bit 0 of the processor port. If either is missing, the
    // read gets what the computer has there.
    if (stardos_flag && (pport.data & 1)) {
        return roml_banks[addr & 0x1fff];
    }
    return mem_read_without_ultimax(addr);
}

BYTE stardos_romh_read(WORD addr)
{
    // Depends on HIRAM, bit 1 of the port, and not on the level.
    if (pport.data & 2) {
        return romh_banks[addr & 0x1fff];
    }
    return mem_read_without_ultimax(addr);
}

int stardos_peek_mem(cart_export_lines_t *, WORD addr, BYTE *value)
{
    if (addr >= 0x8000 && addr <= 0x9fff && stardos_flag) {
        *value = roml_banks[addr & 0x1fff];
        return 1;
    }
    if (addr >= 0xe000) {
        *value = romh_banks[addr & 0x1fff];
        return 1;
    }
    return 0;
}

int stardos_romh_phi1_read(WORD, BYTE *)
{
    return -1;
}

int stardos_romh_phi2_read(WORD, BYTE *)
{
    return -1;
}

int stardos_snapshot_write_module(snapshot_t *s, int)
{
    snapshot_module_t *m = snapshot_module_create(s, SNAP_MODULE, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // The reader takes the fields in this same order, so both must change together.
    if (snapshot_module_write_dword(m, stardos_alarm_time) < 0
        || snapshot_module_write_dword(m, (DWORD)stardos_level_value) < 0
        || snapshot_module_write_byte(m, (BYTE)stardos_flag) < 0
        || snapshot_module_write_byte_array(m, roml_banks, ROMCART_BANK_SIZE) < 0
        || snapshot_module_write_byte_array(m, romh_banks, ROMCART_BANK_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int stardos_snapshot_read_module(snapshot_t *s, int, int apply)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, SNAP_MODULE, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    // Everything is read here first, so a broken module, or a call without apply, leaves the
    // running cartridge alone.
    static BYTE rom[2 * ROMCART_BANK_SIZE];
    DWORD due = 0, level = 0;
    BYTE flag = 0, extra;
    // The last byte read has to fail: a module with data left over is refused.
    bool ok = major == SNAP_MAJOR && minor == SNAP_MINOR && snapshot_module_read_dword(m, &due) == 0
              && snapshot_module_read_dword(m, &level) == 0 && snapshot_module_read_byte(m, &flag) == 0
              && snapshot_module_read_byte_array(m, rom, sizeof rom) == 0 && snapshot_module_read_byte(m, &extra) < 0;
    snapshot_module_close(m);
    // No access moves the level outside its range; one from the file could overflow it.
    if (!ok || (int32_t)level < 0 || (int32_t)level > MAXIMUM) {
        return -1;
    }
    if (!apply) {
        return 0;
    }
    stardos_level_value = (int)level;
    stardos_flag = flag != 0;
    memcpy(roml_banks, rom, ROMCART_BANK_SIZE);
    memcpy(romh_banks, rom + ROMCART_BANK_SIZE, ROMCART_BANK_SIZE);
    // Must come before the due time is set, because registering resets it to CLOCK_MAX.
    if (stardos_register() < 0) {
        return -1;
    }
    // The alarm goes back to its saved cycle, not to the next one, so the drift goes on in step.
    if (due != CLOCK_MAX && stardos_alarm != nullptr) {
        stardos_alarm_time = due;
        alarm_set(stardos_alarm, due);
    }
    return 0;
}
