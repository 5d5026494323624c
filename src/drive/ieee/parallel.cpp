// The IEEE-488 bus lines and the bus traps.
#include "drive/ieee/parallel.h"

#include <cstring>

#include "core/maincpu.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/ieee/ieee.h"
#include "frame/log.h"
#include "storage/attach.h"
#include "storage/serial.h"

// Data lines are active low: 0xff means nobody pulls, and a 0 bit is a pulled line.
BYTE parallel_bus = 0xff;
// The control lines work the other way round from the data bus: each byte holds one bit per driver
// that pulls the line, so nonzero means pulled and 0 means released.
BYTE parallel_atn;
BYTE parallel_dav;
BYTE parallel_nrfd;
BYTE parallel_ndac;
BYTE parallel_eoi;

namespace {

enum { DRV_EMU, DRV_CPU, DRV_DRV0, DRV_DRV1, DRV_COUNT };
// Each driver's last output is kept apart, so one driver can let go without losing what the others
// put on the bus.
BYTE driver_bus[DRV_COUNT] = {0xff, 0xff, 0xff, 0xff};

// The order must match event_names, which is indexed by these values.
enum event_t { ATN_LOW, ATN_HIGH, DAV_LOW, DAV_HIGH, NDAC_LOW, NDAC_HIGH, NRFD_LOW, NRFD_HIGH };
constexpr const char *event_names[] = {"ATN low",  "ATN high",  "DAV low",  "DAV high",
                                       "NDAC low", "NDAC high", "NRFD low", "NRFD high"};

unsigned int traps_enabled;
parallel_trap_state_t state = PARALLEL_WAIT_ATN;
int trap_status;
BYTE par_devbyte;  // the current LISTEN/TALK byte
BYTE par_cmdbyte;  // the current secondary byte
BYTE name_buffer[256];
unsigned int name_length;
// One byte is held back for the zero that do_command writes after the name.
constexpr unsigned int NAME_MAX = sizeof name_buffer - 1;
void (*eof_callback)(void);
void (*attention_callback)(void);
void (*event_hook)(const char *);
log_t parallel_log = LOG_DEFAULT;

// Combines the drivers as wired lines do, where any 0 wins: 0xfe from one and 0xfd from another
// give 0xfc on the bus.
void set_driver_bus(int driver, BYTE b)
{
    driver_bus[driver] = b;
    parallel_bus = driver_bus[DRV_EMU] & driver_bus[DRV_CPU] & driver_bus[DRV_DRV0] & driver_bus[DRV_DRV1];
}

void fire(event_t ev);

// A line change fires its event only between released and pulled.
void line_changed(BYTE before, BYTE after, event_t low, event_t high)
{
    // The negations reduce both bytes to pulled or released. A second driver joining a pulled
    // line, 0x01 to 0x03, is no change and fires nothing.
    if (!traps_enabled || !before == !after) {
        return;
    }
    fire(after ? low : high);
}

// One driver's pull (set) or release (clear, through the mask of the others) of a line.
void set_line(BYTE &line, BYTE mask, event_t low, event_t high)
{
    const BYTE before = line;
    line |= mask;
    line_changed(before, line, low, high);
}

void clear_line(BYTE &line, BYTE mask, event_t low, event_t high)
{
    const BYTE before = line;
    line &= mask;
    line_changed(before, line, low, high);
}

// An enabled true drive serves the unit itself; the traps stay out of its way.
bool true_drive(unsigned int unit)
{
    if (unit < 8 || unit >= 8 + DRIVE_NUM) {
        return false;
    }
    drive_context_t *drv = drive_context[unit - 8];
    return drv != nullptr && drv->drive != nullptr && drv->drive->enable;
}

struct slot_t {
    serial_t *p;
    struct vdrive_s *vdrive;
};

// Units below 8 have no disk behind them and get a null vdrive.
slot_t slot_of(unsigned int unit)
{
    return {serial_device_get(unit), unit >= 8 ? file_system_get_vdrive(unit) : nullptr};
}

// The traps' own handshake actions, driving with bit 0x01.

void release_all(void)
{
    parallel_clr_dav(static_cast<BYTE>(~PARALLEL_EMU));
    parallel_clr_eoi(static_cast<BYTE>(~PARALLEL_EMU));
    parallel_clr_nrfd(static_cast<BYTE>(~PARALLEL_EMU));
    parallel_clr_ndac(static_cast<BYTE>(~PARALLEL_EMU));
    set_driver_bus(DRV_EMU, 0xff);
    trap_status = 0;
    // The state is set last because the releases above can fire events themselves, which are then
    // still judged by the old state.
    state = PARALLEL_WAIT_ATN;
}

void listen(void)
{
    // NDAC is pulled before NRFD is released, so the sender finds a listener present that has not
    // yet accepted anything.
    parallel_set_ndac(PARALLEL_EMU);
    parallel_clr_dav(static_cast<BYTE>(~PARALLEL_EMU));
    parallel_clr_eoi(static_cast<BYTE>(~PARALLEL_EMU));
    set_driver_bus(DRV_EMU, 0xff);
    parallel_clr_nrfd(static_cast<BYTE>(~PARALLEL_EMU));
    state = PARALLEL_IN1;
}

void accept_byte(void)
{
    parallel_set_nrfd(PARALLEL_EMU);
    // The bus is active low, so the byte is the complement of the lines: 0xd7 on the bus is 0x28,
    // LISTEN for device 8.
    BYTE b = static_cast<BYTE>(~parallel_bus);
    parallel_clr_ndac(static_cast<BYTE>(~PARALLEL_EMU));
    // While ATN is held the byte is a command, otherwise it is data for the current listener. The
    // status is kept until ATN is released, when end_of_command reads it.
    trap_status = parallel_atn ? parallel_trap_attention(b) : parallel_trap_sendbyte(b);
    state = PARALLEL_IN2;
}

void ready_again(void)
{
    // Back to the state before a byte: NDAC is pulled again first, then NRFD released to ask for
    // the next one.
    parallel_set_ndac(PARALLEL_EMU);
    parallel_clr_nrfd(static_cast<BYTE>(~PARALLEL_EMU));
    state = PARALLEL_IN1;
}

void talk(void)
{
    BYTE b = 0;
    // Only peeks at the byte; it stays buffered until byte_taken consumes it, so a listener that
    // drops out early loses nothing.
    int st = parallel_trap_receivebyte(&b, 1);
    set_driver_bus(DRV_EMU, static_cast<BYTE>(~b));
    if (st & SERIAL_ST_EOF) {
        parallel_set_eoi(PARALLEL_EMU);
    } else {
        parallel_clr_eoi(static_cast<BYTE>(~PARALLEL_EMU));
    }
    // DAV goes last, since it tells the listener that data and EOI are already valid.
    parallel_set_dav(PARALLEL_EMU);
    state = PARALLEL_OUT1A;
}

void talk_if_ready(void)
{
    // A pulled NRFD means the listener is busy, so the byte waits for NRFD_HIGH in PARALLEL_OUT1.
    if (parallel_nrfd) {
        state = PARALLEL_OUT1;
    } else {
        talk();
    }
}

void end_of_command(void)
{
    // Any status bit from the last command byte means no device here will answer, so the traps
    // leave the bus.
    if (trap_status & 0xff) {
        release_all();
        return;
    }
    // The status carries the LISTEN/TALK byte in bits 8 to 15, so this is its upper digit: 0x2800
    // gives 2, listen, and 0x4800 gives 4, talk. After UNLISTEN or UNTALK it is 0 and the bus is
    // released.
    switch ((trap_status >> 12) & 0x0f) {
        case 2:
            state = PARALLEL_IN1;
            break;
        case 4:
            // Turn around to talker: as release all, but the state is decided here.
            parallel_clr_dav(static_cast<BYTE>(~PARALLEL_EMU));
            parallel_clr_eoi(static_cast<BYTE>(~PARALLEL_EMU));
            parallel_clr_nrfd(static_cast<BYTE>(~PARALLEL_EMU));
            parallel_clr_ndac(static_cast<BYTE>(~PARALLEL_EMU));
            set_driver_bus(DRV_EMU, 0xff);
            trap_status = 0;
            // A pulled NDAC shows that a listener is already waiting; without one,
            // PARALLEL_OLD_PET waits for NDAC or NRFD to be pulled first.
            if (parallel_ndac) {
                talk_if_ready();
            } else {
                state = PARALLEL_OLD_PET;
            }
            break;
        default:
            release_all();
            break;
    }
}

void byte_taken(void)
{
    BYTE b = 0;
    parallel_clr_dav(static_cast<BYTE>(~PARALLEL_EMU));
    parallel_clr_eoi(static_cast<BYTE>(~PARALLEL_EMU));
    set_driver_bus(DRV_EMU, 0xff);
    // This call consumes the byte that talk only peeked at. Its status also carries end of file,
    // so the last byte ends the transfer through release_all.
    trap_status = parallel_trap_receivebyte(&b, 0);
    if (trap_status & 0xff) {
        release_all();
    } else {
        state = PARALLEL_OUT1;
    }
}

// Runs the trap state machine. The actions called here change lines and can re-enter this function
// before they return, which is why they assign the new state at their end.
void fire(event_t ev)
{
    if (event_hook != nullptr) {
        event_hook(event_names[ev]);
    }
    // A pulled ATN interrupts whatever is going on, so it is handled ahead of the state.
    if (ev == ATN_LOW) {
        listen();
        return;
    }
    switch (state) {
        case PARALLEL_WAIT_ATN:
            break;
        case PARALLEL_IN1:
            if (ev == ATN_HIGH) {
                end_of_command();
            } else if (ev == DAV_LOW) {
                accept_byte();
            }
            break;
        case PARALLEL_IN2:
            if (ev == ATN_HIGH) {
                release_all();
            } else if (ev == DAV_HIGH) {
                ready_again();
            }
            break;
        case PARALLEL_OLD_PET:
            if (ev == NDAC_LOW) {
                talk_if_ready();
            } else if (ev == NRFD_LOW) {
                talk();
            }
            break;
        case PARALLEL_OUT1:
            if (ev == NRFD_HIGH) {
                talk();
            }
            break;
        case PARALLEL_OUT1A:
            // NDAC released without NRFD pulled first is not an acceptance; the talker lets go of
            // the bus.
            if (ev == NDAC_HIGH) {
                release_all();
            } else if (ev == NRFD_LOW) {
                state = PARALLEL_OUT2;
            }
            break;
        case PARALLEL_OUT2:
            if (ev == NDAC_HIGH) {
                byte_taken();
            }
            break;
    }
}

// Completes the pending command (the command byte) on the addressed device.
int do_command(void)
{
    unsigned int unit = par_devbyte & 0x0f;
    unsigned int channel = par_cmdbyte & 0x0f;
    if (true_drive(unit)) {
        return SERIAL_ST_WRITE_NO_DEVICE;
    }
    slot_t s = slot_of(unit);
    if (!s.p->inuse) {
        return SERIAL_ST_DEVICE_NOT_PRESENT;
    }
    // OPEN and CLOSE discard a byte buffered from the channel's earlier use. A plain $6x command
    // keeps it, so an interrupted read resumes with the byte not yet taken.
    if ((par_cmdbyte & 0xf0) != 0x60) {
        s.p->ieeeok[channel] = 0;
    }
    int st = 0;
    switch (par_cmdbyte & 0xf0) {
        case 0xe0:
            s.p->isopen[channel] = 0;
            st = s.p->closef(s.vdrive, channel);
            break;
        case 0xf0:
            // In isopen, 0 is closed, 1 is waiting for a name and 2 is open. An empty name is
            // accepted only on channel 15.
            if (s.p->isopen[channel] != 0 && (name_length > 0 || channel == 15)) {
                // The channel is closed first in case an earlier file is still open on it.
                s.p->closef(s.vdrive, channel);
                s.p->isopen[channel] = 2;
                name_buffer[name_length] = 0;
                st = s.p->openf(s.vdrive, name_buffer, name_length, channel, nullptr);
                name_length = 0;
                if (st) {
                    s.p->isopen[channel] = 0;
                    s.p->closef(s.vdrive, channel);
                    log_error(parallel_log, "Cannot open file. Status $%02x.", static_cast<unsigned int>(st));
                }
            }
            if (s.p->flushf != nullptr) {
                s.p->flushf(s.vdrive, channel);
            }
            break;
        case 0x60:
            if (s.p->isopen[channel] == 0) {
                s.p->isopen[channel] = 2;
                st = s.p->openf(s.vdrive, nullptr, 0, channel, nullptr);
                for (unsigned int i = 0; i < name_length; i++) {
                    s.p->putf(s.vdrive, name_buffer[i], channel);
                }
                name_length = 0;
            }
            if (s.p->flushf != nullptr) {
                s.p->flushf(s.vdrive, channel);
            }
            if (st == 0 && (par_devbyte & 0xf0) == 0x40) {
                BYTE b;
                // Fetches the first byte while the TALK command is still being handled, so a read
                // error shows up in its status. End of file is masked out because that byte is
                // still to be sent.
                st = parallel_trap_receivebyte(&b, 1) & 0xff & ~SERIAL_ST_EOF;
            }
            break;
        default:
            log_error(parallel_log, "Unknown command %02X.", static_cast<unsigned int>(par_cmdbyte));
            return 0;
    }
    return st;
}

}  // namespace

