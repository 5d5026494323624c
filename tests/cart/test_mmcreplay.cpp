// The MMC Replay on the booted machine: both mapping tables row by row, the pass-through
// handlers, the register locks, the freeze, attach refusals and the snapshot refusal.
#include <gtest/gtest.h>

#include <string>

#include "c64/c64export.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cart_machine.h"
#include "cart/cartridge.h"
#include "cart/mmcreplay.h"
#include "frame/resources.h"
#include "support/c64machine.h"
#include "support/test_files.h"

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);

namespace {

constexpr int MMCR = 38;
constexpr size_t BANK = 0x2000;

// Every byte of bank n holds n.
std::string flash_image(void)
{
    std::string s;
    for (size_t i = 0; i < 64 * BANK; i++) {
        s += (char)(i / BANK);
    }
    return s;
}

std::string be16(unsigned int v)
{
    return std::string{(char)(v >> 8), (char)v};
}

// Packet b: $40 + b in its first half, the second half erased.
std::string crt(const std::vector<int> &banks)
{
    std::string h = "C64 CARTRIDGE   " + std::string("\0\0\0\x40\x01\x00", 6) + be16(MMCR) + std::string("\x01\x00", 2);
    h.resize(64, '\0');
    for (int b : banks) {
        h += "CHIP" + be16(0) + be16(0x2010) + be16(2) + be16((unsigned int)b) + be16(0x8000) + be16(0x2000)
             + std::string(BANK / 2, (char)(0x40 + b)) + std::string(BANK / 2, '\xff');
    }
    return h;
}

BYTE bank_bits(int b)
{
    return (BYTE)(((b & 4) << 5) | ((b & 3) << 3));
}

class MmcReplay : public CartMachine {
protected:
    static void SetUpTestSuite()
    {
        start_machine("mmcreplay");
    }

    void SetUp() override
    {
        CartMachine::SetUp();
        if (!IsSkipped() && !HasFatalFailure()) {
            resources_set_int("MMCRRescueMode", 0);
            ASSERT_EQ(cartridge_attach_image(MMCR, file("mmcr.bin", flash_image()).c_str()), 0);
            cartridge_reset();
        }
    }

    void TearDown() override
    {
        cartridge_detach_image(-1);
        resources_set_int("MMCRRescueMode", 0);
        pport.data = 0x37;
    }

