#ifndef ZUVO_TESTS_CART_CART_MACHINE_H
#define ZUVO_TESTS_CART_CART_MACHINE_H

// The booted machine the cartridge tests attach to: started once per test program, with a folder
// for the images; every test begins with no cartridge and no reset on attach.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cart/cartridge.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "frame/resources.h"
#include "support/c64machine.h"
#include "support/test_files.h"

// Whether the interrupt source "Cartridge" holds the NMI.
inline bool cart_nmi_held(void)
{
    interrupt_cpu_status_t *cs = maincpu_int_status;
    for (unsigned int i = 0; i < cs->num_ints; i++) {
        if (strcmp(cs->int_name[i], "Cartridge") == 0) {
            return (cs->pending_int[i] & IK_NMI) != 0;
        }
    }
    return false;
}

class CartMachine : public testing::Test {
protected:
    static inline bool started = false;
    static inline std::string dir;

    static std::string rom_dir(void)
    {
        return std::string(ZUVO_REFDATA) + "/roms";
    }

    static bool have_roms(void)
    {
        return access((rom_dir() + "/kernal").c_str(), R_OK) == 0;
    }

    // From a test suite's set-up; NAME names the image folder.
    static void start_machine(const char *name)
    {
        if (have_roms()) {
            started = c64machine_start(rom_dir().c_str()) == 0 && c64machine_run(3000000, nullptr, nullptr) == 0;
        }
        std::string tmpl = std::string("/tmp/zuvo-") + name + "-XXXXXX";
        dir = mkdtemp(tmpl.data());
    }

    // A derived set-up goes on only while !IsSkipped() && !HasFatalFailure().
    void SetUp() override
    {
        if (!have_roms()) {
            GTEST_SKIP() << "no ROM images in " << rom_dir();
        }
        ASSERT_TRUE(started);
        resources_set_int("CartridgeReset", 0);
        cartridge_detach_image(-1);
    }

    static std::string file(const std::string &name, const std::string &data)
    {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(write_file(path, data));
        return path;
    }

    // Each (file name, bytes) is refused, as a CRT file when the name ends in ".crt", else as a
    // raw image of the type, and leaves the main slot empty.
    template <size_t N>
    static void expect_refused(const std::string (&cases)[N][2], int raw_type)
    {
        for (const auto &c : cases) {
            SCOPED_TRACE(c[0]);
            int type = c[0].ends_with(".crt") ? CARTRIDGE_CRT : raw_type;
            EXPECT_EQ(cartridge_attach_image(type, file(c[0], c[1]).c_str()), -1);
            EXPECT_EQ(mem_cartridge_type, CARTRIDGE_NONE);
        }
    }
};

#endif
