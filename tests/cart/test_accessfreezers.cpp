// Super Snapshot V4 and V5 and the access-switched freezers on the booted machine: registers,
// counters and page accesses as rows of port states, the "Cartridge" NMI, refused images, and
// snapshots taken while frozen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "c64/c64export.h"
#include "c64/c64hooks.h"
#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "cart/accessfreezers.h"
#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/freezer_port.h"
#include "cart/supersnapshot.h"
#include "core/maincpu.h"
#include "support/test_files.h"

namespace {

class AccessFreezers : public FreezerMachine {
protected:
    static void SetUpTestSuite()
    {
        start_machine("accessfreezers");
    }

    void TearDown() override
    {
        if (!started) {
            return;  // skipped: no machine to put back
        }
        FreezerMachine::TearDown();
        maincpu_int_status->global_pending_int &= ~IK_NMI;
    }

    static void power_cycle(void)
    {
        cartridge_reset();
        cartridge_init_config();
    }
};

// One access and the port after it.
struct step_t {
    WORD addr;
    int store;  // -1: a read
    port_t after;
};

void run_steps(const std::vector<step_t> &steps)
{
    for (const step_t &s : steps) {
        SCOPED_TRACE(testing::Message() << std::hex << "$" << s.addr << " " << s.store);
        if (s.store < 0) {
            mem_read(s.addr);
        } else {
            mem_store(s.addr, (BYTE)s.store);
        }
        EXPECT_EQ(port(), s.after);
    }
}

void reads(WORD addr, int n)
{
    for (int i = 0; i < n; i++) {
        mem_read(addr);
    }
}

TEST_F(AccessFreezers, SuperSnapshotV4ModeAndCounter)
{
    attach(CARTRIDGE_SUPER_SNAPSHOT_V4, 0x8000);
    // 16 KiB game with bank 1: ROML 1 and ROMH 1, pieces 2 and 3.
    EXPECT_EQ(port(), lines(G16K, 0, 0, 1, 0, 0));
    EXPECT_EQ(mem_read(0x8000), 0xa2);
    EXPECT_EQ(mem_read(0xa000), 0xa3);
    EXPECT_EQ(mem_read(0xdf01), 0xff);
    EXPECT_EQ(mem_read(0xdf02), 0xa2);

    // The counter starts non-zero: $01 is 8 KiB without RAM, $00 ultimax with it, bit 3 off.
    run_steps({
        {0xdf00, 0x00, lines(ULTI, 1, 1, 0, 1, 0)},
        {0xdf00, 0x01, lines(G8K, 0, 0, 0, 0, 0)},
        {0xdf00, 0x0f, lines(OFF, 0, 0, 0, 0, 0)},
        {0xdf00, 0x04, lines(ULTI, 1, 1, 1, 1, 0)},
    });
    mem_store(0x8010, 0x5a);
    EXPECT_EQ(export_ram0[0x10], 0x5a);
    EXPECT_EQ(mem_read(0x8010), 0x5a);
    EXPECT_EQ(mem_read(0xdf10), 0xa2);  // the ROM's page also while the RAM is mapped

    // $05: 8 KiB, bank 1; then the counter up from $FF to $05 keeps EXROM asserted.
    mem_store(0xdf00, 0x05);
    for (int v = 0; v <= 5; v++) {
        mem_store(0xdf01, (BYTE)v);
    }
    EXPECT_EQ(mem_read(0xdf01), 0x05);
    EXPECT_EQ(port(), lines(G8K, 0, 0, 1, 0, 0));
    run_steps({
        {0xdf01, 0x04, lines(ULTI, 1, 1, 1, 1, 0)},
        {0xdf01, 0x05, lines(G16K, 0, 0, 1, 0, 0)},
        {0xdf01, 0x07, lines(G16K, 0, 0, 1, 0, 0)},
        {0xdf02, 0x00, lines(G16K, 0, 0, 1, 0, 0)},
    });
    EXPECT_EQ(mem_read(0xdf01), 0x05);
    // Counted down to 0, a mode store maps the RAM whatever the mode.
    for (int v = 4; v >= 0; v--) {
        mem_store(0xdf01, (BYTE)v);
    }
    run_steps({{0xdf00, 0x01, lines(G8K, 0, 0, 0, 1, 0)}});

    mem_store(0xde10, 0x66);
    EXPECT_EQ(export_ram0[0x1e10], 0x66);
    EXPECT_EQ(mem_read(0xde10), 0x66);

    // The freeze goes to the port directly: a count up afterwards works from the mode byte of
    // the last $DF00 store (8 KiB), not from the freeze's ultimax. Bit 1 lets go of the NMI.
    freeze(supersnapshot_v4_freeze);
    EXPECT_EQ(port(), lines(ULTI, 1, 1, 0, 1, 1));
    EXPECT_EQ(mem_read(0xe000), 0xa1);
    run_steps({
        {0xdf01, 0x01, lines(G8K, 0, 0, 0, 0, 1)},
        {0xdf00, 0x0a, lines(OFF, 0, 0, 0, 0, 0)},
    });
}

TEST_F(AccessFreezers, SuperSnapshotV5Register)
{
    attach(CARTRIDGE_SUPER_SNAPSHOT_V5, 0x10000);
    EXPECT_EQ(port(), lines(G16K, 0, 0, 0, 0, 0));
    EXPECT_EQ(mem_read(0xa000), 0xa1);
    freeze(supersnapshot_v5_freeze);
    EXPECT_EQ(port(), lines(ULTI, 1, 1, 0, 1, 1));

    // The VIC-II never sees it in ultimax mode (phi1 mode 1).
    constexpr port_t U_BANK0_RAM = {0, 1, 0, 1, 0, 0, 1, 1};
    struct case_t {
        BYTE value;
        port_t port;
        BYTE at_8000;  // ROM piece at $8000, or 0 for RAM bank 2
    };
    const case_t cases[] = {
        {0x16, lines(G16K, 0, 0, 3, 0, 1), 0xa6},
        {0x10, {0, 1, 0, 1, 2, 2, 1, 1}, 0},
        {0x1a, lines(G16K, 0, 0, 0, 0, 1), 0xa0},
        {0x18, U_BANK0_RAM, 0},
        {0x01, lines(OFF, 0, 0, 0, 1, 0), 0xff},
        {0x03, lines(G8K, 0, 0, 0, 0, 0), 0xa0},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.value);
        mem_store(0xde00, c.value);
        EXPECT_EQ(port(), c.port);
        if (c.at_8000 == 0) {
            mem_store(0x8123, c.value);
            EXPECT_EQ(export_ram0[2 * 0x2000 + 0x123], c.value);
            EXPECT_EQ(mem_read(0x8123), c.value);
        } else if (c.at_8000 != 0xff) {
            EXPECT_EQ(mem_read(0x8000), c.at_8000);
        }
    }
    // $DE01 is the register too; $DE02-$DEFF are not.
    run_steps({
        {0xde01, 0x16, lines(G16K, 0, 0, 3, 0, 0)},
        {0xde02, 0x03, lines(G16K, 0, 0, 3, 0, 0)},
        {0xdeff, 0x03, lines(G16K, 0, 0, 3, 0, 0)},
    });
    // $DE00 reads ROM page $1E00 for banks 0-3 only.
    EXPECT_EQ(mem_read(0xde00), 0xa6);
    roml_banks[4 * 0x2000 + 0x1e00] = 0x5e;
    cart_config_changed_slotmain(0, 4 << 2, 0);
    EXPECT_NE(mem_read(0xde00), 0x5e);
}

