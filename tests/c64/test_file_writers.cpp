// Every writer of a file the user owns, on the booted machine: through a symbolic link the link
// stays and the file it names is replaced; when the disk fills part-way the writer reports it and
// the old file stays byte for byte. And a refused image name is not kept in its setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "c64/c64_256k.h"
#include "c64/keyboard.h"
#include "core/machine.h"
#include "core/snapshot.h"
#include "frame/resources.h"
#include "frame/zfile.h"
#include "support/c64machine.h"
#include "support/file_limit.h"
#include "support/test_files.h"

namespace {

// Runs a table of file writers through the same two trials: writing through a symbolic link, and
// writing under a small file size limit. Each row supplies the old contents, the preparation, the
// write itself, a check of the new contents and the clean-up, and the tests call them in that
// order, skipping the contents check when the write has to fail. The machine is started once for
// the suite and shared, so a row must undo its settings before the next one runs. The last test
// covers image names that a setting refuses.
const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
// 256 KiB, the full size of the RAM image; a shorter file is refused.
constexpr size_t ram_256k_size = 0x40000;

// Bytes no compressor can shrink much, so a packed file outgrows the limit too.
std::string noise(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (char &c : s) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after a short
        // period. The same seed gives the same bytes on every run.
        c = (char)(seed >> 16);
    }
    return s;
}

// Needs a real file to pack into and leaves it at path; the tests delete it before they list the
// folder.
std::string gzip_of(const std::string &data, const std::string &path)
{
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, data.data(), (unsigned)data.size());
    gzclose(gz);
    return read_file(path);
}

// Gives an empty string if the file cannot be opened, and what was read so far if it is damaged.
// gzread() also passes unpacked data through unchanged, so this alone does not prove that a file
// is packed.
std::string gunzip(const std::string &path)
{
    gzFile gz = gzopen(path.c_str(), "rb");
    std::string out;
    char buf[4096];
    int n;
    while (gz != nullptr && (n = gzread(gz, buf, sizeof buf)) > 0) {
        out.append(buf, (size_t)n);
    }
    if (gz != nullptr) {
        gzclose(gz);
    }
    return out;
}

// Carries the open stream from the gzip row's prepare to its write.
FILE *zfile_stream;

// One row of the table. An error from write is a result the tests examine, so failures in prepare
// are asserted there instead of being returned.
struct writer_t {
    const char *what;
    const char *suffix;  // of the file names: the compressed-file layer goes by the name
    std::function<std::string(const std::string &dir)> old_contents;
    std::function<void(const std::string &path)> prepare;  // what comes before the write
    std::function<int(const std::string &path)> write;     // 0, or the writer's error
    std::function<bool(const std::string &path)> wrote;    // the file holds the new contents
    std::function<void()> finish;                          // undoes prepare
};

