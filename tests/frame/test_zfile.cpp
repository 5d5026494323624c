/*
 * Checks that zfile_fopen gives the image inside a packed file as an ordinary stream and that
 * zfile_fclose deals with the temporary copy. The fixture puts a known disk image in a fresh
 * directory; the tests pack it with the system's tools, open it and compare bytes. Where a tool
 * must fail, record its arguments or turn out not to be called, fake_tool puts a script of that
 * name first in PATH. A damaged archive is expected to open as it is. The last two tests read
 * Zipcode and Lynx data from memory, with no files or tools.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "frame/archdep.h"
#include "frame/lib.h"
#include "frame/zfile.h"
#include "support/test_files.h"

namespace {

bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

std::string read_stream(FILE *f)
{
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        s.append(buf, n);
    }
    return s;
}

// The file behind an open stream, to see that a temporary copy goes away on close.
std::string stream_path(FILE *f)
{
    char link[64];
    char buf[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(f));
    // readlink adds no terminating zero, so the length it returns sets the end of the string. Call
    // this before the close: afterwards the descriptor is gone.
    ssize_t n = readlink(link, buf, sizeof buf - 1);
    return std::string(buf, n > 0 ? (size_t)n : 0);
}

bool on_path(const std::string &program)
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

// A D64-sized image with a pattern that no packer reduces to nothing.
std::string d64_image()
{
    // 683 sectors of 256 bytes, the size of a 35-track disk.
    std::string s(174848, '\0');
    unsigned x = 12345;
    for (char &c : s) {
        // A fixed start makes the same image on each run. The sum wraps as unsigned, and bits 16
        // to 23 are taken because the low bits of such a generator repeat after few steps.
        x = x * 1103515245u + 12345u;
        c = (char)(x >> 16);
    }
    return s;
}

// A zipcode part "1!..." with its 4-byte header and the records of sectors 0 to 19 of track 1.
std::string zipcode_part(int duplicate_at = -1)
{
    std::string s("\x00\x03\x41\x42", 4);
    for (int i = 0; i < 20; i++) {
        // Three bytes a record: 0x41 for a sector of one repeated byte on track 1, the sector
        // number, and that byte. With duplicate_at 7 the eighth record names sector 0 again, so
        // sector 7 is missing.
        s += (char)(0x40 | 1);
        s += (char)(i == duplicate_at ? 0 : i);
        s += (char)i;
    }
    return s;
}

std::string lynx_header()
{
    // After three zeros in a row come a carriage return, the number 1 between blanks and another
    // return. The recognition test at the end varies this part.
    std::string s("\x01\x08\x0b\x08\x0a\x00\x97\x32\x30\x00\x00\x00\x0d\x20\x31\x20\x0d", 17);
    return s + "rest of the archive";
}

class Zfile : public testing::Test {
protected:
    std::string dir;
    std::string bin;
    std::string old_path;
    const std::string image = d64_image();

    void SetUp() override
    {
        char tmpl[] = "/tmp/zuvo-zfile-XXXXXX";
        dir = mkdtemp(tmpl);
        bin = dir + "/bin";
        mkdir(bin.c_str(), 0755);
        const char *p = getenv("PATH");
        old_path = p ? p : "";
        write_file(dir + "/disk.d64", image);
        write_file(dir + "/readme.txt", "not an image\n");
    }

    void TearDown() override
    {
        // PATH belongs to the whole process; without this, later tests would search a directory
        // that is deleted on the next line.
        setenv("PATH", old_path.c_str(), 1);
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }

    void sh(const std::string &cmd)
    {
        // cd runs in the child shell, so the test's own working directory stays. A failed ASSERT
        // leaves only this helper, and the calling test goes on.
        ASSERT_EQ(system(("cd '" + dir + "' && " + cmd).c_str()), 0) << cmd;
    }

    // Puts a program of ours (a shell script) in front of the search path.
    void fake_tool(const std::string &name, const std::string &script)
    {
        write_file(bin + "/" + name, "#!/bin/sh\n" + script);
        chmod((bin + "/" + name).c_str(), 0755);
        // Built from old_path, so a second script does not add bin twice. Programs started later
        // inherit this PATH.
        setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    }

    // Opens, reads to the end and closes, expecting the close to succeed. tmp receives the path of
    // the open file, taken while the stream still exists. "<null>" marks a refused open, so it
    // fails a comparison with real content.
    std::string open_read(const std::string &name, std::string *tmp = nullptr)
    {
        FILE *f = zfile_fopen((dir + "/" + name).c_str(), "rb");
        if (f == nullptr) {
            return "<null>";
        }
        if (tmp != nullptr) {
            *tmp = stream_path(f);
        }
        std::string s = read_stream(f);
        EXPECT_EQ(zfile_fclose(f), 0);
        return s;
    }
};

} // namespace

TEST_F(Zfile, PackedImagesOpenByteIdentical)
{
    sh("gzip -c disk.d64 > disk.d64.gz");
    sh("bzip2 -c disk.d64 > disk.d64.bz2");
    // The text file goes in first, so taking the first member blindly would give the wrong
    // content.
    sh("zip -q a.zip readme.txt disk.d64");
    sh("tar -cf a.tar readme.txt disk.d64");
    sh("tar -czf a.tgz readme.txt disk.d64");
    sh("tar -czf a.tar.gz readme.txt disk.d64");
    for (const char *name : {"disk.d64.gz", "disk.d64.bz2", "a.zip", "a.tar", "a.tgz", "a.tar.gz", "disk.d64"}) {
        std::string tmp;
        std::string content = open_read(name, &tmp);
        EXPECT_EQ(content.size(), image.size()) << name;
        EXPECT_TRUE(content == image) << name;
        // The plain image is opened itself, not through a copy, so it has no temporary file to
        // vanish.
        if (strcmp(name, "disk.d64") != 0) {
            EXPECT_NE(tmp, dir + "/" + name);
            EXPECT_FALSE(exists(tmp)) << name << ": temporary copy left behind";
        }
    }
}

TEST_F(Zfile, LhaArchiveOpensByteIdentical)
{
    if (!on_path("jlha") || !on_path("lhasa")) {
        GTEST_SKIP() << "needs jlha (to make the archive) and lhasa (to extract it)";
    }
    // The jlha front end puts member headers into the output of "p"; lhasa prints the member only.
    sh("jlha a a.lha readme.txt disk.d64 > /dev/null");
    sh("cp a.lha a.lzh");
    fake_tool("lha", "exec lhasa \"$@\"\n");
    EXPECT_TRUE(open_read("a.lha") == image);
    EXPECT_TRUE(open_read("a.lzh") == image);
}

TEST_F(Zfile, GzipUpdateIsPackedAgain)
{
    sh("gzip -c disk.d64 > disk.d64.gz");
    chmod((dir + "/disk.d64.gz").c_str(), 0640);
    const std::string path = dir + "/disk.d64.gz";
    FILE *f = zfile_fopen(path.c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseek(f, 1000, SEEK_SET), 0);
    ASSERT_EQ(fwrite("CHANGED", 1, 7, f), 7u);
    std::string tmp = stream_path(f);
    ASSERT_EQ(zfile_fclose(f), 0);

    sh("gzip -t disk.d64.gz");
    sh("gzip -dc disk.d64.gz > out.d64");
    std::string expected = image;
    expected.replace(1000, 7, "CHANGED");
    EXPECT_TRUE(read_file(dir + "/out.d64") == expected);
    EXPECT_FALSE(exists(path + "~"));
    EXPECT_FALSE(exists(tmp));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(Zfile, FailedRepackLeavesOriginalAndKeepsChanges)
{
    // Packed before fake_tool puts its bzip2 in front, because that script fails on -c. The script
    // calls the real program by its full path, since the plain name would find the script again.
    sh("bzip2 -c disk.d64 > disk.d64.bz2");
    const std::string path = dir + "/disk.d64.bz2";
    const std::string original = read_file(path);
    // Unpacks like bzip2, but packing writes half a stream and fails.
    fake_tool("bzip2", "if [ \"$1\" = -c ]; then echo partial; exit 1; fi\nexec /usr/bin/bzip2 \"$@\"\n");

    FILE *f = zfile_fopen(path.c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite("CHANGED", 1, 7, f), 7u);
    std::string tmp = stream_path(f);
    errno = 0;
    EXPECT_EQ(zfile_fclose(f), -1);
    EXPECT_EQ(errno, EBADF);

    EXPECT_TRUE(read_file(path) == original);
    EXPECT_FALSE(exists(path + "~"));
    // The edited copy must outlive the failed close, as the changes exist nowhere else; the test
    // then removes it itself.
    EXPECT_EQ(read_file(tmp).substr(0, 7), "CHANGED");
    unlink(tmp.c_str());
    // Nothing half-written next to the original.
    sh("test $(ls -A | wc -l) -eq 4");
}

TEST_F(Zfile, MemberNamesNeverBecomeOptions)
{
    write_file(dir + "/-x.d64", image);
    sh("zip -q dash.zip -- -x.d64");
    sh("tar -cf dash.tar -- -x.d64");
    // tar ends its options at "--" and extracts the member.
    EXPECT_TRUE(open_read("dash.tar") == image);
    // unzip has no such marker: the member is refused and the archive opens as it is.
    testing::internal::CaptureStdout();
    std::string content = open_read("dash.zip");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(content == read_file(dir + "/dash.zip"));
    EXPECT_NE(log.find("-x.d64"), std::string::npos) << log;
}

TEST_F(Zfile, ZipPicksFirstImageMember)
{
    write_file(dir + "/second.t64", "second");
    sh("zip -q multi.zip readme.txt disk.d64 second.t64");
    EXPECT_TRUE(open_read("multi.zip") == image);
    // The parts of a zipcode set arrive one after the other.
    for (char part = '1'; part <= '4'; part++) {
        // Each part is its digit three times, so the joined output shows the order.
        write_file(dir + "/" + part + "!game", std::string(3, part));
    }
    sh("zip -q parts.zip readme.txt 1!game 2!game 3!game 4!game");
    EXPECT_EQ(open_read("parts.zip"), "111222333444");
    sh("zip -q none.zip readme.txt");
    EXPECT_EQ(open_read("none.zip"), read_file(dir + "/none.zip"));
}

TEST_F(Zfile, WriteOpens)
{
    sh("zip -q a.zip disk.d64");
    // Zip archives, Zipcode parts and Lynx files can be opened for reading only, so an update open
    // fails with EACCES. errno is cleared before each of the three tries to rule out an older
    // value.
    errno = 0;
    EXPECT_EQ(zfile_fopen((dir + "/a.zip").c_str(), "rb+"), nullptr);
    EXPECT_EQ(errno, EACCES);

    write_file(dir + "/1!game", zipcode_part());
    errno = 0;
    EXPECT_EQ(zfile_fopen((dir + "/1!game").c_str(), "r+"), nullptr);
    EXPECT_EQ(errno, EACCES);

    write_file(dir + "/game.lnx", lynx_header());
    errno = 0;
    EXPECT_EQ(zfile_fopen((dir + "/game.lnx").c_str(), "r+"), nullptr);
    EXPECT_EQ(errno, EACCES);

    // The source of a write open must exist already.
    EXPECT_EQ(zfile_fopen((dir + "/new.d64").c_str(), "w"), nullptr);

    // Not a zipcode part despite the "!": a plain file, writable.
    write_file(dir + "/1!notes", "plain text");
    FILE *f = zfile_fopen((dir + "/1!notes").c_str(), "r+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), "plain text");
    EXPECT_EQ(zfile_fclose(f), 0);
}

TEST_F(Zfile, BadArchivesOpenAsTheyAre)
{
    sh("zip -q a.zip disk.d64");
    sh("gzip -c disk.d64 > d.d64.gz");
    sh("bzip2 -c disk.d64 > d.d64.bz2");
    sh("tar -czf a.tgz disk.d64");
    // 3000 bytes keep the header but not the end; the image hardly packs, so the whole files are
    // much longer. The junk files below carry no header, only the name.
    sh("head -c 3000 a.zip > cut.zip");
    sh("head -c 3000 d.d64.gz > cut.d64.gz");
    sh("head -c 3000 d.d64.bz2 > cut.d64.bz2");
    sh("head -c 3000 a.tgz > cut.tgz");
    const std::string junk(5000, '\x5a');
    for (const char *name : {"junk.zip", "junk.tar", "junk.lha", "junk.d64.bz2"}) {
        write_file(dir + "/" + name, junk);
    }
    for (const char *name : {"cut.zip", "cut.d64.gz", "cut.d64.bz2", "cut.tgz", "junk.zip", "junk.tar", "junk.lha",
                             "junk.d64.bz2"}) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::string content = open_read(name);
        std::string log = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(content == read_file(dir + "/" + name)) << name;
        EXPECT_NE(log.find("Cannot unpack"), std::string::npos) << name << ": " << log;
    }
}

// A megabyte of gzip that unpacks past 1 GiB is refused, and its unpacked copy goes.
TEST_F(Zfile, GzipThatUnpacksPastOneGibIsRefused)
{
    // One member of a MiB of zeros, 1025 times: gzip readers run on across members.
    const std::string one = dir + "/one.gz";
    gzFile gz = gzopen(one.c_str(), "wb9");
    ASSERT_NE(gz, nullptr);
    const std::vector<char> zeros(1 << 20, 0);
    ASSERT_EQ(gzwrite(gz, zeros.data(), (unsigned)zeros.size()), (int)zeros.size());
    ASSERT_EQ(gzclose(gz), Z_OK);
    const std::string member = read_file(one);
    std::string packed;
    // 0 to 1024 makes 1025 members, one MiB past the limit.
    for (int i = 0; i <= 1024; i++) {
        packed += member;
    }
    const std::string bomb = dir + "/bomb.d64.gz";
    ASSERT_TRUE(write_file(bomb, packed));
    // Asked for just to learn which directory temporary files go to; the name is removed and freed
    // at once.
    char *probe = archdep_tmpnam();
    ASSERT_NE(*probe, '\0');
    unlink(probe);
    const std::string tmp_dir = std::string(probe).substr(0, std::string(probe).rfind('/'));
    lib_free(probe);
    testing::internal::CaptureStdout();
    errno = 0;
    // Unlike a damaged archive, this one gives no stream at all.
    EXPECT_EQ(zfile_fopen(bomb.c_str(), "rb"), nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("unpacks to more than 1 GiB"), std::string::npos) << log;
    for (const auto &e : std::filesystem::directory_iterator(tmp_dir)) {
        std::error_code ec;
        EXPECT_LT(std::filesystem::file_size(e.path(), ec), 1ull << 30) << e.path();
    }
}

// The zuvodisk script finds the output name in argument 2 after -zcreate and in argument 4
// otherwise. It writes its arguments there, one a line, so reading the opened stream shows the
// command that was run.
TEST_F(Zfile, ToolsOutsideTheSystemGetTheirArguments)
{
    // Stand-ins that record their arguments where the real tools would put the image.
    fake_tool("zuvodisk", "if [ \"$1\" = -zcreate ]; then out=\"$2\"; else out=\"$4\"; fi\n"
                          "for a in \"$@\"; do echo \"$a\"; done > \"$out\"\n");
    fake_tool("64tzxtap", "echo \"tap of $1\"\n");
    fake_tool("zoo", "case \"$1\" in lf1q) echo game.d64;; xpq) echo \"zoo $2 $3\";; esac\n");

    write_file(dir + "/1!game", zipcode_part());
    std::string out = open_read("1!game");
    // The second line is a temporary name not known beforehand, so it is cut out of the output: 9
    // skips "-zcreate" and its line end.
    EXPECT_EQ(out, "-zcreate\n" + out.substr(9, out.find('\n', 9) - 9) + "\n" + dir + "/1!game\n");

    write_file(dir + "/game.lnx", lynx_header());
    out = open_read("game.lnx");
    EXPECT_EQ(out.substr(0, 26), "-format\nlynximage,00\nzvx\n/");
    EXPECT_NE(out.find("\n-unlynx\n" + dir + "/game.lnx\n"), std::string::npos) << out;

    write_file(dir + "/t.tzx", "ZXTape!");
    EXPECT_EQ(open_read("t.tzx"), "tap of " + dir + "/t.tzx\n");

    write_file(dir + "/a.zoo", "zoo");
    EXPECT_EQ(open_read("a.zoo"), "zoo " + dir + "/a.zoo game.d64\n");
}

TEST_F(Zfile, PlainNamesRunNoProgram)
{
    const std::string calls = dir + "/calls";
    // Each script logs its call and fails, so the file calls exists as soon as one of them is run.
    for (const char *tool : {"unzip", "lha", "gtar", "tar", "zoo", "bzip2", "64tzxtap", "zuvodisk"}) {
        fake_tool(tool, "echo \"$0 $*\" >> '" + calls + "'\nexit 1\n");
    }
    write_file(dir + "/1!notes", "plain");
    write_file(dir + "/prog.prg", std::string("\x01\x08\x00\x00\x00\x0a", 6));
    EXPECT_TRUE(open_read("disk.d64") == image);
    EXPECT_EQ(open_read("1!notes"), "plain");
    EXPECT_EQ(open_read("prog.prg"), read_file(dir + "/prog.prg"));
    EXPECT_FALSE(exists(calls)) << read_file(calls);
}

TEST_F(Zfile, MissingToolsOpenPlain)
{
    for (const char *tool : {"zuvodisk", "64tzxtap", "zoo"}) {
        if (on_path(tool)) {
            GTEST_SKIP() << tool << " is installed; this checks the behaviour without it";
        }
    }
    write_file(dir + "/1!game", zipcode_part());
    write_file(dir + "/game.lnx", lynx_header());
    write_file(dir + "/t.tzx", "ZXTape!");
    write_file(dir + "/a.zoo", "zoo");
    for (const char *name : {"1!game", "game.lnx", "t.tzx", "a.zoo"}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(open_read(name), read_file(dir + "/" + name)) << name;
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(Zfile, ShutdownRemovesCopiesOfReadFilesOnly)
{
    sh("gzip -c disk.d64 > r.d64.gz && cp r.d64.gz w.d64.gz");
    FILE *r = zfile_fopen((dir + "/r.d64.gz").c_str(), "rb");
    FILE *w = zfile_fopen((dir + "/w.d64.gz").c_str(), "rb+");
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    const std::string rtmp = stream_path(r);
    const std::string wtmp = stream_path(w);
    // Both streams are still open here; the test closes them itself with plain fclose and removes
    // the kept copy.
    zfile_shutdown();
    EXPECT_FALSE(exists(rtmp));
    // Changes not packed back yet stay where they are.
    EXPECT_TRUE(exists(wtmp));
    fclose(r);
    fclose(w);
    unlink(wtmp.c_str());
}

TEST_F(Zfile, CloseActionDeletesSource)
{
    const std::string path = dir + "/disk.d64";
    FILE *f = zfile_fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zfile_close_action((dir + "/none.d64").c_str(), ZFILE_DEL, nullptr), -1);
    char *cwd = getcwd(nullptr, 0);
    // The file was opened by its full path and is named here relative to the directory: both must
    // lead to the same entry. The old directory is restored before TearDown deletes this one.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(zfile_close_action("disk.d64", ZFILE_DEL, "request"), 0);
    ASSERT_EQ(chdir(cwd), 0);
    free(cwd);
    EXPECT_EQ(zfile_fclose(f), 0);
    EXPECT_FALSE(exists(path));

    // A stream of someone else's is simply closed.
    FILE *other = fopen((dir + "/readme.txt").c_str(), "r");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(zfile_fclose(other), 0);
}

TEST(Zipcode, SectorRecords)
{
    // The first byte holds the track in its low bits and the kind in the top two: 0x00 for 256
    // plain bytes, 0x40 for one repeated byte, 0x80 for packed data. The sector number follows.
    const std::string plain = std::string("\x01\x05", 2) + std::string(256, 'p');
    const std::string fill = std::string("\x41\x06\x77", 3);
    // Packed: 4 data bytes, marker 0xEE, "ab", 250 x 'r', "cd", "e", "f" -> 256 bytes.
    const std::string packed = std::string("\x81\x07\x09\xee" "ab\xee\xfar" "cdef", 13);
    // The packed record counts 9 bytes after the marker: ab, a run of three (0xEE, 250, r) and
    // cdef, giving 2 + 250 + 4 = 256. A wrong track returns -1 but still reports the sector;
    // cut-off data returns a code for the place where it ends. Two runs of 255 pass 256 and give
    // -6, while 255 + 1 is complete and leaves the y over.
    const struct {
        std::string data;
        int track;
        int result;
        int sector;
        std::string content;
    } cases[] = {
        {plain, 1, 0, 5, std::string(256, 'p')},
        {fill, 1, 0, 6, std::string(256, 'w')},
        {packed, 1, 0, 7, "ab" + std::string(250, 'r') + "cdef"},
        {plain, 2, -1, 5, ""},
        {std::string("\x01", 1), 1, -1, -1, ""},
        {std::string("\x81\x07\x09", 3), 1, -2, 7, ""},
        {packed.substr(0, 6), 1, -3, 7, ""},
        {packed.substr(0, 8), 1, 1, 7, ""},
        {fill.substr(0, 2), 1, -4, 6, ""},
        {plain.substr(0, 100), 1, -5, 5, ""},
        // Runs beyond the sector are refused.
        {std::string("\x81\x07\x06\xee\xee\xff\x01\xee\xff\x02", 10), 1, -6, 7, ""},
        {std::string("\x81\x07\x04\xee\xee\xff\x01" "xy", 9), 1, 0, 7, std::string(255, '\x01') + "x"},
    };
    for (const auto &c : cases) {
        std::string data = c.data;
        FILE *f = fmemopen(data.data(), data.size(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[256];
        memset(buf, 'x', sizeof buf);
        int sector = -99;
        EXPECT_EQ(zipcode_read_sector(f, c.track, &sector, buf), c.result) << testing::PrintToString(c.data);
        EXPECT_EQ(sector, c.sector);
        if (!c.content.empty()) {
            EXPECT_EQ(std::string(buf, c.content.size()), c.content);
        }
        fclose(f);
    }
}

TEST(Zipcode, SetAndLynxRecognition)
{
    // The Zipcode check wants sectors 0 to 19 once each: a repeated one or a cut at 50 of the 64
    // bytes is refused. Lynx rows fail on a number 0, a missing final return, 0x0a in place of
    // 0x0d, and 300 digits with no end.
    const struct {
        std::string data;
        int zipcode;
        int lynx;
    } cases[] = {
        {zipcode_part(), 0, -1},
        {zipcode_part(7), -1, -1},
        {zipcode_part().substr(0, 50), -1, -1},
        {lynx_header(), -1, 0},
        {std::string("\x01\x08\x00\x00\x00\x0d\x20\x30\x0d", 9), -1, -1},
        {std::string("\x01\x08\x00\x00\x00\x0d\x31", 7), -1, -1},
        {std::string("\x01\x08\x00\x00\x00\x0a\x31\x0d", 8), -1, -1},
        {std::string("\x01\x08\x00\x00\x00\x0d", 6) + std::string(300, '1'), -1, -1},
    };
    for (const auto &c : cases) {
        std::string data = c.data;
        FILE *f = fmemopen(data.data(), data.size(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(zipcode_check_set(f), c.zipcode) << testing::PrintToString(c.data);
        // Runs on the same stream after the Zipcode check, so where that left the position must
        // not matter.
        EXPECT_EQ(lynx_check_archive(f), c.lynx) << testing::PrintToString(c.data);
        fclose(f);
    }
}
