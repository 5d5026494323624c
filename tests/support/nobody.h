#ifndef ZUVO_TESTS_SUPPORT_NOBODY_H
#define ZUVO_TESTS_SUPPORT_NOBODY_H

// Root may write anywhere, so a permission case means nothing as root (as CI runs). Such a test
// starts with `if (geteuid() == 0) { rerun_as_nobody(); return; }`: the same test runs again in
// this program as user 65534 and its result is this one's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

inline void rerun_as_nobody()
{
    if (system("command -v setpriv > /dev/null") != 0) {
        GTEST_SKIP() << "needs setpriv to run as an unprivileged user";
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string cmd = std::string("cd /tmp && setpriv --reuid=65534 --regid=65534 --clear-groups '") + self
                            + "' --gtest_filter=" + info->test_suite_name() + "." + info->name();
    const int rc = system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
}

#endif
