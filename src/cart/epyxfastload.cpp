// Epyx FastLoad: 8 KiB at ROML held in for 512 cycles after each read of its ROM or of $DE00,
// the capacitor's discharge timed by an alarm; $DF00 shows the ROM's last page without
// recharging.

#include <cstdint>
#include <cstring>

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

constexpr int EPYX_ID = 10;
constexpr CLOCK EPYX_HOLD_CYCLES = 512;

alarm_t *epyx_alarm = nullptr;
CLOCK epyx_alarm_time = CLOCK_MAX;
bool epyx_guarded = false;

// The main slot's lines are 8K game, bank 0, ROM at ROML; one word compare for the four lines.
inline bool epyx_lines_on(void)
{
    static constexpr cart_export_lines_t on = {1, 0, 0, 0};
    uint32_t lines, want;
    memcpy(&lines, &export_slotmain, sizeof lines);
    memcpy(&want, &on, sizeof want);
    return lines == want && (roml_bank | romh_bank | export_ram) == 0;
}

// Every ROM fetch of a running program comes here, so a recharge only moves the due clock: the
// alarm stays where it was set and, when it fires before the due clock, moves on to it. The
// lines are told only when they change.
inline void epyx_recharge(void)
{
    CLOCK due = maincpu_clk + EPYX_HOLD_CYCLES;
    if (epyx_alarm_time == CLOCK_MAX && epyx_alarm != nullptr) {
        alarm_set(epyx_alarm, due);
    }
    epyx_alarm_time = due;
    if (!epyx_lines_on()) [[unlikely]] {
        cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
    }
}

void epyx_discharged(CLOCK, void *)
{
    if (epyx_alarm_time != CLOCK_MAX && maincpu_clk < epyx_alarm_time) {
        alarm_set(epyx_alarm, epyx_alarm_time);
        return;
    }
    alarm_unset(epyx_alarm);
    epyx_alarm_time = CLOCK_MAX;
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
}

void epyx_clk_rebase(CLOCK amount, void *)
{
    if (epyx_alarm_time != CLOCK_MAX) {
        epyx_alarm_time -= amount;
    }
}

BYTE epyx_io1_read(WORD);

io_source_t epyx_io1 = {"Epyx FastLoad", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, nullptr,
                        epyx_io1_read, romcart_peek_zero, nullptr, EPYX_ID, 0};
io_source_t epyx_io2 = {"Epyx FastLoad", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 1, nullptr,
                        iocarts_rom_1f00_read, nullptr, nullptr, EPYX_ID, 0};
cartmodule_t epyx_module = {{"Epyx FastLoad", 0, 0, &epyx_io1, &epyx_io2, EPYX_ID}, {&epyx_io1, &epyx_io2}, {}, 0};

BYTE epyx_io1_read(WORD)
{
    epyx_io1.answered = 0;
    epyx_recharge();
    return 0;
}

// The records, then the alarm, not yet pending. Without the CPU's alarm context (a program that
// only reads files) the ROM stays on.
int epyx_register(void)
{
    if (cartmodule_register(&epyx_module) < 0) {
        return -1;
    }
    if (epyx_alarm == nullptr && maincpu_alarm_context != nullptr) {
        epyx_alarm = alarm_new(maincpu_alarm_context, "EPYXCartRomAlarm", epyx_discharged, nullptr);
    }
    if (!epyx_guarded && maincpu_clk_guard != nullptr) {
        clk_guard_add_callback(maincpu_clk_guard, epyx_clk_rebase, nullptr);
        epyx_guarded = true;
    }
    epyx_alarm_time = CLOCK_MAX;
    return 0;
}

constexpr BYTE SNAP_MAJOR = 0, SNAP_MINOR = 0;
constexpr const char *SNAP_MODULE = "CARTEPYX";

}  // namespace

int epyxfastload_bin_attach(const char *filename, BYTE *rawcart)
{
    return cartmodule_bin_load(filename, rawcart, ROMCART_BANK_SIZE) < 0 ? -1 : epyx_register();
}

int epyxfastload_crt_attach(FILE *fd, BYTE *rawcart)
{
    return cartmodule_crt_read(fd, rawcart, 1, ROMCART_BANK_SIZE, iocarts_place_first) < 0 ? -1 : epyx_register();
}

void epyxfastload_config_setup(BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, ROMCART_BANK_SIZE);
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void epyxfastload_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void epyxfastload_reset(void)
{
    epyx_recharge();
}

void epyxfastload_detach(void)
{
    if (epyx_alarm != nullptr) {
        alarm_destroy(epyx_alarm);
        epyx_alarm = nullptr;
    }
    epyx_alarm_time = CLOCK_MAX;
    cartmodule_unregister(&epyx_module);
}

BYTE epyxfastload_roml_read(WORD addr)
{
    epyx_recharge();
    return roml_banks[addr & 0x1fff];
}

int epyxfastload_snapshot_write_module(snapshot_t *s, int)
{
    snapshot_module_t *m = snapshot_module_create(s, SNAP_MODULE, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    if (snapshot_module_write_dword(m, epyx_alarm_time) < 0
        || snapshot_module_write_byte_array(m, roml_banks, ROMCART_BANK_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int epyxfastload_snapshot_read_module(snapshot_t *s, int, int apply)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, SNAP_MODULE, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    static BYTE rom[ROMCART_BANK_SIZE];
    DWORD due = 0;
    BYTE extra;
    bool ok = major == SNAP_MAJOR && minor == SNAP_MINOR && snapshot_module_read_dword(m, &due) == 0
              && snapshot_module_read_byte_array(m, rom, ROMCART_BANK_SIZE) == 0
              && snapshot_module_read_byte(m, &extra) < 0;
    snapshot_module_close(m);
    if (!ok) {
        return -1;
    }
    if (!apply) {
        return 0;
    }
    memcpy(roml_banks, rom, ROMCART_BANK_SIZE);
    if (epyx_register() < 0) {
        return -1;
    }
    if (due != CLOCK_MAX && epyx_alarm != nullptr) {
        epyx_alarm_time = due;
        alarm_set(epyx_alarm, due);
    }
    return 0;
}
