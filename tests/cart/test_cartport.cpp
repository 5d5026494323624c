// The port with its real types: CRT files and the generic cartridges, the settings and the
// default cartridge, the options, the port snapshot, and the CRT writer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "c64/c64export.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "core/maincpu.h"
#include "core/monitor_interface.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/filereplace.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "cart/cart_machine.h"
#include "support/c64machine.h"
#include "support/file_limit.h"
#include "support/test_files.h"

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

namespace {

// The low byte of i * 7 repeats each 256 bytes, so i >> 8 is added to make neighbouring pages
// differ; without it a bank mapped at the wrong offset would look right. With seed 1 the byte at 0
// is 31 and the byte at 0x1000 is 31 + 16 = 47, which is how the mapping tests tell one 4K block
// from another.
std::string bytes(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) {
        s[i] = (char)((i * 7 + (size_t)seed * 31 + (i >> 8)) & 0xff);
    }
    return s;
}

// A CRT file through the writer: header, then (load, data) packets in bank 0.
int write_crt(const std::string &path, int type, const std::vector<std::pair<WORD, std::string>> &chips)
{
    // The writer works on a replacement file, so path changes only at the commit. Each error path
    // has to abort, and after either abort or commit fr must not be used again.
    filereplace_t *fr = filereplace_open(path.c_str());
    if (fr == nullptr) {
        return -1;
    }
    FILE *f = filereplace_file(fr);
    // EXROM 0 and GAME 1 are fixed for each file made here, whatever its chips are. The generic
    // cases below therefore have to be sorted by load addresses and sizes, and the script call in
    // the writer test passes the same two values.
    if (crt_write_header(f, type, 0, 1, "ZUVO TEST") < 0) {
        filereplace_abort(fr);
        return -1;
    }
    for (const auto &[load, data] : chips) {
        // The size is narrowed to a WORD, so a chip must stay below 0x10000 bytes; the largest
        // used here is 0x4000.
        if (crt_write_chip(f, 0, load, (const BYTE *)data.data(), (WORD)data.size()) < 0) {
            filereplace_abort(fr);
            return -1;
        }
    }
    return filereplace_commit(fr, nullptr);
}

// Walks the export list, where a null argument yields the first entry and an entry yields its
// successor. The ids come back in list order, so comparing with a vector checks order and
// duplicates as well as membership.
std::vector<int> registered_ids(void)
{
    std::vector<int> ids;
    for (export_list_t *n = c64export_query_list(nullptr); n != nullptr; n = c64export_query_list(n)) {
        ids.push_back(n->device->cartid);
    }
    return ids;
}

// The machine is started once for the whole suite, so settings and memory carry over from one test
// to the next; a test that changes a setting has to put it back.
class CartPort : public CartMachine {
protected:
    static void SetUpTestSuite()
    {
        start_machine("cartport");
    }
};

