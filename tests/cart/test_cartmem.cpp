// links fake_carttypes in place of zuvo_cart
// The port's line state, the memory handlers and the VIC-II's ultimax fetch caches over the fake
// types, on the whole machine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "core/maincpu.h"
#include "support/c64machine.h"
#include "support/fake_carttypes.h"
#include "vicii/viciitypes.h"

namespace {

// Boots the machine once, then calls the port's configuration functions directly and checks what
// follows from them. Modes and flags passed to cart_config_changed_* become the lines in
// cart_export, the bank numbers and the memory map. The read and store handlers are tried with
// type 5, which answers for itself, and with type 1, which leaves the access to the generic bank
// arrays. Calls and VIC-II reads are counted by the fakes, so a test must start from the state
// that SetUp restores.
const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

int never(void *)
{
    return 0;
}

class CartMem : public testing::Test {
protected:
    static bool started;

    // started needs both the start and the 3,000,000-cycle run to return 0. Without a readable
    // kernal nothing is booted.
    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) == 0) {
            started = c64machine_start(roms.c_str()) == 0 && c64machine_run(3000000, never, nullptr) == 0;
        }
    }

    void SetUp() override
    {
        // The file is checked again to tell two cases apart: missing ROMs skip the test, while a
        // boot that failed with ROMs present fails it at the ASSERT below.
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        ASSERT_TRUE(started);
        cart_setting_reset = 0;
        cartridge_detach_image(-1);
        // Cleared after the detach, so that nothing recorded by it enters the call count in
        // RowsAnswerAndTheRestIsGeneric.
        fake_types_calls.clear();
        fake_types_slot0_adds = {0, 0, 0, 0};
        fake_types_undriven_offset = -1;
        // Only banks 0 and 1 are filled, each with a single value, so one byte read tells which
        // bank is showing. Other banks keep what they had.
        for (int i = 0; i < 0x4000; i++) {
            roml_banks[i] = (BYTE)(0x10 + (i >> 13));  // bank 0: 0x10, bank 1: 0x11
            romh_banks[i] = (BYTE)(0x20 + (i >> 13));
        }
    }

    // One digit per line in the order exrom, game, phi1, phi2, where 1 means active: 8K is "1000"
    // and ultimax "0111".
    static std::string lines(const cart_export_lines_t &l)
    {
        return std::to_string(l.exrom) + std::to_string(l.game) + std::to_string(l.ultimax_phi1)
               + std::to_string(l.ultimax_phi2);
    }
};

bool CartMem::started = false;

TEST_F(CartMem, ModesGiveLinesBanksAndRam)
{
    struct case_t {
        BYTE phi1, phi2;
        unsigned int wflag;
        const char *lines;  // exrom game phi1 phi2
        int bank, ram;
    };
    // The low two bits of a mode select the map and the bits above them the bank: 4 is mode 0 with
    // bank 1, and 3 | 20 << 2 is ultimax with bank 20. exrom and game follow the phi2 mode, as {2,
    // 3} shows with "0101"; the phi1 mode decides only the third digit. Flag 4 takes ultimax_phi2
    // away, and flag 8 turns on export_ram.
    const case_t cases[] = {
        {0, 0, 0, "1000", 0, 0},   {1, 1, 0, "1100", 0, 0},  {2, 2, 0, "0000", 0, 0},
        {3, 3, 0, "0111", 0, 0},   {4, 4, 0, "1000", 1, 0},  {3, 3, 4, "0110", 0, 0},
        {0, 0, 8, "1000", 0, 1},   {2, 3, 0, "0101", 0, 0},  {3 | 20 << 2, 3 | 20 << 2, 0, "0111", 20, 0},
    };
    ASSERT_EQ(cartridge_attach_image(5, "x.bin"), 0);
    for (const case_t &c : cases) {
        SCOPED_TRACE(std::to_string(c.phi1) + " " + std::to_string(c.phi2) + " " + std::to_string(c.wflag));
        cart_config_changed_slotmain(c.phi1, c.phi2, c.wflag);
        EXPECT_EQ(lines(cart_export), c.lines);
        EXPECT_EQ(lines(export_slotmain), c.lines);
        EXPECT_EQ(roml_bank, c.bank);
        EXPECT_EQ(romh_bank, c.bank);
        EXPECT_EQ(export_ram, c.ram);
    }
    // The memory map follows: 8K maps ROML at $8000.
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
    // Bit 3 goes with exrom and bit 4 with game, so 8K, with exrom alone active, gives 0x08.
    EXPECT_EQ(pla_config & 0x18, 0x08);
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
}

