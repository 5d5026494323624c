#ifndef ZUVO_TESTS_SUPPORT_SERIAL_FAKE_H
#define ZUVO_TESTS_SUPPORT_SERIAL_FAKE_H

// A serial device that records every call of its slot operations, serves reads from a byte
// string (end of file with the last byte) and keeps what it is sent. One per process.

#include <string>
#include <utility>
#include <vector>

#include "storage/serial.h"

struct serial_fake_t {
    unsigned int unit = 8;
    std::vector<std::string> calls;
    std::vector<BYTE> data;
    size_t pos = 0;
    std::vector<std::pair<unsigned int, BYTE>> written;  // secondary address, byte
    std::vector<BYTE> open_name;                         // the last name openf got
    int open_status = 0;
    int close_status = 0;
    int last_read_status = -1;
};

inline serial_fake_t serial_fake;

// Appends rather than joins: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
inline void serial_fake_record(const char *op, const std::string &arg, unsigned int secondary)
{
    std::string call(op);
    if (!arg.empty()) {
        call.append(" ").append(arg);
    }
    call.append(" ").append(std::to_string(secondary));
    serial_fake.calls.push_back(call);
}

inline int serial_fake_getf(struct vdrive_s *, BYTE *data, unsigned int secondary)
{
    serial_fake_record("getf", "", secondary);
    int st = SERIAL_ST_EOF;
    if (serial_fake.pos < serial_fake.data.size()) {
        *data = serial_fake.data[serial_fake.pos++];
        st = serial_fake.pos == serial_fake.data.size() ? SERIAL_ST_EOF : 0;
    } else {
        *data = 0x0d;
    }
    serial_fake.last_read_status = st;
    return st;
}

inline int serial_fake_putf(struct vdrive_s *, BYTE data, unsigned int secondary)
{
    serial_fake_record("putf", "", secondary);
    serial_fake.written.emplace_back(secondary, data);
    return 0;
}

inline int serial_fake_openf(struct vdrive_s *, const BYTE *name, unsigned int length, unsigned int secondary,
                             struct cbmdos_cmd_parse_s *)
{
    std::string shown = "-";
    if (name != nullptr) {
        shown.assign("\"").append((const char *)name, length).append("\"");
    }
    serial_fake_record("openf", shown, secondary);
    serial_fake.open_name.assign(name, name == nullptr ? name : name + length);
    return serial_fake.open_status;
}

inline int serial_fake_closef(struct vdrive_s *, unsigned int secondary)
{
    serial_fake_record("closef", "", secondary);
    return serial_fake.close_status;
}

inline void serial_fake_flushf(struct vdrive_s *, unsigned int secondary)
{
    serial_fake_record("flushf", "", secondary);
}

inline void serial_fake_listenf(struct vdrive_s *, unsigned int secondary)
{
    serial_fake_record("listenf", "", secondary);
}

// A fresh fake on the unit, as a virtual device.
inline int serial_fake_attach(unsigned int unit)
{
    serial_fake = serial_fake_t();
    serial_fake.unit = unit;
    serial_device_type_set(SERIAL_DEVICE_VIRT, unit);
    return machine_bus_device_attach(unit, "Fake device", serial_fake_getf, serial_fake_putf, serial_fake_openf,
                                     serial_fake_closef, serial_fake_flushf, serial_fake_listenf);
}

// The calls with runs of equal reads folded into one "getf N xK" entry.
inline std::vector<std::string> serial_fake_calls_folded(void)
{
    std::vector<std::string> out;
    size_t run = 0;
    for (size_t i = 0; i < serial_fake.calls.size(); i++) {
        const std::string &c = serial_fake.calls[i];
        bool read = c.rfind("getf", 0) == 0;
        if (read && i + 1 < serial_fake.calls.size() && serial_fake.calls[i + 1] == c) {
            run++;
            continue;
        }
        out.push_back(read ? std::string(c).append(" x").append(std::to_string(run + 1)) : c);
        run = 0;
    }
    return out;
}

#endif