// Only $DE00 and $DF00 themselves switch them; other offsets and peeks change nothing.
TEST_F(AccessFreezers, FreezeFrameAndMachineSwitchOnOffsetZero)
{
    struct case_t {
        int type;
        size_t size;
        BYTE at_8000_16k;  // $8000 after the $DE00 read: ROML (Frame) or ROMH (Machine)
    };
    const case_t cases[] = {
        {CARTRIDGE_FREEZE_FRAME, 0x2000, 0xa0},
        {CARTRIDGE_FREEZE_MACHINE, 0x8000, 0xa1},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.type);
        attach(c.type, c.size);
        const port_t g8k = lines(G8K, 0, 0, 0, 0, 0);
        EXPECT_EQ(port(), g8k);
        EXPECT_EQ(c64io1_peek(0xde00), 0);
        EXPECT_EQ(c64io2_peek(0xdf00), 0);
        run_steps({
            {0xde01, -1, g8k},
            {0xdf80, -1, g8k},
            {0xde00, 0, g8k},
            {0xdf00, 0, g8k},
            {0xde00, -1, lines(G16K, 0, 0, 0, 0, 0)},
        });
        EXPECT_EQ(port(), lines(G16K, 0, 0, 0, 0, 0));
        EXPECT_EQ(mem_read(0x8000), c.at_8000_16k);
        run_steps({{0xdf00, -1, lines(OFF, 0, 0, 0, 0, 0)}});
        // Ultimax for the CPU only, the NMI let go.
        freeze(c.type == CARTRIDGE_FREEZE_FRAME ? freezeframe_freeze : freezemachine_freeze);
        EXPECT_EQ(port(), (port_t{0, 1, 0, 1, 0, 0, 0, 0}));
        EXPECT_EQ(mem_read(0xe000), c.type == CARTRIDGE_FREEZE_FRAME ? 0xa0 : 0xa1);
    }
}

