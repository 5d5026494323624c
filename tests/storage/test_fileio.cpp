// Host files as CBM files: P00 host names and headers, both formats' open modes, scratch and
// rename, and raw names that would leave the folder.
#include "image_rig.h"

#include <filesystem>

#include "storage/cbmdos.h"
#include "storage/fileio.h"

namespace {

namespace fs = std::filesystem;

// The header is 26 bytes, 8 of signature, 16 of name and 2 zeros, and the data follows at once.
// The tests use it both to plant files and to state the exact bytes a save must leave.
std::string p00_file(const std::string &cbm_name, const std::string &data, int pad = 0)
{
    // The length is given because the constructor without one would stop at the zero and yield 7
    // bytes instead of 8.
    std::string hdr("C64File\0", 8);
    std::string name = cbm_name;
    // Besides filling short names, resize cuts a longer one to 16, so the data still starts at
    // byte 26.
    name.resize(16, (char)pad);
    return hdr + name + std::string("\0\0", 2) + data;
}

class FileIo : public ImageTest {
protected:
    // Reading stops at the first call that does not return 1, so an error ends the string just as
    // end of file does.
    std::string read_all(fileio_file_t *f)
    {
        std::string s;
        BYTE b;
        while (fileio_read(f, &b, 1) == 1) {
            s += (char)b;
        }
        return s;
    }
    std::vector<std::string> names() const { return folder_entries(dir); }
};

TEST_F(FileIo, NewP00HostNames)
{
    const struct {
        const char *cbm;
        unsigned int type;
        const char *host;
    } rows[] = {
        {"HELLO WORLD", CBMDOS_FT_PRG, "HELLWRLD.P00"},
        {"MY-GAME-2", CBMDOS_FT_PRG, "MY_GAME2.P00"},
        {"!\"#$%&'()", CBMDOS_FT_PRG, "_.P00"},
        {"short", CBMDOS_FT_SEQ, "SHORT.S00"},
        {"ABCDEFGHIJKLMNOPQRS", CBMDOS_FT_USR, "BCDFGHJK.U00"},   // cut to 16, vowels, then letters
        {"1234567890ABC", CBMDOS_FT_REL, "12345678.R00"},
    };
    for (const auto &r : rows) {
        // The returned string belongs to the caller and has to go back through lib_free. The
        // folder is passed because the number in the extension depends on the names already in it.
        char *host = p00_host_name(r.cbm, r.type, dir.c_str());
        ASSERT_NE(host, nullptr) << r.cbm;
        EXPECT_STREQ(host, r.host) << r.cbm;
        lib_free(host);
    }
}

TEST_F(FileIo, SavesWhoseNamesShortenAlikeGetTheNextNumber)
{
    // The two names differ only in a character that the shortening drops, so both come out as
    // HELLWRLD and the second save must move on to 01.
    for (const char *name : {"HELLO WORLD", "HELLO-WORLD"}) {
        fileio_file_t *f = fileio_open(name, dir.c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_WRITE, CBMDOS_FT_PRG);
        ASSERT_NE(f, nullptr);
        fileio_write(f, (const BYTE *)"AB", 2);
        fileio_close(f);
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"HELLWRLD.P00", "HELLWRLD.P01"}));
    // The header still holds the full CBM name, which is what tells the two files apart.
    EXPECT_EQ(read_file(path("HELLWRLD.P01")), p00_file("HELLO-WORLD", "AB"));

    // With all 100 taken there is no host name.
    for (int i = 2; i < 100; i++) {
        char n[16];
        snprintf(n, sizeof n, "HELLWRLD.P%02d", i);
        // The loop starts at 2 because the saves above hold 00 and 01. The files are empty, so
        // they can occupy a number only through their host names.
        write_file(path(n), "");
    }
    EXPECT_EQ(fileio_open("HELLO WORLD", dir.c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_WRITE, CBMDOS_FT_PRG),
              nullptr);
}

