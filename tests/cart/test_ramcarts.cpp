// GEO-RAM, RamCart and the Double Quick Brown Box on the booted machine: their windows and
// registers, what the CPU sees at $8000-$BFFF, their refusals, a failing write-back, and their
// snapshot modules read back or refused whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "c64/c64export.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "cart/cart_machine.h"
#include "cart/cartridge.h"
#include "cart/dqbb.h"
#include "cart/georam.h"
#include "cart/ramcart.h"
#include "core/memaccess.h"
#include "core/snapshot.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "support/test_files.h"

// Drives the three RAM cartridges through resource settings, CPU-side stores and reads, and their
// snapshot read functions. Results are checked against saved device images, the computer's own RAM
// and the lines in cart_export. The fixture boots the machine once for the suite, and its TearDown
// puts settings and sizes back, because the tests count on the default sizes. Log checks copy the
// log before an action and search only what was added after it. Good snapshots travel through a
// machine snapshot file, while bad ones are built byte by byte in memory and handed straight to
// the device's reader.
int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

namespace {

// Set once before the machine starts; log_since reads the same file afterwards.
std::string log_path;

// Has the shape of fwrite. Returning 0 items written makes a non-empty write look failed without
// touching the disk.
size_t failing_writer(const void *, size_t, size_t, FILE *)
{
    return 0;
}

// Walks the export list, where nullptr asks for the first entry and an entry asks for the one
// after it. It shows whether a device is still hooked to the port, which its enabled flag alone
// would not prove.
bool registered(int id)
{
    for (export_list_t *n = c64export_query_list(nullptr); n != nullptr; n = c64export_query_list(n)) {
        if (n->device->cartid == id) {
            return true;
        }
    }
    return false;
}

class RamCarts : public CartMachine {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer and not a
        // literal.
        std::string tmpl = "/tmp/zuvo-ramcarts-log-XXXXXX";
        log_path = std::string(mkdtemp(tmpl.data())) + "/log.txt";
        // Must come before start_machine, so that the path is in the environment when the machine
        // starts.
        setenv("ZUVO_TESTRUN_LOG", log_path.c_str(), 1);
        start_machine("ramcarts");
    }

    // The order matters: the real writer returns first, then image writing goes off, and only then
    // are the devices detached, so that the detach does not write test RAM to a file.
    void TearDown() override
    {
        util_set_save_writer(nullptr);
        for (const char *s : {"GEORAMImageWrite", "RAMCARTImageWrite", "DQBBImageWrite", "RAMCART_RO"}) {
            resources_set_int(s, 0);
        }
        for (const char *s : {"GEORAMfilename", "RAMCARTfilename", "DQBBfilename"}) {
            resources_set_string(s, "");
        }
        cartridge_detach_image(-1);
        // Tests that set no size rely on these two, for instance on the 32 blocks of a 512 KB
        // GEO-RAM and on the upper 64 KB of a 128 KB RamCart.
        resources_set_int("GEORAMsize", 512);
        resources_set_int("RAMCARTsize", 128);
    }

    // The argument must be an earlier copy of this same log: its length is used as the offset
    // where the new text begins.
    static std::string log_since(const std::string &before)
    {
        return read_file(log_path).substr(before.size());
    }

    // The device's RAM as its save writes it.
    std::string saved(int (*save)(const char *))
    {
        // Each call overwrites the same file, but the contents are returned as a string, so
        // results of two calls can be compared.
        std::string path = dir + "/saved.bin";
        EXPECT_EQ(save(path.c_str()), 0);
        return read_file(path);
    }
};

