// The freezer cartridges on the booted machine: their registers and I/O windows, what the CPU
// sees at $8000, $A000 and $E000, the "Cartridge" NMI, their refusals and their snapshots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "c64/c64export.h"
#include "c64/c64hooks.h"
#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "cart/actionreplay.h"
#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/finalcart.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "core/snapshot.h"
#include "frame/resources.h"
#include "cart/cart_machine.h"
#include "support/c64machine.h"
#include "support/test_files.h"

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

namespace {

// Every byte of 8 KiB piece k of an image is $A0 + k, so one read tells which piece shows.
std::string image(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++) {
        s[i] = (char)(0xa0 + (i >> 13));
    }
    return s;
}

bool nmi_held(void)
{
    interrupt_cpu_status_t *cs = maincpu_int_status;
    for (unsigned int i = 0; i < cs->num_ints; i++) {
        if (strcmp(cs->int_name[i], "Cartridge") == 0) {
            return (cs->pending_int[i] & IK_NMI) != 0;
        }
    }
    return false;
}

// The port as a row: lines, banks, cartridge RAM, NMI.
struct port_t {
    int exrom, game, u1, u2, roml, romh, ram, nmi;
    bool operator==(const port_t &) const = default;
};

port_t port(void)
{
    return {cart_export.exrom, cart_export.game, cart_export.ultimax_phi1, cart_export.ultimax_phi2,
            roml_bank, romh_bank, export_ram, nmi_held() ? 1 : 0};
}

std::ostream &operator<<(std::ostream &o, const port_t &p)
{
    return o << "exrom " << p.exrom << " game " << p.game << " ultimax " << p.u1 << p.u2 << " banks " << p.roml
             << "/" << p.romh << " ram " << p.ram << " nmi " << p.nmi;
}

// Modes as lines (exrom, game, phi1 ultimax, phi2 ultimax).
constexpr int G8K[] = {1, 0}, G16K[] = {1, 1}, OFF[] = {0, 0}, ULTI[] = {0, 1};

port_t lines(const int *m, int u1, int u2, int bank, int ram, int nmi)
{
    return {m[0], m[1], u1, u2, bank, bank, ram, nmi};
}

void freeze(void (*fn)(void))
{
    cartridge_trigger_freeze_nmi_only();
    fn();
}

void release(void)
{
    cartridge_release_freeze();
}

class Freezers : public CartMachine {
protected:
    static void SetUpTestSuite()
    {
        start_machine("freezers");
    }

    void SetUp() override
    {
        CartMachine::SetUp();
        if (!IsSkipped() && !HasFatalFailure()) {
            release();
        }
    }

    void TearDown() override
    {
        cartridge_detach_image(-1);
        release();
    }

    // Attaches a raw image and powers the cartridge up.
    static void attach(int type, size_t size)
    {
        ASSERT_EQ(cartridge_attach_image(type, file("img" + std::to_string(type), image(size)).c_str()), 0);
        cartridge_reset();
        cartridge_init_config();
    }
};


