// The slot-1 freezers on the booted machine: the Expert's switch positions, NMI and $DE00
// toggle, the ISEPIC's pages and switch, their image files and snapshot modules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "c64/c64export.h"
#include "c64/c64mem.h"
#include "c64/kbdbuf.h"
#include "cart/c64cartmem.h"
#include "cart/cart_machine.h"
#include "cart/cartridge.h"
#include "cart/expert.h"
#include "cart/isepic.h"
#include "cart/module_edit.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "frame/resources.h"
#include "support/c64machine.h"
#include "support/file_limit.h"
#include "support/test_files.h"

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

namespace {

// Byte i is i * 7 + (i >> 8): every page differs.
std::string pattern(size_t size, int salt = 0)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++) {
        s[i] = (char)(i * 7 + (i >> 8) + salt);
    }
    return s;
}

// A CRT file as the writer must make it: type, EXROM 1, GAME 1, the name, one CHIP packet at
// $8000 with chip type 2.
std::string crt(int type, const char *name, const std::string &data)
{
    std::string s = "C64 CARTRIDGE   ";
    s += std::string("\0\0\0\x40\x01\x00", 6);
    s += (char)((type >> 8) & 0xff);
    s += (char)(type & 0xff);
    s += std::string("\x01\x01", 2) + std::string(6, '\0');
    s += std::string(name) + std::string(32 - strlen(name), '\0');
    DWORD len = 16 + (DWORD)data.size();
    s += "CHIP";
    s += std::string("\0", 1) + (char)(len >> 16) + (char)(len >> 8) + (char)len;
    s += std::string("\0\x02\0\0\x80\0", 6);
    s += (char)(data.size() >> 8);
    s += (char)data.size();
    return s + data;
}

struct lines_t {
    int exrom, game;
    bool operator==(const lines_t &) const = default;
};

std::ostream &operator<<(std::ostream &o, const lines_t &l)
{
    return o << "exrom " << l.exrom << " game " << l.game;
}

lines_t lines(void)
{
    return {cart_export.exrom, cart_export.game};
}

constexpr lines_t OFF = {0, 0}, G8K = {1, 0}, ULTI = {0, 1};

class Slot1 : public CartMachine {
protected:
    static void SetUpTestSuite()
    {
        start_machine("slot1");
    }

    void SetUp() override
    {
        CartMachine::SetUp();
        if (!IsSkipped() && !HasFatalFailure()) {
            resources_set_int("ExpertImageWrite", 0);
            resources_set_int("IsepicImageWrite", 0);
            resources_set_int("IsepicSwitch", 0);
        }
    }

    void TearDown() override
    {
        if (!started) {
            return;  // skipped: no machine to put back
        }
        cartridge_detach_image(-1);
        resources_set_int("IsepicSwitch", 0);
        resources_set_string("Expertfilename", "");
        cartridge_release_freeze();
        maincpu_int_status->global_pending_int &= ~IK_NMI;
    }

    static void power_up(void)
    {
        cartridge_reset();
        cartridge_init_config();
    }
};

TEST_F(Slot1, ExpertPositions)
{
    ASSERT_EQ(cartridge_attach_image(CARTRIDGE_EXPERT, file("e.bin", pattern(0x2000)).c_str()), 0);
    EXPECT_EQ(cart_getid_slot1(), CARTRIDGE_EXPERT);
    struct case_t {
        int mode;
        lines_t lines;
        int at_8000;  // -1: the computer's RAM
        int at_e000;  // -1: the Kernal
        bool to_cartridge;  // stores at $8000 reach the cartridge's RAM, else the computer's
    };
    const case_t cases[] = {
        {2, ULTI, 0x00, 0x00, true},
        {1, G8K, 0x00, -1, true},
        {0, OFF, -1, -1, false},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.mode);
        resources_set_int("ExpertCartridgeMode", c.mode);
        power_up();
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(cart_export.ultimax_phi1 | cart_export.ultimax_phi2, 0);  // the VIC-II never
        ram_store(0x8000, 0x5a);
        EXPECT_EQ(mem_read(0x8000), c.at_8000 < 0 ? 0x5a : (BYTE)pattern(1)[0]);
        EXPECT_EQ(mem_read(0xe000), c.at_e000 < 0 ? mem_read_without_ultimax(0xe000) : (BYTE)pattern(1)[0]);
        ram_store(0x8001, 0);
        mem_store(0x8001, 0x77);
        EXPECT_EQ(c.to_cartridge ? cartridge_peek_mem(0x8001) : ram_read(0x8001), 0x77);
        if (c.mode == 2) {
            mem_store(0xe002, 0x66);  // never the cartridge's
            EXPECT_NE(cartridge_peek_mem(0xe002), 0x66);
        }
        mem_store(0x8001, (BYTE)pattern(2)[1]);
    }
    // Position 2 set while enabled: off until the next NMI or reset.
    resources_set_int("ExpertCartridgeMode", 2);
    EXPECT_EQ(lines(), OFF);
    cartridge_trigger_freeze_nmi_only();
    expert_nmi_entry();
    EXPECT_EQ(lines(), ULTI);
    EXPECT_EQ(mem_read(0xfffa), (BYTE)pattern(0x2000)[0x1ffa]);

    // Two $DE00 reads: hide, then show the high RAM; both keep the low RAM from being written.
    mem_read(0xde00);
    EXPECT_EQ(mem_read(0xe000), mem_read_without_ultimax(0xe000));
    mem_store(0x8003, 0x99);
    EXPECT_NE(cartridge_peek_mem(0x8003), 0x99);
    EXPECT_EQ(ram_read(0x8003), 0x99);
    mem_read(0xde01);
    EXPECT_EQ(mem_read(0xe000), (BYTE)pattern(1)[0]);
    mem_store(0x8003, 0x98);
    EXPECT_NE(cartridge_peek_mem(0x8003), 0x98);
    EXPECT_EQ(mem_read(0xde00), mem_read(0xde00));  // the read drives nothing of its own
}

