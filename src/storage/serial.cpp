// Serial slots, the machine-bus attach and detach, and the Kernal serial-bus traps.

#include "storage/serial.h"

#include <cstring>

#include "c64/c64fanout.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "core/traps.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "storage/iecdevice.h"
#include "storage/realdevice.h"

namespace {

// Kernal zero page: ST and the byte the serial routines are about to send.
constexpr WORD KERNAL_ST = 0x90;
constexpr WORD KERNAL_BSOUR = 0x95;

// Indexed by unit number. A slot's type outlives a detach; its name and operations do not.
serial_t serialdevices[SERIAL_MAXDEVICES];

log_t serial_log = LOG_ERR;

// Address at which serial_receive_handler leaves each received byte; serial_trap_init sets it.
WORD tmp_in;
// The last LISTEN or TALK byte with its command bits, such as 0x28. It is kept between traps
// because the secondary address and data bytes that follow carry no unit number.
BYTE attention_device;
BYTE attention_secondary;
void (*eof_callback_func)(void);
void (*attention_callback_func)(void);
unsigned int truedrive_flag;

// The list ends at the first entry whose func is null.
const trap_t *serial_traps;
int traps_installed;

int serial_device_not_present_get(struct vdrive_s *, BYTE *, unsigned int)
{
    return SERIAL_ST_DEVICE_NOT_PRESENT;
}

int serial_device_not_present_put(struct vdrive_s *, BYTE, unsigned int)
{
    return SERIAL_ST_DEVICE_NOT_PRESENT;
}

int serial_device_not_present_open(struct vdrive_s *, const BYTE *, unsigned int, unsigned int,
                                   struct cbmdos_cmd_parse_s *)
{
    return SERIAL_ST_DEVICE_NOT_PRESENT;
}

int serial_device_not_present_close(struct vdrive_s *, unsigned int)
{
    return SERIAL_ST_DEVICE_NOT_PRESENT;
}

// Resets only the operations; type, name and inuse are left to the caller.
void set_not_present(serial_t *p)
{
    p->getf = serial_device_not_present_get;
    p->putf = serial_device_not_present_put;
    p->openf = serial_device_not_present_open;
    p->closef = serial_device_not_present_close;
    p->flushf = nullptr;
    p->listenf = nullptr;
}

// Slots answer "not present" from the start, before machine_bus_init: the dispatcher never calls
// through a null operation, whoever reaches it first.
const bool slots_ready = [] {
    for (serial_t &p : serialdevices) {
        set_not_present(&p);
    }
    return true;
}();

bool is_listen_or_talk(BYTE b)
{
    // 0x28 and 0x48 pass. UNLISTEN, 0x3f, and UNTALK, 0x5f, do not: their high halves are 0x30 and
    // 0x50.
    return (b & 0xf0) == 0x20 || (b & 0xf0) == 0x40;
}

// With true drive emulation the drive units belong to the emulated drives; the printers stay here.
bool unit_served(BYTE device)
{
    unsigned int unit = device & 0x0f;
    // With the flag set, 0x28 is unit 8 and goes to the ROM, while 0x24 is unit 4 and is still
    // served here.
    return !truedrive_flag || unit == 4 || unit == 5;
}

void clear_carry_and_interrupt(void)
{
    // A clear carry tells the Kernal's caller that there was no error, and a clear interrupt flag
    // lets interrupts in again.
    maincpu_regs.p &= (uint8_t)~(P_CARRY | P_INTERRUPT);
}

void remove_traps(void)
{
    // Walks the current list, so it has to run before serial_traps is changed, and serial_traps
    // must not be null.
    for (const trap_t *t = serial_traps; t->func != nullptr; t++) {
        traps_remove(t);
    }
    traps_installed = 0;
}

}  // namespace

serial_t *serial_device_get(unsigned int unit)
{
    // There is no range check: unit must be below SERIAL_MAXDEVICES, here and in the two type
    // functions below.
    return &serialdevices[unit];
}

