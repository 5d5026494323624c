// The monitor's command files on the host: a recording that cannot be created, one whose writes
// fail part-way (a full disk), and playback of a file in the folder.
// links fake_monconsole in place of zuvo_ui
// links fake_monitor in place of zuvo_stub_monitor
// links fake_monchecks in place of zuvo_monitor
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "monitor/monitor.h"
#include "support/fake_monconsole.h"
#include "support/file_limit.h"
#include "support/stdout_pipe.h"
#include "support/test_files.h"

namespace {

class MonitorHost : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zuvo-monhost-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(getcwd(old_cwd, sizeof old_cwd), old_cwd);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        monitor_init(nullptr, nullptr, nullptr);
    }

    void TearDown() override
    {
        monitor_shutdown();
        ASSERT_EQ(chdir(old_cwd), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    static std::string run(std::vector<std::optional<std::string>> script)
    {
        fake_monconsole_set(std::move(script));
        return stdout_through_pipe([] { monitor_startup(); });
    }

    std::string dir;
    char old_cwd[4096];
};

TEST_F(MonitorHost, RecordingAndPlayback)
{
    std::string out = run({"record \"/nonexistent/r.txt\"", "record \"r.txt\"", "p 1", "stop"});
    EXPECT_NE(out.find("Cannot create `/nonexistent/r.txt'.\n"), std::string::npos) << out;
    EXPECT_EQ(read_file("r.txt"), "p 1\nstop\n");
    // The recorded stop ends the playback: it is not run as a command.
    out = run({"playback \"r.txt\""});
    EXPECT_NE(out.find(") playback \"r.txt\"\n\t1\n(C:"), std::string::npos) << out;
}

TEST_F(MonitorHost, FailingWriteEndsTheRecording)
{
    std::string out;
    {
        file_size_limit_t limit(10);
        out = run({"record \"r.txt\"", "p 12345", "p 67890", "p 1", "stop"});
    }
    EXPECT_NE(out.find("Error while recording commands. Output file closed.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("No file is currently being recorded.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error while", out.find("Error while") + 1), std::string::npos) << "reported once";
}

TEST_F(MonitorHost, FailingLabelSaveKeepsTheOldFile)
{
    ASSERT_TRUE(write_file("l.txt", "al C:1234 .old\n"));
    std::vector<std::optional<std::string>> script;
    for (int i = 0; i < 200; i++) {
        script.emplace_back("al " + std::to_string(1000 + i) + " .label" + std::to_string(i));
    }
    run(script);
    std::string out;
    {
        file_size_limit_t limit(100);
        out = run({"sl \"l.txt\""});
    }
    EXPECT_NE(out.find("Saving symbol table to `l.txt'...\nSaving for `l.txt' failed.\n"), std::string::npos) << out;
    EXPECT_EQ(read_file("l.txt"), "al C:1234 .old\n");
    out = run({"sl \"l.txt\""});
    EXPECT_EQ(read_file("l.txt").rfind("al C:1199 .label199\nal C:1198 .label198\n", 0), 0u);
}

}  // namespace