    static mmcreplay_map_t map(void)
    {
        mmcreplay_map_t m;
        mmcreplay_get_map(&m);
        return m;
    }
};

// The register writes that set a row's bits, from a reset; -1 in the expectation: not compared.
struct row_case_t {
    const char *what;
    int rescue, m, t, u, r, a, g, exrom, release, s, e, b, h;
    mmcreplay_map_t want;
};

void set_registers(const row_case_t &c)
{
    mem_store(0xdf12, 0x40);
    mem_store(0xdf13, (BYTE)(c.h | c.s << 5));
    mem_store(0xdf12, (BYTE)(c.e << 6));
    mem_store(0xde01, (BYTE)(c.a << 1 | c.u << 6 | bank_bits(c.b)));
    mem_store(0xdf11, (BYTE)(c.t << 5 | c.m));
    mem_store(0xde00, (BYTE)(c.g | c.exrom << 1 | c.r << 5 | c.release << 6 | bank_bits(c.b)));
}

TEST_F(MmcReplay, MappingTables)
{
    // H = 2 and B = 3: h = 59, K = 19; the bank-6 row g = 56, K = 22.
    const row_case_t rows[] = {
        // what                 rsc m t u r a g x rl s e b h   mode L  H  lr hr rl rh de df wb  p  a000
        {"rescue",               1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 3, 2, {2, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0, -1}},
        {"T U R, A",             0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 3, 2, {1, 59, 59, 1, 0, 59, 59, 1, 1, 59, 0, -1}},
        {"T U R",                0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 3, 2, {1, 59, 59, 1, 0, 59, 59, 1, 1, 0, 0, -1}},
        {"T U",                  0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 3, 2, {1, 59, 59, 0, 0, 59, 59, 1, 0, 59, 0, -1}},
        {"T R, A",               0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 3, 2, {1, 59, 59, 1, 0, 59, 59, 0, 1, 59, 0, -1}},
        {"T R",                  0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 3, 2, {1, 59, 59, 1, 0, 59, 59, 0, 1, 0, 0, -1}},
        {"T",                    0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, {1, 59, 59, 0, 0, 59, 59, 0, 1, 59, 0, -1}},
        {"U R, A",               0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 3, 2, {3, 59, 59, 0, 1, 59, 59, 1, 1, 59, 1, -1}},
        {"U R",                  0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 3, 2, {3, 59, 59, 0, 1, 59, 59, 1, 1, 0, 1, -1}},
        {"U",                    0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 2, {1, 59, 59, 0, 0, 59, 59, 1, 0, 59, 1, -1}},
        {"R, A",                 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 3, 2, {3, 59, 59, 0, 1, 19, 19, 0, 1, 19, 1, 59}},
        {"R",                    0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 3, 2, {3, 59, 59, 0, 1, 19, 19, 0, 1, 0, 1, 59}},
        {"R, A, bank 6",         0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 6, 2, {3, 56, 56, 0, 1, 22, 22, 0, 1, 22, 1, 56}},
        {"R, bank 7",            0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 7, 2, {3, 56, 56, 0, 1, 23, 23, 0, 1, 0, 1, 56}},
        {"BIOS",                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, {1, 59, 59, 0, 0, 59, 59, 0, 1, 59, 1, 59}},
        {"S",                    0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 3, 2, {3, 18, 19, 1, 1, 18, 19, 1, 1, 18, 0, 19}},
        {"S, bank 2",            0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, {0, 18, 19, 0, 0, 18, 19, 1, 1, 18, 0, 19}},
        {"T E",                  0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 3, 2, {0, 19, 19, 0, 0, 19, 19, 1, 1, 19, 0, 19}},
        {"T",                    0, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 3, 2, {1, 19, 19, 0, 0, 19, 19, -1, -1, 19, 0, 19}},
        {"E, 8K RAM",            0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 3, 2, {0, 19, 19, 0, 1, 19, 19, 0, 1, 19, 0, 19}},
        {"E, release",           0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 3, 2, {2, 19, 19, 1, 0, 19, 19, 0, 1, 19, 0, 19}},
        {"E, ultimax",           0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 3, 2, {3, 19, 19, 1, 0, 19, 19, 0, 1, 19, 0, 19}},
        {"plain R",              0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 3, 2, {1, 19, 19, 1, 0, 3, 3, 0, 1, 3, 0, 19}},
        {"plain U, bank 0",      0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 2, {2, 16, 16, 0, 0, 0, 0, 1, 0, 0, 0, 16}},
        {"plain U, bank 4",      0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 4, 2, {2, 20, 20, 1, 0, 0, 0, 1, 0, 0, 0, 20}},
    };
    for (const row_case_t &c : rows) {
        SCOPED_TRACE(c.what);
        resources_set_int("MMCRRescueMode", c.rescue);
        cartridge_reset();
        set_registers(c);
        mmcreplay_map_t got = map();
        const int *w = &c.want.mode;
        const int *g = &got.mode;
        static const char *const names[] = {"mode", "ROML bank", "ROMH bank", "LR", "HR", "ROML RAM bank",
                                            "ROMH RAM bank", "$DE window", "$DF window", "window bank", "P",
                                            "$A000 bank"};
        for (int i = 0; i < 12; i++) {
            if (w[i] >= 0) {
                EXPECT_EQ(g[i], w[i]) << names[i];
            }
        }
        EXPECT_EQ(roml_bank, c.want.roml_bank);
        EXPECT_EQ(romh_bank, c.want.romh_bank);
    }
}

// BIOS mode with T = 0 and R = 1 is ultimax with the computer's memory passed through: ROML
// shows it unless the port's bits 1 and 0 are both set, $A000 shows the flash only then.
TEST_F(MmcReplay, PassThroughFollowsTheProcessorPort)
{
    mem_store(0xde00, (BYTE)(0x20 | bank_bits(3)));
    ASSERT_EQ(map().passthrough, 1);
    ram_store(0x8000, 0xa5);
    const struct {
        BYTE port;
        bool flash;
    } cases[] = {{0x37, true}, {0x36, false}, {0x35, false}, {0x34, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port);
        pport.data = c.port;
        EXPECT_EQ(mmcreplay_roml_read(0x8000), c.flash ? 59 : 0xa5);
        EXPECT_EQ(mmcreplay_a000_bfff_read(0xa000), c.flash ? 59 : mem_read_without_ultimax(0xa000));
        EXPECT_EQ(mmcreplay_1000_7fff_read(0x1000), ram_read(0x1000));
    }
    pport.data = 0x37;
    // ROMH is the cartridge RAM (HR) while port bit 1 is set, the computer's RAM otherwise.
    mmcreplay_romh_store(0xe010, 0x77);
    EXPECT_EQ(mmcreplay_romh_read(0xe010), 0x77);
    pport.data = 0x35;
    mmcreplay_romh_store(0xe010, 0x11);
    EXPECT_EQ(ram_read(0xe010), 0x11);
    EXPECT_EQ(mmcreplay_romh_read(0xe010), mem_read_without_ultimax(0xe010));
    pport.data = 0x37;
    EXPECT_EQ(mmcreplay_romh_read(0xe010), 0x77);

    // Without pass-through the open bus answers; the phase readers leave the VIC-II its memory.
    mem_store(0xdf11, 0x20);
    ASSERT_EQ(map().passthrough, 0);
    EXPECT_EQ(mmcreplay_a000_bfff_read(0xa000), vicii_read_phi1());
    EXPECT_EQ(mmcreplay_c000_cfff_read(0xc000), vicii_read_phi1());
    BYTE v = 0;
    EXPECT_EQ(mmcreplay_romh_phi1_read(0xe000, &v), -1);
    EXPECT_EQ(mmcreplay_romh_phi2_read(0xe000, &v), -1);
}

// In cartridge mode $DE01 is written once; later writes move only the bank. The $DE00 disable
// bit silences both freezer registers until $DF12 with bit 6, which also opens $DF13.
TEST_F(MmcReplay, RegisterLocks)
{
    mem_store(0xdf11, 0x01);
    mem_store(0xde01, (BYTE)(0x42 | bank_bits(1)));
    EXPECT_EQ(mem_read(0xde00), (BYTE)(0x01 | 0x02 | 0x08 | 0x40));
    mem_store(0xde01, bank_bits(6));
    EXPECT_EQ(mem_read(0xde01), (BYTE)(0x01 | 0x02 | 0x10 | 0x40 | 0x80));

    cartridge_reset();
    mem_store(0xdf13, 0x03);  // E = 0: not there
    mem_store(0xdf12, 0x40);
    EXPECT_EQ(mem_read(0xdf13), 0x07);
    mem_store(0xdf12, 0x00);
    mem_store(0xde00, (BYTE)(0x04 | bank_bits(2)));
    EXPECT_EQ(map().roml_bank, 58);
    mem_store(0xde00, bank_bits(5));
    mem_store(0xde01, bank_bits(5));
    EXPECT_EQ(map().roml_bank, 58);
    mem_store(0xdf12, 0x40);
    mem_store(0xdf13, 0x03);
    EXPECT_EQ(mem_read(0xdf13), 0x03);
    mem_store(0xde00, bank_bits(5));
    EXPECT_EQ(map().roml_bank, 61);
    EXPECT_EQ(mem_read(0xde00) & 0x01, 0x01);
}

// A freeze in cartridge mode: ultimax, status bit 0 cleared, the card registers gone. With the
// freeze-disable bit no NMI comes.
TEST_F(MmcReplay, Freeze)
{
    mem_store(0xdf11, 0x01);
    mem_store(0xde01, 0x04);
    EXPECT_EQ(mmcreplay_freeze_allowed(), 0);
    cartridge_trigger_freeze();
    ASSERT_EQ(c64machine_run(40000, nullptr, nullptr), 0);
    EXPECT_EQ(mem_read(0xde00) & 0x01, 0x01);
    EXPECT_NE(map().mode, 3);

    // The card registers stay in cartridge mode when the enable request was made with E = 1.
    cartridge_reset();
    mem_store(0xdf12, 0x40);
    mem_store(0xde01, 0x00);
    mem_store(0xdf12, 0x00);
    mem_store(0xdf11, 0x01);
    EXPECT_EQ(mem_read(0xdf11) & 0x01, 0x01);
    cartridge_trigger_freeze();
    ASSERT_EQ(c64machine_run(40000, [](void *) { return map().mode == 3 ? 1 : 0; }, nullptr), 1);
    cartridge_release_freeze();
    EXPECT_EQ(map().mode, 3);
    EXPECT_EQ(cart_export.ultimax_phi2, 1);
    EXPECT_EQ(mem_read(0xde00) & 0x01, 0x00);
    EXPECT_EQ(mem_read(0xde00) & 0x02, 0x02);
    // $DF11 is now the window onto flash bank 0, whose bytes are 0.
    EXPECT_EQ(mem_read(0xdf11), 0x00);
}

TEST_F(MmcReplay, RefusedImagesLeaveNothingRegistered)
{
    cartridge_detach_image(-1);
    const struct {
        const char *what;
        std::string data;
    } cases[] = {
        {"bank 64", crt({0, 1, 2, 3, 4, 5, 6, 64})},
        {"nine packets", crt({0, 1, 2, 3, 4, 5, 6, 7, 8})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cartridge_attach_image(CARTRIDGE_CRT, file("bad.crt", c.data).c_str()), -1);
        EXPECT_EQ(c64export_query_list(nullptr), nullptr);
    }
    EXPECT_EQ(cartridge_attach_image(MMCR, (dir + "/missing.bin").c_str()), -1);
    EXPECT_EQ(c64export_query_list(nullptr), nullptr);

    // Eight packets for banks 0-7 run from banks 56-63.
    ASSERT_EQ(cartridge_attach_image(CARTRIDGE_CRT, file("small.crt", crt({0, 1, 2, 3, 4, 5, 6, 7})).c_str()), 0);
    cartridge_reset();
    EXPECT_EQ(mem_read(0x8000), 0x40);
    EXPECT_EQ(roml_bank, 56);
}

// Cartridge mode, ultimax, card registers open (E = 1): flash bank H x 8 + B at $8000.
void cartridge_mode(void)
{
    mem_store(0xdf12, 0x40);
    mem_store(0xde01, 0x00);
    mem_store(0xdf11, 0x01);
}

void flash_store(int bank, WORD offset, BYTE value)
{
    mem_store(0xdf13, (BYTE)(bank >> 3));
    mem_store(0xde00, (BYTE)(0x03 | bank_bits(bank & 7)));
    mem_store((WORD)(0x8000 + offset), value);
}

// The unlock cycles at chip addresses $5555 and $2AAA, the banks switched between them.
void flash_program(int bank, WORD offset, const std::string &text)
{
    for (size_t i = 0; i < text.size(); i++) {
        flash_store(2, 0x1555, 0xaa);
        flash_store(1, 0x0aaa, 0x55);
        flash_store(2, 0x1555, 0xa0);
        flash_store(bank, (WORD)(offset + i), (BYTE)text[i]);
    }
}

std::string bios_bank_text(int bank, WORD offset, size_t n)
{
    cartridge_reset();
    mem_store(0xde00, bank_bits(bank - 56));
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += (char)mem_read((WORD)(0x8000 + offset + i));
    }
    return s;
}