// A 32 KiB image starts bank 1 at attach, bank 0 after the attach's reset, then alternates.
TEST_F(AccessFreezers, FreezeMachineBankAtEachReset)
{
    attach(CARTRIDGE_FREEZE_MACHINE, 0x8000);
    EXPECT_EQ(port(), lines(G8K, 0, 0, 0, 0, 0));
    EXPECT_EQ(mem_read(0x8000), 0xa0);
    power_cycle();
    EXPECT_EQ(port(), lines(G8K, 0, 0, 1, 0, 0));
    EXPECT_EQ(mem_read(0x8000), 0xa2);
    mem_read(0xde00);
    EXPECT_EQ(port(), lines(G16K, 0, 0, 1, 0, 0));
    EXPECT_EQ(mem_read(0x8000), 0xa3);
    EXPECT_EQ(mem_read(0xa000), 0xa3);
    power_cycle();
    EXPECT_EQ(mem_read(0x8000), 0xa0);

    attach(CARTRIDGE_FREEZE_MACHINE, 0x4000);
    EXPECT_EQ(port(), lines(G8K, 0, 0, 0, 0, 0));
    power_cycle();
    EXPECT_EQ(port(), lines(G8K, 0, 0, 0, 0, 0));
}

TEST_F(AccessFreezers, GameKillerOffFromTheSecondStore)
{
    // Ultimax, yet the computer's memory answers everywhere but $E000: RAM, and BASIC at $A000.
    const WORD passed[] = {0x8000, 0x1000, 0xa000, 0xc000};
    BYTE want[4];
    for (int i = 0; i < 4; i++) {
        ram_store(passed[i], (BYTE)(passed[i] >> 12));
        want[i] = mem_read(passed[i]);
    }
    attach(CARTRIDGE_GAME_KILLER, 0x2000);
    const port_t on = lines(ULTI, 1, 1, 0, 0, 0);
    EXPECT_EQ(port(), on);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(mem_read(passed[i]), want[i]) << passed[i];
    }
    mem_store(0x1001, 0x36);
    EXPECT_EQ(ram_read(0x1001), 0x36);
    EXPECT_EQ(mem_read(0xe000), 0xa0);
    EXPECT_EQ(cartridge_peek_mem(0xe000), 0xa0);

    ram_store(0xe000, 0x35);
    run_steps({
        {0xde00, -1, on},
        {0xdf00, -1, on},
        {0xde00, 0, on},
    });
    EXPECT_EQ(cartridge_peek_mem(0xe000), 0xa0);
    run_steps({{0xdf40, 0, lines(OFF, 0, 0, 0, 0, 0)}});
    EXPECT_EQ(cartridge_peek_mem(0xe000), 0x35);
    // The count stops at its top: counting round to 0 would show the ROM to the monitor again.
    for (int i = 0; i < 254; i++) {
        mem_store(0xde00, 0);
    }
    EXPECT_EQ(cartridge_peek_mem(0xe000), 0x35);

    freeze(gamekiller_freeze);
    EXPECT_EQ(port(), on);
    EXPECT_EQ(cartridge_peek_mem(0xe000), 0xa0);
    run_steps({
        {0xdf00, 0, on},
        {0xdeff, 0, lines(OFF, 0, 0, 0, 0, 0)},
    });
}

