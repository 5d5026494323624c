// A G64 made by the image layer on a true 1541 at unit 9: the drive's DOS formats it, a program is
// saved on it, and a machine started afresh on the written file loads that program and runs it. Each
// machine runs in a child process, as one process holds one machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "c64/kbdbuf.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "support/c64machine.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string prg = std::string(ZUVO_BINARY_DIR) + "/asm/zloadtest.prg";

struct wait_text_t {
    std::string text;
    int baseline;
    uint64_t next_check;
};

// Reading the screen at every instruction would cost more than the machine itself.
int text_appeared(void *data)
{
    auto *w = static_cast<wait_text_t *>(data);
    const uint64_t now = c64machine_cycles();
    if (now < w->next_check) {
        return 0;
    }
    w->next_check = now + 20000;
    return c64machine_count_text(w->text) > w->baseline;
}

// In a child: starts the machine with unit 9 a true 1541 on the image, optionally loads a
// program, types, and exits 0 once `until` shows; the disk is detached first, as at shutdown.
int run_machine(const std::string &image, const char *load, const char *typed, const char *until)
{
    pid_t pid = fork();
    if (pid != 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
    std::string unit9 = image;
    char *argv[] = { const_cast<char *>("-drive9type"), const_cast<char *>("1541"), const_cast<char *>("-9"),
                     unit9.data() };
    wait_text_t boot = { "READY.", 0, 0 };
    if (c64machine_start(roms.c_str(), 4, argv) < 0 || !c64machine_run(5000000, text_appeared, &boot)
        || (load != nullptr && c64machine_load_prg(load) < 0)) {
        _exit(2);
    }
    std::string keys;
    wait_text_t w = { until, c64machine_count_text(until), 0 };
    if (c64machine_decode_text(typed, keys) < 0 || kbdbuf_feed(keys.c_str()) < 0) {
        _exit(3);
    }
    const int met = c64machine_run(400000000, text_appeared, &w);
    file_system_detach_disk_shutdown();
    if (!met) {
        fputs(c64machine_screen().c_str(), stderr);
    }
    _exit(met ? 0 : 1);
}

TEST(G64OnATrueDrive, FormattedAndSavedOnUnit9LoadsAfterAFreshStart)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a whole format on a true drive is for the plain build";
#endif
    if (access((roms + "/dos1541").c_str(), R_OK) != 0 || access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
    ASSERT_EQ(access(prg.c_str(), R_OK), 0) << prg;
    char tmpl[] = "/tmp/zuvo-g64-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string image = dir + "/new.g64";
    ASSERT_EQ(cbmimage_create_image(image.c_str(), DISK_IMAGE_TYPE_G64), 0);

    // A program line of its own for INPUT#; the SAVE then comes from a machine holding ZLOADTEST
    // alone, since a typed line would land on its machine code.
    EXPECT_EQ(run_machine(image, nullptr, "10 OPEN15,9,15,\"N:ZUVO G64,ZG\":INPUT#15,A:PRINT\"ERR\"A\rRUN\r",
                          "ERR 0"),
              0);
    EXPECT_EQ(run_machine(image, prg.c_str(), "SAVE\"ZCOPY\",9\r", "READY."), 0);
    EXPECT_EQ(run_machine(image, nullptr, "LOAD\"ZCOPY\",9\rRUN\r", "ZUVO LOAD OK"), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