TEST_F(CartPort, GenericCrtFilesSortThemselves)
{
    // One generic CRT of type 0 and what it should become: -3 is 8K, -2 is 16K and -6 is Ultimax.
    // The two bytes are those expected at $9000 and $F000, and the second is compared just for
    // Ultimax.
    struct case_t {
        std::vector<std::pair<WORD, std::string>> chips;
        int type;  // -1: refused
        BYTE at_9000, at_f000;
    };
    // The two seeds keep the low and high chips apart: a[0x1000] is 47 while b[0x1000] is 62 + 16
    // = 78 and b[0] is 62. In the fifth case the 4K chip loads at $F000, so b[0] is expected there
    // and not b[0x1000].
    const std::string a = bytes(0x4000, 1), b = bytes(0x2000, 2);
    const case_t cases[] = {
        {{{0x8000, a.substr(0, 0x2000)}}, -3, (BYTE)a[0x1000], 0},
        {{{0x8000, a}}, -2, (BYTE)a[0x1000], 0},
        {{{0xe000, b}}, -6, 0, (BYTE)b[0x1000]},
        {{{0x8000, a.substr(0, 0x2000)}, {0xe000, b}}, -6, (BYTE)a[0x1000], (BYTE)b[0x1000]},
        {{{0xf000, b.substr(0, 0x1000)}}, -6, 0, (BYTE)b[0]},
        {{{0x8000, a.substr(0, 0x2000)}, {0xa000, b}}, -1, 0, 0},
        {{{0xe000, b.substr(0, 0x1000)}}, -1, 0, 0},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.type);
        std::string path = dir + "/g.crt";
        ASSERT_EQ(write_crt(path, 0, c.chips), 0);
        // Both banks are cleared so that a byte left by the previous case cannot pass for a loaded
        // one. The Ultimax cases without a low chip also depend on this, as they expect 0 at
        // $9000.
        memset(roml_banks, 0, 0x2000);
        memset(romh_banks, 0, 0x2000);
        EXPECT_EQ(cartridge_attach_image(0, path.c_str()), c.type == -1 ? -1 : 0);
        EXPECT_EQ(mem_cartridge_type, c.type);
        if (c.type == -1) {
            // The case before the first refusal leaves an Ultimax cartridge attached, and the list
            // must be empty now. A refusal found in the chips comes after the old cartridge has
            // gone, unlike the header refusals in the next test.
            EXPECT_TRUE(registered_ids().empty());
            continue;
        }
        EXPECT_EQ(registered_ids(), std::vector<int>{c.type});
        // The attach type stays 0, the value the caller passed for a CRT file, while
        // mem_cartridge_type holds the type worked out from the chips.
        EXPECT_EQ(cart_main_attach_type, 0);
        EXPECT_EQ(cartridge_peek_mem(0x9000), c.at_9000);
        if (c.type == -6) {
            EXPECT_EQ(cartridge_peek_mem(0xf000), c.at_f000);
            // For Ultimax the exported GAME value depends on the chip count: 1 with both a low and
            // a high chip, 0 with the high chip alone.
            EXPECT_EQ(c64export_query_list(nullptr)->device->game, c.chips.size() == 2 ? 1 : 0);
        }
    }
}

// A refusal that the header shows costs nothing attached.
TEST_F(CartPort, HeaderRefusalsKeepTheCartridge)
{
    std::string raw = file("keep.bin", bytes(0x2000, 3));
    ASSERT_EQ(cartridge_attach_image(-3, raw.c_str()), 0);
    // 33 and 153 have no row in the option table below. 0xfffe is -2 in 16 bits, the id of the
    // generic 16K cartridge, and must be refused too: a header cannot name a generic type by its
    // negative id.
    for (int type : {33, 153, 0xfffe}) {
        SCOPED_TRACE(type);
        std::string path = dir + "/u.crt";
        ASSERT_EQ(write_crt(path, type, {{0x8000, bytes(0x2000, 4)}}), 0);
        EXPECT_EQ(cartridge_attach_image(0, path.c_str()), -1);
        EXPECT_EQ(mem_cartridge_type, -3);
        // Checked with ASSERT because building a std::string from a null pointer is undefined; the
        // test has to stop here instead.
        ASSERT_NE(cart_main_file_name, nullptr);
        EXPECT_EQ(std::string(cart_main_file_name), raw);
        EXPECT_EQ(registered_ids(), std::vector<int>{-3});
    }
}