TEST_F(FileIo, P00FilesAreFoundByHeaderNameAndTypedByExtension)
{
    write_file(path("game.p01"), p00_file("MY GAME", "DATA"));
    write_file(path("game.p1"), p00_file("SHORT EXT", "x"));
    write_file(path("game.pxx"), p00_file("LETTER EXT", "x"));
    write_file(path("NOTES.S00"), p00_file("NOTES", "seq", 0xa0));  // padded with $A0
    // The size of 8 takes in the literal's own closing zero, so this header has its full 26 bytes
    // and only one wrong character in the signature.
    write_file(path("BAD.P00"), std::string("C64Fi1e", 8) + std::string(18, 0) + "x");
    // The signature is right here, but the file ends after 11 bytes, within the name field.
    write_file(path("CUT.P00"), std::string("C64File\0ABC", 11));

    fileio_file_t *f = fileio_open("MY GAME", dir.c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_READ, CBMDOS_FT_PRG);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, (unsigned)CBMDOS_FT_PRG);
    EXPECT_EQ(f->format, (unsigned)FILEIO_FORMAT_P00);
    EXPECT_EQ(std::string(f->name, f->length), "MY GAME");
    EXPECT_EQ(read_all(f), "DATA");
    fileio_close(f);

    // PRG is asked for and SEQ comes back, since the S in the extension decides the type. The
    // length of 5 shows that the $A0 padding is not counted as part of the name.
    f = fileio_open("NOT*", dir.c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_READ, CBMDOS_FT_PRG);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, (unsigned)CBMDOS_FT_SEQ);
    EXPECT_EQ(std::string(f->name, f->length), "NOTES");
    fileio_close(f);

    // ABC is what CUT.P00 would be called if its short header were accepted. No valid file here
    // has a one-character name, so "?" finds nothing either.
    for (const char *name : {"SHORT EXT", "LETTER EXT", "ABC", "?"}) {
        EXPECT_EQ(fileio_open(name, dir.c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_READ, CBMDOS_FT_PRG), nullptr)
            << name;
    }
    // A P00 extension is a known type letter with exactly two digits, in either case: one digit,
    // three digits or the letter Q fail.
    EXPECT_EQ(p00_is_p00_name("x.R99"), 1);
    EXPECT_EQ(p00_is_p00_name("x.p1"), 0);
    EXPECT_EQ(p00_is_p00_name("x.Q00"), 0);
    EXPECT_EQ(p00_is_p00_name("x.p000"), 0);
}

TEST_F(FileIo, AppendModes)
{
    write_file(path("LOG.S00"), p00_file("LOG", "one"));
    // Append alone cannot read the header.
    EXPECT_EQ(fileio_open("LOG", dir.c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_APPEND, CBMDOS_FT_SEQ), nullptr);
    fileio_file_t *f = fileio_open("LOG", dir.c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_APPEND_READ, CBMDOS_FT_SEQ);
    ASSERT_NE(f, nullptr);
    // Nothing is read or positioned first; the write itself has to land behind "one".
    EXPECT_EQ(fileio_write(f, (const BYTE *)"two", 3), 3u);
    fileio_close(f);
    EXPECT_EQ(read_file(path("LOG.S00")), p00_file("LOG", "onetwo"));

    // A raw file opened for append-and-read is created.
    f = fileio_open("NEW", dir.c_str(), FILEIO_FORMAT_RAW, FILEIO_COMMAND_APPEND_READ, CBMDOS_FT_SEQ);
    ASSERT_NE(f, nullptr);
    fileio_write(f, (const BYTE *)"x", 1);
    fileio_close(f);
    // A raw save turns the CBM capitals into small letters, so NEW is found on the host as new.
    EXPECT_EQ(read_file(path("new")), "x");
}

TEST_F(FileIo, ScratchTakesTheFirstMatchOnly)
{
    write_file(path("A.P00"), p00_file("AONE", "1"));
    write_file(path("B.P00"), p00_file("ATWO", "2"));
    // The pattern fits both headers, yet one call removes only A.P00.
    EXPECT_EQ(fileio_scratch("A*", dir.c_str(), FILEIO_FORMAT_P00 | FILEIO_FORMAT_RAW), (unsigned)FILEIO_FILE_SCRATCHED);
    EXPECT_EQ(names(), (std::vector<std::string>{"B.P00"}));
    EXPECT_EQ(fileio_scratch("NONE", dir.c_str(), FILEIO_FORMAT_P00 | FILEIO_FORMAT_RAW), (unsigned)FILEIO_FILE_NOT_FOUND);
    write_file(path("raw"), "r");
    EXPECT_EQ(fileio_scratch("RAW", dir.c_str(), FILEIO_FORMAT_P00 | FILEIO_FORMAT_RAW), (unsigned)FILEIO_FILE_SCRATCHED);
    EXPECT_FALSE(fs::exists(path("raw")));
}

