// The serial dispatcher and the byte protocol behind it for every unit that is not a real drive:
// names are collected per OPEN, channels open when the name phase ends, and each data byte goes
// through the slot's operations.

#include "storage/serial.h"

#include "frame/log.h"
#include "storage/attach.h"
#include "storage/realdevice.h"

namespace {

log_t fsdrive_log = LOG_ERR;

// One name buffer for all units: at most 255 name bytes and the terminating zero.
BYTE fsdrive_name_buffer[256];
// Counts the bytes collected so far, whichever unit they are for. It goes back to 0 after an open
// and at reset, so one name phase has to end before another begins.
unsigned int fsdrive_name_length;

// Leaves the last byte for the zero that fsdrive_command writes at index fsdrive_name_length,
// which can reach 255.
constexpr unsigned int FSDRIVE_NAME_MAX = sizeof fsdrive_name_buffer - 1;

struct unit_ref_t {
    serial_t *p;
    // Null for units below 8, so the operations in those slots must accept a null context.
    struct vdrive_s *vdrive;
    unsigned int unit;
};

// Drops everything above the low four bits: $28 gives unit 8 with its drive context, $24 gives
// unit 4 with null.
unit_ref_t unit_ref(unsigned int device)
{
    unsigned int unit = device & 0x0f;
    return {serial_device_get(unit), unit >= 8 ? file_system_get_vdrive(unit) : nullptr, unit};
}

bool is_real(unsigned int device)
{
    return serial_device_type_get(device & 0x0f) == SERIAL_DEVICE_REAL;
}

void fsdrive_init(void)
{
    fsdrive_log = log_open("FSDrive");
}

// Closes the channels of every unit in use, including one still collecting its name (state 1). The
// state is cleared before closef runs.
void fsdrive_reset(void)
{
    for (unsigned int unit = 0; unit < SERIAL_MAXDEVICES; unit++) {
        serial_t *p = serial_device_get(unit);
        if (!p->inuse) {
            continue;
        }
        struct vdrive_s *vdrive = unit >= 8 ? file_system_get_vdrive(unit) : nullptr;
        for (unsigned int sa = 0; sa < SERIAL_CHANNELS; sa++) {
            if (p->isopen[sa]) {
                p->isopen[sa] = 0;
                p->closef(vdrive, sa);
            }
        }
    }
    // A name cut off by the reset must not become the front of the next one.
    fsdrive_name_length = 0;
}

// Runs the secondary address as a command and returns the status of the operation. The high nibble
// picks the action, the low one the channel: $E2 closes channel 2, $F2 opens it under the
// collected name, $62 addresses it for data. Any other high nibble is logged and returns 0 without
// a flush.
BYTE fsdrive_command(unsigned int device, BYTE secondary)
{
    unit_ref_t u = unit_ref(device);
    unsigned int sa = secondary & 0x0f;
    int st = 0;

    if ((secondary & 0xf0) != 0x60) {
        u.p->nextok[sa] = 0;
    }
    switch (secondary & 0xf0) {
    case 0xe0:
        u.p->isopen[sa] = 0;
        return (BYTE)u.p->closef(u.vdrive, sa);
    case 0xf0:
        // An empty name opens only channel 15. On other channels the state stays 1, and the $60
        // case then opens them without a name.
        if (u.p->isopen[sa] && (fsdrive_name_length > 0 || sa == 15)) {
            u.p->closef(u.vdrive, sa);
            u.p->isopen[sa] = 2;
            fsdrive_name_buffer[fsdrive_name_length] = 0;
            st = u.p->openf(u.vdrive, fsdrive_name_buffer, fsdrive_name_length, sa, nullptr);
            fsdrive_name_length = 0;
            if (st != 0) {
                // Back to closed, so fsdrive_reset passes over it; the status still reaches the
                // caller.
                u.p->isopen[sa] = 0;
                u.p->closef(u.vdrive, sa);
                log_error(fsdrive_log, "Cannot open file. Status $%02x.", (unsigned int)(st & 0xff));
            }
        }
        break;
    case 0x60:
        // An OPEN whose name phase was not ended by an UNLISTEN, or one without a name.
        if (u.p->isopen[sa] == 1) {
            u.p->isopen[sa] = 2;
            // The name goes in as data: openf gets null and length 0, then putf receives the
            // collected bytes in order. Only openf's status is returned.
            st = u.p->openf(u.vdrive, nullptr, 0, sa, nullptr);
            for (unsigned int i = 0; i < fsdrive_name_length; i++) {
                u.p->putf(u.vdrive, fsdrive_name_buffer[i], sa);
            }
            fsdrive_name_length = 0;
        }
        break;
    default:
        log_error(fsdrive_log, "Unknown command %02X.", (unsigned int)secondary);
        return 0;
    }
    if (u.p->flushf != nullptr) {
        u.p->flushf(u.vdrive, sa);
    }
    return (BYTE)st;
}

// Touches no device yet: state 1 makes fsdrive_write collect the following bytes as the name,
// until UNLISTEN or data addressing opens the channel. No status is reported.
void fsdrive_open(unsigned int device, BYTE secondary, serial_status_cb_t *)
{
    serial_device_get(device & 0x0f)->isopen[secondary & 0x0f] = 1;
}

void fsdrive_close(unsigned int device, BYTE secondary, serial_status_cb_t *st_func)
{
    st_func(fsdrive_command(device, secondary));
}

// The command comes first because it may still have to open the channel; listenf is told
// afterwards, for units from 8 up.
void fsdrive_listentalk(unsigned int device, BYTE secondary, serial_status_cb_t *st_func)
{
    st_func(fsdrive_command(device, secondary));
    unit_ref_t u = unit_ref(device);
    if (u.unit >= 8 && u.p->listenf != nullptr) {
        u.p->listenf(u.vdrive, secondary & 0x0f);
    }
}

// With $F2 the name is complete, so the command opens the channel. With $6F the command reaches
// flushf, which marks the end of what was written to channel 15. With $62 only listenf is called
// and no status is reported.
void fsdrive_unlisten(unsigned int device, BYTE secondary, serial_status_cb_t *st_func)
{
    unsigned int sa = secondary & 0x0f;
    if ((secondary & 0xf0) == 0xf0 || sa == 15) {
        st_func(fsdrive_command(device, secondary));
        serial_device_get(device & 0x0f)->nextok[sa] = 0;
        return;
    }
    unit_ref_t u = unit_ref(device);
    if (u.unit >= 8 && u.p->listenf != nullptr) {
        u.p->listenf(u.vdrive, sa);
    }
}

void fsdrive_untalk(unsigned int, BYTE, serial_status_cb_t *)
{
}

void fsdrive_write(unsigned int device, BYTE secondary, BYTE data, serial_status_cb_t *st_func)
{
    unit_ref_t u = unit_ref(device);
    unsigned int sa = secondary & 0x0f;
    if (!u.p->inuse) {
        st_func(SERIAL_ST_WRITE_NO_DEVICE);
        return;
    }
    if (u.p->isopen[sa] == 1) {
        // Bytes past the 255th are dropped without a status, so a longer name is cut, not refused.
        if (fsdrive_name_length < FSDRIVE_NAME_MAX) {
            fsdrive_name_buffer[fsdrive_name_length++] = data;
        }
        return;
    }
    st_func((BYTE)u.p->putf(u.vdrive, data, sa));
}

// Fetches one byte per call through the slot's nextbyte entry. getf runs before inuse is looked
// at, so even an unused slot needs a callable getf.
BYTE fsdrive_read(unsigned int device, BYTE secondary, serial_status_cb_t *st_func)
{
    unit_ref_t u = unit_ref(device);
    unsigned int sa = secondary & 0x0f;
    int st = u.p->getf(u.vdrive, &u.p->nextbyte[sa], sa);
    u.p->nextok[sa] = 0;
    st_func((BYTE)st);
    // Without a device the byte means nothing (the status says so); give 0, not a stale byte.
    return u.p->inuse ? u.p->nextbyte[sa] : 0;
}

}  // namespace

