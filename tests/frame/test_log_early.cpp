// The log before log_init: every line goes through the host layer to the standard output.
#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "frame/archdep.h"
#include "frame/log.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

} // namespace

// Handles are slot numbers given out from the lowest free one. After A, B and B take 0, 1 and 2,
// closing 1 lets C have it, and D goes on to 3.
TEST(LogEarly, HandlesReuseFreedSlots)
{
    log_t a = log_open("A");
    log_t b = log_open("B");
    log_t b2 = log_open("B");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(b2, 2) << "the same name opened twice gives two handles";
    EXPECT_EQ(log_close(b), 0);
    EXPECT_EQ(log_close(b), -1);
    EXPECT_EQ(log_open("C"), 1);
    EXPECT_EQ(log_open("D"), 3);
    // Open slots outlast a test within one process, and the first handle is expected to be 0
    // above, so the tests that open logs close them again.
    log_close_all();
}

TEST(LogEarly, LineFormats)
{
    log_t drive = log_open("Drive");
    log_t unnamed = log_open("");
    CaptureStdout();
    // Results are kept and checked after the capture ends, since a failed expectation prints to
    // standard output too. A braced list is evaluated from left to right, which fixes the order of
    // the lines.
    int rc[] = {
        log_message(LOG_DEFAULT, "plain %d", 1),
        log_warning(LOG_DEFAULT, "careful"),
        log_error(LOG_ERR, "broken"),
        log_warning(drive, "Cannot open `%s'.", "x.d64"),
        log_error(drive, "bad"),
        log_message(drive, "fine"),
        log_warning(unnamed, "no name"),
        log_debug("debug %s", "text"),
    };
    std::string out = GetCapturedStdout();
    for (int r : rc) {
        EXPECT_EQ(r, 0);
    }
    EXPECT_EQ(out, "plain 1\n"
                   "Warning - careful\n"
                   "Error - broken\n"
                   "Drive: Warning - Cannot open `x.d64'.\n"
                   "Drive: Error - bad\n"
                   "Drive: fine\n"
                   "Warning - no name\n"
                   "debug text\n");
    log_close_all();
}

TEST(LogEarly, EveryLineOfAMessageGetsThePrefix)
{
    log_t vic = log_open("VIC");
    CaptureStdout();
    log_warning(vic, "first\nsecond");
    log_message(vic, "ends\n");
    // An empty line gets no prefix: this call prints a bare newline, as does the empty piece after
    // "ends\n".
    log_message(vic, "%s", "");
    log_message(LOG_DEFAULT, "x\n\ny");
    EXPECT_EQ(GetCapturedStdout(), "VIC: Warning - first\n"
                                   "VIC: Warning - second\n"
                                   "VIC: ends\n"
                                   "\n"
                                   "\n"
                                   "x\n"
                                   "\n"
                                   "y\n");
    log_close_all();
}

TEST(LogEarly, InvalidHandlesAndVerbose)
{
    log_t named = log_open("Gone");
    CaptureStdout();
    EXPECT_EQ(log_message(7, "nothing"), -1);
    EXPECT_EQ(log_message(-3, "nothing"), -1);
    log_close_all();
    // Closing makes the old handle invalid, while LOG_DEFAULT needs no open log.
    EXPECT_EQ(log_error(named, "dropped"), -1);
    EXPECT_EQ(log_message(LOG_DEFAULT, "still here"), 0);
    // A suppressed message counts as success, so 0 does not prove that text was written.
    EXPECT_EQ(log_verbose("quiet"), 0);
    log_set_verbose(1);
    EXPECT_EQ(log_verbose("loud %d", 2), 0);
    log_set_verbose(0);
    EXPECT_EQ(GetCapturedStdout(), "still here\nloud 2\n");
}

TEST(LogEarly, FailedWriteIsReported)
{
    // Opening this Linux device works, but writes to it fail with "no space left".
    int full = open("/dev/full", O_WRONLY);
    if (full < 0) {
        GTEST_SKIP() << "no /dev/full on this host";
    }
    // Pending test output must leave the buffer before descriptor 1 is redirected, or it would be
    // lost in the full device.
    fflush(stdout);
    int saved = dup(1);
    dup2(full, 1);
    int direct = archdep_default_logger("p: ", "text");
    int logged = log_message(LOG_DEFAULT, "one\ntwo");
    // Flushing while the full device is still in place keeps leftover text off the real output.
    // The error flag this may leave on stdout is then cleared, before descriptor 1 is restored.
    fflush(stdout);
    clearerr(stdout);
    dup2(saved, 1);
    close(saved);
    close(full);
    EXPECT_EQ(direct, -1);
    EXPECT_EQ(logged, -1);
}