TEST_F(AccessFreezers, Snapshot64RepeatsItsFourKilobytes)
{
    std::string img = image(0x1000);
    img[0x123] = 0x77;
    ASSERT_EQ(cartridge_attach_image(CARTRIDGE_SNAPSHOT64, file("s64.bin", img).c_str()), 0);
    power_cycle();
    EXPECT_EQ(port(), lines(OFF, 0, 0, 0, 0, 0));
    EXPECT_EQ(c64io2_peek(0xdf00), 0);
    BYTE border = mem_read(0xd020);

    freeze(snapshot64_freeze);
    EXPECT_EQ(port(), lines(ULTI, 1, 1, 0, 0, 0));
    for (WORD a : {0x8123, 0x9123, 0xe123, 0xf123}) {
        EXPECT_EQ(mem_read(a), 0x77) << a;
    }
    // $A000 is ROMH only in 16 KiB mode, which this cartridge never selects.
    EXPECT_EQ(romh_read(0xa123), 0x77);
    EXPECT_EQ(c64io2_peek(0xdf00), 1);
    EXPECT_EQ(mem_read(0xd020), border);  // the computer's I/O
    mem_store(0xe010, 0x42);
    EXPECT_EQ(ram_read(0xe010), 0x42);
    run_steps({
        {0xdf00, -1, lines(ULTI, 1, 1, 0, 0, 0)},
        {0xdf7f, 0, lines(OFF, 0, 0, 0, 0, 0)},
    });
    EXPECT_EQ(c64io2_peek(0xdf00), 0);
}

TEST_F(AccessFreezers, DiashowMakerOffByDe00)
{
    attach(CARTRIDGE_DIASHOW_MAKER, 0x2000);
    const port_t on = lines(G8K, 0, 0, 0, 0, 0), off = lines(OFF, 0, 0, 0, 0, 0);
    EXPECT_EQ(c64io1_peek(0xde00), 0);
    run_steps({{0xde01, -1, on}, {0xde05, 0, on}, {0xde00, -1, off}});
    power_cycle();
    run_steps({{0xde00, 0, off}});
    // The freeze maps the 8 KiB game again and lets go of the NMI: the Kernal's handler runs.
    freeze(dsm_freeze);
    EXPECT_EQ(port(), on);
    EXPECT_EQ(mem_read(0x8000), 0xa0);
}

