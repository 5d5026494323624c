#ifndef ZUVO_TESTS_CART_FREEZER_PORT_H
#define ZUVO_TESTS_CART_FREEZER_PORT_H

// The freezer tests' view of the port: the lines, banks, cartridge RAM and the "Cartridge" NMI as
// one row, images whose 8 KiB pieces tell themselves apart, and a fixture that attaches and
// powers a cartridge up on the booted machine.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cart_machine.h"
#include "cart/cartridge.h"
#include "core/snapshot.h"
#include "support/test_files.h"

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

// Every byte of 8 KiB piece k of an image is $A0 + k, so one read tells which piece shows.
inline std::string image(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++) {
        s[i] = (char)(0xa0 + (i >> 13));
    }
    return s;
}

// The port as a row: lines, banks, cartridge RAM, NMI.
struct port_t {
    int exrom, game, u1, u2, roml, romh, ram, nmi;
    bool operator==(const port_t &) const = default;
};

inline port_t port(void)
{
    return {cart_export.exrom, cart_export.game, cart_export.ultimax_phi1, cart_export.ultimax_phi2,
            roml_bank, romh_bank, export_ram, cart_nmi_held() ? 1 : 0};
}

inline std::ostream &operator<<(std::ostream &o, const port_t &p)
{
    return o << "exrom " << p.exrom << " game " << p.game << " ultimax " << p.u1 << p.u2 << " banks " << p.roml
             << "/" << p.romh << " ram " << p.ram << " nmi " << p.nmi;
}

// Modes as lines (exrom, game, phi1 ultimax, phi2 ultimax).
inline constexpr int G8K[] = {1, 0}, G16K[] = {1, 1}, OFF[] = {0, 0}, ULTI[] = {0, 1};

inline port_t lines(const int *m, int u1, int u2, int bank, int ram, int nmi)
{
    return {m[0], m[1], u1, u2, bank, bank, ram, nmi};
}

inline void freeze(void (*fn)(void))
{
    cartridge_trigger_freeze_nmi_only();
    fn();
}

inline void release(void)
{
    cartridge_release_freeze();
}

class FreezerMachine : public CartMachine {
protected:
    void SetUp() override
    {
        CartMachine::SetUp();
        if (!IsSkipped() && !HasFatalFailure()) {
            release();
        }
    }

    void TearDown() override
    {
        if (!started) {
            return;  // skipped: no machine to put back
        }
        cartridge_detach_image(-1);
        release();
    }

    // The snapshot file `bad` is refused over a generic 8K cartridge, which stays as it was.
    static void expect_refused(const std::string &path, const std::string &bad);

    // Attaches a raw image and powers the cartridge up.
    static void attach(int type, size_t size)
    {
        ASSERT_EQ(cartridge_attach_image(type, file("img" + std::to_string(type), image(size)).c_str()), 0);
        cartridge_reset();
        cartridge_init_config();
    }
};

// A snapshot file with the module at `at` one byte short: its last byte taken out, its size told.
inline std::string module_cut(std::string file, size_t at)
{
    DWORD size = (BYTE)file[at + 18] | (BYTE)file[at + 19] << 8 | (BYTE)file[at + 20] << 16;
    file.erase(at + size - 1, 1);
    size--;
    for (int i = 0; i < 3; i++) {
        file[at + 18 + i] = (char)(size >> (8 * i));
    }
    return file;
}

// The cartridge modules of a machine snapshot file: 0, -1, or -2 when the file does not open.
inline int read_modules(const std::string &path)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        return -2;
    }
    int r = cartridge_snapshot_read_modules(s);
    snapshot_close(s);
    return r;
}

inline void FreezerMachine::expect_refused(const std::string &path, const std::string &bad)
{
    ASSERT_TRUE(write_file(path, bad));
    attach(CARTRIDGE_GENERIC_8KB, 0x2000);
    EXPECT_EQ(read_modules(path), -1);
    EXPECT_EQ(mem_cartridge_type, CARTRIDGE_GENERIC_8KB);
    EXPECT_EQ(mem_read(0x8000), 0xa0);
}

#endif