int serial_device_type_get(unsigned int unit)
{
    return serialdevices[unit].type;
}

void serial_device_type_set(int type, unsigned int unit)
{
    serialdevices[unit].type = type;
}

int machine_bus_device_attach(unsigned int unit, const char *name, serial_getf_t *getf, serial_putf_t *putf,
                              serial_openf_t *openf, serial_closef_t *closef, serial_flushf_t *flushf,
                              serial_listenf_t *listenf)
{
    if (unit >= SERIAL_MAXDEVICES) {
        return 1;
    }
    serial_t *p = &serialdevices[unit];
    // Attaching to a slot in use detaches the old device first, which also frees its name.
    if (p->inuse) {
        machine_bus_device_detach(unit);
    }
    // The type has to be set beforehand. A slot of type SERIAL_DEVICE_NONE keeps its "not present"
    // operations, and the call still returns 0.
    if (p->type != SERIAL_DEVICE_NONE) {
        p->getf = getf;
        p->putf = putf;
        p->openf = openf;
        p->closef = closef;
        p->flushf = flushf;
        p->listenf = listenf;
        p->inuse = 1;
        // machine_bus_init clears inuse without freeing the name, so one may be left over even in
        // a slot that was not detached above.
        lib_free(p->name);
        p->name = lib_stralloc(name);
    }
    memset(p->isopen, 0, sizeof p->isopen);
    memset(p->nextok, 0, sizeof p->nextok);
    return 0;
}

int machine_bus_device_detach(unsigned int unit)
{
    if (unit >= SERIAL_MAXDEVICES) {
        log_error(LOG_DEFAULT, "Illegal device number %d.", (int)unit);
        return -1;
    }
    serial_t *p = &serialdevices[unit];
    // An empty slot is no error, so serial_shutdown can simply go through all units.
    if (p->inuse) {
        p->inuse = 0;
        lib_free(p->name);
        p->name = nullptr;
        set_not_present(p);
    }
    return 0;
}

void machine_bus_init(void)
{
    for (serial_t &p : serialdevices) {
        p.inuse = 0;
        set_not_present(&p);
    }
    machine_bus_init_machine();
}

int serial_init(const trap_t *trap_list)
{
    serial_log = log_open("Serial");
    // On a repeated call the old traps go first, while serial_traps still points to their list. A
    // null trap_list then leaves none installed.
    if (traps_installed && serial_traps != nullptr) {
        remove_traps();
    }
    serial_traps = trap_list;
    if (serial_traps != nullptr) {
        for (const trap_t *t = serial_traps; t->func != nullptr; t++) {
            traps_add(t);
        }
        traps_installed = 1;
    }
    return printer_serial_late_init() < 0 ? -1 : 0;
}

void serial_trap_init(WORD tmpin)
{
    serial_iec_device_init();
    tmp_in = tmpin;
}

void serial_traps_reset(void)
{
    serial_iec_bus_reset();
    serial_iec_device_reset();
}

void serial_shutdown(void)
{
    for (unsigned int unit = 0; unit < SERIAL_MAXDEVICES; unit++) {
        machine_bus_device_detach(unit);
    }
}

int serial_resources_init(void)
{
    return serial_iec_device_resources_init();
}

int serial_cmdline_options_init(void)
{
    return serial_iec_device_cmdline_options_init();
}

void serial_trap_eof_callback_set(void (*func)(void))
{
    eof_callback_func = func;
}

void serial_trap_attention_callback_set(void (*func)(void))
{
    attention_callback_func = func;
}

void serial_trap_truedrive_set(unsigned int flag)
{
    truedrive_flag = flag;
}

int serial_realdevice_enable(void)
{
    return realdevice_enable();
}

void serial_realdevice_disable(void)
{
    realdevice_disable();
}

void serial_trap_status_or(BYTE st)
{
    // The bits are added to ST, not stored over it, so an earlier error or end of file is not
    // lost.
    mem_store(KERNAL_ST, (BYTE)(mem_read(KERNAL_ST) | st));
}