TEST_F(RamCarts, GeoramWindowAndRegisters)
{
    ASSERT_EQ(resources_set_int("GEORAM", 1), 0);
    mem_store(0xdfff, 40);    // block 40 modulo 32
    mem_store(0xdffe, 0x7f);  // page $7F AND $3F
    mem_store(0xde05, 0x5a);
    EXPECT_EQ(mem_read(0xde05), 0x5a);
    // The window is 256 bytes at $DE00. Block 8 of 16 KB, page 63 and offset 5 give 131072 + 16128
    // + 5 = 147205 in the image.
    EXPECT_EQ((BYTE)saved(georam_bin_save)[8 * 16384 + 0x3f * 256 + 5], 0x5a);
    // The registers are never read back: the bus floats there.
    EXPECT_EQ(mem_read(0xdf80), vicii_read_phi1());
    EXPECT_EQ(mem_read(0xdffe), vicii_read_phi1());

    std::string before = read_file(log_path);
    // A refused size must return -1, leave a line in the log and keep the old value of 512.
    EXPECT_EQ(resources_set_int("GEORAMsize", 100), -1);
    EXPECT_NE(log_since(before).find("Unknown GEORAM size 100."), std::string::npos);
    int kb = 0;
    resources_get_int("GEORAMsize", &kb);
    EXPECT_EQ(kb, 512);
}

TEST_F(RamCarts, RamcartRegistersAndReadOnlyView)
{
    ASSERT_EQ(resources_set_int("RAMCART_RO", 1), 0);
    ASSERT_EQ(resources_set_int("RAMCART", 1), 0);
    EXPECT_EQ(cart_export.exrom, 1);
    mem_store(0xde00, 0x12);
    mem_store(0xde01, 0xff);  // bits 7 and 0 stay
    EXPECT_EQ(mem_read(0xde00), 0x12);
    EXPECT_EQ(mem_read(0xde01) & 0x81, 0x81);
    mem_store(0xdf34, 0x77);
    // Bit 0 of register 1 picks the upper 64 KB and register 0 the page: $10000 + $1200 + $34 =
    // $11234.
    EXPECT_EQ((BYTE)saved(ramcart_bin_save)[0x10000 + 0x1200 + 0x34], 0x77);
    // $8000-$80FF show the window; from $8100 the computer's RAM, which also takes the stores.
    EXPECT_EQ(mem_read(0x8034), 0x77);
    mem_store(0x8100, 0x42);
    EXPECT_EQ(mem_ram[0x8100], 0x42);
    EXPECT_EQ(mem_read(0x8100), 0x42);
    // The store goes to the RAM underneath while the read still shows the window. The $11 left
    // there is what the 64 KB case below reads.
    mem_store(0x8034, 0x11);
    EXPECT_EQ(mem_ram[0x8034], 0x11);
    EXPECT_EQ(mem_read(0x8034), 0x77);

    // 64 KB: register 1 is ignored, and so is the read-only view.
    ASSERT_EQ(resources_set_int("RAMCARTsize", 64), 0);
    mem_store(0xde01, 0x81);
    EXPECT_EQ(mem_read(0xde01), 0);
    EXPECT_EQ(mem_read(0x8034), 0x11);

    // A 64 KB image attaches as a 64 KB unit with its contents.
    std::string img(0x10000, '\0');
    // Offset $0305 is page 3, byte 5, so it must appear at $DF05 once register 0 holds 3.
    img[0x0305] = '\x3c';
    cartridge_detach_image(-1);
    // Set to 128 first, so that the 64 read back can only come from the attach.
    ASSERT_EQ(resources_set_int("RAMCARTsize", 128), 0);
    ASSERT_EQ(cartridge_attach_image(CARTRIDGE_RAMCART, file("rc64.bin", img).c_str()), 0);
    int kb = 0;
    resources_get_int("RAMCARTsize", &kb);
    EXPECT_EQ(kb, 64);
    mem_store(0xde00, 3);
    EXPECT_EQ(mem_read(0xdf05), 0x3c);
}

