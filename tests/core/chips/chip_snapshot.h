#ifndef ZUVO_TESTS_CORE_CHIPS_CHIP_SNAPSHOT_H
#define ZUVO_TESTS_CORE_CHIPS_CHIP_SNAPSHOT_H

// A snapshot file in a private temporary folder for the chip-core tests: write one with a
// callback, read it back with another, or hand-craft a module.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "core/snapshot.h"

struct ChipSnapshotFile {
    std::filesystem::path dir;
    std::string path;

    ChipSnapshotFile()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zuvo-chip-XXXXXX").string();
        char *made = mkdtemp(tmpl.data());
        EXPECT_NE(made, nullptr);
        dir = tmpl;
        path = (dir / "chip.zsf").string();
    }
    ~ChipSnapshotFile() { std::filesystem::remove_all(dir); }

    // 0 when the callback and the file both succeeded.
    int write(const std::function<int(snapshot_t *)> &fill)
    {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
        if (s == nullptr) {
            return -1;
        }
        int rc = fill(s);
        return snapshot_close(s) < 0 ? -1 : rc;
    }

    int read(const std::function<int(snapshot_t *)> &use)
    {
        BYTE major = 0, minor = 0;
        snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
        if (s == nullptr) {
            return -1;
        }
        int rc = use(s);
        snapshot_close(s);
        return rc;
    }

    // What the chip's writer answers when the file cannot grow past `limit` bytes (the snapshot
    // header and one module header are accepted into the stream buffer, the rest fails on flush).
    int write_module_with_file_limit(const std::function<int(snapshot_t *)> &fill, rlim_t limit = 40)
    {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
        if (s == nullptr) {
            return -2;
        }
        struct rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit small = old;
        small.rlim_cur = limit;
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        int rc = fill(s);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        snapshot_abort(s);
        return rc;
    }

    // One module of the given bytes.
    int write_module(const char *name, BYTE major, BYTE minor, const std::vector<BYTE> &data)
    {
        return write([&](snapshot_t *s) {
            snapshot_module_t *m = snapshot_module_create(s, name, major, minor);
            if (m == nullptr) {
                return -1;
            }
            if (!data.empty() && snapshot_module_write_byte_array(m, data.data(), (unsigned)data.size()) < 0) {
                return -1;
            }
            return snapshot_module_close(m);
        });
    }
};

#endif
