// Capture and Magic Formel on the booted machine: what each access sees and switches, the
// freeze, their images and their snapshot modules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "c64/c64export.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/capture.h"
#include "cart/cart_machine.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/magicformel.h"
#include "cart/module_edit.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "support/test_files.h"

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

namespace {

// Byte i of the image is (i >> 8) ^ 0xc3 + 8 KiB bank number: every page and bank tells itself.
std::string image(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++) {
        s[i] = (char)(((i >> 8) ^ 0xc3) + (i >> 13));
    }
    return s;
}

BYTE rom_byte(size_t offset)
{
    return (BYTE)(((offset >> 8) ^ 0xc3) + (offset >> 13));
}

class CaptureMf : public CartMachine {
protected:
    static void SetUpTestSuite()
    {
        start_machine("capmf");
    }

    void TearDown() override
    {
        cartridge_detach_image(-1);
        cartridge_release_freeze();
    }

    static void attach(int type, const std::string &data)
    {
        ASSERT_EQ(cartridge_attach_image(type, file("img" + std::to_string(type), data).c_str()), 0);
        cartridge_reset();
        cartridge_init_config();
    }

};

TEST_F(CaptureMf, CaptureWatchesItsAddresses)
{
    attach(CARTRIDGE_CAPTURE, image(0x2000));
    const BYTE kernal_nmi = ram_read(0xfffa) ^ 0xff;  // differs from the RAM below the Kernal
    ram_store(0xfffa, kernal_nmi);
    const BYTE kernal = mem_read_without_ultimax(0xfffa);
    EXPECT_EQ(cart_export.game, 0);
    EXPECT_EQ(mem_read(0xfff8), mem_read_without_ultimax(0xfff8));  // off: no register yet
    EXPECT_EQ(mem_read(0xfffa), kernal);

    cartridge_trigger_freeze_nmi_only();
    capture_freeze();
    EXPECT_EQ(cart_export.game, 1);
    EXPECT_EQ(cart_export.exrom, 0);
    EXPECT_FALSE(cart_nmi_held());
    // A second press while the first waits for the $FE00 page: nothing, and the line is let go.
    cartridge_trigger_freeze_nmi_only();
    capture_freeze();
    EXPECT_FALSE(cart_nmi_held());

    // The vector is the Kernal's; the first read in $FE00-$FEFF is the cartridge's already.
    EXPECT_EQ(mem_read(0xfffa), kernal);
    EXPECT_EQ(mem_read(0xe000), mem_read_without_ultimax(0xe000));
    EXPECT_EQ(mem_read(0xfe43), rom_byte(0x1e43));
    EXPECT_EQ(mem_read(0xe000), rom_byte(0));
    EXPECT_EQ(mem_read(0xfffa), rom_byte(0x1ffa));

    // $1000-$5FFF reads the computer's RAM and loses stores; $6000-$7FFF is the cartridge's RAM.
    ram_store(0x4000, 0x11);
    mem_store(0x4000, 0x22);
    EXPECT_EQ(mem_read(0x4000), 0x11);
    ram_store(0x6000, 0x33);
    mem_store(0x6000, 0x44);
    EXPECT_EQ(mem_read(0x6000), 0x44);
    EXPECT_EQ(ram_read(0x6000), 0x33);
    EXPECT_EQ(export_ram0[0], 0x44);
    EXPECT_EQ(cartridge_peek_mem(0x6000), 0x44);

    struct step_t {
        const char *what;
        bool store;
        WORD addr;
        bool mapped_after;
    };
    const step_t steps[] = {
        {"read $FFF9 with the ROM visible", false, 0xfff9, true},
        {"read $FFF7", false, 0xfff7, false},
        {"read $FFF8", false, 0xfff8, true},
        {"store $FFF7", true, 0xfff7, false},
        {"store $FFF8", true, 0xfff8, true},
    };
    for (const step_t &s : steps) {
        SCOPED_TRACE(s.what);
        ram_store(s.addr, 0x55);
        if (s.store) {
            mem_store(s.addr, 0x66);
            // $FFF7 is passed on to the RAM below, $FFF8 goes nowhere.
            EXPECT_EQ(ram_read(s.addr), s.addr == 0xfff7 ? 0x66 : 0x55);
        } else {
            mem_read(s.addr);
        }
        EXPECT_EQ(mem_read(0xe000), s.mapped_after ? rom_byte(0) : mem_read_without_ultimax(0xe000));
        EXPECT_EQ(mem_read(0x6000), s.mapped_after ? 0x44 : 0x33);
    }
    mem_store(0xfff7, 0);
    mem_store(0x4000, 0x77);  // unmapped: every store reaches the computer
    EXPECT_EQ(ram_read(0x4000), 0x77);
    EXPECT_EQ(cart_export.game, 1);  // only a reset leaves ultimax mode

    cartridge_reset();
    cartridge_init_config();
    EXPECT_EQ(cart_export.game, 0);
    EXPECT_EQ(mem_read(0xfff8), mem_read_without_ultimax(0xfff8));
    ram_store(0xfffa, kernal_nmi ^ 0xff);
}

