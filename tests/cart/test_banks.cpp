// The bank-switched ROM cartridges and EPROM adapters on the whole machine: their snapshot
// modules in a round trip and refused, and refused files that leave nothing attached. The files
// come from mkbanks.py, as the booted checks use them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "c64/c64.h"
#include "c64/c64export.h"
#include "c64/c64hooks.h"
#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "core/snapshot.h"
#include "support/c64machine.h"

namespace {

// Boots one machine for the whole suite, has mkbanks.py write the cartridge files into a temporary
// directory, and attaches them by name. Each test starts from an emptied port. The snapshot tests
// write a file, patch its bytes through find_module, and read it back over a running cartridge.
// What is restored is judged by peeks, bank numbers and port lines; what is refused, by the return
// value, mem_cartridge_type and the length of the export list.
const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string prog = std::string(ZUVO_BINARY_DIR) + "/asm/banks.bin";

int never(void *)
{
    return 0;
}

std::vector<BYTE> slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void spill(const std::string &path, const std::vector<BYTE> &data)
{
    std::ofstream(path, std::ios::binary).write((const char *)data.data(), (std::streamsize)data.size());
}

// One module of a snapshot file: where its header starts, its version and its whole size.
struct module_at_t {
    size_t at;
    BYTE major, minor;
    DWORD size;
};

// Walks the file from header to header, since modules lie end to end and each size counts its own
// header. The version is in bytes 16 and 17, the size in bytes 18 to 21, low byte first. Returns
// false when the name is absent, and *out is then untouched.
bool find_module(const std::vector<BYTE> &file, const std::string &name, module_at_t *out)
{
    size_t pos = SNAPSHOT_HEADER_LEN;
    while (pos + SNAPSHOT_MODULE_HEADER_LEN <= file.size()) {
        const BYTE *h = file.data() + pos;
        DWORD size = (DWORD)h[18] | (DWORD)h[19] << 8 | (DWORD)h[20] << 16 | (DWORD)h[21] << 24;
        // A size smaller than the header cannot be right, and a size of zero would keep pos where
        // it is and loop forever.
        if (size < SNAPSHOT_MODULE_HEADER_LEN) {
            return false;
        }
        if (strncmp((const char *)h, name.c_str(), SNAPSHOT_MODULE_NAME_LEN) == 0) {
            *out = {pos, h[16], h[17], size};
            return true;
        }
        pos += size;
    }
    return false;
}

// Rewrites only the size field. A caller that shortens a module must also remove the bytes, or the
// walk to the next header goes astray.
void set_module_size(std::vector<BYTE> &file, const module_at_t &m, DWORD size)
{
    for (int i = 0; i < 4; i++) {
        file[m.at + 18 + i] = (BYTE)(size >> (8 * i));
    }
}

// What the CPU sees of the cartridge and what the port holds.
struct seen_t {
    std::vector<BYTE> bytes;
    int roml, romh;
    cart_export_lines_t lines;
    BYTE io1, io2;

    // Of the port lines only game and exrom are compared, together with both bank numbers, the 16
    // KiB at $8000-$BFFF and one byte of each I/O page.
    bool operator==(const seen_t &o) const
    {
        return bytes == o.bytes && roml == o.roml && romh == o.romh && lines.game == o.lines.game
               && lines.exrom == o.lines.exrom && io1 == o.io1 && io2 == o.io2;
    }
};

// Uses peeks because a real read can itself switch a bank: several rows of snap_cases change
// theirs with a plain mem_read in the I/O pages.
seen_t seen(void)
{
    seen_t s;
    for (unsigned int a = 0x8000; a < 0xc000; a++) {
        s.bytes.push_back(cartridge_peek_mem((WORD)a));
    }
    s.roml = roml_bank;
    s.romh = romh_bank;
    s.lines = cart_export;
    s.io1 = c64io1_peek(0xde00);
    s.io2 = c64io2_peek(0xdf00);
    return s;
}

// The query takes the previous entry and returns the next, starting from nullptr. One attached
// cartridge gives 1, so a restore that registered it twice would show as 2.
int registered(void)
{
    int n = 0;
    for (export_list_t *e = c64export_query_list(nullptr); e != nullptr; e = c64export_query_list(e)) {
        n++;
    }
    return n;
}

class Banks : public testing::Test {
protected:
    static bool started;
    static std::string dir;