TEST_F(FileIo, RenameP00RewritesHeaderAndHostName)
{
    write_file(path("OLD.P00"), p00_file("OLD", "payload"));
    write_file(path("OTHER.P00"), p00_file("OTHER", "o"));
    // The clash is found by the CBM name in OTHER.P00's header, and OLD must stay intact for the
    // successful rename below.
    EXPECT_EQ(fileio_rename("OLD", "OTHER", dir.c_str(), FILEIO_FORMAT_P00), (unsigned)FILEIO_FILE_EXISTS);
    EXPECT_EQ(fileio_rename("MISSING", "NEW", dir.c_str(), FILEIO_FORMAT_P00), (unsigned)FILEIO_FILE_NOT_FOUND);
    EXPECT_EQ(fileio_rename("OLD", "NEW NAME", dir.c_str(), FILEIO_FORMAT_P00), (unsigned)FILEIO_FILE_OK);
    EXPECT_EQ(names(), (std::vector<std::string>{"NEW_NAME.P00", "OTHER.P00"}));
    EXPECT_EQ(read_file(path("NEW_NAME.P00")), p00_file("NEW NAME", "payload"));

    // No free host name: the header goes back to the old name.
    for (int i = 0; i < 100; i++) {
        char n[16];
        snprintf(n, sizeof n, "THIRD.P%02d", i);
        // An empty file has no header naming it THIRD, so the rename gets past the
        // FILEIO_FILE_EXISTS answer and fails only for want of a free number.
        write_file(path(n), "");
    }
    EXPECT_EQ(fileio_rename("NEW NAME", "THIRD", dir.c_str(), FILEIO_FORMAT_P00), (unsigned)FILEIO_FILE_NOT_FOUND);
    EXPECT_EQ(read_file(path("NEW_NAME.P00")), p00_file("NEW NAME", "payload"));
}

TEST_F(FileIo, RawRenameKeepsAnExistingFile)
{
    write_file(path("a"), "A");
    write_file(path("b"), "B");
    // The C library's rename would replace the target without a word on POSIX systems, so an
    // existing one has to be noticed beforehand.
    EXPECT_EQ(fileio_rename("A", "B", dir.c_str(), FILEIO_FORMAT_RAW), (unsigned)FILEIO_FILE_EXISTS);
    EXPECT_EQ(read_file(path("a")), "A");
    EXPECT_EQ(read_file(path("b")), "B");
    EXPECT_EQ(fileio_rename("A", "C", dir.c_str(), FILEIO_FORMAT_RAW), (unsigned)FILEIO_FILE_OK);
    EXPECT_EQ(read_file(path("c")), "A");
}

TEST_F(FileIo, RawWildcardsMatchOnlyRegularFiles)
{
    // The folder fits the pattern "*" as well as the file does, so matching has to check what kind
    // of entry it met.
    fs::create_directory(path("aa"));
    write_file(path("ab"), "file");
    fileio_file_t *f = fileio_open("*", dir.c_str(), FILEIO_FORMAT_RAW, FILEIO_COMMAND_READ, CBMDOS_FT_PRG);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "file");
    // The handle keeps the name as it was asked for, not the name of the file that matched.
    EXPECT_EQ(std::string(f->name), "*");
    fileio_close(f);
    fs::remove(path("ab"));
    EXPECT_EQ(fileio_open("*", dir.c_str(), FILEIO_FORMAT_RAW, FILEIO_COMMAND_READ, CBMDOS_FT_PRG), nullptr);
}

