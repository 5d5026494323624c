#ifndef ZUVO_TESTS_STORAGE_IMAGE_RIG_H
#define ZUVO_TESTS_STORAGE_IMAGE_RIG_H

// Shared pieces of the disk image tests: a scratch folder, images opened the way the attach code
// opens them, the log captured from stdout, and external tools found on PATH.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <memory>
#include <string>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/diskimage.h"
#include "storage/fsimage.h"
#include "support/test_files.h"

inline bool tool_on_path(const std::string &program)
{
    const char *path = getenv("PATH");
    std::stringstream ss(path ? path : "");
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        if (access((dir + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// Runs a shell command quietly; true when it exits with 0.
inline bool run_quiet(const std::string &cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// The names in a folder, sorted.
inline std::vector<std::string> folder_entries(const std::string &dir)
{
    std::vector<std::string> v;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        v.push_back(e.path().filename().string());
    }
    std::sort(v.begin(), v.end());
    return v;
}

struct image_deleter {
    void operator()(disk_image_t *image) const
    {
        if (image->media != nullptr && fsimage_fd_get(image) != nullptr) {
            disk_image_close(image);
        }
        disk_image_media_destroy(image);
        disk_image_destroy(image);
    }
};
using image_ptr = std::unique_ptr<disk_image_t, image_deleter>;

// A host-file image record named `path`, not yet opened.
inline image_ptr new_image(const std::string &path, int read_only = 0)
{
    disk_image_t *image = disk_image_create();
    image->device = DISK_IMAGE_DEVICE_FS;
    image->read_only = read_only;
    image->type = -1;
    image->tracks = 0;
    image->gcr = nullptr;
    disk_image_media_create(image);
    disk_image_name_set(image, lib_stralloc(path.c_str()));
    return image_ptr(image);
}

// Opened, or null when the open failed.
inline image_ptr open_image(const std::string &path, int read_only = 0)
{
    image_ptr image = new_image(path, read_only);
    if (disk_image_open(image.get()) < 0) {
        return nullptr;
    }
    return image;
}

// Runs check in a child that drops to nobody first (as root the mode bits would not stop a
// write); the child's exit status: check's result, or 2 when the drop failed.
template <class F> int as_nobody(F check)
{
    pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0
                              || setresuid(65534, 65534, 65534) != 0)) {
            _exit(2);
        }
        _exit(check());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ImageTest : public testing::Test {
protected:
    std::string dir;

    static void SetUpTestSuite()
    {
        static bool once = false;
        if (!once) {
            once = true;
            log_set_logfile_name("-", nullptr);
            log_init();
            disk_image_init();
        }
        log_set_verbose(1);
    }

    void SetUp() override
    {
        char tmpl[] = "/tmp/zuvo-disk-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }

    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string path(const char *name) const
    {
        return dir + "/" + name;
    }
};

#endif
