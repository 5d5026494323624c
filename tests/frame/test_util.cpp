/*
 * Checks the string, byte and file helpers of frame/util.h against exact results. Plain tests
 * cover strings and byte order in memory; the UtilFiles tests run in a temporary directory that
 * the fixture makes and removes around each of them. Strings that helpers allocate mostly go
 * through take, so one EXPECT line both checks and releases them. The save tests look at what is
 * left in the directory as well as at the return code, and swap the writer through
 * util_set_save_writer to make a save fail.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "frame/lib.h"
#include "frame/util.h"

namespace {

// Takes over a string allocated by lib: copies it, then frees it, so the caller's pointer must not
// be used again until it is assigned anew. Null becomes "(null)", which turns a missing result
// into a failed comparison instead of a crash.
std::string take(char *s)
{
    std::string r = s ? s : "(null)";
    lib_free(s);
    return r;
}

class TempDir : public testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X, so the template has to be a writable
        // array.
        char tmpl[] = "/tmp/zuvo-util-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }

    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    std::string path(const char *name) const { return dir + "/" + name; }

    static void write(const std::string &p, const std::vector<BYTE> &bytes)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the helper under test opens it.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    }

    static std::vector<BYTE> read(const std::string &p)
    {
        std::ifstream f(p, std::ios::binary);
        return { std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>() };
    }

    static std::vector<BYTE> pattern(size_t n, int seed)
    {
        std::vector<BYTE> v(n);
        for (size_t i = 0; i < n; i++) {
            // Byte i is i * 7 + seed modulo 256: seed 3 gives 3, 10, 17. As 7 is odd, the values
            // repeat only after 256 bytes, so data shifted by the two bytes of a load address does
            // not compare equal.
            v[i] = static_cast<BYTE>(i * 7 + static_cast<size_t>(seed));
        }
        return v;
    }
};

} // namespace

TEST(UtilStrings, StringSetReportsAnUnchangedText)
{
    char *v = nullptr;
    EXPECT_EQ(util_string_set(&v, "abc"), 0);
    char *first = v;
    // -1 here means unchanged, not failed: the pointer stays the same. Null over null, at the end,
    // still returns 0.
    EXPECT_EQ(util_string_set(&v, "abc"), -1);
    EXPECT_EQ(v, first);
    EXPECT_EQ(util_string_set(&v, "xyz"), 0);
    EXPECT_STREQ(v, "xyz");
    EXPECT_EQ(util_string_set(&v, nullptr), 0);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(util_string_set(&v, nullptr), 0);
}

TEST(UtilStrings, ConcatSubstAndLines)
{
    EXPECT_EQ(take(util_concat("a", "", "bc", nullptr)), "abc");
    EXPECT_EQ(take(util_concat("only", nullptr)), "only");

    char *text = lib_stralloc("one ");
    // The appended string is handed over to the call, so nothing here frees it.
    util_addline_free(&text, lib_stralloc("two"));
    EXPECT_EQ(take(text), "one two");

    EXPECT_EQ(take(util_subst("a.b.c", ".", "::")), "a::b::c");
    // Matches are taken from the left and do not overlap: the first two letters become b and the
    // third is left over.
    EXPECT_EQ(take(util_subst("aaa", "aa", "b")), "ba");
    EXPECT_EQ(take(util_subst("none", "x", "y")), "none");
    EXPECT_EQ(take(util_subst("$D$D", "$D", "")), "");

    EXPECT_EQ(util_check_null_string("x"), 0);
    EXPECT_EQ(util_check_null_string(""), -1);
    EXPECT_EQ(util_check_null_string(nullptr), -1);
}

TEST(UtilStrings, Extensions)
{
    EXPECT_STREQ(util_get_extension("game.tar.gz"), "gz");
    EXPECT_STREQ(util_get_extension("dot."), "");
    EXPECT_EQ(util_get_extension("plain"), nullptr);

    // The extension is compared without regard to case and needs its dot: d64 and xd64 still get
    // one added. An empty extension adds nothing, not even the dot.
    struct {
        const char *name, *ext, *want;
    } cases[] = {
        { "disk.D64", "d64", "disk.D64" },
        { "disk", "d64", "disk.d64" },
        { "d64", "d64", "d64.d64" },
        { "xd64", "d64", "xd64.d64" },
        { "x.d64", "d64", "x.d64" },
        { "file", "", "file" },
        { "disk.prg", "d64", "disk.prg.d64" },
    };
    for (const auto &c : cases) {
        char *name = lib_stralloc(c.name);
        util_add_extension(&name, c.ext);
        EXPECT_EQ(take(name), c.want) << c.name << " + " << c.ext;
        EXPECT_EQ(take(util_add_extension_const(c.name, c.ext)), c.want);
    }
}

TEST(UtilStrings, FnameSplit)
{
    char *dir = nullptr, *file = nullptr;
    util_fname_split("/a/b/c.d64", &dir, &file);
    EXPECT_EQ(take(dir), "/a/b");
    EXPECT_EQ(take(file), "c.d64");
    util_fname_split("c.d64", &dir, &file);
    EXPECT_EQ(dir, nullptr);
    EXPECT_EQ(take(file), "c.d64");
    // Either result may be left out with null. The slash itself goes to neither part, so /top has
    // an empty directory, while a bare c.d64 above has a null one.
    util_fname_split("/top", &dir, nullptr);
    EXPECT_EQ(take(dir), "");
    util_fname_split("dir/", nullptr, &file);
    EXPECT_EQ(take(file), "");
    // A null name sets both results to null without freeing what they held, so keep is needed to
    // release the old string.
    dir = file = lib_stralloc("stale");
    char *keep = dir;
    util_fname_split(nullptr, &dir, &file);
    EXPECT_EQ(dir, nullptr);
    EXPECT_EQ(file, nullptr);
    lib_free(keep);
}

TEST(UtilStrings, StringToLong)
{
    // consumed counts blanks and the sign: in "+ 7" it is 3. Letters go on from 10, so zz in base
    // 36 is 35 * 36 + 35 = 1295, and 19 in base 8 comes out as 1 * 8 + 9 = 17. Base 37 is refused.
    struct {
        const char *text;
        int base;
        int rc;
        long value;
        int consumed;
    } cases[] = {
        { "123", 10, 0, 123, 3 },
        { "-42x", 10, 0, -42, 3 },
        { "+ 7", 10, 0, 7, 3 },
        { " 5", 10, 0, 5, 2 },
        { "ff", 16, 0, 255, 2 },
        { "FFz", 16, 0, 255, 2 },
        { "zz", 36, 0, 35 * 36 + 35, 2 },
        { "19", 8, 0, 17, 2 },   // 9 is taken as a digit although octal has none
        { "g1", 16, -1, 0, 0 },
        { "x1", 10, -1, 0, 0 },
        { "-", 10, -1, 0, 0 },
        { "", 10, -1, 0, 0 },
        { "a", 10, -1, 0, 0 },
        { "1", 37, -1, 0, 0 },
    };
    for (const auto &c : cases) {
        long value = 0;
        const char *end = nullptr;
        ASSERT_EQ(util_string_to_long(c.text, &end, c.base, &value), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(end - c.text, c.consumed) << c.text;
        }
    }
}

TEST(UtilStrings, BufcatGrowsInWholePages)
{
    BYTE *buf = nullptr;
    size_t used = 0, capacity = 0;
    // 3000 bytes need one page of 4096. Adding 1096 fills it exactly and must not grow it; one
    // byte more makes 4097 and takes a second page.
    std::vector<BYTE> chunk(3000, 0x5A);
    buf = util_bufcat(buf, &used, &capacity, chunk.data(), chunk.size());
    EXPECT_EQ(capacity, 4096u);
    buf = util_bufcat(buf, &used, &capacity, chunk.data(), 1096);
    EXPECT_EQ(capacity, 4096u);
    buf = util_bufcat(buf, &used, &capacity, chunk.data(), 1);
    EXPECT_EQ(used, 4097u);
    EXPECT_EQ(capacity, 8192u);
    EXPECT_EQ(buf[4096], 0x5A);
    lib_free(buf);
}

TEST(UtilBytes, EndianHelpersAndDwordFiles)
{
    BYTE b[4];
    util_dword_to_be_buf(b, 0x11223344);
    EXPECT_EQ(std::vector<BYTE>(b, b + 4), (std::vector<BYTE>{ 0x11, 0x22, 0x33, 0x44 }));
    util_dword_to_le_buf(b, 0x11223344);
    EXPECT_EQ(std::vector<BYTE>(b, b + 4), (std::vector<BYTE>{ 0x44, 0x33, 0x22, 0x11 }));
    util_word_to_be_buf(b, 0xABCD);
    EXPECT_EQ(std::vector<BYTE>(b, b + 2), (std::vector<BYTE>{ 0xAB, 0xCD }));
    util_word_to_le_buf(b, 0xABCD);
    EXPECT_EQ(std::vector<BYTE>(b, b + 2), (std::vector<BYTE>{ 0xCD, 0xAB }));

    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    const DWORD out[2] = { 0xDEADBEEF, 1 };
    EXPECT_EQ(util_dword_write(f, out, 2), 0);
    EXPECT_EQ(util_file_length(f), 8);
    rewind(f);
    DWORD in[3] = {};
    EXPECT_EQ(util_dword_read(f, in, 2), 0);
    EXPECT_EQ(in[0], 0xDEADBEEFu);
    EXPECT_EQ(in[1], 1u);
    rewind(f);
    EXPECT_EQ(util_dword_read(f, in, 3), -1);
    fclose(f);
}

using UtilFiles = TempDir;

TEST_F(UtilFiles, GetLineTrimsBlanksAndLineEnds)
{
    // Three lines: blanks around "a b" with a CR LF end, blanks alone, and a last line with no
    // line end. The result is the trimmed length, so an empty line gives 0 and the end of the file
    // -1.
    write(path("t"), { ' ', ' ', 'a', ' ', 'b', ' ', '\r', '\n', ' ', ' ', '\n', 'l', 'a', 's', 't' });
    FILE *f = fopen(path("t").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[64];
    EXPECT_EQ(util_get_line(line, sizeof line, f), 3);
    EXPECT_STREQ(line, "a b");
    EXPECT_EQ(util_get_line(line, sizeof line, f), 0);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(util_get_line(line, sizeof line, f), 4);
    EXPECT_EQ(util_get_line(line, sizeof line, f), -1);
    fclose(f);
}

TEST_F(UtilFiles, ExistenceAndAccess)
{
    write(path("here"), { 1 });
    EXPECT_EQ(util_file_exists(path("here").c_str()), 1);
    EXPECT_EQ(util_file_exists(path("absent").c_str()), 0);
    EXPECT_EQ(util_check_filename_access(path("here").c_str()), 0);
    EXPECT_EQ(util_check_filename_access(path("new").c_str()), 0);
    EXPECT_EQ(util_file_exists(path("new").c_str()), 0) << "the probe file must be removed again";
    EXPECT_EQ(util_check_filename_access(path("no/such/dir").c_str()), -1);
}

TEST_F(UtilFiles, LoadFlagCases)
{
    // With SKIP_ADDRESS two bytes are dropped from sizes 8194, 8195 and 1026, but not from 8192 or
    // 8193. FILL repeats the data while a whole copy fits: 1026 - 2 = 1024 bytes go into 4096 four
    // times, 3000 bytes once. Without FILL a size mismatch fails.
    struct {
        size_t file_size;
        size_t buffer_size;
        unsigned flags;
        int rc;
        size_t skipped;  // bytes of the file not loaded from its start
        size_t copies;
    } cases[] = {
        { 8192, 8192, UTIL_FILE_LOAD_RAW, 0, 0, 1 },
        { 8194, 8192, UTIL_FILE_LOAD_SKIP_ADDRESS, 0, 2, 1 },
        { 8195, 8193, UTIL_FILE_LOAD_SKIP_ADDRESS, 0, 2, 1 },
        { 8192, 8192, UTIL_FILE_LOAD_SKIP_ADDRESS, 0, 0, 1 },  // 4k: no load address to skip
        { 8193, 8193, UTIL_FILE_LOAD_SKIP_ADDRESS, 0, 0, 1 },
        { 8194, 8192, UTIL_FILE_LOAD_RAW, -1, 0, 0 },
        { 8191, 8192, UTIL_FILE_LOAD_RAW, -1, 0, 0 },
        { 2048, 4096, UTIL_FILE_LOAD_FILL, 0, 0, 2 },
        { 3000, 4096, UTIL_FILE_LOAD_FILL, 0, 0, 1 },
        { 1026, 4096, UTIL_FILE_LOAD_FILL | UTIL_FILE_LOAD_SKIP_ADDRESS, 0, 2, 4 },
        { 5000, 4096, UTIL_FILE_LOAD_FILL, -1, 0, 0 },
        { 0, 4096, UTIL_FILE_LOAD_FILL, -1, 0, 0 },
        { 16, 0, UTIL_FILE_LOAD_FILL, -1, 0, 0 },
    };
    for (const auto &c : cases) {
        auto bytes = pattern(c.file_size, 3);
        write(path("rom"), bytes);
        // One byte more than the size passed on, so the last loop also catches a write just past
        // the end. Rows that fail have no copies, and there the whole buffer must still be 0xEE.
        std::vector<BYTE> buf(c.buffer_size + 1, 0xEE);
        ASSERT_EQ(util_file_load(path("rom").c_str(), buf.data(), c.buffer_size, c.flags), c.rc)
            << c.file_size << " into " << c.buffer_size << " flags " << c.flags;
        size_t len = c.file_size - c.skipped;
        for (size_t k = 0; k < c.copies; k++) {
            EXPECT_TRUE(std::equal(buf.begin() + static_cast<long>(k * len), buf.begin() + static_cast<long>((k + 1) * len),
                                   bytes.begin() + static_cast<long>(c.skipped)))
                << "copy " << k << " of " << c.file_size;
        }
        // Whatever no whole copy filled is left as it was.
        for (size_t i = c.copies * len; i <= c.buffer_size; i++) {
            ASSERT_EQ(buf[i], 0xEE) << "byte " << i << " of " << c.file_size << " into " << c.buffer_size;
        }
    }
    std::vector<BYTE> buf(16);
    EXPECT_EQ(util_file_load(path("absent").c_str(), buf.data(), 16, 0), -1);
}

TEST_F(UtilFiles, EmptyNamesAreLogged)
{
    BYTE b[4] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(util_file_load("", b, 4, 0), -1);
    EXPECT_EQ(util_file_save(nullptr, b, 4), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error - No file name given for load_file().\nError - No file name given for save_file().\n");
}

TEST_F(UtilFiles, SaveReplacesTheFileWhole)
{
    auto old_bytes = pattern(100, 1);
    write(path("img"), old_bytes);
    // A mode unlike the usual default, to see that the replaced file keeps it.
    chmod(path("img").c_str(), 0640);
    auto new_bytes = pattern(5000, 2);
    EXPECT_EQ(util_file_save(path("img").c_str(), new_bytes.data(), new_bytes.size()), 0);
    EXPECT_EQ(read(path("img")), new_bytes);
    struct stat st;
    ASSERT_EQ(stat(path("img").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    EXPECT_EQ(util_file_save(path("fresh").c_str(), new_bytes.data(), 0), 0);
    EXPECT_TRUE(read(path("fresh")).empty());

    // A link is followed: the file it names gets the new contents, the link stays a link.
    ASSERT_EQ(symlink("img", path("link").c_str()), 0);
    EXPECT_EQ(util_file_save(path("link").c_str(), old_bytes.data(), old_bytes.size()), 0);
    EXPECT_EQ(read(path("img")), old_bytes);
    struct stat lst;
    ASSERT_EQ(lstat(path("link").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));

    std::string listing = "ls -A '" + dir + "' | wc -l";
    FILE *p = popen(listing.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int files = 0;
    EXPECT_EQ(fscanf(p, "%d", &files), 1);
    pclose(p);
    EXPECT_EQ(files, 3) << "no temporary file may be left behind";
}

namespace {

size_t short_write(const void *data, size_t size, size_t count, FILE *f)
{
    return fwrite(data, size, count / 2, f);
}

size_t failed_write(const void *, size_t, size_t, FILE *)
{
    errno = ENOSPC;
    return 0;
}

} // namespace

TEST_F(UtilFiles, FailedSaveKeepsTheOldFile)
{
    auto old_bytes = pattern(300, 1);
    auto new_bytes = pattern(600, 2);
    for (auto writer : { short_write, failed_write }) {
        write(path("img"), old_bytes);
        // The writer stays set for later saves, so it is put back with null before the file is
        // checked. The check in between is EXPECT, not ASSERT, so that the reset is reached.
        util_set_save_writer(writer);
        EXPECT_EQ(util_file_save(path("img").c_str(), new_bytes.data(), new_bytes.size()), -1);
        util_set_save_writer(nullptr);
        EXPECT_EQ(read(path("img")), old_bytes);
    }
    EXPECT_EQ(util_file_save(path("no/such/dir/img").c_str(), new_bytes.data(), new_bytes.size()), -1);

    std::string listing = "ls -A '" + dir + "'";
    FILE *p = popen(listing.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char name[256] = {};
    EXPECT_NE(fgets(name, sizeof name, p), nullptr);
    EXPECT_STREQ(name, "img\n");
    EXPECT_EQ(fgets(name, sizeof name, p), nullptr) << "left behind: " << name;
    pclose(p);
}

TEST(UtilSave, DeviceFullIsAnError)
{
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full on this host";
    }
    // /dev/full refuses writes with ENOSPC. stdio may hold small data back until a flush, so 70000
    // bytes go well past a usual buffer.
    std::vector<BYTE> data(70000, 1);
    EXPECT_EQ(util_file_save("/dev/full", data.data(), data.size()), -1);
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device must not be replaced by a file";
}