    // An ASSERT that fails here leaves the function before started is set, so the tests then skip
    // instead of running on a half-built machine.
    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0 || access(prog.c_str(), R_OK) != 0) {
            return;
        }
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/zuvo-banks-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::string cmd = "python3 '" ZUVO_SOURCE_DIR "/tests/cart/mkbanks.py' '" + prog + "' '" + roms + "/basic' '"
                          + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        ASSERT_EQ(c64machine_start(roms.c_str()), 0);
        c64machine_run(2000000, never, nullptr);
        started = true;
    }

    static void TearDownTestSuite()
    {
        // dir stays empty if setup ended before the directory was made, and then there is nothing
        // to delete.
        if (!dir.empty()) {
            (void)!system(("rm -rf '" + dir + "'").c_str());
        }
    }

    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "no ROM images in " << roms << " or no " << prog;
        }
        cart_setting_reset = 0;
        // The machine outlives each test, so a cartridge left by the previous one has to go first.
        cartridge_detach_image(CARTRIDGE_NONE);
    }

    static std::string file(const std::string &name)
    {
        return dir + "/" + name;
    }

    // ASSERT needs a void function and leaves only this helper: after a failed attach the calling
    // test still goes on.
    static void attach_crt(const std::string &name)
    {
        ASSERT_EQ(cartridge_attach_image(CARTRIDGE_CRT, file(name + ".crt").c_str()), 0) << name;
        cartridge_init_config();
    }
};

bool Banks::started = false;
std::string Banks::dir;

// Per type: its CRT, id, module name and version, the module's data size, and an access that
// leaves a bank (and register) other than the power-up one.
struct snap_case_t {
    const char *name;
    int id;
    const char *module;
    BYTE minor;
    DWORD data_size;
    char access;  // 'w' store, 'r' read
    WORD addr;
    BYTE value;
};

// Sizes are written as sums of the module's parts. In delaep256, 0x42000 is 33 banks of 0x2000,
// numbers 0 to 32; in delaep64, 0x12000 is nine banks, 0 to 8. The value column is not used by the
// 'r' rows.
const snap_case_t snap_cases[] = {
    {"ocean", 5, "CARTOCEAN", 0, 1 + 0x80000 + 0x20000, 'w', 0xde00, 0x05},
    {"funplay", 7, "CARTFUNPLAY", 0, 1 + 0x80000 + 0x20000, 'w', 0xde00, 0x08},
    {"gs", 15, "CARTGS", 0, 1 + 0x80000 + 0x20000, 'w', 0xde07, 0x00},
    {"magicdesk", 19, "CARTMAGICD", 0, 1 + 0x80000, 'w', 0xde00, 0x03},
    {"dinamic", 17, "CARTDINAMIC", 0, 1 + 0x20000, 'r', 0xde05, 0},
    {"supergames", 8, "CARTSUPERGAMES", 0, 1 + 0x8000 + 0x8000, 'w', 0xdf00, 0x01},
    {"comal80", 21, "CARTCOMAL", 0, 1 + 0x8000 + 0x8000, 'w', 0xde00, 0x82},
    {"simon", 4, "CARTSIMON", 0, 0x4000, 'r', 0xde00, 0},
    {"westermann", 11, "CARTWEST", 0, 0x4000, 'r', 0xdf00, 0},
    {"stb", 22, "CARTSTB", 0, 0x4000, 'r', 0xde02, 0},
    {"p64", 43, "CARTP64", 0, 0x40000, 'w', 0xdf00, 0x05},
    {"se5", 48, "CARTSE5", 0, 0x4000, 'w', 0xdf00, 0x80},
    {"zaxxon", 18, "CARTZAXXON", 0, 0x6000, 'r', 0x9000, 0},
    {"delaep64", 24, "CARTDELAEP64", 0, 1 + 0x12000, 'w', 0xde00, 0x32},
    {"delaep7x8", 25, "CARTDELAEP7X8", 0, 1 + 0x10000, 'w', 0xde00, 0x7f},
    {"delaep256", 26, "CARTDELAEP256", 1, 1 + 0x42000, 'w', 0xde00, 0x07},
    {"rexep256", 27, "CARTREXEP256", 0, 16 + 8 + 0x42000, 'w', 0xdfa0, 0x12},
};

}  // namespace

