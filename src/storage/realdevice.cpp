// Real drives on the host's serial bus through the bus library, which is loaded by name when a
// unit is switched to one; and a small channel layer that reads a listing or a sector from any
// bus unit through the dispatcher.

#include "storage/realdevice.h"

#include <cstdio>
#include <cstring>

#include "core/vsync.h"
#include "frame/archdep.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/util.h"

namespace {

// The order is fixed: opencbmlib_open casts each symbol by its index here, so entry 7 must stay
// the raw read and entry 8 the raw write.
const char *const opencbm_names[13] = {
    "cbm_driver_open", "cbm_driver_close", "cbm_get_driver_name", "cbm_listen", "cbm_talk",
    "cbm_open", "cbm_close", "cbm_raw_read", "cbm_raw_write", "cbm_unlisten", "cbm_untalk",
    "cbm_get_eoi", "cbm_reset",
};

// Null means not loaded; opencbmlib_open and opencbmlib_close go by this handle.
void *opencbm_so;
opencbm_functions_t opencbmlib;
// Valid only while realdevice_enabled is set.
cbm_file_t realdevice_fd;
int realdevice_available;
int realdevice_enabled;
log_t realdevice_log = LOG_ERR;

// Channel layer state.
int iec_listening;
// At most one of the two flags is set, since reading ends a listen first and writing ends a talk.
// They cover the whole layer, not one unit or channel, so a transfer has to be closed before
// another unit is used.
int iec_talking;
BYTE iec_last_status;

// Passed to the dispatcher as its status callback. Each report replaces the one before, and
// serial_iec_read and serial_iec_write return the latest.
void iec_status(BYTE st)
{
    iec_last_status = st;
}

unsigned int unit_of(unsigned int device)
{
    // Drops the command bits: 0x28 and 0x48 both give unit 8.
    return device & 0x0f;
}

unsigned int secondary_of(BYTE secondary)
{
    // Keeps the channel number: 0x6f gives 15.
    return secondary & 0x0f;
}

// Ends whichever role is still open on the bus; with neither flag set it does nothing.
void end_listen_and_talk(unsigned int unit, unsigned int secondary)
{
    if (iec_listening) {
        serial_iec_bus_unlisten(unit, (BYTE)secondary, iec_status);
        iec_listening = 0;
    }
    if (iec_talking) {
        serial_iec_bus_untalk(unit, (BYTE)secondary, iec_status);
        iec_talking = 0;
    }
}

}  // namespace