TEST_F(Slot1, IsepicPagesAndSwitch)
{
    ASSERT_EQ(cartridge_attach_image(CARTRIDGE_ISEPIC, file("i.bin", pattern(0x800)).c_str()), 0);
    EXPECT_EQ(cart_getid_slot1(), -1);  // not the slot-1 cartridge while its switch is off
    // Switch off: $DE00 changes no page, $DF00 floats and keeps no store.
    mem_read(0xde07);
    mem_store(0xdf10, 0x42);
    EXPECT_EQ(c64io1_peek(0xde00), 0);
    resources_set_int("IsepicSwitch", 1);
    EXPECT_EQ(cart_getid_slot1(), CARTRIDGE_ISEPIC);
    EXPECT_EQ(lines(), ULTI);
    EXPECT_EQ(cart_export.ultimax_phi1, 0);
    EXPECT_EQ(mem_read(0xdf10), (BYTE)pattern(0x800)[0x010]);  // page 0

    // $DE07 selects page 7: $DF10 is RAM $710, the NMI vector RAM $7FA-$7FB.
    mem_read(0xde07);
    EXPECT_EQ(c64io1_peek(0xde00), 7);
    mem_store(0xdf10, 0x42);
    EXPECT_EQ(mem_read(0xdf10), 0x42);
    EXPECT_EQ(mem_read(0xfffa), (BYTE)pattern(0x800)[0x7fa]);
    EXPECT_EQ(mem_read(0xfffb), (BYTE)pattern(0x800)[0x7fb]);
    for (WORD a : {0xde01, 0xde04, 0xde06}) {  // the address bits reversed: pages 4, 1, 3
        mem_store(a, 0);
    }
    EXPECT_EQ(c64io1_peek(0xde00), 3);
    // $C000 and $C100 read the same byte of the page; the store reaches the computer's RAM.
    EXPECT_EQ(mem_read(0xc010), (BYTE)pattern(0x800)[0x310]);
    EXPECT_EQ(mem_read(0xc110), mem_read(0xc010));
    EXPECT_EQ(mem_read(0x8010), mem_read(0xc010));
    ram_store(0xc010, 0x11);
    mem_store(0xc010, 0x22);
    EXPECT_EQ(ram_read(0xc010), 0x22);
    EXPECT_EQ(cartridge_peek_mem(0xc010), (BYTE)pattern(0x800)[0x310]);
    EXPECT_EQ(mem_read(0xe000), mem_read_without_ultimax(0xe000));  // the Kernal shows through

    resources_set_int("IsepicSwitch", 0);
    EXPECT_EQ(lines(), OFF);
    EXPECT_EQ(mem_read(0xc010), 0x22);
    // Disabling and enabling again: zeroed RAM and no image name.
    resources_set_int("IsepicCartridgeEnabled", 0);
    resources_set_int("IsepicCartridgeEnabled", 1);
    const char *name = nullptr;
    resources_get_string("Isepicfilename", &name);
    EXPECT_STREQ(name, "");
    resources_set_int("IsepicSwitch", 1);
    EXPECT_EQ(mem_read(0xdf10), 0);
}