TEST_F(CartPort, RawSizesAndMirrors)
{
    // One raw image, and which file byte should show up at one address. The offset counts from the
    // data, after the load address if there is one.
    struct case_t {
        int type;
        size_t size;
        bool load_address;
        WORD addr;
        size_t offset;  // where in the file the byte at addr comes from; -1: zero
    };
    // Short images are filled up by repeating a 4K block. A 0x1000 byte image of type -3 shows
    // offset 0 again at $9000, and a 0x3000 byte image of type -2 has its last block, offset
    // 0x2000, at both $A000 and $B000. With seed 5 the blocks start with 155, 171, 187 and 203, so
    // a wrong block is noticed.
    const case_t cases[] = {
        {-3, 0x2000, false, 0x9000, 0x1000}, {-3, 0x1000, false, 0x9000, 0}, {-3, 0x2000, true, 0x8000, 0},
        {-2, 0x4000, false, 0xb000, 0x3000}, {-2, 0x3000, false, 0xb000, 0x2000},
        {-6, 0x4000, false, 0xf000, 0x3000}, {-6, 0x3000, false, 0xf000, 0x2000}, {-6, 0x1000, false, 0xf000, 0},
        {-6, 0x1000, false, 0x8000, (size_t)-1},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.size) + " " + std::to_string(c.addr));
        std::string data = bytes(c.size, 5);
        // The length 2 is needed because the load address $8000 is stored low byte first and
        // begins with a NUL, which would otherwise end the string at once. The attach must skip
        // these two bytes, so $8000 shows data[0].
        std::string path = file("raw.bin", (c.load_address ? std::string("\x00\x80", 2) : std::string()) + data);
        ASSERT_EQ(cartridge_attach_image(c.type, path.c_str()), 0);
        EXPECT_EQ(cartridge_peek_mem(c.addr), c.offset == (size_t)-1 ? 0 : (BYTE)data[c.offset]);
        EXPECT_EQ(cart_main_attach_type, c.type);
    }
    // 0x1234 is neither a whole number of 4K blocks nor such a number plus a two-byte load
    // address, so the attach refuses it.
    std::string odd = file("odd.bin", bytes(0x1234, 6));
    EXPECT_EQ(cartridge_attach_image(-3, odd.c_str()), -1);
}

TEST_F(CartPort, DefaultCartridgeThroughTheSettingsFile)
{
    std::string raw = file("default8k.bin", bytes(0x2000, 7));
    std::string settings = dir + "/sdl-zuvorc";
    // Simulates a restart: the settings are saved first, then the cartridge and both settings are
    // cleared, so whatever is attached afterwards can come just from the file. A failing ASSERT
    // leaves only this lambda, and the test body goes on.
    auto save_and_load = [&] {
        ASSERT_EQ(resources_save(settings.c_str()), 0);
        cartridge_detach_image(-1);
        resources_set_int("CartridgeType", -1);
        resources_set_string("CartridgeFile", "");
        // Headless, the keymap's line is refused; the rest of the file applies.
        ASSERT_GE(resources_load(settings.c_str()), RESERR_FILE_INVALID);
    };

    // The type is set before the file name, and the cartridge is expected once both are known.
    ASSERT_EQ(resources_set_int("CartridgeType", -3), 0);
    ASSERT_EQ(resources_set_string("CartridgeFile", raw.c_str()), 0);
    EXPECT_EQ(mem_cartridge_type, -3);
    save_and_load();
    EXPECT_EQ(mem_cartridge_type, -3);

    // A file gone: both settings clear.
    const char *name = nullptr;
    std::string gone = dir + "/gone.bin";
    // Setting the name succeeds even though the file does not exist; the failure shows in the two
    // settings. type starts at 0 so that the -1 read back must have been written by the getter.
    ASSERT_EQ(resources_set_string("CartridgeFile", gone.c_str()), 0);
    int type = 0;
    resources_get_int("CartridgeType", &type);
    resources_get_string("CartridgeFile", &name);
    EXPECT_EQ(type, -1);
    EXPECT_STREQ(name, "");

    // The attached raw cartridge as the default.
    ASSERT_EQ(cartridge_attach_image(-3, raw.c_str()), 0);
    // Copies the type and full path of the attached cartridge into the two settings; the round
    // trip after it proves that they are enough to attach it again.
    cartridge_set_default();
    resources_get_int("CartridgeType", &type);
    resources_get_string("CartridgeFile", &name);
    EXPECT_EQ(type, -3);
    EXPECT_EQ(std::string(name), raw);
    save_and_load();
    EXPECT_EQ(mem_cartridge_type, -3);

    // A generic CRT is stored with type 0 but never attached as the default.
    std::string crt = dir + "/default.crt";
    ASSERT_EQ(write_crt(crt, 0, {{0x8000, bytes(0x2000, 8)}}), 0);
    ASSERT_EQ(cartridge_attach_image(0, crt.c_str()), 0);
    // Storing works for this file, since type 0 and the path are read back. The -1 after the
    // reload shows that the generic image was not attached from those settings.
    cartridge_set_default();
    resources_get_int("CartridgeType", &type);
    resources_get_string("CartridgeFile", &name);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(std::string(name), crt);
    save_and_load();
    EXPECT_EQ(mem_cartridge_type, -1);
    // The machine outlives this test, so the name must not stay behind as a default for the next
    // ones.
    resources_set_string("CartridgeFile", "");
}