TEST_F(CartMem, SlotsMerge)
{
    // A device's attach switches the main lines off: they are set after.
    ASSERT_EQ(cartridge_attach_image(1, "x.bin"), 0);
    // Three types are attached together so that the main slot and slot 1 both feed the port. Slot
    // 1 adds only game, the main slot only exrom, and merged they make 16K.
    ASSERT_EQ(cartridge_attach_image(6, "x.bin"), 0);
    ASSERT_EQ(cartridge_attach_image(37, "x.bin"), 0);
    cart_config_changed_slot1(CART_MODE_OFF, CART_MODE_OFF, 0);
    cart_set_port_game_slot1(1);
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
    EXPECT_EQ(lines(export_passthrough), "1100");  // 16K

    // What slot 0 adds shows in cart_export but not in export_passthrough, which holds the lines
    // before slot 0 is merged in.
    fake_types_slot0_adds = {0, 0, 1, 0};
    cart_passthrough_changed();
    EXPECT_EQ(lines(export_passthrough), "1100");
    EXPECT_EQ(lines(cart_export), "1110");
}

// Each call breaks one rule only, so the message matched names the check that fired. In the modes,
// 4 and 8 are bank bits, which slots 0 and 1 do not take.
TEST_F(CartMem, SlotChecksAbortInEveryBuild)
{
    // The threadsafe style starts the test program afresh for each death check instead of
    // continuing in a bare fork of the booted process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(cart_config_changed_slot0(0, 4, 0), "\\(\\(mode_phi2 >> 2\\) & 0x3f\\) == 0");
    EXPECT_DEATH(cart_config_changed_slot0(0, 0, 2), "\\(wflag & 2\\) == 0");
    EXPECT_DEATH(cart_config_changed_slot0(0, 0, 16), "\\(wflag & 16\\) == 0");
    EXPECT_DEATH(cart_config_changed_slot0(0, 0, 4), "\\(wflag & 4\\) == 0");
    EXPECT_DEATH(cart_config_changed_slot0(0, 0, 8), "\\(wflag & 8\\) == 0");
    EXPECT_DEATH(cart_config_changed_slot1(0, 8, 0), "\\(\\(mode_phi2 >> 2\\) & 0x3f\\) == 0");
    EXPECT_DEATH(cart_config_changed_slot1(0, 0, 8), "\\(\\(wflag >> 3\\) & 1\\) == 0");
    // 127 is the highest bank accepted.
    EXPECT_DEATH(cart_romhbank_set_slotmain(128), "bank < 128");
}

