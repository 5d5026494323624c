// Arbitrary line changes and clock steps against the line-level IEC device on unit 8, with a
// device in its slot that serves a few bytes. Each input byte pair is the computer's lines
// (bit 0 ATN, bit 1 CLK, bit 2 DATA, 1 released; bit 3: one long step without polling between)
// and the step in microseconds. The first byte picks a scripted start, so that the random part
// also begins inside a listener or talker transfer. Afterwards an UNLISTEN and an UNTALK must end
// every role.
#include <cstdint>
#include <cstdlib>

#include "frame/log.h"
#include "frame/resources.h"
#include "storage/iecdevice.h"
#include "storage/serial.h"
#include "support/iec_fake_bus.h"
#include "support/serial_fake.h"

namespace {

void setup(void)
{
    static bool done;
    if (done) {
        return;
    }
    done = true;
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    resources_init("C64");
    machine_bus_init();
    serial_iec_bus_init();
    serial_iec_device_resources_init();
    serial_iec_device_init();
    serial_iec_device_set_machine_parameter(1000000);
    resources_set_int("IECDevice8", 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    serial_fake_attach(8);
    serial_fake.data = {0x01, 0x08, 0x42};
    serial_iec_device_reset();
    serial_iec_bus_reset();

    iec_fake_bus_t bus;
    if (size == 0) {
        return 0;
    }
    const unsigned int start = data[0] % 4;
    if (start >= 1) {
        bus.attention({0x28, 0xf2});
        bus.release_atn();
    }
    if (start >= 2) {
        bus.send_byte('X', true);
        bus.attention({0x3f});
        bus.release_all();
        bus.attention({0x48, 0x62});
        bus.turnaround();
    }
    if (start >= 3) {
        BYTE b;
        bool eoi;
        bus.receive_byte(&b, &eoi);
    }
    for (size_t i = 1; i + 1 < size; i += 2) {
        const BYTE lines = data[i];
        bus.atn = lines & 1;
        bus.clk = (lines >> 1) & 1;
        bus.data = (lines >> 2) & 1;
        if (lines & 8) {
            bus.clock += (CLOCK)data[i + 1] * 64;
            bus.poll();
        } else {
            bus.tick(data[i + 1]);
        }
    }

    bus.release_all();
    bus.attention({0x3f});
    bus.release_all();
    bus.attention({0x5f});
    bus.release_all();
    if (serial_iec_device_get(8)->flags != 0 || bus.drive != 0xc0) {
        abort();
    }
    return 0;
}