TEST_F(Freezers, ActionReplayV5RegisterAndWindow)
{
    attach(CARTRIDGE_ACTION_REPLAY, 0x8000);
    EXPECT_EQ(port(), lines(G8K, 0, 0, 0, 0, 0));
    EXPECT_EQ(mem_read(0x8000), 0xa0);
    EXPECT_EQ(mem_read(0xdf00), 0xa0);

    // $0C: bank 1, 8 KiB, then inactive: $00 changes nothing and $DF00 floats.
    mem_store(0xde00, 0x0c);
    EXPECT_EQ(port(), lines(G8K, 0, 0, 1, 0, 0));
    EXPECT_EQ(mem_read(0x8000), 0xa1);
    mem_store(0xde00, 0x00);
    EXPECT_EQ(port(), lines(G8K, 0, 0, 1, 0, 0));
    mem_read(0xdf00);
    EXPECT_EQ(port(), lines(G8K, 0, 0, 1, 0, 0));

    // A freeze wakes it: ultimax, RAM at $8000 and at $DF00 (page $1F00).
    freeze(actionreplay_freeze);
    EXPECT_EQ(port(), lines(ULTI, 1, 1, 0, 1, 1));
    mem_store(0x8000, 0x5a);
    mem_store(0xdf10, 0x66);
    EXPECT_EQ(export_ram0[0], 0x5a);
    EXPECT_EQ(mem_read(0x9f10), 0x66);
    EXPECT_EQ(mem_read(0xdf10), 0x66);
    EXPECT_EQ(mem_read(0xe000), 0xa0);
    // $40: 8 KiB, ROM bank 0 at $8000, the NMI released.
    mem_store(0xde00, 0x40);
    EXPECT_EQ(port(), lines(G8K, 0, 0, 0, 0, 0));
    EXPECT_EQ(mem_read(0x8000), 0xa0);

    // A bank above 3 (set the framework's way: the register reaches only 0-3) drives nothing at
    // $DF00, whatever the store holds there.
    roml_banks[4 * 0x2000 + 0x1f00] = 0xa4;
    cart_config_changed_slotmain(0, 4 << 2, 0);
    EXPECT_NE(mem_read(0xdf00), 0xa4);
}

TEST_F(Freezers, AtomicPowerRamAtA000)
{
    attach(CARTRIDGE_ATOMIC_POWER, 0x8000);
    struct case_t {
        BYTE value;
        port_t port;
        BYTE at_8000;
        bool ram_a000;
    };
    // The phi1 mode is always 2: the VIC-II never gets the ultimax mapping.
    const case_t cases[] = {
        {0x22, lines(G16K, 0, 0, 0, 0, 0), 0xa0, true},
        {0x2a, lines(G16K, 0, 0, 1, 0, 0), 0xa1, true},
        {0x23, lines(ULTI, 0, 1, 0, 1, 0), 0x00, false},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.value);
        memset(export_ram0, 0, 0x2000);
        mem_store(0xde00, c.value);
        EXPECT_EQ(port(), c.port);
        if (c.at_8000 != 0) {
            EXPECT_EQ(mem_read(0x8000), c.at_8000);
        }
        mem_store(0xa123, 0x77);
        EXPECT_EQ(export_ram0[0x123] == 0x77, c.ram_a000);
        if (c.ram_a000) {
            EXPECT_EQ(mem_read(0xa123), 0x77);
            mem_store(0xdf05, 0x12);  // $DF00 stores go to RAM also with RAM only at $A000
            EXPECT_EQ(export_ram0[0x1f05], 0x12);
        }
    }
}

// MK4 and MK3: bank 1 after power-up and reset, bank 0 frozen, and the NMI let go at the freeze.
TEST_F(Freezers, ActionReplayMk4AndMk3)
{
    struct case_t {
        int type;
        size_t size;
        void (*freeze)(void);
        BYTE off;  // the register value that switches the cartridge off
    };
    const case_t cases[] = {
        {CARTRIDGE_ACTION_REPLAY4, 0x8000, actionreplay4_freeze, 0x02},
        {CARTRIDGE_ACTION_REPLAY3, 0x4000, actionreplay3_freeze, 0x00},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.type);
        attach(c.type, c.size);
        EXPECT_EQ(port(), lines(G8K, 0, 0, 1, 0, 0));
        EXPECT_EQ(mem_read(0x8000), 0xa1);
        EXPECT_EQ(mem_read(0xdf00), 0xa1);
        mem_store(0xde00, c.off);
        EXPECT_EQ(port(), lines(OFF, 0, 0, 0, 0, 0));
        cartridge_reset();
        cartridge_init_config();
        EXPECT_EQ(port(), lines(G8K, 0, 0, 1, 0, 0));
        freeze(c.freeze);
        EXPECT_EQ(port(), lines(ULTI, 1, 1, 0, 0, 0));
        EXPECT_EQ(mem_read(0xe000), 0xa0);
        // The edge is still pending although the line was let go.
        EXPECT_TRUE(maincpu_int_status->global_pending_int & IK_NMI);
        maincpu_int_status->global_pending_int &= ~IK_NMI;
    }
}