// Returns 1 when the byte was handled here and 0 to leave it to the ROM. LISTEN or TALK is only
// remembered; the bus call follows with the secondary address: 0x28 and then 0x6f calls listen for
// unit 8, channel 15.
int serial_attention_handler(WORD addr)
{
    (void)addr;
    BYTE b = mem_read(KERNAL_BSOUR);

    if (is_listen_or_talk(b)) {
        if (!unit_served(b)) {
            // Remembered so that the secondary address and the data bytes go to the ROM as well.
            attention_device = b;
            return 0;
        }
    } else if (!unit_served(attention_device)) {
        return 0;
    }

    if (b == 0x3f) {
        serial_iec_bus_unlisten(attention_device, attention_secondary, serial_trap_status_or);
    } else if (b == 0x5f) {
        serial_iec_bus_untalk(attention_device, attention_secondary, serial_trap_status_or);
    } else {
        switch (b & 0xf0) {
        case 0x20:
        case 0x40:
            attention_device = b;
            break;
        case 0x60:
            attention_secondary = b;
            // The same 0x60 byte follows LISTEN and TALK; the remembered device byte tells which
            // of them is meant.
            if ((attention_device & 0xf0) == 0x20) {
                serial_iec_bus_listen(attention_device, b, serial_trap_status_or);
            } else if ((attention_device & 0xf0) == 0x40) {
                serial_iec_bus_talk(attention_device, b, serial_trap_status_or);
            }
            break;
        case 0xe0:
            attention_secondary = b;
            serial_iec_bus_close(attention_device, b, serial_trap_status_or);
            break;
        case 0xf0:
            attention_secondary = b;
            serial_iec_bus_open(attention_device, b, serial_trap_status_or);
            break;
        default:
            break;
        }
    }

    // Tested after every byte handled here, so a missing unit already shows in ST after LISTEN or
    // TALK, before a secondary address.
    if (!serialdevices[attention_device & 0x0f].inuse) {
        serial_trap_status_or(SERIAL_ST_DEVICE_NOT_PRESENT);
    }
    clear_carry_and_interrupt();
    if (attention_callback_func != nullptr) {
        attention_callback_func();
    }
    return 1;
}

int serial_send_handler(WORD addr)
{
    (void)addr;
    if (!unit_served(attention_device)) {
        return 0;
    }
    // The byte goes to the unit and channel remembered from the attention bytes; errors reach the
    // program through ST.
    serial_iec_bus_write(attention_device, attention_secondary, mem_read(KERNAL_BSOUR), serial_trap_status_or);
    clear_carry_and_interrupt();
    return 1;
}

int serial_receive_handler(WORD addr)
{
    (void)addr;
    if (!unit_served(attention_device)) {
        return 0;
    }
    // Reading first matters: the call may add EOF to ST, which is tested below.
    BYTE data = serial_iec_bus_read(attention_device, attention_secondary, serial_trap_status_or);
    mem_store(tmp_in, data);
    // Also for an end of file reported earlier: ST keeps the bit until the Kernal clears it.
    if ((mem_read(KERNAL_ST) & SERIAL_ST_EOF) && eof_callback_func != nullptr) {
        eof_callback_func();
    }
    clear_carry_and_interrupt();
    maincpu_regs.a = data;
    // n and z hold a value from which the flags follow: bit 7 of n is the negative flag, and a z
    // of 0 means that the zero flag is set.
    maincpu_regs.n = data;
    maincpu_regs.z = data;
    return 1;
}

int serial_ready_handler(WORD addr)
{
    (void)addr;
    if (!unit_served(attention_device)) {
        return 0;
    }
    // Reports the bus as ready, with the flags that loading 1 would give: not negative and, as z
    // is not 0, not zero. The carry is left alone.
    maincpu_regs.a = 1;
    maincpu_regs.n = 0;
    maincpu_regs.z = 1;
    maincpu_regs.p &= (uint8_t)~P_INTERRUPT;
    return 1;
}