void parallel_cpu_set_bus(BYTE b) { set_driver_bus(DRV_CPU, b); }
void parallel_drv0_set_bus(BYTE b) { set_driver_bus(DRV_DRV0, b); }
void parallel_drv1_set_bus(BYTE b) { set_driver_bus(DRV_DRV1, b); }

void parallel_set_dav(BYTE mask) { set_line(parallel_dav, mask, DAV_LOW, DAV_HIGH); }
void parallel_clr_dav(BYTE mask) { clear_line(parallel_dav, mask, DAV_LOW, DAV_HIGH); }
void parallel_set_nrfd(BYTE mask) { set_line(parallel_nrfd, mask, NRFD_LOW, NRFD_HIGH); }
void parallel_clr_nrfd(BYTE mask) { clear_line(parallel_nrfd, mask, NRFD_LOW, NRFD_HIGH); }
void parallel_set_ndac(BYTE mask) { set_line(parallel_ndac, mask, NDAC_LOW, NDAC_HIGH); }
void parallel_clr_ndac(BYTE mask) { clear_line(parallel_ndac, mask, NDAC_LOW, NDAC_HIGH); }
void parallel_set_eoi(BYTE mask) { parallel_eoi |= mask; }
void parallel_clr_eoi(BYTE mask) { parallel_eoi &= mask; }