TEST_F(CaptureMf, MagicFormelInterface)
{
    attach(CARTRIDGE_MAGIC_FORMEL, image(0x18000));
    // Power-up: the ROM in at bank 0, registers clear.
    EXPECT_EQ(cart_export.game, 1);
    EXPECT_EQ(cart_export.exrom, 0);
    EXPECT_EQ(mem_read(0xe000), rom_byte(0));
    EXPECT_EQ(mem_read(0xdf00), 0);  // control A bit 2 clear: port A reads 0
    export_ram0[0x0310] = 0x5e;
    ram_store(0x8000, 0x12);
    EXPECT_EQ(mem_read(0x8000), 0x12);  // only $E000-$FFFF is the cartridge's

    struct step_t {
        WORD addr;
        BYTE value;
        WORD read;     // a register that shows the result
        BYTE shows;
        int bank;      // -1: not checked
    };
    const step_t steps[] = {
        {0xdf44, 0x00, 0xdf40, 0x04, -1},  // control A from A0-A5
        {0xdf46, 0x02, 0xdf40, 0x86, -1},  // D1 is bit 7
        {0xdf44, 0x00, 0xdf40, 0x04, -1},
        {0xdf05, 0x00, 0xdf00, 0x05, 5},   // bank 5, RAM window on (bit 4 clear)
        {0xdfc4, 0x00, 0xdfc0, 0x04, 5},   // control B: data register
        {0xdf80, 0x02, 0xdf80, 0x80, 5},   // PB7 set, RAM page 0
        {0xdf8c, 0x02, 0xdf80, 0x8c, 5},   // page bits 3, 2: page 3, PB7 still set
    };
    for (const step_t &s : steps) {
        SCOPED_TRACE(s.addr);
        mem_store(s.addr, s.value);
        EXPECT_EQ(mem_read(s.read), s.shows);
        if (s.bank >= 0) {
            EXPECT_EQ(romh_bank, s.bank);
            EXPECT_EQ(mem_read(0xe000), rom_byte((size_t)s.bank << 13));
        }
    }
    // Page 3 at $DE00, read and written through the window.
    EXPECT_EQ(mem_read(0xde10), 0x5e);
    mem_store(0xde11, 0x77);
    EXPECT_EQ(export_ram0[0x0311], 0x77);

    // Bank 13 of the 96 KiB image is bank 9 again.
    mem_store(0xdf0d, 0);
    EXPECT_EQ(mem_read(0xe000), rom_byte(9 << 13));
    // Window closed (bit 4): $DE00 floats, stores are lost, the peek still shows the page.
    mem_store(0xdf15, 0);
    EXPECT_NE(mem_read(0xde10), 0x5e);
    mem_store(0xde11, 0x99);
    EXPECT_EQ(export_ram0[0x0311], 0x77);
    EXPECT_EQ(c64io1_peek(0xde10), 0x5e);

    // $DFF8: CB2 high, the latch out; PB7 alone holds the ROM, and clearing it takes it out.
    mem_store(0xdff8, 0);
    EXPECT_EQ(cart_export.game, 1);
    mem_store(0xdfcc, 0);  // control B $0C (bits 5-4 clear): data register, CB2 untouched
    mem_store(0xdf80, 0);
    EXPECT_EQ(cart_export.game, 0);
    EXPECT_EQ(cartridge_peek_mem(0xe000), rom_byte(5 << 13));

    cartridge_trigger_freeze_nmi_only();
    magicformel_freeze();
    EXPECT_EQ(cart_export.game, 1);
    EXPECT_EQ(romh_bank, 1);
    EXPECT_FALSE(cart_nmi_held());
    EXPECT_EQ(mem_read(0xe000), rom_byte(1 << 13));
    EXPECT_EQ(mem_read(0xde00), export_ram0[0]);  // the freeze opens the window at page 0
    maincpu_int_status->global_pending_int &= ~IK_NMI;
}

TEST_F(CaptureMf, MagicFormel64KMasksTheBankAndReadsSwitchOff)
{
    attach(CARTRIDGE_MAGIC_FORMEL, image(0x10000));
    mem_store(0xdf44, 0);
    mem_store(0xdf0d, 0);  // $0D AND 7: bank 5
    EXPECT_EQ(romh_bank, 5);
    // Latch dropped, PB7 clear: the next $E000 read still gives the ROM byte and turns it off.
    mem_store(0xdfc4, 0);
    mem_store(0xdf80, 0);
    EXPECT_EQ(cart_export.game, 1);
    mem_store(0xdffc, 0);  // CB2 high clears the latch and updates the map
    EXPECT_EQ(cart_export.game, 0);
}