// What one attach option should look like in the help text, with the type id that has to lead back
// to the same option name.
struct option_row_t {
    const char *name;
    int id;
    const char *help;
};

// The order of the rows is part of the test: each must appear in the help text no earlier than the
// row before it. A new option has to be entered at the place where the help prints it.
const option_row_t option_rows[] = {
    {"-cart8", -3, "Attach generic 8KB cartridge image"},
    {"-cart16", -2, "Attach generic 16KB cartridge image"},
    {"-cartultimax", -6, "Attach generic 16kB Ultimax cartridge image"},
    {"-cartcrt", 0, "Attach CRT cartridge image"},
    {"-cartap", 9, "Attach raw 32KB Atomic Power cartridge image"},
    {"-cartar2", 50, "Attach raw 16kB Action Replay MK2 cartridge image"},
    {"-cartar3", 35, "Attach raw 16KB Action Replay MK3 cartridge image"},
    {"-cartar4", 30, "Attach raw 32KB Action Replay MK4 cartridge image"},
    {"-cartar5", 1, "Attach raw 32KB Action Replay cartridge image"},
    {"-cartcap", 34, "Attach raw 8kB Capture cartridge image"},
    {"-cartcomal", 21, "Attach raw 64kB Comal 80 cartridge image"},
    {"-cartdep256", 26, "Attach raw Dela EP256 cartridge image"},
    {"-cartdep64", 24, "Attach raw Dela EP64 cartridge image"},
    {"-cartdep7x8", 25, "Attach raw Dela EP7x8 cartridge image"},
    {"-cartdin", 17, "Attach raw 128kB Dinamic cartridge image"},
    {"-cartdsm", 52, "Attach raw 8kB Diashow-Maker cartridge image"},
    {"-cartdqbb", -101, "Attach raw 16kB Double Quick Brown Box cartridge image"},
    {"-carteasy", 32, "Attach raw EasyFlash cartridge image"},
    {"-cartepyx", 10, "Attach raw 8KB Epyx FastLoad cartridge image"},
    {"-cartexos", 44, "Attach raw 8kB EXOS cartridge image"},
    {"-cartexpert", 6, "Attach raw 8kB Expert Cartridge image"},
    {"-cartfc1", 13, "Attach raw 16kB Final Cartridge image"},
    {"-cartfc3", 3, "Attach raw 64kB Final Cartridge III image"},
    {"-cartfcplus", 29, "Attach raw 32kB Final Cartridge Plus image"},
    {"-cartff", 45, "Attach raw 8kB Freeze Frame image"},
    {"-cartfm", 46, "Attach raw 32kB Freeze Machine image"},
    {"-cartfp", 7, "Attach raw 128kB Fun Play/Power Play cartridge image"},
    {"-cartgk", 42, "Attach raw 8KB Game Killer cartridge image"},
    {"-cartgeoram", -102, "Attach raw GEO-RAM cartridge image"},
    {"-cartgs", 15, "Attach raw 512kB Game System cartridge image"},
    {"-cartide64", 39, "Attach raw 64KB IDE64 cartridge image"},
    {"-cartieee", 41, "Attach CBM IEEE-488 cartridge image"},
    {"-cartisepic", -103, "Attach raw 2kB ISEPIC cartridge image"},
    {"-cartkcs", 2, "Attach raw 16kB KCS Power cartridge image"},
    {"-cartmach5", 51, "Attach raw 8kB MACH 5 cartridge image"},
    {"-cartmd", 19, "Attach raw 32/64/128kB Magic Desk cartridge image"},
    {"-cartmf", 14, "Attach raw Magic Formel cartridge image"},
    {"-cartmikro", 28, "Attach raw 8kB Mikro Assembler cartridge image"},
    {"-cartmmc64", 37, "Attach raw 8kB MMC64 cartridge image"},
    {"-cartmmcr", 38, "Attach raw 512kB MMC Replay cartridge image"},
    {"-cartmv", 49, "Attach raw 16kB Magic Voice cartridge image"},
    {"-cartocean", 5, "Attach raw Ocean cartridge image"},
    {"-cartp64", 43, "Attach raw 256KB Prophet 64 cartridge image"},
    {"-cartramcart", -104, "Attach raw RamCart cartridge image"},
    {"-cartreu", -105, "Attach raw REU cartridge image"},
    {"-cartrep256", 27, "Attach raw REX EP256 cartridge image"},
    {"-cartross", 23, "Attach raw 16/32kB ROSS cartridge image"},
    {"-cartrr", 36, "Attach raw 64KB Retro Replay cartridge image"},
    {"-cartru", 12, "Attach raw 8kB REX Utility cartridge image"},
    {"-carts64", 47, "Attach raw 4kB Snapshot 64 cartridge image"},
    {"-cartsb", 22, "Attach raw Structured Basic cartridge image"},
    {"-cartse5", 48, "Attach raw 16kB Super Explode V5 cartridge image"},
    {"-cartsg", 8, "Attach raw 64kB Super Games cartridge image"},
    {"-cartsimon", 4, "Attach raw 16kB Simons Basic cartridge image"},
    {"-cartss4", 40, "Attach raw 32KB Super Snapshot V4 cartridge image"},
    {"-cartss5", 20, "Attach raw 64KB Super Snapshot V5 cartridge image"},
    {"-cartstar", 31, "Attach raw 16KB Stardos cartridge image"},
    {"-cartwl", 11, "Attach raw 16KB Westermann Learning cartridge image"},
    {"-cartws", 16, "Attach raw 8kB Warp Speed cartridge image"},
    {"-cartzaxxon", 18, "Attach raw 16kB Zaxxon cartridge image"},
};