void parallel_cpu_set_atn(BYTE st)
{
    // The drives must catch up to the present clock with the old ATN level before it changes, or
    // they would see the edge too early.
    drivecpu_execute_all(maincpu_clk);
    BYTE before = parallel_atn;
    if (st) {
        parallel_atn |= PARALLEL_CPU;
    } else {
        parallel_atn &= static_cast<BYTE>(~PARALLEL_CPU);
    }
    // Only a real change of level reaches the traps and the drives; writing the same level again
    // ends here.
    if (!before == !parallel_atn) {
        return;
    }
    if (traps_enabled) {
        fire(parallel_atn ? ATN_LOW : ATN_HIGH);
    }
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        if (drv != nullptr && drv->drive != nullptr && drv->drive->enable) {
            ieee_drive_parallel_set_atn(parallel_atn != 0, drv);
        }
    }
}

// Changes the bits alone: neither the traps nor the drives see an event.
void parallel_restore_set_atn(BYTE mask) { parallel_atn |= mask; }
void parallel_restore_clr_atn(BYTE mask) { parallel_atn &= mask; }

void parallel_bus_enable(unsigned int enable) { traps_enabled = enable; }
void parallel_trap_eof_callback_set(void (*func)(void)) { eof_callback = func; }
void parallel_trap_attention_callback_set(void (*func)(void)) { attention_callback = func; }

