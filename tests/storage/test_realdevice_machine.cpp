// A real drive on unit 8 through the fake bus library (loaded here by its path, so that the
// machine's load by name finds it): a sector read over the bus sends the U1 command on channel
// 15 and returns the bytes the drive sends on channel 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "c64/c64fanout.h"
#include "frame/resources.h"
#include "storage/serial.h"
#include "support/c64machine.h"
#include "support/test_files.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string fake = std::string(ZUVO_BINARY_DIR) + "/opencbm-fake/libopencbm.so";
const std::string log_path = std::string(ZUVO_BINARY_DIR) + "/test_realdevice_machine.calls";
const std::string data_path = std::string(ZUVO_BINARY_DIR) + "/test_realdevice_machine.data";

TEST(RealDeviceMachine, SectorReadSendsU1AndReadsChannel2)
{
    if (access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
    void *lib = dlopen(fake.c_str(), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    std::string sector(256, '\0');
    for (int i = 0; i < 256; i++) {
        sector[i] = (char)(i * 7 + 1);
    }
    write_file(data_path, sector);
    unlink(log_path.c_str());
    setenv("ZUVO_OPENCBM_LOG", log_path.c_str(), 1);
    setenv("ZUVO_OPENCBM_DATA", data_path.c_str(), 1);
    ASSERT_EQ(c64machine_start(roms.c_str()), 0);
    ASSERT_EQ(resources_set_int("FileSystemDevice8", 2), 0);
    int value = 0;
    resources_get_int("FileSystemDevice8", &value);
    ASSERT_EQ(value, 2);
    ASSERT_EQ(serial_device_type_get(8), SERIAL_DEVICE_REAL);

    BYTE buf[256] = {};
    ASSERT_EQ(machine_bus_lib_read_sector(8, 18, 0, buf), 0);
    EXPECT_EQ(std::string((const char *)buf, 256), sector);

    // The calls, the written bytes joined into the text they spell.
    std::string calls = read_file(log_path), text;
    size_t at = calls.find("cbm_open(8,15)");
    ASSERT_NE(at, std::string::npos) << calls;
    for (size_t p = calls.find("cbm_raw_write(\"", at); p != std::string::npos && p < calls.find("cbm_unlisten", at);
         p = calls.find("cbm_raw_write(\"", p + 1)) {
        text.push_back(calls[p + 15]);
    }
    EXPECT_EQ(text, "U1 2 0 18 0");
    EXPECT_NE(calls.find("cbm_open(8,2)\ncbm_raw_write(\"#\")\ncbm_unlisten"), std::string::npos) << calls;
    EXPECT_NE(calls.find("cbm_talk(8,2)"), std::string::npos) << calls;
    EXPECT_NE(calls.find("cbm_close(8,15)"), std::string::npos) << calls;
    EXPECT_NE(calls.find("cbm_close(8,2)"), std::string::npos) << calls;
}

}  // namespace