TEST_F(Banks, SnapshotRoundTripOverAnotherCartridge)
{
    for (const snap_case_t &c : snap_cases) {
        SCOPED_TRACE(c.name);
        attach_crt(c.name);
        if (c.access == 'w') {
            mem_store(c.addr, c.value);
        } else {
            (void)mem_read(c.addr);
        }
        // Taken after the access, so the snapshot has to carry the switched bank and not just the
        // power-up state.
        seen_t before = seen();
        const std::string snap = file(std::string(c.name) + ".zsf");
        ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);

        std::vector<BYTE> data = slurp(snap);
        module_at_t m;
        ASSERT_TRUE(find_module(data, c.module, &m));
        EXPECT_EQ(m.major, 0);
        EXPECT_EQ(m.minor, c.minor);
        EXPECT_EQ(m.size, SNAPSHOT_MODULE_HEADER_LEN + c.data_size);

        // The cartridge in between must be of another type, so that the type and banks checked
        // below come from the snapshot. Ocean itself therefore gets gs.
        attach_crt(c.id == 5 ? "gs" : "ocean");
        ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
        EXPECT_EQ(mem_cartridge_type, c.id);
        EXPECT_TRUE(seen() == before);

        // Another version is refused; the cartridge stays.
        data[m.at + 17] = (BYTE)(c.minor + 1);
        spill(snap, data);
        EXPECT_EQ(machine_read_snapshot(snap.c_str(), 0), -1);
        // The cartridge still running is the one restored just before, so its id is expected and
        // not that of the one in between.
        EXPECT_EQ(mem_cartridge_type, c.id);
        EXPECT_EQ(registered(), 1);
    }
}

// Bank 32 is saved since 0.1; a 0.0 module, without it, still reads and leaves it empty.
TEST_F(Banks, DelaEp256KeepsBank32AndReadsTheOldModule)
{
    attach_crt("delaep256");
    const std::string snap = file("ep256.zsf");
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
    attach_crt("ocean");
    ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
    // Byte $10 of a bank holds its number in these images: 0x20 for bank 32, and 0x01 for bank 1
    // below.
    EXPECT_EQ(roml_banks[32 * 0x2000 + 0x10], 0x20);

    std::vector<BYTE> data = slurp(snap);
    module_at_t m;
    ASSERT_TRUE(find_module(data, "CARTDELAEP256", &m));
    data[m.at + 17] = 0;
    // Bank 32 is the last 0x2000 bytes of the module, so cutting the tail gives the 0.0 layout.
    // The header lies before the cut, which keeps m.at valid for the size change that follows.
    data.erase(data.begin() + (long)(m.at + m.size - 0x2000), data.begin() + (long)(m.at + m.size));
    set_module_size(data, m, m.size - 0x2000);
    spill(snap, data);
    attach_crt("ocean");
    ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
    EXPECT_EQ(mem_cartridge_type, 26);
    EXPECT_EQ(roml_banks[1 * 0x2000 + 0x10], 0x01);
    EXPECT_EQ(roml_banks[32 * 0x2000 + 0x10], 0xff);
}