TEST_F(CartPort, OptionsInTheirOrderWithTheirTexts)
{
    // The help text is allocated for the caller, so it is copied and then released with lib_free.
    char *help = cmdline_options_string();
    std::string text = help;
    lib_free(help);
    size_t at = 0;
    for (const option_row_t &o : option_rows) {
        SCOPED_TRACE(o.name);
        // Searching from the last hit enforces the order, as an option that moved forward is not
        // found again. The match runs from the option name through the newline after the help, so
        // a longer help text fails as well.
        size_t found = text.find(std::string(o.name) + " <name>\n\t" + o.help + "\n", at);
        ASSERT_NE(found, std::string::npos);
        at = found;
        const cart_type_info_t *info = cart_type_info(o.id);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->option, o.name);
    }
    // These take no argument, so the newline follows the name directly. It also keeps \"+cart\"
    // from matching the start of \"+cartreset\".
    for (const char *tail : {"-cartreset\n", "+cartreset\n", "+cart\n"}) {
        size_t found = text.find(tail, at);
        ASSERT_NE(found, std::string::npos) << tail;
        at = found;
    }
    // The monitor's hooks come with the options.
    EXPECT_EQ(mon_cart_cmd.cartridge_attach_image, cartridge_attach_image);
    EXPECT_EQ(mon_cart_cmd.cartridge_detach_image, cartridge_detach_image);
    EXPECT_EQ(mon_cart_cmd.cartridge_trigger_freeze, cartridge_trigger_freeze);
    EXPECT_EQ(mon_cart_cmd.cartridge_trigger_freeze_nmi_only, cartridge_trigger_freeze_nmi_only);
    ASSERT_NE(mon_cart_cmd.export_dump, nullptr);
}