int opencbmlib_open(opencbm_functions_t *functions)
{
    // A loaded library counts as success and functions is not filled again, so callers must pass
    // the table that the first load filled.
    if (opencbm_so != nullptr) {
        return 0;
    }
    opencbm_so = zuvo_dynlib_open("libopencbm.so");
    if (opencbm_so == nullptr) {
        log_verbose("opening dynamic library libopencbm.so failed!");
        return -1;
    }
    void *symbols[13];
    int missing = 0;
    // The loop goes on after a missing symbol, so the log names every one that is absent.
    for (unsigned int i = 0; i < 13; i++) {
        symbols[i] = zuvo_dynlib_symbol(opencbm_so, opencbm_names[i]);
        if (symbols[i] == nullptr) {
            log_debug("symbol %s failed!", opencbm_names[i]);
            missing = 1;
        }
    }
    // A library without all of them is not used: nothing may be called through a null pointer.
    if (missing) {
        // Closing also clears the handle, so a later call tries the load again instead of
        // reporting success.
        opencbmlib_close();
        return -1;
    }
    // The symbols are untyped pointers and the compiler cannot check these casts; each must agree
    // with its member in opencbm_functions_t.
    functions->p_cbm_driver_open = reinterpret_cast<int (*)(cbm_file_t *, int)>(symbols[0]);
    functions->p_cbm_driver_close = reinterpret_cast<void (*)(cbm_file_t)>(symbols[1]);
    functions->p_cbm_get_driver_name = reinterpret_cast<const char *(*)(int)>(symbols[2]);
    functions->p_cbm_listen = reinterpret_cast<int (*)(cbm_file_t, BYTE, BYTE)>(symbols[3]);
    functions->p_cbm_talk = reinterpret_cast<int (*)(cbm_file_t, BYTE, BYTE)>(symbols[4]);
    functions->p_cbm_open = reinterpret_cast<int (*)(cbm_file_t, BYTE, BYTE, const void *, size_t)>(symbols[5]);
    functions->p_cbm_close = reinterpret_cast<int (*)(cbm_file_t, BYTE, BYTE)>(symbols[6]);
    functions->p_cbm_raw_read = reinterpret_cast<int (*)(cbm_file_t, void *, size_t)>(symbols[7]);
    functions->p_cbm_raw_write = reinterpret_cast<int (*)(cbm_file_t, const void *, size_t)>(symbols[8]);
    functions->p_cbm_unlisten = reinterpret_cast<int (*)(cbm_file_t)>(symbols[9]);
    functions->p_cbm_untalk = reinterpret_cast<int (*)(cbm_file_t)>(symbols[10]);
    functions->p_cbm_get_eoi = reinterpret_cast<int (*)(cbm_file_t)>(symbols[11]);
    functions->p_cbm_reset = reinterpret_cast<int (*)(cbm_file_t)>(symbols[12]);
    log_verbose("sucessfully loaded libopencbm.so");
    return 0;
}

int opencbmlib_close(void)
{
    int rc = 0;
    if (opencbm_so != nullptr) {
        rc = zuvo_dynlib_close(opencbm_so);
        if (rc != 0) {
            log_debug("closing dynamic library libopencbm.so failed!");
        }
    }
    // The handle is dropped even if closing failed, so the next open starts with a fresh load.
    opencbm_so = nullptr;
    return rc;
}

void realdevice_init(void)
{
    realdevice_log = log_open("Real Device");
    // A failed load is no error at start-up; realdevice_enable tries again when a real drive is
    // wanted.
    if (opencbmlib_open(&opencbmlib) >= 0) {
        realdevice_available = 1;
    }
}

int realdevice_enable(void)
{
    // Loads the library if start-up could not, or if realdevice_disable has unloaded it since.
    if (opencbmlib_open(&opencbmlib) >= 0) {
        realdevice_available = 1;
    } else if (!realdevice_available) {
        log_message(realdevice_log, "Real device emulation is not available!");
        return -1;
    }
    // With the driver already open, another open would overwrite the handle in realdevice_fd.
    if (realdevice_enabled) {
        return 0;
    }
    if (opencbmlib.p_cbm_driver_open(&realdevice_fd, 0) != 0) {
        log_message(realdevice_log, "Cannot open %s, realdevice not available!", opencbmlib.p_cbm_get_driver_name(0));
        return -1;
    }
    realdevice_enabled = 1;
    log_message(realdevice_log, "%s opened.", opencbmlib.p_cbm_get_driver_name(0));
    return 0;
}

void realdevice_disable(void)
{
    // The driver has to be closed, and its name logged, before the library goes: the function
    // pointers lead into the library and are not valid after it is unloaded.
    if (realdevice_enabled) {
        opencbmlib.p_cbm_driver_close(realdevice_fd);
        realdevice_enabled = 0;
        log_message(realdevice_log, "%s closed.", opencbmlib.p_cbm_get_driver_name(0));
    }
    opencbmlib_close();
    realdevice_available = 0;
}

void realdevice_reset(void)
{
    if (realdevice_enabled) {
        opencbmlib.p_cbm_reset(realdevice_fd);
    }
}