TEST_F(CaptureMf, ImagesAndRefusals)
{
    struct case_t {
        const char *what;
        int type;
        std::string data;
        bool ok;
    };
    auto crt = [](int type, int packets, int first_bank) {
        std::string s = "C64 CARTRIDGE   ";
        s += std::string("\0\0\0\x40\x01\x00", 6);
        s += (char)(type >> 8);
        s += (char)type;
        s += std::string(40, '\0');
        for (int i = 0; i < packets; i++) {
            s += "CHIP";
            s += std::string("\0\0\x20\x10\0\0\0", 7);
            s += (char)(first_bank + i);
            s += std::string("\xe0\0\x20\0", 4);
            s += image(0x2000);
        }
        return s;
    };
    const case_t cases[] = {
        {"Capture 8 KiB", CARTRIDGE_CAPTURE, image(0x2000), true},
        {"Capture 8 KiB less one", CARTRIDGE_CAPTURE, image(0x1fff), false},
        {"Capture CRT", CARTRIDGE_CRT, crt(34, 1, 0), true},
        {"Capture CRT cut", CARTRIDGE_CRT, crt(34, 1, 0).substr(0, 5000), false},
        {"MF 128 KiB", CARTRIDGE_MAGIC_FORMEL, image(0x20000), true},
        {"MF 80 KiB", CARTRIDGE_MAGIC_FORMEL, image(0x14000), false},
        {"MF CRT of 8", CARTRIDGE_CRT, crt(14, 8, 0), true},
        {"MF CRT of 12", CARTRIDGE_CRT, crt(14, 12, 0), true},
        {"MF CRT of 16", CARTRIDGE_CRT, crt(14, 16, 0), true},
        {"MF CRT of 9", CARTRIDGE_CRT, crt(14, 9, 0), false},
        {"MF CRT with bank 16", CARTRIDGE_CRT, crt(14, 8, 9), false},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cartridge_attach_image(c.type, file("i.bin", c.data).c_str()), c.ok ? 0 : -1);
        EXPECT_EQ(c64export_query_list(nullptr) != nullptr, c.ok);
        cartridge_detach_image(-1);
    }
}

// Each module comes back over the other cartridge with flags, banks and RAM; a flag that is no
// bit, a RAM page above 31 or a module one byte short is refused and the running cartridge stays.
TEST_F(CaptureMf, SnapshotsRoundTripAndRefuse)
{
    std::string snap = dir + "/s.zsf";
    const module_case_t cases[] = {
        {CARTRIDGE_CAPTURE, 0x2000, "CARTCAPTURE", 1, 2},
        {CARTRIDGE_MAGIC_FORMEL, 0x10000, "CARTMF", 0, 32},
        {CARTRIDGE_MAGIC_FORMEL, 0x10000, "CARTMF", 5, 3},
    };
    for (const module_case_t &c : cases) {
        SCOPED_TRACE(c.module);
        attach(c.type, image(c.size));
        if (c.type == CARTRIDGE_CAPTURE) {
            cartridge_trigger_freeze_nmi_only();
            capture_freeze();
            mem_store(0x6123, 0x99);
            mem_read(0xfe00);
        } else {
            mem_store(0xdf44, 0);
            mem_store(0xdf03, 0);  // bank 3, window open
            mem_store(0xdfc4, 0);
            mem_store(0xdf8c, 0);  // page 3
            mem_store(0xde23, 0x99);
        }
        const BYTE e000 = mem_read(0xe000);
        ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
        const std::string good = read_file(snap);

            const int other = c.type == CARTRIDGE_CAPTURE ? CARTRIDGE_MAGIC_FORMEL : CARTRIDGE_CAPTURE;
        attach(other, std::string(other == CARTRIDGE_CAPTURE ? 0x2000 : 0x10000, '\0'));
        memset(export_ram0, 0, 0x2000);
        ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
        EXPECT_EQ(mem_cartridge_type, c.type);
        EXPECT_EQ(mem_read(0xe000), e000);
        EXPECT_EQ(c.type == CARTRIDGE_CAPTURE ? mem_read(0x6123) : mem_read(0xde23), 0x99);

        for (const std::string &bad : {module_edit(good, c.module, c.bad_field, c.bad_value),
                                       module_edit(good, c.module, 0, -1)}) {
            ASSERT_FALSE(bad.empty());
            attach(other, image(other == CARTRIDGE_CAPTURE ? 0x2000 : 0x10000));
            write_file(snap, bad);
            EXPECT_EQ(module_edit_read(snap), -1);
            EXPECT_EQ(mem_cartridge_type, other);
        }
        cartridge_release_freeze();
        maincpu_int_status->global_pending_int &= ~IK_NMI;
    }
}

}  // namespace