TEST_F(Freezers, ActionReplayMk4InvertedBits)
{
    attach(CARTRIDGE_ACTION_REPLAY4, 0x8000);
    struct case_t {
        BYTE value;
        const int *mode;
        int bank;
    };
    // GAME asserted when bit 1 is 0, EXROM when bit 3 is 1; bank = bit 0 + 2 x bit 4.
    const case_t cases[] = {
        {0x00, ULTI, 0}, {0x02, OFF, 0}, {0x0a, G8K, 0}, {0x08, G16K, 0}, {0x01, ULTI, 1}, {0x10, ULTI, 2},
        {0x13, OFF, 3},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.value);
        mem_store(0xde00, c.value);
        bool ultimax = c.mode == ULTI;
        EXPECT_EQ(port(), lines(c.mode, ultimax, ultimax, c.bank, 0, 0));
    }
    mem_store(0xde00, 0x06);  // bit 2: hidden until reset
    mem_store(0xde00, 0x0a);
    EXPECT_EQ(port(), lines(OFF, 0, 0, 0, 0, 0));
}

TEST_F(Freezers, ActionReplayMk3KeepsTheValueWhileInactive)
{
    attach(CARTRIDGE_ACTION_REPLAY3, 0x4000);
    mem_store(0xde00, 0x0d);  // 8 KiB, bank 1, then inactive
    EXPECT_EQ(port(), lines(G8K, 0, 0, 1, 0, 0));
    mem_store(0xde00, 0x08);
    EXPECT_EQ(port(), lines(G8K, 0, 0, 1, 0, 0));
    EXPECT_EQ(c64io1_peek(0xde00), 0x08);
    mem_read(0xdf00);
    EXPECT_EQ(port(), lines(G8K, 0, 0, 1, 0, 0));
}

TEST_F(Freezers, FinalCartridgeSwitchesOnAccessesNotPeeks)
{
    std::string img = image(0x4000);
    img[0x1e07] = 0x11;
    img[0x1f07] = 0x22;
    ASSERT_EQ(cartridge_attach_image(CARTRIDGE_FINAL_I, file("fc1.bin", img).c_str()), 0);
    cartridge_reset();
    cartridge_init_config();
    EXPECT_EQ(port(), lines(G16K, 0, 0, 0, 0, 0));
    EXPECT_EQ(mem_read(0xa000), 0xa1);

    EXPECT_EQ(c64io1_peek(0xde07), 0x11);
    EXPECT_EQ(port(), lines(G16K, 0, 0, 0, 0, 0));
    EXPECT_EQ(mem_read(0xde07), 0x11);
    EXPECT_EQ(port(), lines(OFF, 0, 0, 0, 0, 0));
    EXPECT_EQ(c64io2_peek(0xdf07), 0x22);
    EXPECT_EQ(port(), lines(OFF, 0, 0, 0, 0, 0));
    EXPECT_EQ(mem_read(0xdf07), 0x22);
    EXPECT_EQ(port(), lines(G16K, 0, 0, 0, 0, 0));
    mem_store(0xde80, 0);
    EXPECT_EQ(port(), lines(OFF, 0, 0, 0, 0, 0));
    mem_store(0xdf80, 0);
    EXPECT_EQ(port(), lines(G16K, 0, 0, 0, 0, 0));

    freeze(final_v1_freeze);
    EXPECT_EQ(port(), lines(ULTI, 1, 1, 0, 0, 0));
    EXPECT_EQ(mem_read(0xe000), 0xa1);
    maincpu_int_status->global_pending_int &= ~IK_NMI;
}