// The bus operations run only with the driver open: units of type 2 exist only then.
void realdevice_open(unsigned int device, BYTE secondary, serial_status_cb_t *)
{
    // The call waits for real hardware, so the speed evaluation is suspended first, here and in
    // the operations below.
    vsync_suspend_speed_eval();
    if (realdevice_enabled) {
        // No file name is passed; its bytes follow one at a time through realdevice_write. The
        // status callback goes unused here and in the operations up to realdevice_untalk, so only
        // reads and writes report a status.
        opencbmlib.p_cbm_open(realdevice_fd, (BYTE)unit_of(device), (BYTE)secondary_of(secondary), nullptr, 0);
    }
}

void realdevice_close(unsigned int device, BYTE secondary, serial_status_cb_t *)
{
    vsync_suspend_speed_eval();
    if (realdevice_enabled) {
        opencbmlib.p_cbm_close(realdevice_fd, (BYTE)unit_of(device), (BYTE)secondary_of(secondary));
    }
}

void realdevice_listen(unsigned int device, BYTE secondary, serial_status_cb_t *)
{
    vsync_suspend_speed_eval();
    if (realdevice_enabled) {
        opencbmlib.p_cbm_listen(realdevice_fd, (BYTE)unit_of(device), (BYTE)secondary_of(secondary));
    }
}

void realdevice_talk(unsigned int device, BYTE secondary, serial_status_cb_t *)
{
    vsync_suspend_speed_eval();
    if (realdevice_enabled) {
        opencbmlib.p_cbm_talk(realdevice_fd, (BYTE)unit_of(device), (BYTE)secondary_of(secondary));
    }
}

void realdevice_unlisten(serial_status_cb_t *)
{
    vsync_suspend_speed_eval();
    if (realdevice_enabled) {
        opencbmlib.p_cbm_unlisten(realdevice_fd);
    }
}

void realdevice_untalk(serial_status_cb_t *)
{
    vsync_suspend_speed_eval();
    if (realdevice_enabled) {
        opencbmlib.p_cbm_untalk(realdevice_fd);
    }
}

BYTE realdevice_read(serial_status_cb_t *st_func)
{
    vsync_suspend_speed_eval();
    BYTE data = 0;
    // With the driver closed the caller gets a zero byte and a read timeout.
    BYTE st = SERIAL_ST_READ_TIMEOUT;
    if (realdevice_enabled) {
        st = opencbmlib.p_cbm_raw_read(realdevice_fd, &data, 1) == 1 ? 0 : SERIAL_ST_READ_TIMEOUT;
        // The end mark is asked for after the read because it belongs to the byte just received. A
        // last byte thus comes with the EOF status and is still good data.
        if (opencbmlib.p_cbm_get_eoi(realdevice_fd)) {
            st |= SERIAL_ST_EOF;
        }
    }
    st_func(st);
    return data;
}

void realdevice_write(BYTE data, serial_status_cb_t *st_func)
{
    vsync_suspend_speed_eval();
    // This status stands unless the driver is open and takes exactly one byte.
    BYTE st = SERIAL_ST_WRITE_NO_DEVICE;
    if (realdevice_enabled && opencbmlib.p_cbm_raw_write(realdevice_fd, &data, 1) == 1) {
        st = 0;
    }
    st_func(st);
}

int serial_iec_open(unsigned int unit, unsigned int secondary, const char *name, unsigned int length)
{
    serial_iec_bus_open(unit, (BYTE)secondary, iec_status);
    // The name goes out as data bytes counted by length, so it needs no terminating zero. The
    // unlisten afterwards marks its end.
    for (unsigned int i = 0; i < length; i++) {
        serial_iec_bus_write(unit, (BYTE)secondary, (BYTE)name[i], iec_status);
    }
    serial_iec_bus_unlisten(unit, (BYTE)secondary, iec_status);
    return 0;
}

