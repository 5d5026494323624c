// A console run has no user interface reading SDL's event queue; SIGTERM and Ctrl-C must still
// end it through the exit handler.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool exists(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

} // namespace

TEST(ConsoleRun, TermSignalEndsThroughTheExitHandler)
{
    const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
    const std::string zuvo = std::string(ZUVO_BINARY_DIR) + "/zuvo";
    if (!exists(roms + "/kernal")) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
    ASSERT_TRUE(exists(zuvo)) << zuvo;

    char log_path[] = "/tmp/zuvo-console-XXXXXX";
    int fd = mkstemp(log_path);
    ASSERT_GE(fd, 0);

    for (int sig : {SIGTERM, SIGINT}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            execl(zuvo.c_str(), "zuvo", "-default", "-console", "-directory", roms.c_str(), (char *)nullptr);
            _exit(127);
        }
        sleep(2);
        kill(pid, sig);
        int status = 0;
        for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; i++) {
            usleep(100000);
        }
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "signal " << sig << " did not end the console run";
        }
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << sig;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << sig;
    }
    close(fd);

    FILE *f = fopen(log_path, "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
    }
    fclose(f);
    unlink(log_path);
    size_t first = text.find("Exiting...");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("Exiting...", first + 1), std::string::npos) << "second run did not exit cleanly";
}