TEST_F(Freezers, FinalCartridgeIIIRegister)
{
    attach(CARTRIDGE_FINAL_III, 0x10000);
    EXPECT_EQ(port(), lines(G16K, 0, 0, 0, 0, 0));
    mem_store(0xdffe, 0x10);  // only $DFFF is the register
    EXPECT_EQ(port(), lines(G16K, 0, 0, 0, 0, 0));

    // $80: 16 KiB, bank 0, the NMI raised without a freeze, the register hidden.
    mem_store(0xdfff, 0x80);
    EXPECT_EQ(port(), lines(G16K, 0, 0, 0, 0, 1));
    mem_store(0xdfff, 0x40);
    EXPECT_EQ(port(), lines(G16K, 0, 0, 0, 0, 1));
    cartridge_reset();
    cartridge_init_config();
    maincpu_int_status->global_pending_int &= ~IK_NMI;

    // Bank 2, off, the line high; the freeze keeps bank 2 and holds the NMI until bit 6.
    mem_store(0xdfff, 0x72);
    EXPECT_EQ(port(), lines(OFF, 0, 0, 2, 0, 0));
    EXPECT_EQ(mem_read(0xde00), 0xa4);
    freeze(final_v3_freeze);
    EXPECT_EQ(port(), lines(ULTI, 0, 1, 2, 0, 1));
    EXPECT_EQ(mem_read(0x8000), 0xa4);
    EXPECT_EQ(mem_read(0xe000), 0xa5);
    mem_store(0xdfff, 0x42);  // bit 4 clear, bit 5 clear: 16 KiB, bank 2, line released
    EXPECT_EQ(port(), lines(G16K, 0, 0, 2, 0, 0));
    maincpu_int_status->global_pending_int &= ~IK_NMI;
}