// Handles one byte sent under ATN. The result has the status in bits 0 to 7 and the current
// LISTEN/TALK byte above it, so TALK to device 8 without error returns 0x4800.
int parallel_trap_attention(int b)
{
    if (parallel_log == LOG_DEFAULT) {
        parallel_log = log_open("Parallel");
    }
    int st = 0;
    // UNLISTEN completes what the data bytes began: after $Fx the collected name opens the file,
    // and on channel 15 the pending command is flushed.
    if (b == 0x3f) {
        if (par_cmdbyte >= 0xf0 || (par_cmdbyte & 0x0f) == 15) {
            st = do_command();
        }
    } else {
        switch (b & 0xf0) {
            case 0x20:
            case 0x40:
                par_devbyte = static_cast<BYTE>(b);
                break;
            case 0x60:
            case 0xe0:
                par_cmdbyte = static_cast<BYTE>(b);
                st = do_command();
                break;
            case 0xf0: {
                par_cmdbyte = static_cast<BYTE>(b);
                // Marks the channel as waiting for a name, so parallel_trap_sendbyte collects the
                // bytes that follow instead of writing them to the device.
                serial_device_get(par_devbyte & 0x0f)->isopen[b & 0x0f] = 1;
                break;
            }
            default:
                break;
        }
    }
    unsigned int unit = par_devbyte & 0x0f;
    serial_t *p = serial_device_get(unit);
    bool served = !true_drive(unit);
    if (!served) {
        st = SERIAL_ST_WRITE_NO_DEVICE;
    }
    unsigned int kind = b & 0xf0;
    if (served && (b == 0x3f || kind == 0x20 || kind == 0x40 || kind == 0x60) && p->inuse && p->listenf != nullptr &&
        unit >= 8) {
        p->listenf(slot_of(unit).vdrive, par_cmdbyte & 0x0f);
    }
    // Cleared only after the device has been told, since the call above still needs the channel.
    if (b == 0x3f || b == 0x5f) {
        par_devbyte = 0;
        par_cmdbyte = 0;
    }
    if (attention_callback != nullptr) {
        attention_callback();
    }
    if (!p->inuse) {
        st |= SERIAL_ST_DEVICE_NOT_PRESENT;
    }
    return (st & 0xff) | (par_devbyte << 8);
}