int serial_iec_bus_init(void)
{
    fsdrive_init();
    realdevice_init();
    return 0;
}

void serial_iec_bus_reset(void)
{
    fsdrive_reset();
    realdevice_reset();
}

void serial_iec_bus_open(unsigned int device, BYTE secondary, serial_status_cb_t *st_func)
{
    if (is_real(device)) {
        realdevice_open(device, secondary, st_func);
    } else {
        fsdrive_open(device, secondary, st_func);
    }
}

void serial_iec_bus_close(unsigned int device, BYTE secondary, serial_status_cb_t *st_func)
{
    if (is_real(device)) {
        realdevice_close(device, secondary, st_func);
    } else {
        fsdrive_close(device, secondary, st_func);
    }
}

void serial_iec_bus_listen(unsigned int device, BYTE secondary, serial_status_cb_t *st_func)
{
    if (is_real(device)) {
        realdevice_listen(device, secondary, st_func);
    } else {
        fsdrive_listentalk(device, secondary, st_func);
    }
}

void serial_iec_bus_talk(unsigned int device, BYTE secondary, serial_status_cb_t *st_func)
{
    if (is_real(device)) {
        realdevice_talk(device, secondary, st_func);
    } else {
        fsdrive_listentalk(device, secondary, st_func);
    }
}

void serial_iec_bus_unlisten(unsigned int device, BYTE secondary, serial_status_cb_t *st_func)
{
    if (is_real(device)) {
        // The real-drive layer gets neither unit nor channel here, nor at UNTALK or for single
        // bytes; it has them only from open, close, listen and talk.
        realdevice_unlisten(st_func);
    } else {
        fsdrive_unlisten(device, secondary, st_func);
    }
}

void serial_iec_bus_untalk(unsigned int device, BYTE secondary, serial_status_cb_t *st_func)
{
    if (is_real(device)) {
        realdevice_untalk(st_func);
    } else {
        fsdrive_untalk(device, secondary, st_func);
    }
}

BYTE serial_iec_bus_read(unsigned int device, BYTE secondary, serial_status_cb_t *st_func)
{
    if (is_real(device)) {
        return realdevice_read(st_func);
    }
    return fsdrive_read(device, secondary, st_func);
}

void serial_iec_bus_write(unsigned int device, BYTE secondary, BYTE data, serial_status_cb_t *st_func)
{
    if (is_real(device)) {
        realdevice_write(data, st_func);
    } else {
        fsdrive_write(device, secondary, data, st_func);
    }
}