TEST_F(Freezers, FinalCartridgePlusPassesThrough)
{
    // 24 KiB: the same as 32 KiB whose first 8 KiB are empty.
    std::string img = image(0x8000).substr(0x2000);
    ASSERT_EQ(cartridge_attach_image(CARTRIDGE_FINAL_PLUS, file("fcp24.bin", img).c_str()), 0);
    cartridge_reset();
    cartridge_init_config();
    // Ultimax for the CPU only.
    EXPECT_EQ(port(), (port_t{0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(mem_read(0xdf00), 0x70);
    EXPECT_EQ(mem_read(0x8000), 0xa2);
    EXPECT_EQ(mem_read(0xa000), 0xa3);
    EXPECT_EQ(mem_read(0xe000), 0xa1);
    BYTE v = 0;
    EXPECT_EQ(final_plus_romh_phi1_read(0xf000, &v), -1);
    EXPECT_EQ(final_plus_romh_phi2_read(0xf000, &v), -1);

    ram_store(0x8000, 0x31);
    ram_store(0x1000, 0x33);
    mem_store(0xdf00, 0x60);  // high ROM only
    EXPECT_EQ(port(), (port_t{0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(mem_read(0xdf00), 0x30);
    EXPECT_EQ(mem_read(0x8000), 0x31);
    EXPECT_EQ(mem_read(0xe000), 0xa1);
    EXPECT_EQ(mem_read(0x1000), 0x33);
    EXPECT_EQ(cartridge_peek_mem(0x8000), 0x31);
    EXPECT_EQ(cartridge_peek_mem(0xe000), 0xa1);

    mem_store(0xdf00, 0x40);  // both off: the cartridge goes off
    EXPECT_EQ(port(), (port_t{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(mem_read(0xdf00), 0x10);
    EXPECT_EQ(mem_read(0x8000), 0x31);

    freeze(final_plus_freeze);
    EXPECT_EQ(port(), (port_t{0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(mem_read(0xdf00), 0x70);
    maincpu_int_status->global_pending_int &= ~IK_NMI;
}

TEST_F(Freezers, RefusedImagesLeaveNothing)
{
    struct case_t {
        const char *what;
        int type;
        std::string data;
    };
    const std::string crt_head = "C64 CARTRIDGE   ";
    const case_t cases[] = {
        {"AR V5 of 32767 bytes", CARTRIDGE_ACTION_REPLAY, image(0x7fff)},
        {"FC Plus of 16 KiB", CARTRIDGE_FINAL_PLUS, image(0x4000)},
        {"FC III of 64 KiB less one", CARTRIDGE_FINAL_III, image(0xffff)},
        {"FC1 of 8 KiB", CARTRIDGE_FINAL_I, image(0x2000)},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cartridge_attach_image(c.type, file("bad.bin", c.data).c_str()), -1);
        EXPECT_EQ(mem_cartridge_type, CARTRIDGE_NONE);
        EXPECT_EQ(c64export_query_list(nullptr), nullptr);
    }
}

// The snapshot of a frozen cartridge over another one restores lines, banks, flags and RAM; a
// module cut short or of version 0.1 is refused and the running cartridge keeps its state.
TEST_F(Freezers, SnapshotsWhileFrozen)
{
    std::string snap = dir + "/frozen.zsf";
    attach(CARTRIDGE_ACTION_REPLAY, 0x8000);
    freeze(actionreplay_freeze);
    mem_store(0x8123, 0x99);
    // The cartridge's hold on the NMI line is no part of the port's snapshot: compared without it.
    port_t frozen = port();
    frozen.nmi = 0;
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);

    attach(CARTRIDGE_FINAL_I, 0x4000);
    ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
    EXPECT_EQ(mem_cartridge_type, CARTRIDGE_ACTION_REPLAY);
    EXPECT_EQ(port(), frozen);
    EXPECT_EQ(mem_read(0x8123), 0x99);
    EXPECT_EQ(mem_read(0xe000), 0xa0);
    mem_store(0xde00, 0x42);  // the register works after the read
    EXPECT_EQ(port(), lines(OFF, 0, 0, 0, 0, 0));

    attach(CARTRIDGE_FINAL_III, 0x10000);
    mem_store(0xdfff, 0x72);
    freeze(final_v3_freeze);
    frozen = port();
    frozen.nmi = 0;
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
    attach(CARTRIDGE_ACTION_REPLAY, 0x8000);
    ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
    EXPECT_EQ(mem_cartridge_type, CARTRIDGE_FINAL_III);
    EXPECT_EQ(port(), frozen);
    EXPECT_EQ(mem_read(0xe000), 0xa5);
}

int read_modules(const std::string &path)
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

TEST_F(Freezers, RefusedModulesKeepTheCartridge)
{
    struct case_t {
        int type;
        size_t size;
        const char *module;  // with its padding, so "CARTAR" is not "CARTAR4"
    };
    const case_t cases[] = {
        {CARTRIDGE_ACTION_REPLAY, 0x8000, "CARTAR\0"}, {CARTRIDGE_ATOMIC_POWER, 0x8000, "CARTAP\0"},
        {CARTRIDGE_ACTION_REPLAY4, 0x8000, "CARTAR4\0"}, {CARTRIDGE_ACTION_REPLAY3, 0x4000, "CARTAR3\0"},
        {CARTRIDGE_FINAL_I, 0x4000, "CARTFINALV1\0"}, {CARTRIDGE_FINAL_III, 0x10000, "CARTFC3\0"},
        {CARTRIDGE_FINAL_PLUS, 0x8000, "CARTFCP\0"},
    };
    std::string snap = dir + "/m.zsf";
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.module);
        attach(c.type, c.size);
        ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
        std::string good = read_file(snap);
        size_t at = good.find(std::string(c.module, strlen(c.module) + 1));
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(read_modules(snap), 0);  // as written it reads

        // Version 0.1, and the module one byte short (its last byte taken out, its size told).
        std::string minor = good, cut = good;
        minor[at + 17] = 1;
        DWORD size = (BYTE)good[at + 18] | (BYTE)good[at + 19] << 8 | (BYTE)good[at + 20] << 16;
        cut.erase(at + size - 1, 1);
        size--;
        for (int i = 0; i < 3; i++) {
            cut[at + 18 + i] = (char)(size >> (8 * i));
        }
        for (const std::string &bad : {minor, cut}) {
            ASSERT_TRUE(write_file(snap, bad));
            attach(CARTRIDGE_GENERIC_8KB, 0x2000);
            EXPECT_EQ(read_modules(snap), -1);
            EXPECT_EQ(mem_cartridge_type, CARTRIDGE_GENERIC_8KB);
            EXPECT_EQ(mem_read(0x8000), 0xa0);
        }
    }
}

}  // namespace