TEST_F(RamCarts, DqbbModes)
{
    ASSERT_EQ(resources_set_int("DQBB", 1), 0);
    mem_ram[0x8000] = 0x01;
    mem_ram[0xa000] = 0x02;
    // reg goes to $DE00. exrom and game are the expected lines, and the two flags tell whether the
    // unit's RAM and the computer's RAM receive the store.
    struct case_t {
        BYTE reg;
        BYTE exrom, game;
        bool dqbb_takes, ram_takes;
    };
    const case_t cases[] = {
        {0x04, 1, 1, false, true},  // 16 KB, read-only
        {0x14, 1, 1, true, true},   // 16 KB, written through
        {0x10, 1, 0, true, true},   // 8 KB, written through
        {0x80, 0, 0, false, true},  // off
    };
    // Each case stores a new value, $31 to $34, so a match cannot be left over from the case
    // before.
    BYTE v = 0x30;
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.reg);
        v++;
        mem_store(0xde00, c.reg);
        EXPECT_EQ(cart_export.exrom, c.exrom);
        EXPECT_EQ(cart_export.game, c.game);
        // With game at 1 the upper 8 KB is tested, otherwise the lower. Masking with $3FFF gives
        // the offset in the 16 KB image: $A123 becomes $2123 and $8123 becomes $0123.
        WORD addr = c.game ? 0xa123 : 0x8123;
        std::string before = saved(dqbb_bin_save);
        mem_store(addr, v);
        std::string after = saved(dqbb_bin_save);
        EXPECT_EQ(after[addr & 0x3fff] == (char)v, c.dqbb_takes);
        EXPECT_EQ(mem_ram[addr] == v, c.ram_takes);
        // In the read-only case the CPU must see the unit's byte and not the one just stored below
        // it. Switched off, the unit is not visible, so there is nothing to compare.
        if (c.reg != 0x80) {
            EXPECT_EQ(mem_read(addr), (BYTE)after[addr & 0x3fff]);
        }
    }
    // A file name change while on keeps the port user record; switching off removes it.
    ASSERT_EQ(resources_set_string("DQBBfilename", (dir + "/dq.img").c_str()), 0);
    EXPECT_TRUE(registered(CARTRIDGE_DQBB));
    ASSERT_EQ(resources_set_int("DQBB", 0), 0);
    EXPECT_FALSE(registered(CARTRIDGE_DQBB));
}

TEST_F(RamCarts, RefusedImages)
{
    std::string before = read_file(log_path);
    // 10000 bytes is not the 16384 the unit holds.
    std::string dq = file("dq10000.bin", std::string(10000, '\0'));
    EXPECT_EQ(cartridge_attach_image(CARTRIDGE_DQBB, dq.c_str()), -1);
    EXPECT_NE(log_since(before).find("CART: could not attach '" + dq + "'."), std::string::npos);
    EXPECT_FALSE(dqbb_cart_enabled());
    EXPECT_FALSE(registered(CARTRIDGE_DQBB));
    std::string geo = file("geo100k.bin", std::string(100 * 1024, '\0'));
    EXPECT_EQ(cartridge_attach_image(CARTRIDGE_GEORAM, geo.c_str()), -1);
    EXPECT_FALSE(georam_cart_enabled());
}

