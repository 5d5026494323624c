// A refused snapshot loses nothing: whichever module is damaged, the BASIC program typed since the
// snapshot was saved is still there afterwards, the clock runs on and no reset is pending.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "c64/c64mem.h"
#include "c64/kbdbuf.h"
#include "core/event.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "support/c64machine.h"
#include "support/test_files.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

int never(void *)
{
    return 0;
}

int ready_count_above(void *data)
{
    return c64machine_count_text("READY.") > *(int *)data;
}

void type(const char *text)
{
    ASSERT_EQ(kbdbuf_feed(text), 0);
    c64machine_run(1500000, never, nullptr);
}

// Clears the screen, lists the program and answers which of the two lines it shows.
std::pair<bool, bool> listed_lines()
{
    EXPECT_EQ(kbdbuf_feed("\x93LIST\r"), 0);
    int none = 0;
    EXPECT_TRUE(c64machine_run(5000000, ready_count_above, &none)) << c64machine_screen();
    return { c64machine_count_text("10 PRINT \"TEN\"") == 1, c64machine_count_text("20 PRINT \"TWENTY\"") == 1 };
}

struct module_at_t {
    size_t start = 0;  // first header byte
    size_t size = 0;   // header included
};

module_at_t find_module(const std::string &file, const char *name)
{
    for (size_t pos = SNAPSHOT_HEADER_LEN; pos + SNAPSHOT_MODULE_HEADER_LEN <= file.size();) {
        const unsigned char *h = (const unsigned char *)file.data() + pos;
        size_t size = h[18] | h[19] << 8 | h[20] << 16 | (size_t)h[21] << 24;
        if (file.compare(pos, strlen(name), name) == 0 && h[strlen(name)] == 0) {
            return { pos, size };
        }
        if (size < SNAPSHOT_MODULE_HEADER_LEN) {
            break;
        }
        pos += size;
    }
    ADD_FAILURE() << "no module " << name;
    return {};
}

// The file ends `into` bytes into the module's data.
std::string cut_inside(std::string file, const char *name, size_t into)
{
    file.resize(find_module(file, name).start + SNAPSHOT_MODULE_HEADER_LEN + into);
    return file;
}

// The module loses its last `drop` bytes, its size says so and the modules after it stay whole:
// its own reader meets the short data after the modules before it were applied.
std::string shorten(std::string file, const char *name, size_t drop)
{
    module_at_t m = find_module(file, name);
    file.erase(m.start + m.size - drop, drop);
    size_t size = m.size - drop;
    for (int i = 0; i < 4; i++) {
        file[m.start + 18 + i] = (char)(size >> (8 * i));
    }
    return file;
}

class RefusedSnapshot : public testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        char tmpl[] = "/tmp/zuvo-refused-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(c64machine_start(roms.c_str()), 0);
        int none = 0;
        ASSERT_TRUE(c64machine_run(10000000, ready_count_above, &none));
    }

    void TearDown() override
    {
        if (!dir.empty()) {
            (void)!system(("rm -rf '" + dir + "'").c_str());
        }
    }
};

TEST_F(RefusedSnapshot, MachineRunsOnWithItsProgram)
{
    type("10 PRINT \"TEN\"\r");
    const std::string plain = dir + "/plain.zsf", history = dir + "/history.zsf";
    ASSERT_EQ(machine_write_snapshot(plain.c_str(), 0, 0, 0), 0);
    ASSERT_EQ(machine_write_snapshot(history.c_str(), 0, 0, 1), 0);
    type("20 PRINT \"TWENTY\"\r");

    const std::string p = read_file(plain), h = read_file(history);
    std::string bad_state = p;
    const size_t ta_state = find_module(p, "CIA2").start + SNAPSHOT_MODULE_HEADER_LEN + 37;
    bad_state[ta_state] = bad_state[ta_state + 1] = (char)0xff;
    std::string old_version = p;
    old_version[SNAPSHOT_MAGIC_LEN] = 1;
    old_version[SNAPSHOT_MAGIC_LEN + 1] = 0;

    struct case_t {
        const char *what;
        std::string file;
        int event_mode;
    };
    const case_t cases[] = {
        { "file ends inside MAINCPU", cut_inside(p, "MAINCPU", 5), 0 },
        { "file ends inside C64MEM", cut_inside(p, "C64MEM", 30000), 0 },
        { "file ends inside CIA2", cut_inside(p, "CIA2", 10), 0 },
        { "file ends inside EVENT", cut_inside(h, "EVENT", 6), 1 },
        { "MAINCPU short", shorten(p, "MAINCPU", 8), 0 },
        { "C64MEM short", shorten(p, "C64MEM", 30000), 0 },
        { "CIA2 short", shorten(p, "CIA2", 10), 0 },
        { "EVENT short", shorten(h, "EVENT", 4), 1 },
        { "CIA2 timer state impossible", bad_state, 0 },
        { "version 1.0", old_version, 0 },
    };

    const uint64_t cycles_before = c64machine_cycles();
    for (const case_t &c : cases) {
        const std::string name = dir + "/bad.zsf";
        write_file(name, c.file);
        const std::vector<BYTE> ram(mem_ram, mem_ram + 0x10000);
        const CLOCK clk = maincpu_clk;
        const WORD pc = (WORD)maincpu_regs.pc;
        EXPECT_EQ(machine_read_snapshot(name.c_str(), c.event_mode), -1) << c.what;
        EXPECT_EQ(maincpu_int_status->global_pending_int & IK_RESET, 0u) << c.what;
        EXPECT_EQ(maincpu_clk, clk) << c.what;
        EXPECT_EQ(maincpu_regs.pc, pc) << c.what;
        EXPECT_TRUE(std::vector<BYTE>(mem_ram, mem_ram + 0x10000) == ram) << c.what;
        c64machine_run(20000, never, nullptr);
    }
    EXPECT_EQ(listed_lines(), std::make_pair(true, true));
    const uint64_t ran = c64machine_cycles() - cycles_before;
    EXPECT_GT(ran, 200000u);
    EXPECT_LT(ran, 20000000u) << "the clock went back or jumped";

    for (int event_mode : { 0, 1 }) {
        ASSERT_EQ(machine_read_snapshot((event_mode ? history : plain).c_str(), event_mode), 0);
        EXPECT_EQ(listed_lines(), std::make_pair(true, false)) << event_mode;
        type("20 PRINT \"TWENTY\"\r");
    }
}

// An installed program run by a normal user: nothing may be written beside the binary, and the
// running machine is still kept. A copy of this program in a read-only folder runs the case above;
// as root (as CI runs) it runs as user 65534, whom the folder's mode binds.
// A process starts the machine once, so this case starts none of its own.
TEST(RefusedSnapshotInstalled, ProgramFolderThatCannotBeWritten)
{
    if (access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
    char tmpl[] = "/tmp/zuvo-installed-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const std::string bin = dir + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(system(("cp '" + std::string(self) + "' '" + bin + "/test'").c_str()), 0);
    ASSERT_EQ(chmod(bin.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    std::string run = "cd /tmp && ";
    if (geteuid() == 0) {
        ASSERT_EQ(system("command -v setpriv > /dev/null"), 0) << "needs setpriv";
        run += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    run += "'" + bin + "/test' --gtest_filter=RefusedSnapshot.MachineRunsOnWithItsProgram";
    const int rc = system(run.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << run;
    EXPECT_NE(access((bin + "/tmp").c_str(), F_OK), 0);
    chmod(bin.c_str(), 0755);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