// The booted machine over the NOP loop: the switch asks for the freeze, the page-0 handler
// marks the screen within a frame, and with the switch off again the loop runs on.
TEST_F(Slot1, IsepicSwitchFreezesTheRunningLoop)
{
    std::string page(0x800, '\0');
    for (int i = 1; i <= 0xc8; i++) {
        page[i] = (char)0xea;  // the loop's NOPs, so the switch can land anywhere in it
    }
    const BYTE jump[] = {0x4c, 0x01, 0xc0};
    const BYTE handler[] = {0x48, 0xa9, 0x2a, 0x8d, 0x00, 0x04, 0x68, 0x40};  // pha lda sta pla rti
    memcpy(&page[0xc9], jump, 3);
    memcpy(&page[0xcc], handler, sizeof handler);
    page[0xfa] = (char)0xcc;
    page[0xfb] = (char)0xc0;
    for (int p = 1; p < 8; p++) {  // whichever page an earlier access chose
        memcpy(&page[p * 0x100], &page[0], 0x100);
    }
    ram_store(0xc000, 0x78);
    for (int i = 1; i < 0x100; i++) {
        ram_store((WORD)(0xc000 + i), (BYTE)page[i]);
    }
    ASSERT_EQ(cartridge_attach_image(CARTRIDGE_ISEPIC, file("loop.bin", page).c_str()), 0);
    ram_store(0x0400, 0x20);
    kbdbuf_feed("SYS49152\r");
    auto in_loop = [](void *) { return reg_pc >= 0xc001 && reg_pc <= 0xc0cb ? 1 : 0; };
    ASSERT_EQ(c64machine_run(3000000, in_loop, nullptr), 1);
    c64machine_run(1000, nullptr, nullptr);

    resources_set_int("IsepicSwitch", 1);
    c64machine_run(19656 + 100, nullptr, nullptr);
    EXPECT_EQ(ram_read(0x0400), 0x2a);
    resources_set_int("IsepicSwitch", 0);
    ram_store(0x0400, 0x20);
    c64machine_run(20000, nullptr, nullptr);
    EXPECT_TRUE(in_loop(nullptr)) << std::hex << reg_pc;
    EXPECT_EQ(ram_read(0x0400), 0x20);
    // Back to BASIC for the tests that follow.
    maincpu_int_status->global_pending_int &= ~IK_NMI;
    cartridge_detach_image(-1);
}

// Raw and CRT images, for both: after the RAM changed, disabling with image write on leaves the
// writer's file; it attaches again and, as the image name, reloads the same RAM.
TEST_F(Slot1, ImagesRoundTrip)
{
    struct case_t {
        int type;
        size_t size;
        const char *crt_name;
        const char *enabled, *name, *write;
        WORD window;     // where a store reaches the RAM
        int window_page;
    };
    const case_t cases[] = {
        {CARTRIDGE_EXPERT, 0x2000, "Expert Cartridge", "ExpertCartridgeEnabled", "Expertfilename",
         "ExpertImageWrite", 0x8000, 0},
        {CARTRIDGE_ISEPIC, 0x800, "ISEPIC", "IsepicCartridgeEnabled", "Isepicfilename", "IsepicImageWrite",
         0xdf00, 0},
    };
    for (const case_t &c : cases) {
        for (bool as_crt : {false, true}) {
            SCOPED_TRACE(std::string(c.crt_name) + (as_crt ? " CRT" : " raw"));
            std::string data = pattern(c.size, as_crt ? 3 : 0);
            std::string path = file(as_crt ? "img.crt" : "img.bin", as_crt ? crt(c.type, c.crt_name, data) : data);
            ASSERT_EQ(cartridge_attach_image(as_crt ? CARTRIDGE_CRT : c.type, path.c_str()), 0);
            if (c.type == CARTRIDGE_EXPERT) {
                resources_set_int("ExpertCartridgeMode", 1);
            } else {
                resources_set_int("IsepicSwitch", 1);
                mem_read(0xde00);
            }
            mem_store(c.window + 5, 0xee);
            data[5] = (char)0xee;
            resources_set_int(c.write, 1);
            resources_set_int(c.enabled, 0);
            EXPECT_EQ(read_file(path), as_crt ? crt(c.type, c.crt_name, data) : data);
            resources_set_int("IsepicSwitch", 0);

            // Attached again: the same RAM; named as the image while enabled: reloaded.
            ASSERT_EQ(cartridge_attach_image(as_crt ? CARTRIDGE_CRT : c.type, path.c_str()), 0);
            resources_set_int(c.write, 0);
            resources_set_string(c.name, "");
            cartridge_reset();
            cartridge_init_config();
            resources_set_string(c.name, path.c_str());
            if (c.type == CARTRIDGE_EXPERT) {
                resources_set_int("ExpertCartridgeMode", 1);
                EXPECT_EQ(mem_read(0x8005), 0xee);
            } else {
                resources_set_int("IsepicSwitch", 1);
                mem_read(0xde00);
                EXPECT_EQ(mem_read(0xdf05), 0xee);
                resources_set_int("IsepicSwitch", 0);
            }
            cartridge_detach_image(-1);
        }
    }
}