// A write-back that fails leaves the old file; the DQBB then stays on, the others go off.
TEST_F(RamCarts, FailingWriteBackKeepsTheFile)
{
    // on, name and write are resource names for one device; enabled asks for its state after the
    // failed write-back.
    struct case_t {
        const char *on, *name, *write;
        int (*enabled)(void);
        bool stays_on;
    };
    const case_t cases[] = {
        {"GEORAM", "GEORAMfilename", "GEORAMImageWrite", georam_cart_enabled, false},
        {"RAMCART", "RAMCARTfilename", "RAMCARTImageWrite", ramcart_cart_enabled, false},
        {"DQBB", "DQBBfilename", "DQBBImageWrite", dqbb_cart_enabled, true},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.on);
        std::string path = dir + "/" + c.on + ".img";
        // Starting without a file means the non-empty image read below was created by setting up
        // the device.
        remove(path.c_str());
        ASSERT_EQ(resources_set_string(c.name, path.c_str()), 0);
        ASSERT_EQ(resources_set_int(c.write, 1), 0);
        ASSERT_EQ(resources_set_int(c.on, 1), 0);
        std::string old = read_file(path);
        ASSERT_FALSE(old.empty());
        // These stores change the device's RAM. Without them old and new contents would be equal
        // and the file checks would prove nothing.
        mem_store(0xde00, 0x14);  // the DQBB written through; a window byte or register of the others
        mem_store(0x8000, 0x99);
        mem_store(0xdf00, 0x99);
        util_set_save_writer(failing_writer);
        resources_set_int(c.on, 0);
        util_set_save_writer(nullptr);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole images.
        EXPECT_TRUE(read_file(path) == old);
        EXPECT_EQ(c.enabled() != 0, c.stays_on);
        if (c.stays_on) {
            resources_set_int(c.on, 0);  // written back for real once the write succeeds
            EXPECT_FALSE(c.enabled());
            EXPECT_FALSE(read_file(path) == old);
        }
    }
}

// Builds a snapshot in memory with a single module holding the payload exactly as given, then
// reopens it for reading. The caller must release the result with snapshot_close.
snapshot_t *forged(const char *name, BYTE major, BYTE minor, const std::string &payload)
{
    snapshot_t *s = snapshot_memory_create(1, 1, "C64");
    snapshot_module_t *m = snapshot_module_create(s, name, major, minor);
    snapshot_module_write_byte_array(m, (const BYTE *)payload.data(), (unsigned int)payload.size());
    snapshot_module_close(m);
    return snapshot_memory_open(s);
}

// Lowest byte first: 300, which is $012C, becomes 2C 01 00 00.
std::string le32(DWORD v)
{
    return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
}

TEST_F(RamCarts, SnapshotModulesRoundTrip)
{
    ASSERT_EQ(resources_set_int("GEORAMsize", 64), 0);
    ASSERT_EQ(resources_set_int("GEORAM", 1), 0);
    // Block 3 and page 9 lie inside the four blocks of a 64 KB unit. The registers cannot be read
    // back, so the byte seen in the window stands as proof that both were restored.
    mem_store(0xdfff, 3);
    mem_store(0xdffe, 9);
    mem_store(0xde44, 0x66);
    std::string path = dir + "/m.zsf";
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
    cartridge_detach_image(-1);
    ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0);
    EXPECT_TRUE(georam_cart_enabled());
    EXPECT_EQ(mem_read(0xde44), 0x66);
    // Moving to page 0 must hide the byte, which shows that the window follows the register again.
    mem_store(0xdffe, 0);
    EXPECT_NE(mem_read(0xde44), 0x66);
    cartridge_detach_image(-1);

    ASSERT_EQ(resources_set_int("RAMCART", 1), 0);
    mem_store(0xde00, 0x21);
    mem_store(0xde01, 1);
    mem_store(0xdf07, 0x5b);
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
    cartridge_detach_image(-1);
    // Switched on before the read, because reading the module must turn it off again, as checked
    // below.
    ASSERT_EQ(resources_set_int("RAMCARTImageWrite", 1), 0);
    ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0);
    EXPECT_TRUE(ramcart_cart_enabled());
    EXPECT_EQ(mem_read(0xde00), 0x21);
    EXPECT_EQ(mem_read(0xdf07), 0x5b);
    EXPECT_EQ(cart_export.exrom, 1);
    // Starts at 1, so the check cannot pass if the setting is never fetched.
    int write = 1;
    resources_get_int("RAMCARTImageWrite", &write);
    EXPECT_EQ(write, 0);
    cartridge_detach_image(-1);

    ASSERT_EQ(resources_set_int("DQBB", 1), 0);
    mem_store(0xde00, 0x14);
    mem_store(0xa010, 0x3d);
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
    cartridge_detach_image(-1);
    ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0);
    EXPECT_TRUE(dqbb_cart_enabled());
    EXPECT_EQ(cart_export.game, 1);
    EXPECT_EQ(mem_read(0xa010), 0x3d);
}