// First every handler must pass its access to type 5, whose answers 0x51 to 0x57 differ so that a
// mixed-up row shows. Then type 1 leaves the same handlers to the bank arrays, RAM and open bus.
TEST_F(CartMem, RowsAnswerAndTheRestIsGeneric)
{
    ASSERT_EQ(cartridge_attach_image(5, "x.bin"), 0);
    EXPECT_EQ(roml_read(0x8000), 0x51);
    EXPECT_EQ(romh_read(0xa000), 0x52);
    EXPECT_EQ(ultimax_romh_read_hirom(0xe000), 0x53);
    EXPECT_EQ(ultimax_1000_7fff_read(0x1000), 0x54);
    EXPECT_EQ(ultimax_a000_bfff_read(0xa000), 0x55);
    EXPECT_EQ(ultimax_c000_cfff_read(0xc000), 0x56);
    EXPECT_EQ(ultimax_d000_dfff_read(0xd020), 0x57);
    EXPECT_EQ(cartridge_peek_mem(0x8000), 0x5f);
    // Zeroed so that a store getting through to RAM would be seen: the claimed store of 0x42 must
    // leave it at 0.
    mem_ram[0x8000] = 0;
    roml_no_ultimax_store(0x8000, 0x42);
    roml_store(0x8000, 1);
    romh_store(0xe000, 1);
    romh_no_ultimax_store(0xa000, 1);
    ultimax_1000_7fff_store(0x1000, 1);
    ultimax_a000_bfff_store(0xa000, 1);
    ultimax_c000_cfff_store(0xc000, 1);
    ultimax_d000_dfff_store(0xd020, 1);
    EXPECT_EQ(fake_types_calls.size(), 2u + 8u);  // attach, setup, a claim and seven stores
    EXPECT_EQ(mem_ram[0x8000], 0);  // claimed
    EXPECT_EQ(mem_ram[0xa000], 1);  // the RAM under ROMH gets it anyway

    ASSERT_EQ(cartridge_attach_image(1, "x.bin"), 0);
    // 1 << 2 selects bank 1 in both phases, hence 0x11 and 0x21 below.
    cart_config_changed_slotmain(CART_MODE_16K | 1 << 2, CART_MODE_16K | 1 << 2, 0);
    EXPECT_EQ(roml_read(0x8000), 0x11);
    EXPECT_EQ(romh_read(0xa000), 0x21);
    EXPECT_EQ(ultimax_romh_read_hirom(0xe000), 0x21);
    // A store under ROML lands in RAM, seen once the lines are off.
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
    // The store goes to the RAM underneath while the read still gives the ROM's 0x10.
    mem_store(0x8000, 0x42);
    EXPECT_EQ(mem_read(0x8000), 0x10);
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
    EXPECT_EQ(mem_read(0x8000), 0x42);
    // Cartridge RAM in place of ROML, or ROM that ignores stores.
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_8K, CART_WFLAG_EXPORT_RAM);
    // The offset within the 8 KiB window indexes export_ram0: 0x8123 becomes 0x123.
    roml_store(0x8123, 0x99);
    EXPECT_EQ(export_ram0[0x123], 0x99);
    EXPECT_EQ(roml_read(0x8123), 0x99);
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_8K, 0);
    // Without the RAM flag the store is dropped: export_ram0 keeps 0x99 and the read returns to
    // ROM bank 0.
    roml_store(0x8123, 0x98);
    EXPECT_EQ(export_ram0[0x123], 0x99);
    EXPECT_EQ(roml_read(0x8123), 0x10);
    // Nobody answers in ultimax: the open bus, and the I/O chips at $D000.
    EXPECT_EQ(ultimax_c000_cfff_read(0xc000), vicii_read_phi1());
    EXPECT_EQ(ultimax_d000_dfff_read(0xd020), read_bank_io(0xd020));
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
}

TEST_F(CartMem, MonitorViewShowsRomAndSwitchesNothing)
{
    ASSERT_EQ(cartridge_attach_image(1, "x.bin"), 0);
    mem_ram[0xa000] = 0x33;
    mem_ram[0xc000] = 0x34;
    struct case_t {
        BYTE mode;
        BYTE at_8000, at_a000, at_c000, at_e000;
    };
    // An at_e000 of 0 means not checked. In ultimax ROMH moves from $A000 to $E000 and the RAM's
    // 0x33 appears at $A000; with the cartridge off, the view still shows both ROMs.
    const case_t cases[] = {
        {CART_MODE_16K, 0x10, 0x20, 0x34, 0},
        {CART_MODE_ULTIMAX, 0x10, 0x33, 0x34, 0x20},
        {CART_MODE_OFF, 0x10, 0x20, 0x34, 0},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.mode);
        cart_config_changed_slotmain(c.mode, c.mode, 0);
        // Kept from before the peeks, to show that looking leaves the memory map as it was.
        int config = pla_config;
        EXPECT_EQ(mem_bank_peek(4, 0x8000, nullptr), c.at_8000);
        EXPECT_EQ(mem_bank_peek(4, 0xa000, nullptr), c.at_a000);
        EXPECT_EQ(mem_bank_peek(4, 0xc000, nullptr), c.at_c000);
        if (c.at_e000 != 0) {
            EXPECT_EQ(mem_bank_peek(4, 0xe000, nullptr), c.at_e000);
        }
        EXPECT_EQ(pla_config, config);
    }
}