// Files the image must not overwrite: one of another length, a write that fails part-way, a name
// that cannot be written; and a snapshot's RAM is no longer the file's.
TEST_F(Slot1, ImagesKeepTheUsersFiles)
{
    const std::string short_one = pattern(1000);
    std::string path = file("short.bin", short_one);
    resources_set_int("ExpertImageWrite", 1);
    ASSERT_EQ(resources_set_int("ExpertCartridgeEnabled", 1), 0);
    resources_set_string("Expertfilename", path.c_str());
    resources_set_int("ExpertCartridgeMode", 1);
    mem_store(0x8000, 0x12);
    resources_set_int("ExpertCartridgeEnabled", 0);
    EXPECT_EQ(read_file(path), short_one);

    // A write-back that fails part-way leaves the old file.
    const std::string old = pattern(0x2000);
    path = file("full.bin", old);
    resources_set_string("Expertfilename", path.c_str());
    ASSERT_EQ(resources_set_int("ExpertCartridgeEnabled", 1), 0);
    resources_set_int("ExpertCartridgeMode", 1);
    mem_store(0x8000, (BYTE)~old[0]);
    {
        file_size_limit_t limit(4096);
        EXPECT_EQ(expert_flush_image(), -1);
        resources_set_int("ExpertCartridgeEnabled", 0);
    }
    EXPECT_EQ(read_file(path), old);
    EXPECT_EQ(resources_set_string("Expertfilename", "/nonexistent-dir/x.bin"), -1);
    EXPECT_EQ(resources_set_string("Isepicfilename", "/nonexistent-dir/x.bin"), -1);
    EXPECT_EQ(expert_bin_save("x.bin"), -1);  // no RAM while disabled
    EXPECT_EQ(cartridge_save_image(CARTRIDGE_ISEPIC, (dir + "/none.crt").c_str()), -1);
    resources_set_int("ExpertImageWrite", 0);
}

TEST_F(Slot1, SnapshotsRoundTripAndRefuse)
{
    std::string snap = dir + "/s.zsf";
    const module_case_t cases[] = {
        {CARTRIDGE_EXPERT, 0x2000, "CARTEXPERT", 1, 2},
        {CARTRIDGE_ISEPIC, 0x800, "CARTISEPIC", 2, 8},
    };
    for (const module_case_t &c : cases) {
        SCOPED_TRACE(c.module);
        std::string img = file("snap.bin", pattern(c.size));
        ASSERT_EQ(cartridge_attach_image(c.type, img.c_str()), 0);
        resources_set_int(c.type == CARTRIDGE_EXPERT ? "ExpertImageWrite" : "IsepicImageWrite", 1);
        if (c.type == CARTRIDGE_ISEPIC) {
            resources_set_int("IsepicSwitch", 1);
            mem_read(0xde03);  // page 6
        }
        const BYTE at_fffa = mem_read(0xfffa);
        ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
        const std::string good = read_file(snap);
        cartridge_detach_image(-1);
        resources_set_int("IsepicSwitch", 0);
        ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
        EXPECT_TRUE(cartridge_type_enabled(c.type));
        EXPECT_EQ(mem_read(0xfffa), at_fffa);
        int write = 1;
        resources_get_int(c.type == CARTRIDGE_EXPERT ? "ExpertImageWrite" : "IsepicImageWrite", &write);
        EXPECT_EQ(write, 0);  // the next disable leaves the image file alone
        cartridge_detach_image(-1);
        EXPECT_EQ(read_file(img), pattern(c.size));

        for (const std::string &bad : {module_edit(good, c.module, c.bad_field, c.bad_value),
                                       module_edit(good, c.module, 0, -1)}) {
            ASSERT_FALSE(bad.empty());
            write_file(snap, bad);
            EXPECT_EQ(module_edit_read(snap), -1);
            EXPECT_FALSE(cartridge_type_enabled(c.type));
        }
        resources_set_int("IsepicSwitch", 0);
    }
}

}  // namespace