// Modules that would take the window outside the RAM, or ask for a size no unit has, are refused
// and leave the device off with nothing registered.
TEST_F(RamCarts, SnapshotModulesRefused)
{
    const std::string ram512(512 * 1024, '\0'), ram64(64 * 1024, '\0'), ram16(16384, '\0');
    struct case_t {
        const char *module;
        BYTE minor;
        std::string payload;
        int id;
        int (*read)(snapshot_t *, int, int);
    };
    // GEORAM payloads hold the size in KB, the page, the block and the RAM. Block 200 exceeds 31,
    // page 64 exceeds 63, 300 KB is no size, and one RAM block is a byte short. The RamCart ones
    // give impossible sizes, or select the upper 64 KB of a 64 KB unit; the rest differ in minor
    // version or are cut short. Brace lists keep the zero bytes that a plain literal would end at.
    const case_t cases[] = {
        {"GEORAM", 0, le32(512) + std::string{0, (char)200} + ram512, CARTRIDGE_GEORAM, georam_snapshot_read_module},
        {"GEORAM", 0, le32(512) + std::string{64, 0} + ram512, CARTRIDGE_GEORAM, georam_snapshot_read_module},
        {"GEORAM", 0, le32(300) + std::string{0, 0} + ram512, CARTRIDGE_GEORAM, georam_snapshot_read_module},
        {"GEORAM", 0, le32(64) + std::string{0, 0} + ram64.substr(1), CARTRIDGE_GEORAM, georam_snapshot_read_module},
        {"CARTRAMCART", 0, std::string{1, 0} + le32(0xffffffff) + std::string{(char)128, 0, 0} + ram64, CARTRIDGE_RAMCART,
         ramcart_snapshot_read_module},
        {"CARTRAMCART", 0, std::string{1, 0} + le32(100 * 1024) + std::string{100, 0, 0} + ram64, CARTRIDGE_RAMCART,
         ramcart_snapshot_read_module},
        {"CARTRAMCART", 0, std::string{1, 0} + le32(64 * 1024) + std::string{64, 0, 1} + ram64, CARTRIDGE_RAMCART,
         ramcart_snapshot_read_module},
        {"CARTRAMCART", 1, std::string{1, 0} + le32(64 * 1024) + std::string{64, 0, 0} + ram64, CARTRIDGE_RAMCART,
         ramcart_snapshot_read_module},
        {"CARTDQBB", 0, std::string{1, 0, 0, 0, 0} + ram16.substr(100), CARTRIDGE_DQBB, dqbb_snapshot_read_module},
        {"CARTDQBB", 1, std::string{1, 0, 0, 0, 0} + ram16, CARTRIDGE_DQBB, dqbb_snapshot_read_module},
    };
    for (const case_t &c : cases) {
        // Module names repeat, so the index, taken by pointer difference, identifies the case.
        SCOPED_TRACE(std::string(c.module) + " " + std::to_string(&c - cases));
        for (int apply : {0, 1}) {
            // Built anew for each pass, since the reader has already moved through the previous
            // one.
            snapshot_t *s = forged(c.module, 0, c.minor, c.payload);
            EXPECT_EQ(c.read(s, c.id, apply), -1);
            snapshot_close(s);
            EXPECT_EQ(cartridge_type_enabled(c.id), 0);
            EXPECT_FALSE(registered(c.id));
        }
    }
    // As written, the same modules read.
    snapshot_t *s = forged("GEORAM", 0, 0, le32(64) + std::string{63, 3} + ram64);
    EXPECT_EQ(georam_snapshot_read_module(s, CARTRIDGE_GEORAM, 1), 0);
    snapshot_close(s);
    EXPECT_TRUE(georam_cart_enabled());
}

}  // namespace