// The module "C64CART" as a machine snapshot holds it.
std::string port_module(const std::string &path)
{
    std::string data = read_file(path);
    size_t at = data.find("C64CART");
    if (at == std::string::npos || at + 22 > data.size()) {
        return "";
    }
    size_t size = (BYTE)data[at + 18] | (BYTE)data[at + 19] << 8 | (BYTE)data[at + 20] << 16;
    return data.substr(at + 22, size - 22);
}

TEST_F(CartPort, SnapshotsCarryThePort)
{
    std::string snap = dir + "/s.zsf";
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
    // An empty port is still written, as a user count of zero. One NUL byte is expected and not an
    // empty string, which would mean that the module is absent.
    EXPECT_EQ(port_module(snap), std::string(1, '\0'));

    std::string data = bytes(0x4000, 9);
    std::string raw = file("snap16k.bin", data);
    ASSERT_EQ(cartridge_attach_image(-2, raw.c_str()), 0);
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
    std::string all = read_file(snap);
    size_t generic = all.find("CARTGENERIC");
    ASSERT_NE(generic, std::string::npos);
    // The image follows the 22-byte module header directly, so all 16K can be compared in place.
    EXPECT_EQ(all.substr(generic + 22, 0x4000), data);

    std::string other = file("other8k.bin", bytes(0x2000, 10));
    // Another size and other contents are attached before the read, so the checks after it fail
    // unless the snapshot really replaces the cartridge. $A000 is the second 8K of a 16K image,
    // hence data[0x2000].
    ASSERT_EQ(cartridge_attach_image(-3, other.c_str()), 0);
    ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
    EXPECT_EQ(mem_cartridge_type, -2);
    EXPECT_EQ(cart_main_attach_type, -2);
    EXPECT_EQ(registered_ids(), std::vector<int>{-2});
    EXPECT_EQ(cartridge_peek_mem(0xa000), (BYTE)data[0x2000]);
}

// Writes a snapshot with a "C64CART" of the given fields (after n) and a generic 8K module.
std::string port_snapshot(const std::string &path, BYTE n, int main_id, int bank, const std::vector<int> &ids,
                          BYTE minor = 1, bool cut = false)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
    snapshot_module_t *m = snapshot_module_create(s, "C64CART", 0, minor);
    snapshot_module_write_byte(m, n);
    snapshot_module_write_dword(m, (DWORD)main_id);
    if (!cut) {
        snapshot_module_write_byte(m, 0);
        snapshot_module_write_byte(m, 1);
        snapshot_module_write_dword(m, (DWORD)bank);
        snapshot_module_write_dword(m, (DWORD)bank);
        // A run of 39 bytes, all zero but for 0xff at indexes 3 and 7. The reader goes by
        // position, so the number of bytes must stay exact or the ids after them are read from the
        // wrong place.
        for (int i = 0; i < 3 + 8 + 12 + 16; i++) {
            snapshot_module_write_byte(m, i == 3 || i == 7 ? 0xff : 0);
        }
        for (int id : ids) {
            snapshot_module_write_dword(m, (DWORD)id);
        }
    }
    snapshot_module_close(m);
    // The generic module is complete even in the cut case, so a refusal there comes from the port
    // module alone.
    m = snapshot_module_create(s, "CARTGENERIC", 0, 0);
    std::string rom = bytes(0x2000, 11);
    snapshot_module_write_byte_array(m, (const BYTE *)rom.data(), 0x2000);
    snapshot_module_close(m);
    snapshot_close(s);
    return path;
}

// Calls the port's reader directly, so the file needs no modules of the rest of the machine. A
// file that does not open gives -2, which cannot be mistaken for the -1 the reader returns on
// refusal.
int read_port(const std::string &path)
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

