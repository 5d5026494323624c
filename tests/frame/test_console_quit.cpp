// A console run has no user interface reading SDL's event queue; SIGTERM and Ctrl-C must still
// end it through the exit handler. Its log reaches a pipe or a file while it runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_files.h"

namespace {

bool exists(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

const char *const started = "Main CPU: starting at ($FFFC).\n";

// Starts zuvo -console -default with the reference ROMs, its standard output to out_fd.
pid_t start_console_run(const std::string &zuvo, const std::string &roms, int out_fd, const char *logfile)
{
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        if (logfile != nullptr) {
            execl(zuvo.c_str(), "zuvo", "-console", "-default", "-directory", roms.c_str(), "-logfile", logfile,
                  (char *)nullptr);
        } else {
            execl(zuvo.c_str(), "zuvo", "-console", "-default", "-directory", roms.c_str(), (char *)nullptr);
        }
        _exit(127);
    }
    return pid;
}

int end_run(pid_t pid, int sig)
{
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST(ConsoleRun, LogReachesPipeAndFileWhileRunning)
{
    const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
    const std::string zuvo = std::string(ZUVO_BINARY_DIR) + "/zuvo";
    if (!exists(roms + "/kernal")) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
    ASSERT_TRUE(exists(zuvo)) << zuvo;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);

    // Standard output to a pipe: the line arrives while the program runs.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = start_console_run(zuvo, roms, fds[1], nullptr);
    ASSERT_GT(pid, 0);
    close(fds[1]);
    std::string piped;
    while (piped.find(started) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        struct pollfd p = {fds[0], POLLIN, 0};
        char buf[4096];
        ssize_t n;
        if (poll(&p, 1, 100) > 0 && (n = read(fds[0], buf, sizeof buf)) > 0) {
            piped.append(buf, (size_t)n);
        }
    }
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended by itself";
    int status = end_run(pid, SIGTERM);
    close(fds[0]);
    ASSERT_NE(piped.find(started), std::string::npos) << piped;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // -logfile: the file holds the line while the program runs, and keeps every entry logged
    // before it when the program is killed outright.
    char dir[] = "/tmp/zuvo-logrun-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/zuvo.log";
    int null_fd = open("/dev/null", O_WRONLY);
    pid = start_console_run(zuvo, roms, null_fd, log.c_str());
    ASSERT_GT(pid, 0);
    close(null_fd);
    std::string logged;
    while ((logged = read_file(log)).find(started) == std::string::npos
           && std::chrono::steady_clock::now() < deadline) {
        usleep(20000);
    }
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended by itself";
    status = end_run(pid, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status));
    logged = read_file(log);
    unlink(log.c_str());
    rmdir(dir);
    // The file starts where the log stream was opened; from there up to the line it is the
    // piped run's log.
    size_t at = logged.find(started);
    ASSERT_NE(at, std::string::npos) << logged;
    EXPECT_NE(logged.find("*** ZUVO Version"), std::string::npos) << logged;
    logged.resize(at + strlen(started));
    std::string before = piped.substr(0, piped.find(started) + strlen(started));
    EXPECT_EQ(before.substr(before.size() - std::min(before.size(), logged.size())), logged);
}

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
