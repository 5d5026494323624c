// The log after log_init: one stream, one write per entry, switched by LogFileName.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "frame/log.h"
#include "support/test_files.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Gives each test its own directory and a log that starts unlocked, unnamed and initialised. The
// log's state belongs to the process, so both SetUp and TearDown reset it.
class LogStream : public testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/zuvo-log-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Unlocking comes first: while the lock is set, a new name is accepted with 0 but ignored,
        // and the log would stay on an earlier file.
        log_set_logfile_locked(0);
        log_set_logfile_name("", nullptr);
        ASSERT_EQ(log_init(), 0);
    }

    void TearDown() override
    {
        log_set_logfile_locked(0);
        // The name is cleared before the directory goes, so the log is off the files in it by
        // then.
        log_set_logfile_name("", nullptr);
        log_close_all();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
};

} // namespace

TEST_F(LogStream, OneEntryPerMessage)
{
    log_t vic = log_open("VIC");
    CaptureStdout();
    EXPECT_EQ(log_warning(vic, "first\nsecond"), 0);
    EXPECT_EQ(log_message(LOG_DEFAULT, "%d%%", 50), 0);
    // The prefix appears once although the first message holds a newline, and LOG_DEFAULT adds
    // none.
    EXPECT_EQ(GetCapturedStdout(), "VIC: Warning - first\nsecond\n50%\n");
}

TEST_F(LogStream, FileNameSwitchesTheStream)
{
    std::string one = dir + "/one.log";
    std::string two = dir + "/two.log";
    log_t drive = log_open("Drive");

    log_set_logfile_name(one.c_str(), nullptr);
    log_error(drive, "to %s", "file");
    // Unbuffered: the line is there while the stream is still open.
    EXPECT_EQ(read_file(one), "Drive: Error - to file\n");

    // The same name again changes nothing, so the file is not truncated.
    EXPECT_EQ(log_set_logfile_name(one.c_str(), nullptr), 0);
    log_message(drive, "more");
    EXPECT_EQ(read_file(one), "Drive: Error - to file\nDrive: more\n");

    // While locked (after "-logfile") a settings file cannot move the log.
    log_set_logfile_locked(1);
    EXPECT_EQ(log_set_logfile_name(two.c_str(), nullptr), 0);
    log_message(drive, "locked");
    // A result of -1 shows that the refused name did not even create its file.
    EXPECT_EQ(access(two.c_str(), F_OK), -1);
    EXPECT_EQ(read_file(one), "Drive: Error - to file\nDrive: more\nDrive: locked\n");
    log_set_logfile_locked(0);

    log_set_logfile_name(two.c_str(), nullptr);
    log_message(drive, "second file");
    EXPECT_EQ(read_file(two), "Drive: second file\n");
    EXPECT_STREQ(*log_logfile_name_ptr(), two.c_str());

    // Capturing starts before the switch, so the log picks up the redirected standard output when
    // "-" selects it.
    CaptureStdout();
    log_set_logfile_name("-", nullptr);
    log_message(drive, "dash");
    EXPECT_EQ(GetCapturedStdout(), "Drive: dash\n");
    EXPECT_EQ(read_file(two), "Drive: second file\n");
}

TEST_F(LogStream, UnopenableFileFallsBackToTheStandardOutput)
{
    std::string bad = dir + "/no/such/dir/x.log";
    log_set_logfile_name(bad.c_str(), nullptr);
    // The failure is reported here, yet messages still succeed. On this path the prefix is
    // repeated: "a\nb" becomes "N: a" and "N: b", unlike the single prefix in OneEntryPerMessage.
    EXPECT_EQ(log_init(), -1);
    log_t named = log_open("N");
    CaptureStdout();
    EXPECT_EQ(log_message(named, "a\nb"), 0);
    EXPECT_EQ(GetCapturedStdout(), "N: a\nN: b\n");
}