const writer_t writers[] = {
    { "settings file", "",
      [](const std::string &) { return std::string("[PET]\nSpeed=50\n[C64]\nSpeed=100\n"); },
      [](const std::string &) {},
      [](const std::string &path) { return resources_save(path.c_str()); },
      [](const std::string &path) {
          // Another machine's section has to survive ahead of the rewritten [C64] one; KernalName,
          // absent from the old text, shows that the settings were really saved.
          std::string t = read_file(path);
          return t.rfind("[PET]\nSpeed=50\n[C64]\n", 0) == 0 && t.find("KernalName=") != std::string::npos;
      },
      [] {} },
    { "snapshot", "",
      [](const std::string &) { return noise(3000, 1); },
      [](const std::string &) {},
      [](const std::string &path) { return machine_write_snapshot(path.c_str(), 1, 0, 0); },
      [](const std::string &path) { return read_file(path).rfind(SNAPSHOT_MAGIC_STRING, 0) == 0; },
      [] {} },
    { "keymap dump", "",
      [](const std::string &) { return std::string("!CLEAR\n1 1 1 0\n"); },
      [](const std::string &) {},
      [](const std::string &path) { return keyboard_keymap_dump(path.c_str()); },
      [](const std::string &path) { return read_file(path).rfind("# ZUVO keyboard mapping file\n", 0) == 0; },
      [] {} },
    { "RAM image written back", "",
      [](const std::string &) { return std::string(ram_256k_size, '\x11'); },
      [](const std::string &path) {
          // The name comes first, since switching the expansion on reads the image from it. The
          // byte is changed after that, so 0x5a can only reach the file by being written back.
          ASSERT_EQ(resources_set_string("C64_256Kfilename", path.c_str()), 0);
          ASSERT_EQ(resources_set_int("C64_256K", 1), 0);
          c64_256k_ram[0] = 0x5a;
      },
      [](const std::string &) { return resources_set_int("C64_256K", 0); },
      [](const std::string &path) {
          std::string t = read_file(path);
          return t.size() == ram_256k_size && t[0] == 0x5a;
      },
      [] {
          // Also runs after a failed write, when the expansion may still be on. The name is
          // cleared before the test deletes the file.
          resources_set_int("C64_256K", 0);
          resources_set_string("C64_256Kfilename", "");
      } },
    { "gzip file written back", ".gz",
      [](const std::string &dir) { return gzip_of("old contents", dir + "/packing.gz"); },
      [](const std::string &path) {
          zfile_stream = zfile_fopen(path.c_str(), "r+b");
          ASSERT_NE(zfile_stream, nullptr);
          // Still far above the 512-byte limit once packed.
          std::string data = "new " + noise(100000, 2);
          fwrite(data.data(), 1, data.size(), zfile_stream);
          // Flushed here, before any limit applies, so that what is tested is the packing done by
          // zfile_fclose().
          ASSERT_EQ(fflush(zfile_stream), 0);
      },
      [](const std::string &) { return zfile_fclose(zfile_stream); },
      [](const std::string &path) { return read_file(path).rfind("\x1f\x8b", 0) == 0 && gunzip(path).rfind("new ", 0) == 0; },
      [] {} },
};

// Boots the machine once and gives each test its own folder.
class FileWriters : public testing::Test {
protected:
    // Set only after a successful start, so missing ROMs or a failed boot make the tests skip
    // instead of using a machine that is not there.
    static bool started;
    std::string dir;

    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            return;
        }
        ASSERT_EQ(c64machine_start(roms.c_str()), 0);
        started = true;
    }

    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        char tmpl[] = "/tmp/zuvo-writers-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }

    void TearDown() override
    {
        if (!dir.empty()) {
            (void)!system(("rm -rf '" + dir + "'").c_str());
        }
    }

    // The folder's entries apart from backups ("~"): shows that no temporary file stays behind.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        DIR *d = opendir(dir.c_str());
        // A folder that could not be opened yields null at once and so an empty list, which fails
        // the comparisons.
        while (struct dirent *e = d ? readdir(d) : nullptr) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n.back() != '~') {
                names.push_back(n);
            }
        }
        if (d) {
            closedir(d);
        }
        // readdir() promises no order, and the tests compare with fixed lists.
        std::sort(names.begin(), names.end());
        return names;
    }
};

bool FileWriters::started = false;

TEST_F(FileWriters, LinkStaysAndItsFileIsReplaced)
{
    for (const writer_t &w : writers) {
        SCOPED_TRACE(w.what);
        const std::string real = dir + "/real" + w.suffix, link = dir + "/link" + w.suffix;
        const std::string old = w.old_contents(dir);
        // The helper file would otherwise show up in entries() as a leftover.
        std::remove((dir + "/packing.gz").c_str());
        write_file(real, old);
        // The target is relative, so it is resolved from the link's own folder.
        ASSERT_EQ(symlink(("real" + std::string(w.suffix)).c_str(), link.c_str()), 0);

        w.prepare(link);
        EXPECT_EQ(w.write(link), 0);
        struct stat st;
        // lstat() looks at the link itself; stat() would follow it and miss a link replaced by a
        // plain file.
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        // Checks the target by its own name, so new contents stored anywhere else do not count.
        EXPECT_TRUE(w.wrote(real));
        EXPECT_EQ(entries(), (std::vector<std::string>{ "link" + std::string(w.suffix), "real" + std::string(w.suffix) }));
        w.finish();
        // The names are used again by the next row, where symlink() would fail on an existing
        // link. The backup goes too.
        std::remove(link.c_str());
        std::remove(real.c_str());
        std::remove((real + "~").c_str());
    }
}