// The VIC-II draws a whole character set from the pointer it was given: the cache must follow
// every change of what ultimax ROMH shows.
TEST_F(CartMem, FetchCacheRebuildsWhenWhatItShowsChanges)
{
    ASSERT_EQ(cartridge_attach_image(5, "x.bin"), 0);
    mem_store(0xdd00, 0x97);  // VIC bank 0
    mem_store(0xd018, 0x1c);  // characters at $3000: ultimax ROMH $F000
    cart_reset_memptr();
    long before = fake_types_phi_reads[0];
    BYTE *p = ultimax_romh_phi1_ptr(0x1000);
    ASSERT_NE(p, nullptr);
    // The first request after a reset reads the whole 4 KiB through the fake.
    EXPECT_EQ(fake_types_phi_reads[0] - before, 4096);
    before = fake_types_phi_reads[0];
    // Same 4 KiB block, so the pointer is merely offset by 0x800 and costs one read.
    EXPECT_EQ(ultimax_romh_phi1_ptr(0x1800), p + 0x800);
    EXPECT_EQ(fake_types_phi_reads[0] - before, 1);

    // Makes the change, asks for the pointer again and tells from the read count whether the block
    // was refilled. A cached answer costs one read, far below 4096.
    auto rebuilt = [&](const std::function<void()> &change, WORD addr = 0x1000) {
        long n = fake_types_phi_reads[0];
        change();
        ultimax_romh_phi1_ptr(addr);
        return fake_types_phi_reads[0] - n >= 4096;
    };
    EXPECT_TRUE(rebuilt([] { cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, 0); }));
    EXPECT_FALSE(rebuilt([] {}));
    EXPECT_TRUE(rebuilt([] { cart_reset_memptr(); }));
    // The address asked for is the one that stops being driven, so the pointer itself must turn to
    // nullptr.
    EXPECT_TRUE(rebuilt([] { fake_types_undriven_offset = 0x10; }, 0x1010));
    EXPECT_EQ(ultimax_romh_phi1_ptr(0x1010), nullptr);
    fake_types_undriven_offset = -1;

    // A bank switch reaches the VIC-II's character pointer without a $D018 write, by both paths.
    c64machine_run(100, never, nullptr);
    // Runs 70 cycles, more than a 63-cycle PAL raster line, before looking at the pointer, then
    // checks the full set of 256 characters of 8 bytes.
    auto chars_show = [](BYTE bank_byte) {
        c64machine_run(70, never, nullptr);
        for (int i = 0; i < 2048; i++) {
            if (vicii.chargen_ptr[i] != bank_byte) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(chars_show(0x20));
    cart_config_changed_slotmain(CART_MODE_ULTIMAX | 1 << 2, CART_MODE_ULTIMAX | 1 << 2, 0);
    EXPECT_TRUE(chars_show(0x21));
    // SetUp fills only banks 0 and 1, so bank 2 gets its own value before it is selected.
    for (int i = 0; i < 0x2000; i++) {
        romh_banks[2 * 0x2000 + i] = 0x22;
    }
    // The second path: the bank is set first, without a mode, and the port change after it makes
    // the new bank known.
    cart_romhbank_set_slotmain(2);
    cart_port_config_changed_slotmain();
    EXPECT_TRUE(chars_show(0x22));

    // Nothing drives: no pointer.
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
    fake_types_undriven_offset = 0x20;
    cart_reset_memptr();
    // Only the address asked for counts: offset 0x20 is undriven and gives no pointer, while its
    // neighbour 0x21 still does.
    EXPECT_EQ(ultimax_romh_phi2_ptr(0x1020), nullptr);
    EXPECT_NE(ultimax_romh_phi2_ptr(0x1021), nullptr);
    // SetUp does not touch $D018, so the Kernal's default is put back for the tests that share the
    // machine.
    mem_store(0xd018, 0x15);
}

}  // namespace