TEST_F(AccessFreezers, ActionReplayMk2Counters)
{
    attach(CARTRIDGE_ACTION_REPLAY2, 0x4000);
    const port_t on = lines(G8K, 0, 0, 1, 0, 0), off = lines(OFF, 0, 0, 1, 0, 0);
    EXPECT_EQ(port(), on);
    EXPECT_EQ(mem_read(0x8000), 0xa1);
    ram_store(0x9f00, 0x5c);
    EXPECT_EQ(mem_read(0x9f00), 0x5c);
    EXPECT_EQ(c64io2_peek(0xdf00), 0xa1);
    EXPECT_EQ(c64io1_peek(0xde00), 0);

    // 161 $DFxx reads and a $DExx access start the count again; 162 in a row switch it off.
    reads(0xdf00, 161);
    EXPECT_EQ(port(), on);
    mem_store(0xde80, 0);
    reads(0xdf55, 161);
    EXPECT_EQ(port(), on);
    mem_read(0xdfff);
    EXPECT_EQ(port(), off);
    // 64 reads of $DE00 leave it off, the 65th maps bank 1.
    reads(0xde00, 64);
    EXPECT_EQ(port(), off);
    mem_read(0xde00);
    EXPECT_EQ(port(), on);

    // Frozen: bank 0 at $8000 and $E000, the NMI let go, $DF00 still bank 1, $9F00 still RAM.
    freeze(actionreplay2_freeze);
    EXPECT_EQ(port(), lines(ULTI, 1, 1, 0, 0, 0));
    EXPECT_EQ(mem_read(0x8000), 0xa0);
    EXPECT_EQ(mem_read(0xe000), 0xa0);
    EXPECT_EQ(mem_read(0x9f00), 0x5c);
    EXPECT_EQ(mem_read(0xdf10), 0xa1);
}

TEST_F(AccessFreezers, KcsPagesAndFreeze)
{
    attach(CARTRIDGE_KCS_POWER, 0x4000);
    const port_t g8k = lines(G8K, 0, 0, 0, 0, 0), g16k = lines(G16K, 0, 0, 0, 0, 0);
    EXPECT_EQ(port(), g8k);
    EXPECT_EQ(mem_read(0xde02), 0xa0);
    EXPECT_EQ(port(), lines(OFF, 0, 0, 0, 0, 0));
    EXPECT_EQ(c64io1_peek(0xde02), 0xa0);
    run_steps({
        {0xde00, -1, g8k},
        {0xdf00, 0x11, g16k},
        {0xde40, -1, g8k},
        {0xde00, 0x00, g16k},
    });
    // Frozen, $DF00 stores only reach the RAM, mirrored at $DF80; a $DF80 read lets go of the NMI.
    freeze(kcs_freeze);
    const port_t frozen = lines(ULTI, 1, 1, 0, 0, 1);
    EXPECT_EQ(port(), frozen);
    EXPECT_EQ(mem_read(0xe000), 0xa1);
    run_steps({{0xdf00, 0x22, frozen}, {0xdf85, 0x33, frozen}, {0xdf05, -1, frozen}});
    EXPECT_EQ(mem_read(0xdf05), 0x33);
    EXPECT_EQ(mem_read(0xdf00), 0x22);
    EXPECT_EQ(export_ram0[0x1f05], 0x33);
    EXPECT_EQ(c64io2_peek(0xdf85), 0x33);
    run_steps({{0xdf80, -1, lines(ULTI, 1, 1, 0, 0, 0)}, {0xde02, -1, lines(OFF, 0, 0, 0, 0, 0)}});
}

// A CRT file of packets (bank, load, size), the data from an image like the raw ones.
std::string crt(const std::string &path, int type, const std::vector<std::vector<int>> &packets)
{
    FILE *f = fopen(path.c_str(), "wb");
    std::string data = image(0x4000);
    EXPECT_EQ(crt_write_header(f, type, 0, 1, "ZUVO"), 0);
    for (const auto &p : packets) {
        EXPECT_EQ(crt_write_chip(f, (WORD)p[0], (WORD)p[1], (const BYTE *)data.data(), (WORD)p[2]), 0);
    }
    fclose(f);
    return path;
}