int serial_iec_read(unsigned int unit, unsigned int secondary, BYTE *data)
{
    // The unit cannot listen and talk at once, so a write still in progress is ended before the
    // direction changes.
    if (iec_listening) {
        serial_iec_bus_unlisten(unit, (BYTE)secondary, iec_status);
        iec_listening = 0;
    }
    if (!iec_talking) {
        // Adding 0x40 forms the TALK byte, 0x48 for unit 8. It is sent once, and further reads go
        // on in the same talk.
        serial_iec_bus_talk(unit + 0x40, (BYTE)secondary, iec_status);
        iec_talking = 1;
    }
    *data = serial_iec_bus_read(unit, (BYTE)secondary, iec_status);
    // A nonzero status does not always mean a lost byte: EOF comes together with the last one.
    return iec_last_status;
}

int serial_iec_write(unsigned int unit, unsigned int secondary, BYTE data)
{
    if (iec_talking) {
        serial_iec_bus_untalk(unit, (BYTE)secondary, iec_status);
        iec_talking = 0;
    }
    if (!iec_listening) {
        // Adding 0x20 forms the LISTEN byte, 0x28 for unit 8, sent once for a run of writes.
        serial_iec_bus_listen(unit + 0x20, (BYTE)secondary, iec_status);
        iec_listening = 1;
    }
    serial_iec_bus_write(unit, (BYTE)secondary, data, iec_status);
    return iec_last_status;
}

int serial_iec_close(unsigned int unit, unsigned int secondary)
{
    // The bus is released first, so the close does not arrive in the middle of a transfer.
    end_listen_and_talk(unit, secondary);
    serial_iec_bus_close(unit, (BYTE)secondary, iec_status);
    return 0;
}

int serial_iec_lib_directory(unsigned int unit, const char *pattern, BYTE **buf)
{
    BYTE *data = nullptr;
    size_t used = 0, capacity = 0;
    serial_iec_open(unit, 0, pattern, (unsigned int)strlen(pattern));
    int failed = 0;
    for (;;) {
        BYTE b = 0;
        int st = serial_iec_read(unit, 0, &b);
        // The byte is stored before the status is looked at, because the last byte of a listing
        // arrives with EOF set.
        data = util_bufcat(data, &used, &capacity, &b, 1);
        if (st != 0) {
            // A unit that is not there, or a listing that never came, lists nothing.
            failed = (st & (SERIAL_ST_DEVICE_NOT_PRESENT | SERIAL_ST_READ_TIMEOUT)) != 0;
            break;
        }
    }
    serial_iec_close(unit, 0);
    // A failure discards what was read so far: the caller gets length 0 and a null buffer. An end
    // by EOF alone keeps the data.
    if (failed) {
        lib_free(data);
        data = nullptr;
        used = 0;
    }
    *buf = data;
    return (int)used;
}

int serial_iec_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector, BYTE *buf)
{
    char command[32];
    // The command names channel 2, drive 0, the track and the sector: track 18, sector 0 gives "U1
    // 2 0 18 0".
    snprintf(command, sizeof command, "U1 2 0 %u %u", track, sector);
    // "#" reserves a drive buffer for channel 2. It has to be open before the command on channel
    // 15 refers to it.
    serial_iec_open(unit, 2, "#", 1);
    serial_iec_open(unit, 15, command, (unsigned int)strlen(command));
    // A unit that is not there, or bytes that never came, are no sector.
    int failed = 0;
    // All 256 bytes are asked for even after a failure, so buf may hold unusable bytes when the
    // result is -1. EOF on the last byte is no failure.
    for (unsigned int i = 0; i < 256; i++) {
        if (serial_iec_read(unit, 2, &buf[i]) & (SERIAL_ST_DEVICE_NOT_PRESENT | SERIAL_ST_READ_TIMEOUT)) {
            failed = 1;
        }
    }
    serial_iec_close(unit, 15);
    serial_iec_close(unit, 2);
    return failed ? -1 : 0;
}

int serial_iec_lib_write_sector(unsigned int, unsigned int, unsigned int, BYTE *)
{
    return 0;
}
