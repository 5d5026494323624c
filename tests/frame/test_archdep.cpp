/*
 * Exercises the host side of the program against the real system: folders beside the executable,
 * child processes, file permissions, temporary files, shared libraries, directory listings and raw
 * files. Expected paths are built from the folder of the running test binary, the same place the
 * code under test starts from. Tests that need another program folder copy this binary elsewhere
 * and run one of its disabled tests there, passing what it needs through environment variables.
 * Strings handed out by the tested calls are mostly released with lib_free, and files that were
 * created are unlinked separately.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "frame/archdep.h"
#include "frame/ioutil.h"
#include "frame/lib.h"
#include "frame/rawfile.h"
#include "frame/resources.h"
#include "support/test_files.h"

namespace {

std::string exe_path()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink does not terminate the text, which is why one byte was kept back. A failure gives
    // an empty string.
    buf[n > 0 ? n : 0] = '\0';
    return buf;
}

std::string exe_dir()
{
    std::string s = exe_path();
    return s.substr(0, s.rfind('/'));
}

// A fresh folder that is removed with its contents at the end of the scope. Whatever it holds must
// still be deletable by then.
struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/zuvo-archdep-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir()
    {
        std::string cmd = "rm -rf '" + path + "'";
        (void)!system(cmd.c_str());
    }
};

// Adds the null that ends an argument list, so callers pass only the words. When out points to a
// null pointer, the call chooses an output file and stores its name there; otherwise the given
// name is used.
int spawn(std::vector<const char *> args, char **out = nullptr, const char *err = nullptr)
{
    args.push_back(nullptr);
    return archdep_spawn(args[0], const_cast<char **>(args.data()), out, err);
}

} // namespace

TEST(Archdep, InitStartsSdlWithoutDisplayAndFindsExecutable)
{
    // The dummy driver needs no display. The last argument 0 leaves a driver already chosen in the
    // environment alone.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    int argc = 0;
    char *argv[] = {nullptr};
    ASSERT_EQ(archdep_init(&argc, argv), 0);

    char *name = archdep_program_name();
    // This is the name of the test binary, so renaming the build target changes the expected
    // value.
    EXPECT_STREQ(name, "frame_test_archdep");
    lib_free(name);

    char *rc = archdep_default_resource_file_name();
    EXPECT_EQ(std::string(rc), exe_dir() + "/sdl-zuvorc");
    lib_free(rc);
    // The machine's files carry the name the settings were registered under.
    resources_init("C64");
    char *joy = archdep_default_joymap_file_name();
    EXPECT_EQ(std::string(joy), exe_dir() + "/sdl-joymap-C64.zjm");
    lib_free(joy);
    resources_shutdown();
    archdep_shutdown();
}

TEST(Archdep, DefaultSystemPathListOrder)
{
    const std::string d = exe_dir();
    const std::string lib = "/usr/local/lib/zuvo";
    // Three groups, for the machine, DRIVES and PRINTER, each in the same order: the installed
    // library folder, .zuvo beside the program, then the program's folder itself.
    const std::string expected = lib + "/C64:" + d + "/.zuvo/C64:" + d + "/C64:" + lib + "/DRIVES:" + d +
                                 "/.zuvo/DRIVES:" + d + "/DRIVES:" + lib + "/PRINTER:" + d + "/.zuvo/PRINTER:" + d +
                                 "/PRINTER";
    EXPECT_EQ(std::string(archdep_default_sysfile_pathlist("C64")), expected);
}

// Case does not matter, but the dot and a name before it do: "a.z" counts, while ".gz" and "xyz"
// do not. The d6z form counts through its final z, and "disk.zip" fails because it ends in p.
TEST(Archdep, GzipNames)
{
    const struct {
        const char *name;
        int gzip;
    } cases[] = {
        {"disk.gz", 1}, {"DISK.GZ", 1}, {"tape.Z", 1}, {"a.z", 1}, {"disk.d6z", 1}, {"DISK.D6Z", 1},
        {"ab", 0}, {"disk.zip", 0}, {".gz", 0}, {"xyz", 0}, {"disk.d64", 0}, {"z", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(archdep_file_is_gzip(c.name), c.gzip) << c.name;
    }
}

TEST(Archdep, PathHelpers)
{
    EXPECT_TRUE(archdep_path_is_relative("a/b"));
    EXPECT_FALSE(archdep_path_is_relative("/a"));
    // A null path counts as not relative, so callers need no check of their own.
    EXPECT_FALSE(archdep_path_is_relative(nullptr));

    char *p = nullptr;
    archdep_expand_path(&p, "rel.d64");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(p), std::string(cwd) + "/rel.d64");
    lib_free(p);
    archdep_expand_path(&p, "/abs.d64");
    EXPECT_STREQ(p, "/abs.d64");
    lib_free(p);

    char *b = archdep_make_backup_filename("x.d64");
    EXPECT_STREQ(b, "x.d64~");
    lib_free(b);
}

// A normal exit returns the program's own code, a program that cannot be started gives 255, and
// death by a signal gives -1. A child that itself exits with 255 cannot be told from a failed
// start.
TEST(Archdep, SpawnResults)
{
    EXPECT_EQ(spawn({"true"}), 0);
    EXPECT_EQ(spawn({"zuvo-no-such-program-here"}), 255);
    EXPECT_EQ(spawn({"sh", "-c", "exit 7"}), 7);
    // The shell replaces $$ with its own process number and so kills itself.
    EXPECT_EQ(spawn({"sh", "-c", "kill -9 $$"}), -1);
}

TEST(Archdep, SpawnCapturesOutputWithoutShell)
{
    TempDir t;
    char *out = nullptr;
    // One argument, never split or expanded by a shell.
    ASSERT_EQ(spawn({"echo", "a b;$HOME*"}, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(read_file(out), "a b;$HOME*\n");
    // The file and its name are both the caller's to clean up.
    unlink(out);
    lib_free(out);

    std::string errfile = t.path + "/err";
    char *given = lib_stralloc((t.path + "/out").c_str());
    ASSERT_EQ(spawn({"sh", "-c", "echo o; echo e >&2"}, &given, errfile.c_str()), 0);
    EXPECT_EQ(read_file(given), "o\n");
    EXPECT_EQ(read_file(errfile), "e\n");
    lib_free(given);

    char *bad = lib_stralloc((t.path + "/missing/out").c_str());
    // The capture redirects the file descriptor, so text printed by a child process is caught too.
    testing::internal::CaptureStdout();
    // The program exists, so this 255 comes from the output file that could not be opened.
    EXPECT_EQ(spawn({"true"}, &bad), 255);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("freopen(\"" + t.path + "/missing/out\") failed:"), std::string::npos) << log;
    lib_free(bad);
}

// The result is 0666 without the umask bits: 0137 removes write from the group and everything from
// others, leaving 0640.
TEST(Archdep, FixPermissionsRemovesUmaskBits)
{
    TempDir t;
    const std::string f = t.path + "/f";
    write_file(f, "x");
    const struct {
        mode_t mask;
        mode_t mode;
    } cases[] = {{022, 0644}, {077, 0600}, {0137, 0640}, {0, 0666}};
    // umask can only be read by setting it, so the old value is kept here and put back at the end.
    mode_t old = umask(0);
    for (const auto &c : cases) {
        umask(c.mask);
        ASSERT_EQ(archdep_fix_permissions(f.c_str()), 0);
        struct stat st;
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.mask;
    }
    umask(old);
}

TEST(Archdep, TemporaryFiles)
{
    char *name = nullptr;
    FILE *fp = archdep_mkstemp_fd(&name, "w+b");
    ASSERT_NE(fp, nullptr);
    const std::string prefix = exe_dir() + "/tmp/zuvo.";
    EXPECT_EQ(std::string(name).substr(0, prefix.size()), prefix);
    // Six characters follow the prefix, the part that makes the name unique.
    EXPECT_EQ(strlen(name), prefix.size() + 6);
    fclose(fp);
    unlink(name);
    lib_free(name);

    char *t = archdep_tmpnam();
    struct stat st;
    // tmpnam hands back more than a name: the empty file already exists, which reserves it.
    ASSERT_EQ(stat(t, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    unlink(t);
    lib_free(t);
}

// Run only by TemporaryFolderIsCreatedWhenMissing, in a copy of this program in a fresh folder.
TEST(Archdep, DISABLED_ChildMakesTemporaryFile)
{
    // Stops someone who runs all disabled tests by hand, where the folder would not be fresh.
    ASSERT_NE(getenv("ZUVO_ARCHDEP_CHILD"), nullptr) << "runs only as the child of TemporaryFolderIsCreatedWhenMissing";
    char *name = archdep_tmpnam();
    ASSERT_EQ(std::string(name).find(exe_dir() + "/tmp/zuvo."), 0u) << name;
    // Only the name is freed. The file stays, because the parent test counts it.
    lib_free(name);
}

TEST(Archdep, TemporaryFolderIsCreatedWhenMissing)
{
    TempDir t;
    // The program folder is found from the running executable, so a copy in an empty folder sees
    // no "tmp" beside it and must create one.
    const std::string copy = t.path + "/probe";
    ASSERT_EQ(spawn({"cp", exe_path().c_str(), copy.c_str()}), 0);
    setenv("ZUVO_ARCHDEP_CHILD", "1", 1);
    char *out = lib_stralloc((t.path + "/log").c_str());
    int rc = spawn({copy.c_str(), "--gtest_also_run_disabled_tests", "--gtest_filter=Archdep.DISABLED_ChildMakesTemporaryFile"}, &out);
    unsetenv("ZUVO_ARCHDEP_CHILD");
    EXPECT_EQ(rc, 0) << read_file(out);
    lib_free(out);
    ioutil_dir_t *d = ioutil_opendir((t.path + "/tmp").c_str());
    ASSERT_NE(d, nullptr);
    // The one file is what the child left behind.
    EXPECT_EQ(d->file_count, 1);
    ioutil_closedir(d);
}

// Run only by TemporaryFilesFallBackWhereTheProgramFolderIsReadOnly.
TEST(Archdep, DISABLED_ChildFallsBack)
{
    const char *want = getenv("ZUVO_ARCHDEP_WANT");
    ASSERT_NE(want, nullptr);
    char *name = archdep_tmpnam();
    EXPECT_EQ(std::string(name).find(std::string(want) + "/zuvo."), 0u) << name;
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    unlink(name);
    lib_free(name);
}

// An installed program run by a normal user: no "tmp" beside it, so $TMPDIR, then P_tmpdir.
TEST(Archdep, TemporaryFilesFallBackWhereTheProgramFolderIsReadOnly)
{
    TempDir t;
    const std::string bin = t.path + "/bin", tmpdir = t.path + "/own-tmp";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(tmpdir.c_str(), 0777), 0);
    // The mode given to mkdir is cut by the umask, so it is set again. The folder above needs 0755
    // because mkdtemp makes it private, and the child may run as another user.
    ASSERT_EQ(chmod(tmpdir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(t.path.c_str(), 0755), 0);
    ASSERT_EQ(spawn({"cp", exe_path().c_str(), (bin + "/probe").c_str()}), 0);
    ASSERT_EQ(chmod(bin.c_str(), 0555), 0);
    // Root is not held back by the 0555 on the folder, so under root the child runs as an
    // unprivileged user.
    const std::string user = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string child = "'" + bin + "/probe' --gtest_also_run_disabled_tests "
                              "--gtest_filter=Archdep.DISABLED_ChildFallsBack > /dev/null";
    // The first round names a folder in TMPDIR. The second leaves TMPDIR empty, which must count
    // as unset and lead to P_tmpdir.
    for (const std::string &env : {"TMPDIR=" + tmpdir + " ZUVO_ARCHDEP_WANT=" + tmpdir,
                                   "TMPDIR= ZUVO_ARCHDEP_WANT=" + std::string(P_tmpdir)}) {
        // The child's user may have no access to the current folder, so it starts from the root
        // folder.
        const std::string cmd = "cd / && env " + env + " " + user + child;
        EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    }
    EXPECT_NE(access((bin + "/tmp").c_str(), F_OK), 0);
    // Without write permission here the copy could not be deleted when the TempDir goes.
    chmod(bin.c_str(), 0755);
}

TEST(Archdep, SharedLibraries)
{
    EXPECT_EQ(zuvo_dynlib_open("libopencbm.so"), nullptr);
    void *h = zuvo_dynlib_open("libz.so.1");
    ASSERT_NE(h, nullptr);
    EXPECT_NE(zuvo_dynlib_symbol(h, "zlibVersion"), nullptr);
    // A missing symbol gives null and leaves the library open, so it still has to be closed.
    EXPECT_EQ(zuvo_dynlib_symbol(h, "no_such_symbol_here"), nullptr);
    EXPECT_EQ(zuvo_dynlib_close(h), 0);
}

TEST(Ioutil, ListingPutsDirectoriesFirstInByteOrder)
{
    TempDir t;
    write_file(t.path + "/b", "");
    write_file(t.path + "/A", "");
    mkdir((t.path + "/c").c_str(), 0755);
    ioutil_dir_t *d = ioutil_opendir(t.path.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    while (char *n = ioutil_readdir(d)) {
        names.emplace_back(n);
    }
    ioutil_closedir(d);
    // Byte order puts "A" (0x41) before "b" (0x62). The directory "c" comes before both because
    // directories form the first group.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "c", "A", "b"}));
    EXPECT_EQ(ioutil_opendir((t.path + "/none").c_str()), nullptr);
}

TEST(Ioutil, CurrentDirAndErrno)
{
    char *cwd = ioutil_current_dir();
    char buf[4096];
    ASSERT_NE(cwd, nullptr);
    EXPECT_STREQ(cwd, getcwd(buf, sizeof buf));
    lib_free(cwd);

    EXPECT_EQ(ioutil_remove("/nonexistent-zuvo/x"), -1);
    // The test is against the error of the last failed call, so nothing that could change errno
    // may come between. An unknown code such as 99 matches nothing and gives 0.
    EXPECT_EQ(ioutil_errno(IOUTIL_ERRNO_ENOENT), 1);
    EXPECT_EQ(ioutil_errno(IOUTIL_ERRNO_EEXIST), 0);
    EXPECT_EQ(ioutil_errno(99), 0);
}

TEST(Rawfile, OpenModesAndStatusCodes)
{
    TempDir t;
    const std::string f = t.path + "/f";
    write_file(f, "hello");

    rawfile_file_t *w = rawfile_open("f", t.path.c_str(), FILEIO_COMMAND_WRITE);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(rawfile_write(w, "ab", 2), 2u);
    rawfile_destroy(w);
    // Opening for writing emptied the file first, otherwise "llo" would remain.
    EXPECT_EQ(read_file(f), "ab");

    rawfile_file_t *a = rawfile_open("f", t.path.c_str(), FILEIO_COMMAND_APPEND_READ);
    ASSERT_NE(a, nullptr);
    char buf[8] = {};
    // Eight bytes are asked for and two exist, so the count is short without being an error. The
    // zeroed buffer ends the string.
    EXPECT_EQ(rawfile_read(a, buf, 8), 2u);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(rawfile_write(a, "cd", 2), 2u);
    EXPECT_EQ(rawfile_seek_set(a, 1), 0);
    // The file now holds four bytes, and from position 1 three are left.
    EXPECT_EQ(rawfile_get_bytes_left(a), 3);
    EXPECT_EQ(rawfile_ferror(a), 0u);
    rawfile_destroy(a);
    EXPECT_EQ(read_file(f), "abcd");

    EXPECT_EQ(rawfile_open("f", t.path.c_str(), 4), nullptr);
    EXPECT_EQ(rawfile_open("none", t.path.c_str(), FILEIO_COMMAND_READ), nullptr);
    rawfile_destroy(nullptr);

    // Without a folder argument the full path is split into name and path.
    rawfile_file_t *r = rawfile_open((t.path + "/f").c_str(), nullptr, FILEIO_COMMAND_READ);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "f");
    EXPECT_EQ(std::string(r->path), t.path);
    rawfile_destroy(r);

    EXPECT_EQ(rawfile_rename("f", "g", t.path.c_str()), (unsigned)FILEIO_FILE_OK);
    // The first call moved the file away, so repeating it finds no source. The second remove below
    // fails for the same reason.
    EXPECT_EQ(rawfile_rename("f", "g", t.path.c_str()), (unsigned)FILEIO_FILE_NOT_FOUND);
    EXPECT_EQ(rawfile_remove("g", t.path.c_str()), (unsigned)FILEIO_FILE_SCRATCHED);
    EXPECT_EQ(rawfile_remove("g", t.path.c_str()), (unsigned)FILEIO_FILE_NOT_FOUND);
}