// A CRT of eight packets goes back as eight packets for banks 56-63, and only when the flash
// changed and the setting allows it; a 64 KiB raw file goes back as 512 KiB.
TEST_F(MmcReplay, FlashWriteBack)
{
    cartridge_detach_image(-1);
    std::vector<int> low = {0, 1, 2, 3, 4, 5, 6, 7};
    std::string path = file("small.crt", crt(low));
    const std::string text = "ZUVO WAS HERE";
    for (int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        resources_set_int("MMCRImageWrite", setting);
        write_file(path, crt(low));
        ASSERT_EQ(cartridge_attach_image(CARTRIDGE_CRT, path.c_str()), 0);
        cartridge_reset();
        cartridge_detach_image(-1);  // unchanged: never written
        EXPECT_EQ(read_file(path), crt(low));
        ASSERT_EQ(cartridge_attach_image(CARTRIDGE_CRT, path.c_str()), 0);
        cartridge_reset();
        cartridge_mode();
        flash_program(60, 0x1123, text);
        EXPECT_EQ(bios_bank_text(60, 0x1123, text.size()), text);
        cartridge_detach_image(-1);
        std::string got = read_file(path);
        if (!setting) {
            EXPECT_EQ(got, crt(low));
            continue;
        }
        ASSERT_EQ(got.size(), 64 + 8 * (16 + BANK));
        for (int n = 0; n < 8; n++) {
            EXPECT_EQ((BYTE)got[64 + n * (16 + BANK) + 11], 56 + n);
        }
        EXPECT_EQ(got.substr(64 + 4 * (16 + BANK) + 16 + 0x1123, text.size()), text);
        // Attached again: the same flash.
        ASSERT_EQ(cartridge_attach_image(CARTRIDGE_CRT, path.c_str()), 0);
        EXPECT_EQ(bios_bank_text(60, 0x1123, text.size()), text);
        EXPECT_EQ(bios_bank_text(56, 0, 4), std::string(4, '\x40'));
        EXPECT_EQ(cartridge_flush_image(MMCR), 0);
        EXPECT_EQ(read_file(path), got);
        cartridge_detach_image(-1);
    }

    std::string image(0x10000, '\xff');
    for (size_t i = 0; i < image.size(); i += BANK) {
        image[i] = '\x21';
    }
    std::string raw = file("small.bin", image);
    ASSERT_EQ(cartridge_attach_image(MMCR, raw.c_str()), 0);
    EXPECT_EQ(bios_bank_text(63, 0, 2), "\x21\xff");
    cartridge_mode();
    flash_program(3, 1, "A");
    cartridge_detach_image(-1);
    std::string back = read_file(raw);
    ASSERT_EQ(back.size(), 0x80000u);
    EXPECT_EQ(back[3 * BANK], '\x21');
    EXPECT_EQ(back[3 * BANK + 1], 'A');
    EXPECT_EQ(back.substr(0x70000, 0x10000), image);
    resources_set_int("MMCRImageWrite", 0);
}

TEST_F(MmcReplay, NoSnapshot)
{
    std::string snap = file("old.zsf", "keep me");
    EXPECT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), -1);
    EXPECT_EQ(read_file(snap), "keep me");
}

}  // namespace