// A socket whose last bank lies past bank 32 would let $DFA0 select outside the bank store.
TEST_F(Banks, RexSocketTableIsCheckedBeforeUse)
{
    attach_crt("rexep256");
    const std::string snap = file("rex.zsf");
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
    std::vector<BYTE> data = slurp(snap);
    module_at_t m;
    ASSERT_TRUE(find_module(data, "CARTREXEP256", &m));
    // The socket bases follow the first 16 data bytes, one byte per socket, so socket 3 is at
    // bases + 2.
    const size_t bases = m.at + SNAPSHOT_MODULE_HEADER_LEN + 16;
    // Socket 3 holds 32 KiB at base 0: base 28 is its last that fits, 29 is one too far.
    for (auto [base, result] : {std::pair{28, 0}, std::pair{29, -1}, std::pair{40, -1}}) {
        SCOPED_TRACE(base);
        data[bases + 2] = (BYTE)base;
        spill(snap, data);
        EXPECT_EQ(machine_read_snapshot(snap.c_str(), 0), result);
        EXPECT_EQ(mem_cartridge_type, 27);
        EXPECT_EQ(registered(), 1);
    }
    mem_store(0xdfa0, 0x32);
    // The two refused files left the first one's base 28 in force. Bank 3 of the socket is then 28
    // + 1 + 3 = 32, the last bank of the store; base 29 would have reached 33.
    EXPECT_EQ(roml_bank, 28 + 1 + 3);
}

// Each line of refuse.txt gives a cartridge option and a file name; the option is turned into an
// id through the type table.
TEST_F(Banks, RefusedFilesLeaveNothingAttached)
{
    std::ifstream list(file("refuse.txt"));
    std::string line;
    int count = 0;
    int n = 0;
    const cart_type_info_t *table = cart_type_table(&n);
    while (std::getline(list, line)) {
        std::istringstream words(line);
        std::string option, name;
        words >> option >> name;
        SCOPED_TRACE(line);
        int id = -1;
        for (int i = 0; i < n; i++) {
            if (table[i].option != nullptr && option == table[i].option) {
                id = table[i].id;
            }
        }
        ASSERT_NE(id, -1);
        // With a cartridge already in, the checks below also show that a refused attach removes
        // the old one.
        attach_crt("ocean");
        EXPECT_EQ(cartridge_attach_image(id, file(name).c_str()), -1);
        EXPECT_EQ(mem_cartridge_type, CARTRIDGE_NONE);
        EXPECT_EQ(registered(), 0);
        count++;
    }
    // A missing or empty list would otherwise pass without trying a single file.
    EXPECT_GT(count, 30);
}

// The board latches whatever is on the bus when $DE00-$DEFF is read: the byte the VIC-II fetched
// last, which nobody drives for this read.
TEST_F(Banks, DelaEp64ReadSelectsFromTheOpenBus)
{
    attach_crt("delaep64");
    for (int i = 0; i < 8; i++) {
        // The run length differs on each pass, from 1234 to 1773 cycles, to stop at different
        // points of the VIC-II's fetching.
        c64machine_run(1234 + 77 * (uint64_t)i, never, nullptr);
        BYTE v = vicii_read_phi1();
        (void)mem_read(0xde00);
        // Bits 1-0 count fours and bits 5-4 count ones. For example, 0x32 gives 2 * 4 + 3 = 11,
        // which is bank 8, and 0x11 gives 5, bank 2. Results outside 4 to 11 select bank 0, and
        // bit 7 switches exrom off.
        int n = (v & 3) * 4 + ((v >> 4) & 3);
        SCOPED_TRACE(v);
        EXPECT_EQ(roml_bank, n >= 4 && n <= 11 ? n - 3 : 0);
        EXPECT_EQ(export_slotmain.exrom, (v & 0x80) ? 0 : 1);
        EXPECT_EQ(c64io1_peek(0xde00), roml_bank);
    }
}
