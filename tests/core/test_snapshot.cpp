/*
 * Exercises the snapshot writer and reader from both ends: some tests write through the library
 * and check the raw bytes, others build files byte by byte and see what the library makes of them.
 * The hand-built files come from file_with() and module_header(), while list_modules() walks a
 * written file without calling the library, so a mistake shared by writer and reader still shows.
 * Modules are written one at a time, each closed before the next is created, and the snapshot is
 * closed or aborted last. Two tests also list the directory, which must then hold just the one
 * snapshot.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "core/snapshot.h"

namespace {

// Unsigned elements keep bytes such as 0xfe from turning negative when they are compared or
// shifted into a size.
typedef std::vector<unsigned char> Bytes;

// googletest builds a new fixture object for each test, so a test starts with an empty directory
// of its own. Nothing exists at path until the test creates it, through the library or with
// spit().
struct SnapFixture : ::testing::Test {
    std::string dir;
    std::string path;

    void SetUp() override
    {
        // mkdtemp() writes the chosen suffix over the six X characters, so the template has to be
        // a writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/zuvo-snap-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/test.zsf";
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Returns the bytes as they are on disk, still compressed for a gzip file. A file that cannot
    // be opened gives an empty vector and no error.
    Bytes slurp(const std::string &p) const
    {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces earlier content of the file. The destructor closes the stream on return, so the
    // data is in the file before a test hands the path to snapshot_open().
    void spit(const std::string &p, const Bytes &b) const
    {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
    }
    // ls -A shows dot files but not "." and "..", so a hidden temporary would be noticed too. The
    // names come sorted, one to a line, which allows comparison with a literal vector.
    std::vector<std::string> dir_entries() const
    {
        std::vector<std::string> names;
        FILE *ls = popen(("ls -A '" + dir + "'").c_str(), "r");
        char line[256];
        while (fgets(line, sizeof line, ls) != nullptr) {
            // fgets() keeps the newline; strcspn() gives the length before it, or the whole length
            // when there is none.
            names.push_back(std::string(line, strcspn(line, "\n")));
        }
        pclose(ls);
        return names;
    }

    // A file header followed by raw module bytes, built by hand.
    static Bytes file_with(const Bytes &modules, const char *machine = "C64")
    {
        // The parts add up to 37 bytes: 19 of magic, two version bytes and 16 for the machine
        // name. The magic is copied by its length constant, not as a C string.
        Bytes b(SNAPSHOT_MAGIC_STRING, SNAPSHOT_MAGIC_STRING + SNAPSHOT_MAGIC_LEN);
        b.push_back(1);
        b.push_back(1);
        Bytes name(16, 0);
        // Short names are padded with zeros. A name of 16 characters fills the field and leaves no
        // terminator.
        std::memcpy(name.data(), machine, std::min<size_t>(16, strlen(machine)));
        b.insert(b.end(), name.begin(), name.end());
        b.insert(b.end(), modules.begin(), modules.end());
        return b;
    }
    // The size counts these 22 header bytes too, so a module with four bytes of data passes 26. It
    // is stored as given, which lets the damage tests claim false sizes. The name must fit in 16
    // bytes, since the copy is not cut here.
    static Bytes module_header(const char *name, uint32_t size)
    {
        Bytes b(16, 0);
        std::memcpy(b.data(), name, strlen(name));
        b.push_back(0);
        b.push_back(0);
        // Least significant byte first: 1000 (0x3e8) is stored as e8 03 00 00.
        for (int i = 0; i < 4; i++) {
            b.push_back((unsigned char)(size >> (8 * i)));
        }
        return b;
    }
};

// Lists module names and sizes by following only the documented header layout.
std::vector<std::pair<std::string, uint32_t>> list_modules(const Bytes &f)
{
    std::vector<std::pair<std::string, uint32_t>> out;
    // The first module follows the 37-byte file header. The loop needs 22 bytes for a module
    // header, so fewer leftover bytes end the list without being read.
    size_t pos = 37;
    while (pos + 22 <= f.size()) {
        // The bytes are promoted to int before they are shifted. The top one is cast to uint32_t
        // first, because 0x80 or more shifted by 24 does not fit in a signed int.
        uint32_t size = f[pos + 18] | f[pos + 19] << 8 | f[pos + 20] << 16 | (uint32_t)f[pos + 21] << 24;
        out.push_back({std::string(reinterpret_cast<const char *>(&f[pos]), strnlen(reinterpret_cast<const char *>(&f[pos]), 16)), size});
        // A smaller size would put the next position inside this same header, and 0 would repeat
        // the module for ever. The entry is recorded before the loop gives up.
        if (size < 22) {
            break;
        }
        pos += size;
    }
    return out;
}

TEST_F(SnapFixture, EventModuleLayout)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "EVENT", 0, 0);
    ASSERT_NE(m, nullptr);
    // The value is picked so that its little-endian bytes read 1, 2, 3, 4 in the file.
    ASSERT_EQ(snapshot_module_write_dword(m, 0x04030201), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    m = snapshot_module_create(s, "EMPTY", 2, 3);
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    Bytes f = slurp(path);
    ASSERT_EQ(f.size(), 37u + 26u + 22u);
    Bytes header(f.begin(), f.begin() + 37);
    // Comparing the whole header also pins both version bytes and the zero padding after "C64".
    EXPECT_EQ(header, file_with({}));

    Bytes event(f.begin() + 37, f.begin() + 63);
    Bytes expect = module_header("EVENT", 26);
    expect.insert(expect.end(), {1, 2, 3, 4});
    EXPECT_EQ(event, expect);

    EXPECT_EQ(list_modules(f), (std::vector<std::pair<std::string, uint32_t>>{{"EVENT", 26}, {"EMPTY", 22}}));
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"test.zsf"});  // no temporary left behind
}

// Fields are read back in the order and widths in which they were written. The CIA1 data is 22
// bytes and its module 44, so there is no room for tags between fields: a reader using another
// order would get wrong values, not an error.
TEST_F(SnapFixture, FieldsRoundTripAndIndependentListing)
{
    const BYTE bytes[3] = {1, 0xfe, 0x80};
    const WORD words[2] = {0x1234, 0xffff};
    const DWORD dwords[2] = {0xdeadbeef, 7};
    const std::string long_name = "ABCDEFGHIJKLMNOPQRST";  // cut at 16

    snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
    ASSERT_NE(s, nullptr);
    // CIA10 is stored ahead of CIA1, so a search that compared only the length of the wanted name
    // would stop at the wrong module.
    snapshot_module_t *m = snapshot_module_create(s, "CIA10", 1, 0);
    ASSERT_EQ(snapshot_module_write_byte(m, 0xaa), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    m = snapshot_module_create(s, "CIA1", 2, 1);
    ASSERT_EQ(snapshot_module_write_byte(m, 0x99), 0);
    ASSERT_EQ(snapshot_module_write_word(m, 0xbeef), 0);
    ASSERT_EQ(snapshot_module_write_dword(m, 0x80000001), 0);
    ASSERT_EQ(snapshot_module_write_byte_array(m, bytes, 3), 0);
    ASSERT_EQ(snapshot_module_write_word_array(m, words, 2), 0);
    ASSERT_EQ(snapshot_module_write_dword_array(m, dwords, 2), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    m = snapshot_module_create(s, long_name.c_str(), 0, 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    EXPECT_EQ(list_modules(slurp(path)), (std::vector<std::pair<std::string, uint32_t>>{
                                             {"CIA10", 23}, {"CIA1", 22 + 1 + 2 + 4 + 3 + 4 + 8}, {long_name.substr(0, 16), 22}}));

    BYTE major = 0, minor = 0;
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 1);

    m = snapshot_module_open(s, "CIA1", &major, &minor);  // not the CIA10 module before it
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 1);
    // The starting values differ from the expected ones, which exposes a read that returns 0
    // without storing anything.
    int i = -1;
    WORD w = 0;
    unsigned int u = 0;
    BYTE b3[3];
    WORD w2[2];
    DWORD d2[2];
    ASSERT_EQ(snapshot_module_read_byte_into_int(m, &i), 0);
    EXPECT_EQ(i, 0x99);
    ASSERT_EQ(snapshot_module_read_word(m, &w), 0);
    EXPECT_EQ(w, 0xbeef);
    ASSERT_EQ(snapshot_module_read_dword_into_uint(m, &u), 0);
    EXPECT_EQ(u, 0x80000001u);
    ASSERT_EQ(snapshot_module_read_byte_array(m, b3, 3), 0);
    EXPECT_EQ(std::memcmp(b3, bytes, 3), 0);
    ASSERT_EQ(snapshot_module_read_word_array(m, w2, 2), 0);
    EXPECT_EQ(w2[0], words[0]);
    EXPECT_EQ(w2[1], words[1]);
    ASSERT_EQ(snapshot_module_read_dword_array(m, d2, 2), 0);
    EXPECT_EQ(d2[0], dwords[0]);
    EXPECT_EQ(d2[1], dwords[1]);
    // The data of CIA1 is used up here, but another module follows in the file. The read must stop
    // at the module's end, and its failure must leave the 42 alone.
    i = 42;
    EXPECT_EQ(snapshot_module_read_byte_into_int(m, &i), -1);  // module end
    EXPECT_EQ(i, 42);
    EXPECT_EQ(snapshot_module_close(m), 0);

    // The 20-character name and its first 16 characters both find the module, so the lookup has to
    // cut the wanted name just as the writer did.
    EXPECT_NE(m = snapshot_module_open(s, long_name.c_str(), &major, &minor), nullptr);
    snapshot_module_close(m);
    EXPECT_NE(m = snapshot_module_open(s, long_name.substr(0, 16).c_str(), &major, &minor), nullptr);
    snapshot_module_close(m);
    // "CIA" is a prefix of two stored names and must match neither.
    EXPECT_EQ(snapshot_module_open(s, "CIA", &major, &minor), nullptr);
    EXPECT_EQ(snapshot_module_open(s, "MISSING", &major, &minor), nullptr);
    m = snapshot_module_open(s, "CIA10", &major, &minor);  // a failed search does not spoil the next
    ASSERT_NE(m, nullptr);
    BYTE b = 0;
    EXPECT_EQ(snapshot_module_read_byte(m, &b), 0);
    EXPECT_EQ(b, 0xaa);
    snapshot_module_close(m);
    EXPECT_EQ(snapshot_close(s), 0);
}

// The same writers into memory: modules read back in any order, each within its own bytes.
TEST_F(SnapFixture, MemorySnapshotsReadBackWhatWasWritten)
{
    snapshot_t *s = snapshot_memory_create(1, 1, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "A", 1, 2);
    ASSERT_EQ(snapshot_module_write_dword(m, 0xdeadbeef), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    m = snapshot_module_create(s, "B", 3, 4);
    // With its header this module is 70022 bytes (0x11186), a size that needs more than 16 bits.
    const std::vector<BYTE> ram(70000, 0x5a);
    ASSERT_EQ(snapshot_module_write_byte_array(m, ram.data(), (unsigned)ram.size()), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);

    // The result takes the place of the writer's handle; from here on only this one is used and
    // closed.
    s = snapshot_memory_open(s);
    ASSERT_NE(s, nullptr);
    BYTE major = 0, minor = 0;
    m = snapshot_module_open(s, "B", &major, &minor);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(major, 3);
    std::vector<BYTE> back(ram.size());
    EXPECT_EQ(snapshot_module_read_byte_array(m, back.data(), (unsigned)back.size()), 0);
    EXPECT_EQ(back, ram);
    BYTE extra;
    EXPECT_EQ(snapshot_module_read_byte(m, &extra), -1);
    snapshot_module_close(m);
    m = snapshot_module_open(s, "A", &major, &minor);
    DWORD dw = 0;
    EXPECT_EQ(snapshot_module_read_dword(m, &dw), 0);
    EXPECT_EQ(dw, 0xdeadbeefu);
    snapshot_module_close(m);
    EXPECT_EQ(snapshot_close(s), 0);

    // Not readable while it is still being written.
    s = snapshot_memory_create(1, 1, "C64");
    // The module is closed but the snapshot is still in write mode, so the refusal below comes
    // from the snapshot's state and not from an open module.
    snapshot_module_close(snapshot_module_create(s, "A", 0, 0));
    EXPECT_EQ(snapshot_module_open(s, "A", &major, &minor), nullptr);
    snapshot_abort(s);
    EXPECT_EQ(snapshot_memory_open(nullptr), nullptr);
}

TEST_F(SnapFixture, ReadThatDoesNotFitConsumesNothing)
{
    // 22 header bytes and one byte of data: enough for a byte read, too little for a word, a dword
    // or two array elements.
    Bytes mod = module_header("M", 23);
    mod.push_back(0x5a);
    spit(path, file_with(mod));
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_open(s, "M", &major, &minor);
    ASSERT_NE(m, nullptr);
    WORD w = 0x1111;
    int wi = 5;
    DWORD d;
    BYTE arr[2];
    EXPECT_EQ(snapshot_module_read_word(m, &w), -1);
    EXPECT_EQ(snapshot_module_read_word_into_int(m, &wi), -1);
    EXPECT_EQ(snapshot_module_read_dword(m, &d), -1);
    EXPECT_EQ(snapshot_module_read_byte_array(m, arr, 2), -1);
    // w and wi were given known values to show that a failed read stores nothing. The byte read
    // afterwards shows that the position did not move either.
    EXPECT_EQ(w, 0x1111);
    EXPECT_EQ(wi, 5);
    BYTE b = 0;
    EXPECT_EQ(snapshot_module_read_byte(m, &b), 0);
    EXPECT_EQ(b, 0x5a);
    snapshot_module_close(m);
    snapshot_close(s);
}

TEST_F(SnapFixture, MachineNameRules)
{
    struct Case {
        const char *stored;
        const char *wanted;
        bool accepted;
    };
    // The names must agree over their full length, so a longer stored name fails like a shorter
    // one. The last pair fills all 16 bytes, where a comparison cannot rely on a terminator in the
    // file.
    const Case cases[] = {
        {"C64", "C64", true},
        {"C64X", "C64", false},
        {"C6", "C64", false},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", true},
    };
    for (const Case &c : cases) {
        spit(path, file_with({}, c.stored));
        BYTE major, minor;
        // googletest allows one capture of stdout at a time, so each pass ends its own before the
        // checks run.
        testing::internal::CaptureStdout();
        snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, c.wanted);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s != nullptr, c.accepted) << c.stored;
        EXPECT_EQ(out.find("SNAPSHOT: Wrong machine type.") != std::string::npos, !c.accepted) << out;
        // For the refused names s is null, which snapshot_close() answers with -1.
        snapshot_close(s);
    }
}

TEST_F(SnapFixture, DamagedFilesAreRefused)
{
    // This sound 24-byte module puts the damage of most cases in a second module, at offset 37 +
    // 24 = 61. Checking just the first module would miss it.
    Bytes good = module_header("GOOD", 24);
    good.insert(good.end(), {1, 2});

    struct Case {
        const char *what;
        Bytes file;
        bool opens;
    };
    // The second module claims to run from 61 to 1061, while the file ends at 83.
    Bytes past_end = good;
    Bytes big = module_header("BIG", 1000);
    past_end.insert(past_end.end(), big.begin(), big.end());
    // The twelve extra bytes matter: a walk that stepped on by 10 would still have 24 bytes ahead,
    // enough to take for another 22-byte header.
    Bytes size10 = good;
    Bytes small = module_header("SMALL", 10);
    size10.insert(size10.end(), small.begin(), small.end());
    size10.insert(size10.end(), 12, 0);
    // A walk that trusted a size of 0 would never leave this module. The sound one behind it must
    // not save the file.
    Bytes size0 = module_header("ZERO", 0);
    size0.insert(size0.end(), good.begin(), good.end());
    // Added to a 32-bit position, 0xffffffff steps back by one: 61 becomes 60, which looks like a
    // place inside the file.
    Bytes wrap = good;
    Bytes huge = module_header("HUGE", 0xffffffffu);
    wrap.insert(wrap.end(), huge.begin(), huge.end());

    const Bytes bare = file_with({});
    // The module ends exactly at 61, the file's length, so dropping the last byte leaves it one
    // short of its claimed end.
    const Bytes whole = file_with(good);

    const Case cases[] = {
        {"empty", {}, false},
        {"short magic", Bytes(SNAPSHOT_MAGIC_STRING, SNAPSHOT_MAGIC_STRING + 10), false},
        {"magic only", Bytes(SNAPSHOT_MAGIC_STRING, SNAPSHOT_MAGIC_STRING + SNAPSHOT_MAGIC_LEN), false},
        {"truncated header", Bytes(bare.begin(), bare.begin() + 30), false},
        {"size past end", file_with(past_end), false},
        {"size 10", file_with(size10), false},
        {"size 0 first", file_with(size0), false},
        {"size wraps", file_with(wrap), false},
        {"truncated module", Bytes(whole.begin(), whole.end() - 1), false},
    };
    for (const Case &c : cases) {
        spit(path, c.file);
        BYTE major, minor;
        testing::internal::CaptureStdout();
        snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
        snapshot_module_t *m = s ? snapshot_module_open(s, "MISSING", &major, &minor) : nullptr;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s != nullptr, c.opens) << c.what;
        EXPECT_EQ(m, nullptr) << c.what;
        // A file whose header is whole but whose modules do not fill it is refused at once: a
        // damaged module would otherwise read as missing, and every module after it.
        if (c.file.size() >= SNAPSHOT_HEADER_LEN) {
            EXPECT_NE(out.find("SNAPSHOT: Damaged module"), std::string::npos) << c.what << ": " << out;
        }
        snapshot_close(s);
    }
}

TEST_F(SnapFixture, GzippedSnapshotOpens)
{
    Bytes mod = module_header("GZ", 25);
    mod.insert(mod.end(), {9, 8, 7});
    Bytes plain = file_with(mod);
    BYTE major, minor;
    // Recognised by content and by a compressed-file name.
    for (const std::string &p : {path, path + ".gz"}) {
        gzFile gz = gzopen(p.c_str(), "wb");
        ASSERT_NE(gz, nullptr);
        gzwrite(gz, plain.data(), (unsigned)plain.size());
        gzclose(gz);
        // Gzip data starts with 0x1f. A 'Z' here would mean plain data on disk, and the open below
        // would prove nothing about decompression.
        ASSERT_NE(slurp(p)[0], 'Z');

        snapshot_t *s = snapshot_open(p.c_str(), &major, &minor, "C64");
        ASSERT_NE(s, nullptr) << p;
        snapshot_module_t *m = snapshot_module_open(s, "GZ", &major, &minor);
        ASSERT_NE(m, nullptr);
        BYTE b[3];
        EXPECT_EQ(snapshot_module_read_byte_array(m, b, 3), 0);
        EXPECT_EQ(b[2], 7);
        snapshot_module_close(m);
        snapshot_close(s);
    }

    // A cut-off gzip stream is not mistaken for a whole file.
    Bytes gzbytes = slurp(path);
    // A gzip stream ends in eight bytes of checksum and length. Cutting six leaves the compressed
    // data whole but the trailer incomplete, so it is not enough for the reader to get as many
    // bytes as it wanted.
    gzbytes.resize(gzbytes.size() - 6);
    spit(path, gzbytes);
    EXPECT_EQ(snapshot_open(path.c_str(), &major, &minor, "C64"), nullptr);
}

// Both ways of failing, an abort and a refused write, must leave the old file byte for byte and no
// second file beside it.
TEST_F(SnapFixture, FailedWriteKeepsOldSnapshot)
{
    const Bytes old = file_with(module_header("OLD", 22));
    spit(path, old);

    // Given up by its owner.
    snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_close(snapshot_module_create(s, "NEW", 0, 0));
    snapshot_abort(s);
    EXPECT_EQ(slurp(path), old);
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"test.zsf"});

    // The file system refuses the data: writes fail under a small file-size limit.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with an error instead, and the library can report it.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<BYTE> ram(65536, 0x55);
    s = snapshot_create(path.c_str(), 1, 1, "C64");
    // Starts at 0 so that a null result from snapshot_create() also fails the check for -1 below.
    int close_result = 0;
    if (s != nullptr) {
        snapshot_module_t *m = snapshot_module_create(s, "C64MEM", 0, 0);
        // The results of these two calls are not checked; the test asks only that snapshot_close()
        // reports the failure.
        snapshot_module_write_byte_array(m, ram.data(), (unsigned)ram.size());
        snapshot_module_close(m);
        close_result = snapshot_close(s);
    }
    // The limit and the signal handler belong to the whole process. No assertion stands between
    // lowering and restoring them, since one that returned early would leave later tests under the
    // limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(close_result, -1);
    EXPECT_EQ(slurp(path), old);
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"test.zsf"});
}

// No write access to the folder: nothing is created. Root writes anywhere, so as root (as CI
// runs) the case runs in this program again as an unprivileged user.
TEST_F(SnapFixture, UnwritableFolderCreatesNothing)
{
    // The second run has user id 65534, so it skips this branch and does not start itself again.
    if (geteuid() == 0) {
        char self[4096];
        // readlink() adds no terminator; one byte is held back for it.
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = '\0';
        const std::string cmd = std::string("setpriv --reuid=65534 --regid=65534 --clear-groups '") + self
                                + "' --gtest_filter=SnapFixture.UnwritableFolderCreatesNothing";
        int rc = system(cmd.c_str());
        // WEXITSTATUS means something only after a normal exit, so a run ended by a signal is
        // ruled out first.
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
        return;
    }
    std::string ro = dir + "/ro";
    // Mode 0555 allows listing but not creating. TearDown() can still remove the empty folder,
    // because that needs write access to its parent.
    ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
    EXPECT_EQ(snapshot_create((ro + "/x.zsf").c_str(), 1, 1, "C64"), nullptr);
    DIR *d = opendir(ro.c_str());
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (readdir(d) != nullptr) {
        entries++;
    }
    closedir(d);
    EXPECT_EQ(entries, 2);  // "." and ".."
}

TEST_F(SnapFixture, WrongModeAndNullArgumentsFail)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
    ASSERT_NE(s, nullptr);
    BYTE major, minor, b;
    EXPECT_EQ(snapshot_module_open(s, "X", &major, &minor), nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "X", 0, 0);
    EXPECT_EQ(snapshot_module_read_byte(m, &b), -1);
    snapshot_module_close(m);
    // The finished file, holding the empty module X, is the input for the read-mode half below.
    ASSERT_EQ(snapshot_close(s), 0);

    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(snapshot_module_create(s, "Y", 0, 0), nullptr);
    m = snapshot_module_open(s, "X", &major, &minor);
    // A module opened for reading refuses writes, just as the one created above refused reads.
    EXPECT_EQ(snapshot_module_write_byte(m, 1), -1);
    snapshot_module_close(m);
    snapshot_close(s);

    EXPECT_EQ(snapshot_open((dir + "/none.zsf").c_str(), &major, &minor, "C64"), nullptr);
    EXPECT_EQ(snapshot_module_write_byte(nullptr, 1), -1);
    EXPECT_EQ(snapshot_module_read_byte(nullptr, &b), -1);
    EXPECT_EQ(snapshot_close(nullptr), -1);
}

}  // namespace