TEST_F(AccessFreezers, RefusedImagesLeaveNothing)
{
    struct case_t {
        const char *what;
        int type;
        std::string file;
    };
    const std::vector<int> k8 = {0, 0x8000, 0x2000}, k16 = {0, 0x8000, 0x4000};
    std::vector<case_t> cases = {
        {"FM CRT of three packets", CARTRIDGE_CRT,
         crt(dir + "/fm3.crt", CARTRIDGE_FREEZE_MACHINE, {k8, {1, 0xa000, 0x2000}, {2, 0x8000, 0x2000}})},
        {"V4 CRT of three packets", CARTRIDGE_CRT,
         crt(dir + "/ss4three.crt", CARTRIDGE_SUPER_SNAPSHOT_V4, {k8, {1, 0x8000, 0x2000}, {2, 0x8000, 0x2000}})},
        {"V5 CRT with an 8 KiB packet", CARTRIDGE_CRT,
         crt(dir + "/ss5small.crt", CARTRIDGE_SUPER_SNAPSHOT_V5, {k16, {1, 0x8000, 0x4000}, {2, 0x8000, 0x2000}, {3, 0x8000, 0x4000}})},
        {"V5 CRT with bank 4", CARTRIDGE_CRT,
         crt(dir + "/ss5bank4.crt", CARTRIDGE_SUPER_SNAPSHOT_V5, {k16, {1, 0x8000, 0x4000}, {2, 0x8000, 0x4000}, {4, 0x8000, 0x4000}})},
        {"KCS CRT with a packet at $E000", CARTRIDGE_CRT, crt(dir + "/kcse000.crt", CARTRIDGE_KCS_POWER, {k8, {0, 0xe000, 0x2000}})},
    };
    const struct {
        int type;
        size_t size;
    } raw[] = {
        {CARTRIDGE_SUPER_SNAPSHOT_V4, 0x8000}, {CARTRIDGE_SUPER_SNAPSHOT_V5, 0x10000}, {CARTRIDGE_FREEZE_FRAME, 0x2000},
        {CARTRIDGE_FREEZE_MACHINE, 0x8000}, {CARTRIDGE_FREEZE_MACHINE, 0x4000}, {CARTRIDGE_GAME_KILLER, 0x2000},
        {CARTRIDGE_SNAPSHOT64, 0x1000}, {CARTRIDGE_DIASHOW_MAKER, 0x2000}, {CARTRIDGE_ACTION_REPLAY2, 0x4000},
        {CARTRIDGE_KCS_POWER, 0x4000},
    };
    for (const auto &r : raw) {
        std::string name = "short" + std::to_string(r.type) + "-" + std::to_string(r.size);
        cases.push_back({"raw image one byte short", r.type, file(name, image(r.size - 1))});
    }
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.what + std::string(" ") + std::to_string(c.type) + " " + c.file);
        EXPECT_EQ(cartridge_attach_image(c.type, c.file.c_str()), -1);
        EXPECT_EQ(mem_cartridge_type, CARTRIDGE_NONE);
        EXPECT_EQ(c64export_query_list(nullptr), nullptr);
    }
}