TEST_F(CartPort, RefusedPortSnapshotsKeepTheCartridges)
{
    std::string raw = file("kept16k.bin", bytes(0x4000, 12));
    std::string p = dir + "/p.zsf";
    // The snapshot as it is read fine, to show the cases below differ only where they say.
    ASSERT_EQ(cartridge_attach_image(-2, raw.c_str()), 0);
    EXPECT_EQ(read_port(port_snapshot(p, 1, -3, 0, {-3})), 0);
    EXPECT_EQ(mem_cartridge_type, -3);
    // Seed 11 starts with 341 & 0xff = 85 and the 16K image with seed 12 starts with 116, so this
    // byte shows that the ROM came from the snapshot.
    EXPECT_EQ(cartridge_peek_mem(0x8000), (BYTE)bytes(0x2000, 11)[0]);

    struct case_t {
        const char *what;
        BYTE n;
        int main_id, bank;
        std::vector<int> ids;
        BYTE minor;
        bool cut;
    };
    // Each row departs from the accepted snapshot in the point it names. In the fourth, id 5 is
    // listed and main but no module for it follows; in the fifth, main is -2 while the list holds
    // just -3.
    const case_t cases[] = {
        {"cut", 1, -3, 0, {-3}, 1, true},
        {"17 users", 17, -3, 0, std::vector<int>(17, -3), 1, false},
        {"bank 200", 1, -3, 200, {-3}, 1, false},
        {"main id without module", 2, 5, 0, {-3, 5}, 1, false},
        {"main id not listed", 1, -2, 0, {-3}, 1, false},
        {"id 33", 2, -3, 0, {-3, 33}, 1, false},
        {"version 0.2", 1, -3, 0, {-3}, 2, false},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.what);
        // Attached again for each case, so that one wrongly accepted snapshot does not make the
        // following cases fail too.
        ASSERT_EQ(cartridge_attach_image(-2, raw.c_str()), 0);
        EXPECT_EQ(read_port(port_snapshot(p, c.n, c.main_id, c.bank, c.ids, c.minor, c.cut)), -1);
        EXPECT_EQ(mem_cartridge_type, -2);
        ASSERT_NE(cart_main_file_name, nullptr);
        EXPECT_EQ(std::string(cart_main_file_name), raw);
        EXPECT_EQ(registered_ids(), std::vector<int>{-2});
    }
}

TEST_F(CartPort, WriterMatchesTheFormatAndKeepsTheOldFileOnFailure)
{
    std::string chip = file("chip.bin", bytes(0x2000, 13));
    std::string ours = dir + "/ours.crt", theirs = dir + "/theirs.crt";
    ASSERT_EQ(write_crt(ours, -103, {{0x8000, read_file(chip)}, {0xe000, read_file(chip)}}), 0);
    // The script gets the same type, lines, addresses and chip file as write_crt above, which
    // makes a byte for byte comparison possible. It runs through the shell and needs python3 on
    // the path.
    std::string cmd = "python3 " + std::string(ZUVO_SOURCE_DIR) + "/tests/cart/mkcrt.py " + theirs
                      + " --type -103 --exrom 0 --game 1 --chip 0x8000:" + chip + ":0:0x2000:2 --chip 0xe000:" + chip
                      + ":0:0x2000:2";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(ours), read_file(theirs));
    // The header keeps the type in 16 unsigned bits, so -103 reads back as 65536 - 103 = 65433.
    EXPECT_EQ(crt_getid(ours.c_str()), 65433);

    std::string old = read_file(ours);
    {
        // One chip is 8192 bytes and cannot fit in 4096, so the write must fail whether the error
        // shows at a chip or at the commit. The inner block ends the life of the limit before the
        // old file is compared.
        file_size_limit_t limit(4096);
        EXPECT_EQ(write_crt(ours, 0, {{0x8000, read_file(chip)}}), -1);
    }
    EXPECT_EQ(read_file(ours), old);
}

}  // namespace
