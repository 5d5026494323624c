/*
 * Replaces files through filereplace_open, a write to the stream and then a commit or an abort,
 * and checks what is left on disk. Each test works in its own temporary folder, which is removed
 * afterwards. Besides contents, modes and backups, the tests compare the folder's whole listing,
 * so a forgotten temporary file makes them fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "frame/filereplace.h"
#include "support/file_limit.h"
#include "support/test_files.h"

namespace {

class FileReplace : public testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        // Must be a writable array, as mkdtemp puts the final name into it.
        char tmpl[] = "/tmp/zuvo-replace-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }

    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    // The folder's entries, sorted: shows that no temporary file stays behind.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        DIR *d = opendir(dir.c_str());
        // If the folder could not be opened, the loop ends at once and the list stays empty.
        while (struct dirent *e = d ? readdir(d) : nullptr) {
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") {
                names.push_back(e->d_name);
            }
        }
        if (d) {
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Returns -2 when the target cannot be opened, to keep that apart from the -1 of a failed
    // commit. The result of fwrite is ignored on purpose: the commit has to notice a failed write
    // by itself.
    static int replace(const std::string &p, const std::string &data, const char *backup = nullptr)
    {
        filereplace_t *fr = filereplace_open(p.c_str());
        if (fr == nullptr) {
            return -2;
        }
        fwrite(data.data(), 1, data.size(), filereplace_file(fr));
        return filereplace_commit(fr, backup);
    }

    // Keeps the permission bits and drops the file type. A missing file gives 0.
    static mode_t mode_of(const std::string &p)
    {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    static bool is_link(const std::string &p)
    {
        struct stat st;
        // Uses lstat because stat would follow the link and describe its target.
        return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
};

TEST_F(FileReplace, NewFileGetsThePlainCreateMode)
{
    for (mode_t mask : { 022, 077, 002 }) {
        mode_t old = umask(mask);
        std::string p = path("new" + std::to_string(mask));
        EXPECT_EQ(replace(p, "fresh"), 0);
        // The umask belongs to the whole process, so it is restored before the checks.
        umask(old);
        EXPECT_EQ(read_file(p), "fresh");
        // For example, mask 022 leaves 0644 and mask 077 leaves 0600.
        EXPECT_EQ(mode_of(p), 0666 & ~mask) << "umask " << mask;
    }
    // The names carry the masks in decimal (022 is 18, 077 is 63) and sort as text, which puts
    // "new18" before "new2".
    EXPECT_EQ(entries(), (std::vector<std::string>{ "new18", "new2", "new63" }));
}

TEST_F(FileReplace, OldFileKeepsItsModeAndOptionallyABackup)
{
    write_file(path("f"), "one");
    chmod(path("f").c_str(), 0640);
    EXPECT_EQ(replace(path("f"), "two"), 0);
    EXPECT_EQ(read_file(path("f")), "two");
    EXPECT_EQ(mode_of(path("f")), 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{ "f" });

    EXPECT_EQ(replace(path("f"), "three", "~"), 0);
    // The second backup overwrites the first: "f~" held "two" and now holds "three".
    EXPECT_EQ(replace(path("f"), "four", "~"), 0);
    EXPECT_EQ(read_file(path("f")), "four");
    EXPECT_EQ(read_file(path("f~")), "three");
    EXPECT_EQ(entries(), (std::vector<std::string>{ "f", "f~" }));
}

// Links stay links: a relative one, a chain, one into another folder and one whose file does not
// exist yet all get the file they name written.
TEST_F(FileReplace, LinksAreFollowed)
{
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    write_file(path("sub/real"), "old");
    chmod(path("sub/real").c_str(), 0600);
    ASSERT_EQ(symlink("sub/real", path("rel").c_str()), 0);
    ASSERT_EQ(symlink(path("rel").c_str(), path("chain").c_str()), 0);
    // A relative link counts from its own folder, so this one names sub/missing.
    ASSERT_EQ(symlink("missing", path("sub/dangling").c_str()), 0);

    EXPECT_EQ(replace(path("rel"), "via rel", "~"), 0);
    EXPECT_EQ(read_file(path("sub/real")), "via rel");
    // The backup lies beside the real file and not beside the link; the listing below would show a
    // stray "rel~".
    EXPECT_EQ(read_file(path("sub/real~")), "old");
    EXPECT_EQ(mode_of(path("sub/real")), 0600u);
    EXPECT_EQ(replace(path("chain"), "via chain"), 0);
    EXPECT_EQ(read_file(path("sub/real")), "via chain");
    EXPECT_EQ(replace(path("sub/dangling"), "created"), 0);
    EXPECT_EQ(read_file(path("sub/missing")), "created");

    for (const char *l : { "rel", "chain", "sub/dangling" }) {
        EXPECT_TRUE(is_link(path(l))) << l;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{ "chain", "rel", "sub" }));

    // A link to itself never leads to a file, so opening it must fail.
    ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
    EXPECT_EQ(filereplace_open(path("loop").c_str()), nullptr);
}

// Writes fail part-way (the new contents outgrow the limit, the old file is smaller); nothing the
// user had changes, the old backup included.
TEST_F(FileReplace, FailedWriteKeepsEverything)
{
    write_file(path("f"), "old contents");
    write_file(path("f~"), "older");
    const std::string big(100000, 'x');
    int rc;
    {
        // The limit object lives only inside these braces, around the replacement alone.
        file_size_limit_t limit(4096);
        rc = replace(path("f"), big, "~");
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(read_file(path("f")), "old contents");
    EXPECT_EQ(read_file(path("f~")), "older");
    EXPECT_EQ(entries(), (std::vector<std::string>{ "f", "f~" }));

    // A write that fails only at the final flush counts as well.
    {
        file_size_limit_t limit(4);
        // These 16 bytes normally fit in the stream's buffer, so fwrite seems to succeed and the
        // limit of 4 is hit only when the buffer is flushed.
        rc = replace(path("f"), "longer than four", "~");
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(read_file(path("f")), "old contents");
    EXPECT_EQ(entries(), (std::vector<std::string>{ "f", "f~" }));
}

TEST_F(FileReplace, AbortKeepsTheOldFile)
{
    write_file(path("f"), "old");
    filereplace_t *fr = filereplace_open(path("f").c_str());
    ASSERT_NE(fr, nullptr);
    fputs("new", filereplace_file(fr));
    filereplace_abort(fr);
    EXPECT_EQ(read_file(path("f")), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{ "f" });
}

TEST_F(FileReplace, DevicesAndPipesAreWrittenDirectly)
{
    // A device has no old contents to keep, so the backup suffix must have no effect here.
    EXPECT_EQ(replace("/dev/null", "gone", "~"), 0);
    EXPECT_FALSE(access("/dev/null~", F_OK) == 0);

    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for writing normally blocks until someone opens it for reading, so the reader
    // needs its own thread. The join must come before received is examined, since that thread
    // writes it.
    std::thread reader([&] { received = read_file(path("pipe")); });
    EXPECT_EQ(replace(path("pipe"), "through the pipe"), 0);
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_EQ(entries(), std::vector<std::string>{ "pipe" });
}

TEST_F(FileReplace, RefusedTargets)
{
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    // An empty name, a folder and a path whose parent does not exist are refused at opening,
    // before anything is written.
    for (const std::string &p : { std::string(), path("folder"), path("no/such/folder/f") }) {
        EXPECT_EQ(filereplace_open(p.c_str()), nullptr) << p;
    }
    EXPECT_EQ(filereplace_open(nullptr), nullptr);
    // A null handle, as a refused opening returns, is tolerated: the commit reports -1 and the
    // abort simply returns.
    EXPECT_EQ(filereplace_commit(nullptr, "~"), -1);
    filereplace_abort(nullptr);
    EXPECT_EQ(entries(), std::vector<std::string>{ "folder" });
}

} // namespace