TEST_F(FileIo, RawNamesThatWouldLeaveTheFolderAreRefused)
{
    // The unit folder lies one level down, so that "../VICTIM" would reach a real file if it were
    // let through.
    const std::string inner = path("in");
    fs::create_directory(inner);
    write_file(path("victim"), "keep");
    const char *bad[] = {"../VICTIM", "A/B", "\x01\x01", ".", "..", "A\rB", ""};
    for (const char *name : bad) {
        EXPECT_EQ(cbmfile_name_valid(name), 0) << name;
        for (unsigned int cmd : {FILEIO_COMMAND_READ, FILEIO_COMMAND_WRITE, FILEIO_COMMAND_APPEND_READ}) {
            EXPECT_EQ(fileio_open(name, inner.c_str(), FILEIO_FORMAT_RAW, cmd, CBMDOS_FT_PRG), nullptr) << name;
        }
        EXPECT_EQ(fileio_scratch(name, inner.c_str(), FILEIO_FORMAT_RAW), (unsigned)FILEIO_FILE_NOT_FOUND);
        EXPECT_EQ(fileio_rename("X", name, inner.c_str(), FILEIO_FORMAT_RAW), (unsigned)FILEIO_FILE_NOT_FOUND);
        EXPECT_EQ(fileio_rename(name, "X", inner.c_str(), FILEIO_FORMAT_RAW), (unsigned)FILEIO_FILE_NOT_FOUND);
    }
    EXPECT_EQ(read_file(path("victim")), "keep");
    // The write and append modes would have created files, so an empty folder shows they were
    // turned down before anything was made.
    EXPECT_TRUE(fs::is_empty(inner));
}

TEST_F(FileIo, LinksOutOfTheFolderAreNotFollowed)
{
    const std::string inner = path("in");
    fs::create_directory(inner);
    write_file(path("secret"), "secret");
    write_file(path("SECRET.P00"), p00_file("SECRET", "secret"));
    // A relative link is resolved from the folder that holds it, so this one points at the secret
    // file beside "in".
    fs::create_symlink("../secret", inner + "/link");
    fs::create_symlink("../SECRET.P00", inner + "/LINK.P00");
    // The target does not exist. Opening this link for writing would create it outside the folder,
    // which the check for "made" would show.
    fs::create_symlink("../made", inner + "/dangling");
    write_file(inner + "/real", "mine");
    fs::create_symlink("real", inner + "/near");

    // SECRET is the CBM name in the header behind LINK.P00, so finding it would mean the link had
    // been followed just to read that header.
    for (const char *name : {"LINK", "DANGLING", "SECRET", "L*"}) {
        EXPECT_EQ(fileio_open(name, inner.c_str(), FILEIO_FORMAT_RAW | FILEIO_FORMAT_P00, FILEIO_COMMAND_READ,
                              CBMDOS_FT_PRG), nullptr) << name;
    }
    EXPECT_EQ(fileio_open("DANGLING", inner.c_str(), FILEIO_FORMAT_RAW, FILEIO_COMMAND_WRITE, CBMDOS_FT_PRG), nullptr);
    EXPECT_FALSE(fs::exists(path("made")));
    // A link that stays inside is a file like any other.
    fileio_file_t *f = fileio_open("NEAR", inner.c_str(), FILEIO_FORMAT_RAW, FILEIO_COMMAND_READ, CBMDOS_FT_PRG);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "mine");
    fileio_close(f);
}

TEST_F(FileIo, HostNamesWithoutAFolderUseTheirOwn)
{
    write_file(path("prog.prg"), "\x01\x08xyz");
    // With FILEIO_COMMAND_FSNAME the name is a host path, and the null folder means the folder
    // comes from that path. The handle then carries only the last part, in capitals.
    fileio_file_t *f = fileio_open(path("prog.prg").c_str(), nullptr, FILEIO_FORMAT_RAW | FILEIO_FORMAT_P00,
                                   FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME, CBMDOS_FT_PRG);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->format, (unsigned)FILEIO_FORMAT_RAW);
    EXPECT_EQ(std::string(f->name), "PROG.PRG");
    // The count is taken before reading: 2 bytes of address and 3 of data.
    EXPECT_EQ(fileio_get_bytes_left(f), 5u);
    EXPECT_EQ(read_all(f), "\x01\x08xyz");
    // Having read up to the end does not count as an error.
    EXPECT_EQ(fileio_ferror(f), 0u);
    fileio_close(f);
}

}  // namespace