TEST_F(FileWriters, DiskFullPartWayKeepsTheOldFile)
{
    for (const writer_t &w : writers) {
        SCOPED_TRACE(w.what);
        const std::string file = dir + "/file" + w.suffix;
        const std::string old = w.old_contents(dir);
        std::remove((dir + "/packing.gz").c_str());
        write_file(file, old);

        w.prepare(file);
        int rc;
        {
            // The block keeps the limit to the write alone: preparing, checking and finishing need
            // files larger than 512 bytes.
            file_size_limit_t limit(512);
            rc = w.write(file);
        }
        EXPECT_NE(rc, 0);
        EXPECT_TRUE(read_file(file) == old) << "the old file changed";
        // The half-written file must be gone as well, not just the old one kept.
        EXPECT_EQ(entries(), std::vector<std::string>{ "file" + std::string(w.suffix) });
        w.finish();
        std::remove(file.c_str());
        std::remove((file + "~").c_str());
    }
}

// A set that is refused leaves the setting as it was, so the next settings save cannot write a
// name that would not load.
TEST_F(FileWriters, RefusedImageNamesAreNotKept)
{
    const std::string good = dir + "/good.img", cut = dir + "/cut.img";
    write_file(good, std::string(ram_256k_size, '\x11'));
    // 100 bytes where 262144 are needed, so the set below has to fail.
    write_file(cut, std::string(100, '\x22'));
    ASSERT_EQ(resources_set_string("C64_256Kfilename", good.c_str()), 0);
    ASSERT_EQ(resources_set_int("C64_256K", 1), 0);
    // Changed in memory only; the file still has 0x11 here. Finding 0x33 after the refusal shows
    // that the change was not lost.
    c64_256k_ram[1] = 0x33;

    EXPECT_EQ(resources_set_string("C64_256Kfilename", cut.c_str()), -1);
    const char *name = nullptr;
    ASSERT_EQ(resources_get_string("C64_256Kfilename", &name), 0);
    EXPECT_EQ(std::string(name), good);
    int on = 0;
    ASSERT_EQ(resources_get_int("C64_256K", &on), 0);
    EXPECT_EQ(on, 1) << "the old image is taken up again";
    ASSERT_NE(c64_256k_ram, nullptr);
    EXPECT_EQ(c64_256k_ram[1], 0x33) << "written back and read again";
    // The write-back must not go to the refused file.
    EXPECT_EQ(read_file(cut), std::string(100, '\x22'));

    for (const char *rom : { "KernalName", "BasicName", "ChargenName" }) {
        const char *before = nullptr;
        ASSERT_EQ(resources_get_string(rom, &before), 0);
        // Copied, so the comparison does not depend on the pointer staying valid across the
        // refused set.
        const std::string kept = before;
        EXPECT_EQ(resources_set_string(rom, "no-such-rom"), -1) << rom;
        ASSERT_EQ(resources_get_string(rom, &before), 0);
        EXPECT_EQ(std::string(before), kept) << rom;
    }

    const std::string settings = dir + "/settings";
    ASSERT_EQ(resources_save(settings.c_str()), 0);
    const std::string saved = read_file(settings);
    EXPECT_NE(saved.find("C64_256Kfilename=\"" + good + "\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("no-such-rom"), std::string::npos);

    // Switched off while good.img still exists, because that writes the image back; the name is
    // cleared afterwards.
    ASSERT_EQ(resources_set_int("C64_256K", 0), 0);
    ASSERT_EQ(resources_set_string("C64_256Kfilename", ""), 0);
}

} // namespace
