// The monitor's file commands on the booted machine where the host or the drive fails them: a
// save whose writes fail part-way (a full disk) keeps the old file whole, and a unit without a
// disk cannot be opened.
// links fake_monconsole in place of zuvo_ui
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "monitor/monitor.h"
#include "ui/uimon.h"
#include "support/c64machine.h"
#include "support/file_limit.h"
#include "support/stdout_pipe.h"
#include "support/test_files.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

std::string run(const char *line)
{
    std::string copy = line;
    return stdout_through_pipe([&] { parse_and_execute_line(copy.data()); });
}

int entries(const std::string &dir)
{
    int n = 0;
    DIR *d = opendir(dir.c_str());
    while (struct dirent *e = readdir(d)) {
        n += e->d_name[0] != '.';
    }
    closedir(d);
    return n;
}

TEST(MonitorCommands, FailingWritesAndUnits)
{
    struct stat st;
    if (stat((roms + "/kernal").c_str(), &st) != 0) {
        GTEST_SKIP() << "no ROMs in " << roms;
    }
    ASSERT_EQ(c64machine_start(roms.c_str()), 0);
    ASSERT_TRUE(c64machine_run(3000000, [](void *) { return c64machine_count_text("READY.") > 0 ? 1 : 0; }, nullptr));
    char tmpl[] = "/tmp/zuvo-moncmds-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    char old_cwd[4096];
    ASSERT_EQ(getcwd(old_cwd, sizeof old_cwd), old_cwd);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    monitor_console_t console = {40, 25, 0, 0};
    console_log = &console;

    const std::string old(300, 'o');
    ASSERT_TRUE(write_file("old.bin", old));
    run("f c000 c0ff 55");
    {
        file_size_limit_t limit(100);
        std::string out = run("s \"old.bin\" 0 c000 c0ff");
        EXPECT_NE(out.find("Saving for `old.bin' failed."), std::string::npos) << out;
    }
    EXPECT_EQ(read_file("old.bin"), old);
    EXPECT_EQ(entries("."), 1) << "nothing half-written is left beside it";
    // The same save without the limit replaces it.
    EXPECT_EQ(run("s \"old.bin\" 0 c000 c0ff").find("failed"), std::string::npos);
    EXPECT_EQ(read_file("old.bin"), std::string("\x00\xc0", 2) + std::string(256, 0x55));

    // Unit 9 is there but holds no disk; unit 12 is no unit.
    for (const char *line : {"s \"x\" 9 c000 c0ff", "l \"x\" 9", "bs \"x\" +12 c000 c0ff", "bl \"x\" +12 c000"}) {
        EXPECT_NE(run(line).find("Cannot open x."), std::string::npos) << line;
    }
    EXPECT_EQ(run("br 12 0"), "No disk attached\n");
    EXPECT_EQ(run("list 9"), "Drive 9 not ready.\n");
    EXPECT_EQ(entries("."), 1);

    console_log = nullptr;
    ASSERT_EQ(chdir(old_cwd), 0);
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