// Frozen machines written and read over another cartridge come back with lines, banks,
// counters and RAM; the hold on the NMI line is no part of the port's snapshot.
TEST_F(AccessFreezers, SnapshotsWhileFrozen)
{
    std::string snap = dir + "/frozen.zsf";
    auto round_trip = [&](int other, size_t other_size) {
        port_t p = port();
        p.nmi = 0;
        int type = mem_cartridge_type;
        ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
        attach(other, other_size);
        ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
        EXPECT_EQ(mem_cartridge_type, type);
        EXPECT_EQ(port(), p);
    };

    // V5 with RAM bank 2 at $8000.
    attach(CARTRIDGE_SUPER_SNAPSHOT_V5, 0x10000);
    freeze(supersnapshot_v5_freeze);
    mem_store(0xde00, 0x10);
    mem_store(0x8123, 0x99);
    round_trip(CARTRIDGE_KCS_POWER, 0x4000);
    EXPECT_EQ(mem_read(0x8123), 0x99);
    EXPECT_EQ(export_ram0[2 * 0x2000 + 0x123], 0x99);
    mem_store(0xde00, 0x16);
    EXPECT_EQ(port(), lines(G16K, 0, 0, 3, 0, 0));

    // MK2 frozen, 100 $DFxx reads into its count: 61 more keep it, the 62nd switches it off.
    attach(CARTRIDGE_ACTION_REPLAY2, 0x4000);
    freeze(actionreplay2_freeze);
    reads(0xdf00, 100);
    round_trip(CARTRIDGE_SUPER_SNAPSHOT_V5, 0x10000);
    reads(0xdf00, 61);
    EXPECT_EQ(port(), lines(ULTI, 1, 1, 0, 0, 0));
    mem_read(0xdf00);
    EXPECT_EQ(port(), lines(OFF, 0, 0, 0, 0, 0));

    // KCS frozen with its RAM written: a $DF00 store still only reaches the RAM.
    attach(CARTRIDGE_KCS_POWER, 0x4000);
    freeze(kcs_freeze);
    mem_store(0xdf05, 0x44);
    round_trip(CARTRIDGE_ACTION_REPLAY2, 0x4000);
    EXPECT_EQ(mem_read(0xdf85), 0x44);
    mem_store(0xdf06, 0x45);
    EXPECT_EQ(port(), lines(ULTI, 1, 1, 0, 0, 0));
    EXPECT_EQ(mem_read(0xe000), 0xa1);
}

TEST_F(AccessFreezers, RefusedModulesKeepTheCartridge)
{
    struct patch_t {
        size_t at;  // from the module's start: 17 the minor version, 22 the first data byte
        BYTE value;
    };
    struct case_t {
        int type;
        size_t size;
        const char *module;  // with its padding, so no name matches a longer one
        std::vector<patch_t> patches;
    };
    const case_t cases[] = {
        {CARTRIDGE_SUPER_SNAPSHOT_V4, 0x8000, "CARTSS4\0", {{17, 1}}},
        {CARTRIDGE_SUPER_SNAPSHOT_V5, 0x10000, "CARTSS5\0", {{17, 1}, {23, 4}, {23, 0xff}}},
        {CARTRIDGE_FREEZE_FRAME, 0x2000, "CARTFREEZEF\0", {{17, 1}}},
        {CARTRIDGE_FREEZE_MACHINE, 0x8000, "CARTFREEZEM\0", {{17, 0}, {17, 2}, {22, 2}, {24, 2}}},
        {CARTRIDGE_GAME_KILLER, 0x2000, "CARTGK\0", {{16, 1}}},
        {CARTRIDGE_SNAPSHOT64, 0x1000, "CARTSNAP64\0", {{17, 1}}},
        {CARTRIDGE_DIASHOW_MAKER, 0x2000, "CARTDSM\0", {{17, 1}}},
        {CARTRIDGE_ACTION_REPLAY2, 0x4000, "CARTAR2\0", {{17, 1}}},
        {CARTRIDGE_KCS_POWER, 0x4000, "CARTKCS\0", {{17, 0}}},
    };
    std::string snap = dir + "/m.zsf";
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.module);
        attach(c.type, c.size);
        ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
        std::string good = read_file(snap);
        size_t at = good.find(std::string(c.module, strlen(c.module) + 1));
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(read_modules(snap), 0);

        // Each patch alone, and the module one byte short (its last byte taken out, its size told).
        std::vector<std::string> bad;
        for (const patch_t &p : c.patches) {
            bad.push_back(good);
            bad.back()[at + p.at] = (char)p.value;
        }
        bad.push_back(module_cut(good, at));
        for (const std::string &b : bad) {
            expect_refused(snap, b);
        }
    }
}

}  // namespace
