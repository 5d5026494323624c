/*
 * Tests how system files are found along the Directory setting and loaded into fixed-size buffers,
 * together with the path normalisation beneath and the romset settings. The resource library is
 * set up once for the suite, while each Sysfile test gets its own directory tree. Most tests place
 * small files in that tree, set Directory and compare the path found or the text logged. The
 * built-in search order is checked by running a copy of this program from inside such a tree.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "frame/archdep.h"
#include "frame/cmdline.h"
#include "frame/findpath.h"
#include "frame/ioutil.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/romset.h"
#include "frame/sysfile.h"
#include "support/test_files.h"

namespace {

// Byte i is i * 7 + 3 modulo 256, so the data starts 3, 10, 17 and repeats only after 256 bytes. A
// load shifted by two bytes therefore differs at every position.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) {
        s[i] = (char)(i * 7 + 3);
    }
    return s;
}

// Reduces a search to the path it ended at, or an empty string when nothing could be opened. The
// caller owns the path that sysfile_open hands back, so it is copied and freed here.
std::string found(const char *name)
{
    char *path = nullptr;
    FILE *f = sysfile_open(name, &path, "r");
    if (f == nullptr) {
        return "";
    }
    fclose(f);
    std::string s = path;
    lib_free(path);
    return s;
}

class Sysfile : public testing::Test {
protected:
    std::string root;

    // resources_init comes before the modules that add their resources, and the defaults come last
    // so that those resources have values. This happens once, so settings changed by one test are
    // still in place for the next.
    static void SetUpTestSuite()
    {
        resources_init("C64");
        sysfile_init("C64");
        sysfile_resources_init();
        romset_resources_init();
        resources_set_defaults();
    }

    void SetUp() override
    {
        char tmpl[] = "/tmp/zuvo-sysfile-XXXXXX";
        root = mkdtemp(tmpl);
        // "/c" stands before "/c/sub" because mkdir creates one level at a time.
        for (const char *d : {"/a", "/b", "/c", "/c/sub"}) {
            mkdir((root + d).c_str(), 0755);
        }
    }

    void TearDown() override
    {
        (void)!system(("rm -rf '" + root + "'").c_str());
    }

    // A failed ASSERT leaves this helper only; the calling test goes on.
    void set_dir(const std::string &value)
    {
        ASSERT_EQ(resources_set_string("Directory", value.c_str()), 0);
    }

    // Writes data as the file "rom", loads it with the given size limits and returns what was
    // logged. The load's result comes back in rc.
    std::string run_load(const std::string &data, int min, int max, std::vector<BYTE> &buf, int &rc)
    {
        write_file(root + "/a/rom", data);
        set_dir(root + "/a");
        // The filler shows which bytes the load left alone.
        buf.assign((size_t)max, 0xEE);
        testing::internal::CaptureStdout();
        rc = sysfile_load("rom", buf.data(), min, max);
        return testing::internal::GetCapturedStdout();
    }
};

} // namespace

TEST_F(Sysfile, FirstDirectoryHoldingTheFileWins)
{
    write_file(root + "/b/x", "b");
    write_file(root + "/c/x", "c");
    set_dir(root + "/a:" + root + "/b:" + root + "/c");
    EXPECT_EQ(found("x"), root + "/b/x");
    // With the first match gone, the search must move on to the next directory in the list.
    unlink((root + "/b/x").c_str());
    EXPECT_EQ(found("x"), root + "/c/x");
    EXPECT_EQ(found("none"), "");

    // A name with "/" is taken relative to the working directory, never searched.
    EXPECT_EQ(found("sub/x"), "");
    write_file(root + "/c/sub/y", "y");
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the test ends.
    char *cwd = ioutil_current_dir();
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_EQ(found("c/sub/y"), root + "/c/sub/y");
    // Directories are not searched in depth: y lies in c/sub, below a listed one.
    EXPECT_EQ(found("y"), "");
    ASSERT_EQ(chdir(cwd), 0);
    lib_free(cwd);
}

// Run only by DefaultPathOrder, in a copy of this program whose folder holds the fixture tree.
TEST_F(Sysfile, DISABLED_ChildSearchesDefaultPath)
{
    const char *d = getenv("ZUVO_SYSFILE_CHILD");
    ASSERT_NE(d, nullptr) << "runs only as the child of DefaultPathOrder";
    ASSERT_EQ(resources_set_defaults(), 0);
    const std::string base = d;
    // Each round expects the file in the next directory of the order, then deletes it so that the
    // following one can win.
    for (const char *sub : {"/.zuvo/C64", "/C64", "/.zuvo/DRIVES", "/DRIVES", "/.zuvo/PRINTER", "/PRINTER"}) {
        const std::string expected = base + sub + "/zuvo-order-test";
        EXPECT_EQ(found("zuvo-order-test"), expected);
        unlink(expected.c_str());
    }
    EXPECT_EQ(found("zuvo-order-test"), "");
}

// The default path depends on where the program lies, so a copy is run from the root of a prepared
// tree. "/.zuvo" itself also gets the file. The child does not list that folder, and its last
// search, which must find nothing, proves that it is not on the path.
TEST_F(Sysfile, DefaultPathOrder)
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // readlink does not add a terminator; the size passed above leaves room for it.
    exe[n] = '\0';
    for (const char *sub : {"/.zuvo", "/.zuvo/C64", "/C64", "/.zuvo/DRIVES", "/DRIVES", "/.zuvo/PRINTER", "/PRINTER"}) {
        mkdir((root + sub).c_str(), 0755);
        write_file(root + sub + "/zuvo-order-test", "x");
    }
    const std::string copy = root + "/probe";
    ASSERT_EQ(system(("cp '" + std::string(exe) + "' '" + copy + "'").c_str()), 0);
    // The child makes a temporary tree of its own in SetUp, so it has to be told which one to
    // search.
    setenv("ZUVO_SYSFILE_CHILD", root.c_str(), 1);
    int rc = system(("'" + copy + "' --gtest_also_run_disabled_tests --gtest_filter=Sysfile.DISABLED_ChildSearchesDefaultPath > '" + root + "/log' 2>&1").c_str());
    unsetenv("ZUVO_SYSFILE_CHILD");
    std::ifstream log(root + "/log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rc, 0) << text;
    // An exit code of 0 could also come from a filter that matched no test, so the log must show
    // one that passed.
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

TEST_F(Sysfile, DirectoryExpansion)
{
    const std::string defaults = archdep_default_sysfile_pathlist("C64");
    const char *value = nullptr;
    ASSERT_EQ(resources_set_defaults(), 0);
    ASSERT_EQ(resources_get_string("Directory", &value), 0);
    // The setting keeps "$$" as written; the default list it stands for is not stored in its
    // place.
    EXPECT_STREQ(value, "$$");

    // Relative elements are bound to the working directory of the assignment.
    write_file(root + "/a/x", "a");
    char *cwd = ioutil_current_dir();
    ASSERT_EQ(chdir(root.c_str()), 0);
    set_dir("a:$$");
    // Moving away before the search shows that "a" was made absolute when it was set, not when it
    // is used.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(found("x"), root + "/a/x");
    ASSERT_EQ(chdir(cwd), 0);
    lib_free(cwd);
}

TEST_F(Sysfile, DirectoryOption)
{
    write_file(root + "/c/x", "c");
    cmdline_init();
    ASSERT_EQ(sysfile_cmdline_options_init(), 0);
    std::string dir = root + "/c";
    char prog[] = "zuvo", opt[] = "-directory";
    // The parser gets writable strings and a list closed by a null pointer, in the shape main
    // receives.
    char *argv[] = {prog, opt, dir.data(), nullptr};
    int argc = 3;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    EXPECT_EQ(found("x"), root + "/c/x");
    cmdline_shutdown();
}

TEST(Findpath, Normalisation)
{
    const struct {
        const char *name;
        const char *path;
    } cases[] = {
        {"/a//b/./c", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/../x", "/x"},
        {"/a/../../..//y", "/y"},
        {"/./", "/"},
    };
    // Normalising works on the text: ".." drops the part before it and stays at "/" when nothing
    // is left to drop. The paths need not exist, since no search list is given.
    for (const auto &c : cases) {
        char *p = findpath(c.name, nullptr, IOUTIL_ACCESS_R_OK);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_STREQ(p, c.path) << c.name;
        lib_free(p);
    }
    char *cwd = ioutil_current_dir();
    char *p = findpath("q/./r/../s", nullptr, IOUTIL_ACCESS_R_OK);
    EXPECT_EQ(std::string(p), std::string(cwd) + "/q/s");
    lib_free(p);
    lib_free(cwd);

    std::string huge = "/" + std::string(4090, 'x');
    // A name of 4091 characters is refused with null rather than cut short.
    EXPECT_EQ(findpath(huge.c_str(), nullptr, 0), nullptr);
    // An empty element is the root; "etc" exists there.
    p = findpath("etc", "/nonexistent-zuvo::", IOUTIL_ACCESS_F_OK);
    EXPECT_STREQ(p, "/etc");
    lib_free(p);
    // A plain name without a search list gives null, whereas "q/./r/../s" above is resolved
    // because it contains a slash.
    EXPECT_EQ(findpath("etc", nullptr, 0), nullptr);
}

TEST_F(Sysfile, LoadSizeRules)
{
    std::vector<BYTE> buf;
    int rc;
    const std::string rom = pattern(8194);

    std::string log = run_load(rom.substr(0, 8192), 8192, 8192, buf, rc);
    EXPECT_EQ(rc, 8192);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), rom.substr(0, 8192));
    EXPECT_NE(log.find("Loading system file `" + root + "/a/rom'."), std::string::npos) << log;

    // Exactly two bytes too many are taken for a start address and dropped from the front, so the
    // buffer begins with the third byte of the file.
    log = run_load(rom, 8192, 8192, buf, rc);
    EXPECT_EQ(rc, 8192);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), rom.substr(2));
    EXPECT_NE(log.find("Warning - ROM `" + root + "/a/rom': two bytes too large - removing assumed start address."),
              std::string::npos) << log;

    const std::string longer = pattern(8200);
    // With eight bytes too many the front is kept and the end is cut off.
    log = run_load(longer, 8192, 8192, buf, rc);
    EXPECT_EQ(rc, 8192);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), longer.substr(0, 8192));
    EXPECT_NE(log.find("Warning - ROM `" + root + "/a/rom': long file, discarding end."), std::string::npos) << log;

    log = run_load(pattern(8000), 8192, 8192, buf, rc);
    EXPECT_EQ(rc, -1);
    EXPECT_NE(log.find("Error - ROM " + root + "/a/rom: short file."), std::string::npos) << log;

    // A shorter file allowed by the minimum goes to the end of the buffer.
    log = run_load(pattern(6000), 4096, 8192, buf, rc);
    EXPECT_EQ(rc, 6000);
    // 8192 - 6000 leaves 2192 bytes of filler in front of the data.
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 2192), std::string(2192, '\xEE'));
    EXPECT_EQ(std::string(buf.begin() + 2192, buf.end()), pattern(6000));

    testing::internal::CaptureStdout();
    EXPECT_EQ(sysfile_load("no-such-rom", buf.data(), 1, 8192), -1);
    EXPECT_EQ(sysfile_open("", nullptr, "r"), nullptr);
    log = testing::internal::GetCapturedStdout();
    // The single line comes from the empty name. A file that is not found logs nothing by itself,
    // which is why sysfile_log_searched exists as a separate step.
    EXPECT_EQ(log, "Error - Missing name for system file.\n");
}

TEST_F(Sysfile, AFailedLoadTellsWhereItLooked)
{
    set_dir(root + "/a:" + root + "/b");
    // Present but too small to be a ROM: the search finds it, so no hint about folders is due.
    write_file(root + "/b/short", "xx");
    char *cwd = ioutil_current_dir();
    const std::string here = cwd;
    lib_free(cwd);
    const struct {
        const char *name;
        std::string line;
    } cases[] = {
        {"kernal", "Searched " + root + "/a:" + root + "/b and the working directory " + here
                       + ": name the folder that holds `kernal' with \"-directory\", or put it in one of the "
                         "folders the README lists.\n"},
        // Found but refused: the loader's own message named it.
        {"short", ""},
        {"/no/such/kernal", "`/no/such/kernal' names its folder itself: no folder of the search path was tried.\n"},
        {"", ""},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStdout();
        sysfile_log_searched(LOG_DEFAULT, c.name);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.name;
    }
}

TEST_F(Sysfile, LoadsReferenceRomsByName)
{
    const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
    if (access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "reference ROMs not found in " << roms;
    }
    // The reference folder comes first, so its files win over those on the default path.
    set_dir(roms + ":$$");
    const struct {
        const char *name;
        int size;
    } cases[] = {{"kernal", 8192}, {"basic", 8192}, {"chargen", 4096}, {"dos1541", 16384}};
    for (const auto &c : cases) {
        std::vector<BYTE> buf((size_t)c.size);
        testing::internal::CaptureStdout();
        // Equal limits ask for the exact size, so a return value equal to it means a full load.
        int rc = sysfile_load(c.name, buf.data(), c.size, c.size);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, c.size) << c.name;
    }
}

TEST_F(Sysfile, RomsetSettings)
{
    const char *s = nullptr;
    ASSERT_EQ(resources_get_string("RomsetArchiveName", &s), 0);
    EXPECT_STREQ(s, "default");
    ASSERT_EQ(resources_get_string("RomsetArchiveActive", &s), 0);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(resources_set_string("RomsetArchiveActive", "anything"), 0);
    int v = 0;
    ASSERT_EQ(resources_get_int("RomsetSourceFile", &v), 0);
    EXPECT_EQ(v, 1);
    // The range is 0 to 1 as far as tested: 2 is refused with a negative result and 0 is accepted.
    EXPECT_LT(resources_set_int("RomsetSourceFile", 2), 0);
    EXPECT_EQ(resources_set_int("RomsetSourceFile", 0), 0);
}