int parallel_trap_sendbyte(BYTE data)
{
    unsigned int unit = par_devbyte & 0x0f;
    unsigned int channel = par_cmdbyte & 0x0f;
    if (true_drive(unit)) {
        return SERIAL_ST_WRITE_NO_DEVICE | (par_devbyte << 8);
    }
    slot_t s = slot_of(unit);
    if (!s.p->inuse) {
        return SERIAL_ST_WRITE_NO_DEVICE | (par_devbyte << 8);
    }
    int st = 0;
    if (s.p->isopen[channel] == 1) {
        // Bytes beyond 255 are dropped without an error status.
        if (name_length < NAME_MAX) {
            name_buffer[name_length++] = data;
        }
    } else {
        st = s.p->putf(s.vdrive, data, channel);
    }
    return (st & 0xff) | (par_devbyte << 8);
}

// Keeps one byte and its status per channel. A nonzero fake leaves them buffered, so repeated
// calls return the same byte; a zero fake returns it once more and then frees the slot for the
// next read.
int parallel_trap_receivebyte(BYTE *data, int fake)
{
    unsigned int unit = par_devbyte & 0x0f;
    unsigned int channel = par_cmdbyte & 0x0f;
    if (true_drive(unit)) {
        return SERIAL_ST_WRITE_NO_DEVICE | (par_devbyte << 8);
    }
    slot_t s = slot_of(unit);
    if (!s.p->inuse) {
        // Nobody to read from: no byte, and the talker gives up.
        *data = 0xff;
        return SERIAL_ST_WRITE_NO_DEVICE | (par_devbyte << 8);
    }
    if (!s.p->ieeeok[channel]) {
        s.p->ieeestatus[channel] = s.p->getf(s.vdrive, &s.p->ieeebyte[channel], channel);
        s.p->ieeeok[channel] = 1;
    }
    *data = s.p->ieeebyte[channel];
    int st = s.p->ieeestatus[channel];
    if (!fake) {
        s.p->ieeeok[channel] = 0;
    }
    if ((st & SERIAL_ST_EOF) && eof_callback != nullptr) {
        eof_callback();
    }
    return (st & 0xff) | (par_devbyte << 8);
}

parallel_trap_state_t parallel_trap_state(void) { return state; }

// Puts lines and trap state back to idle by direct assignment, so no events fire. The enable flag,
// callbacks and event hook stay as they were.
void parallel_reset(void)
{
    for (BYTE &b : driver_bus) {
        b = 0xff;
    }
    parallel_bus = 0xff;
    parallel_atn = parallel_dav = parallel_nrfd = parallel_ndac = parallel_eoi = 0;
    state = PARALLEL_WAIT_ATN;
    trap_status = 0;
    par_devbyte = par_cmdbyte = 0;
    name_length = 0;
}

void parallel_event_hook_set(void (*func)(const char *event)) { event_hook = func; }
