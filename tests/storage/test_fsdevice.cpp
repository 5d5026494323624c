// The file-system device through its slot operations: the "$" listing byte for byte, reading
// with the look-ahead, tapes read as their first program, the command channel's answers, and
// names that would leave the unit's folder.
#include "image_rig.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/resources.h"
#include "storage/fsdevice.h"
#include "storage/vdrive.h"
#include "support/file_limit.h"
#include "support/nobody.h"

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The name field is cut or filled with zeros to 16, which puts the data at byte 26.
std::string p00_file(const std::string &cbm_name, const std::string &data)
{
    std::string name = cbm_name;
    name.resize(16, '\0');
    return std::string("C64File\0", 8) + name + std::string(2, '\0') + data;
}

// One normal PRG entry.
std::string t64_file(const std::string &name, WORD start, const std::string &data)
{
    // The 64-byte tape header and one 32-byte directory entry make 96 bytes. The replacements
    // below swap equal lengths, so these offsets hold until the data is appended.
    std::string t(64 + 32, '\0');
    const std::string sig = "C64S tape image file";
    t.replace(0, sig.size(), sig);
    // Bytes 34 and 36 are the low halves of the entry counts: room for one, one used.
    t[32] = 1, t[33] = 1, t[34] = 1, t[36] = 1;
    t.replace(40, 24, std::string(24, ' '));
    // The end address is the one after the last byte: 4 bytes at 0x0801 end at 0x0805.
    const WORD end = (WORD)(start + data.size());
    // Addresses are stored low byte first. The 96 is the data's offset in the file, just behind
    // the header and the single entry, so it must change if more entries are added.
    const char entry[16] = {1, (char)0x82, (char)(start & 0xff), (char)(start >> 8), (char)(end & 0xff),
                            (char)(end >> 8), 0, 0, 96, 0, 0, 0, 0, 0, 0, 0};
    t.replace(64, 16, std::string(entry, 16));
    std::string n = name;
    n.resize(16, ' ');
    t.replace(80, 16, n);
    return t + data;
}

// Stands in for the access check and answers no for any path, which lets the "<" mark be tested
// without changing permissions.
int answer_no_write(const char *, int)
{
    return -1;
}

// The helpers drive one vdrive through the device's slot operations. A failed open or write leaves
// its message on channel 15, so a test that cares about it calls status() before the next command.
// load and save leave their channel closed again, while a bare open needs its own close.
class FsDevice : public ImageTest {
protected:
    vdrive_t vd{};
    std::string root;

    static void SetUpTestSuite()
    {
        ImageTest::SetUpTestSuite();
        // GoogleTest can run this more than once in a process, for example when repeating tests,
        // while the settings are to be registered only once.
        static bool once = false;
        if (!once) {
            once = true;
            resources_init("C64");
            ASSERT_EQ(fsdevice_resources_init(), 0);
            resources_set_defaults();
        }
    }

    void SetUp() override
    {
        ImageTest::SetUp();
        // The unit's folder is a subfolder of the test's own, which leaves room beside it for
        // files that must not be reached.
        root = path("root");
        fs::create_directory(root);
        fsdevice_init();
        use_unit(8);
    }

    void TearDown() override
    {
        fsdevice_shutdown();
        vdrive_device_shutdown(&vd);
        // The check outlives the test object, so it is reset here or the next test would still be
        // told that nothing may be written.
        fsdevice_set_access_check(nullptr);
        ImageTest::TearDown();
    }

    // Units differ in their settings: 8 saves as P00 and 11 saves raw. Calling this again also
    // points the unit back at root after a CD.
    void use_unit(unsigned int unit)
    {
        vd.unit = unit;
        fsdevice_set_directory(root.c_str(), unit);
    }

    // The length goes along separately because names and commands may contain zero bytes, as the
    // M-R command does.
    int open(const std::string &name, unsigned int sa)
    {
        return fsdevice_open(&vd, (const BYTE *)name.data(), (unsigned int)name.size(), sa, nullptr);
    }

    // Every byte up to and with the one that comes with end of file.
    std::string read_all(unsigned int sa, int *last_status = nullptr)
    {
        std::string s;
        // The bound keeps a channel that does not report its end from hanging the test.
        for (int i = 0; i < 100000; i++) {
            BYTE b = 0;
            int st = fsdevice_read(&vd, &b, sa);
            // Status 2 means there was no byte, so nothing is added to the string.
            if (st == 2) {
                if (last_status) {
                    *last_status = st;
                }
                return s;
            }
            // The byte is added before the status is looked at, because 0x40 arrives together with
            // the last valid byte.
            s += (char)b;
            if (st == 0x40) {
                break;
            }
        }
        if (last_status) {
            *last_status = 0x40;
        }
        return s;
    }

    std::string load(const std::string &name, unsigned int sa = 0)
    {
        // A refused open leaves no file to close. Its error stays on channel 15 for the test to
        // read.
        if (open(name, sa) != 0) {
            return "(refused)";
        }
        std::string s = read_all(sa);
        fsdevice_close(&vd, sa);
        return s;
    }

    int save(const std::string &name, const std::string &bytes, unsigned int sa = 1)
    {
        int st = open(name, sa);
        if (st != 0) {
            return st;
        }
        for (char c : bytes) {
            // The statuses are ORed together, so one failing write is enough to spoil the result,
            // though the later bytes are still sent.
            st |= fsdevice_write(&vd, (BYTE)c, sa);
        }
        // The bitwise OR evaluates both sides, so the channel is closed even after a failed write,
        // and a failure that shows only on closing is counted too.
        return st | fsdevice_close(&vd, sa);
    }

    // The status line after a command, read out (which clears it).
    std::string command(const std::string &cmd)
    {
        // Channel 15 takes the name as a command. The results of open and flush are dropped, since
        // the tests judge a command by its status line.
        open(cmd, 15);
        fsdevice_flush(&vd, 15);
        return status();
    }

    std::string status()
    {
        std::string s = read_all(15);
        return s;
    }

    int code(const std::string &cmd)
    {
        // stoi stops at the comma, so "62,FILE NOT FOUND,00,00" gives 62 and "00, OK,00,00" gives
        // 0. An answer that does not start with a number makes it throw.
        return std::stoi(command(cmd));
    }
};

std::string line32(std::string text)
{
    // The length counts the zero bytes in the link and block fields too, so 31 characters and the
    // closing zero give 32 bytes whatever the entry.
    text.resize(31, ' ');
    return text + std::string(1, '\0');
}

// The header's path as the listing shows it (ASCII to PETSCII).
std::string pet_path(const std::string &ascii)
{
    std::string s;
    // The unsigned type keeps bytes above 0x7f from turning negative. Small letters start at 0x41
    // and capitals at 0xc1, so "T" becomes 0xd4 and "m" becomes 0x4d, while digits and slashes
    // pass unchanged.
    for (unsigned char c : ascii) {
        s += (char)(c >= 'a' && c <= 'z' ? c - 'a' + 0x41 : c >= 'A' && c <= 'Z' ? c - 'A' + 0xc1 : c);
    }
    return s;
}

TEST_F(FsDevice, ListingByteForByte)
{
    write_file(root + "/empty", "");
    // 300 bytes round up to 2 blocks of 254: (300 + 253) / 254 is 2.
    write_file(root + "/big", std::string(300, 'x'));
    // The data is 737 bytes, which alone would be 3 blocks. With the 26-byte header the file has
    // 763, one more than 3 full blocks, so the expected 4 shows that the header is counted.
    write_file(root + "/GAME.P00", p00_file("MY GAME", std::string(254 * 3 - 26 + 1, 'g')));
    write_file(root + "/NOTE.S00", p00_file("NOTE", ""));
    fs::create_directory(root + "/sub");
    // A folder's size depends on the host file system, so the expected block count is worked out
    // from stat instead of being written down.
    auto dir_line = [&](const char *host, const char *shown) {
        struct stat st;
        EXPECT_EQ(stat((root + "/" + host).c_str(), &st), 0);
        const unsigned int blocks = (unsigned int)((st.st_size + 253) / 254);
        // The line below knows only the indents for one and two digits, so a folder of 100 blocks
        // or more would need another case.
        EXPECT_LT(blocks, 100u);
        // The sum runs from left to right starting with a string, so the block count and the zero
        // after it are appended as single characters.
        std::string l = std::string("\x01\x01", 2) + (char)blocks + '\0' + (blocks < 10 ? "   " : "  ") + '"' + shown
                        + '"';
        return l + std::string(16 - strlen(shown), ' ') + " DIR";
    };

    // The load address 0x0401 and the link 0x0101 come low byte first, then line number 0, reverse
    // on and a quote. The length of 8 is needed because the bytes include zeros.
    std::string want("\x01\x04\x01\x01\x00\x00\x12\x22", 8);
    const std::string pet = pet_path(root);
    // A path shorter than 16 characters is filled up, but a longer one is shown in full, so the
    // header's length varies with the folder.
    want += pet + (pet.size() < 16 ? std::string(16 - pet.size(), ' ') : "") + "\" ZUVO " + std::string(1, '\0');
    // Folders first, the folder itself and its parent among them, then files, each sorted by host
    // name.
    const std::string lines[] = {
        dir_line(".", "."),
        dir_line("..", ".."),
        dir_line("sub", "SUB"),
        std::string("\x01\x01\x04\x00", 4) + "   \"MY GAME\"          PRG",
        std::string("\x01\x01\x01\x00", 4) + "   \"NOTE\"             SEQ",
        std::string("\x01\x01\x02\x00", 4) + "   \"BIG\"              PRG",
        std::string("\x01\x01\x00\x00", 4) + "   \"EMPTY\"           *PRG",
    };
    // GAME.P00 and NOTE.S00 come before big and empty because capitals sort ahead of small letters
    // in ASCII. The empty raw file counts 0 blocks and has a star before its type, while the P00
    // file without data still fills 1 block with its header.
    for (const std::string &l : lines) {
        want += line32(l);
    }
    // The last line is 32 bytes as well: 4 of link and number, 25 of text and 3 zeros, which end
    // the line and then the program.
    want += std::string("\x01\x01\x00\x00", 4) + "BLOCKS FREE.             " + std::string(3, '\0');
    EXPECT_EQ(load("$"), want);
}

TEST_F(FsDevice, ListingEdges)
{
    // An empty folder: the header, "." and "..", and the final line; after the end 0xC7 with end
    // of file.
    ASSERT_EQ(open("$", 0), 0);
    std::string got = read_all(0);
    // The terms are 8 bytes up to the opening quote, the path filled to at least 16, 8 from the
    // closing quote to the line's zero, and three lines of 32.
    EXPECT_EQ(got.size(), 8 + std::max<size_t>(root.size(), 16) + 8 + 3 * 32);
    EXPECT_NE(got.find("\".\"" + std::string(16, ' ') + "DIR"), std::string::npos);
    EXPECT_NE(got.find("\"..\"" + std::string(15, ' ') + "DIR"), std::string::npos);
    EXPECT_NE(got.find("BLOCKS FREE."), std::string::npos);
    BYTE b = 0;
    EXPECT_EQ(fsdevice_read(&vd, &b, 0), 0x40);
    EXPECT_EQ(b, 0xc7);
    fsdevice_close(&vd, 0);

    // Patterns on the CBM name; "<" for what may not be written.
    write_file(root + "/hello", "h");
    write_file(root + "/help", "h");
    write_file(root + "/other", "o");
    fsdevice_set_access_check(answer_no_write);
    got = load("$0:HEL*");
    EXPECT_NE(got.find("\"HELLO\"            PRG<"), std::string::npos);
    EXPECT_NE(got.find("\"HELP\""), std::string::npos);
    EXPECT_EQ(got.find("OTHER"), std::string::npos);
    // What follows the star counts: the star takes "HE", then L, any character and O fit HELLO,
    // while HELP fails on its last letter.
    got = load("$:*L?O");
    EXPECT_NE(got.find("HELLO"), std::string::npos);
    EXPECT_EQ(got.find("HELP"), std::string::npos);

    // "$" only on channel 0 for reading.
    EXPECT_EQ(open("$", 2), 2);
    EXPECT_EQ(status(), "60,WRITE FILE OPEN,00,00\r");
    EXPECT_EQ(open("$", 1), 2);
    EXPECT_EQ(status().substr(0, 2), "60");
}

TEST_F(FsDevice, ReadingEndsWithTheLastByteAndReopenedChannelsStartAfresh)
{
    write_file(root + "/one", "AB");
    write_file(root + "/two", "xyz");
    write_file(root + "/none", "");
    ASSERT_EQ(open("ONE", 2), 0);
    BYTE b;
    EXPECT_EQ(fsdevice_read(&vd, &b, 2), 0);
    EXPECT_EQ(b, 'A');
    // The device looks one byte ahead, so end of file is already known when B is handed out. The
    // first read returned 0 because B was still to come.
    EXPECT_EQ(fsdevice_read(&vd, &b, 2), 0x40);
    EXPECT_EQ(b, 'B');
    EXPECT_EQ(fsdevice_read(&vd, &b, 2), 0x40);
    EXPECT_EQ(b, 0xc7);
    EXPECT_EQ(open("TWO", 2), 2);  // the channel still holds a file
    fsdevice_close(&vd, 2);
    EXPECT_EQ(load("TWO", 2), "xyz");
    // An empty file has no last byte to carry the end-of-file status, so 0xC7 comes with it and a
    // load sees one byte.
    EXPECT_EQ(load("NONE", 2), "\xc7");
    EXPECT_EQ(load("MISSING", 2), "(refused)");
    EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00\r");
    // The refused open left nothing on channel 2, so there is nothing to close.
    EXPECT_EQ(fsdevice_close(&vd, 2), 2);
}

TEST_F(FsDevice, TapeImagesReadAsTheirFirstProgram)
{
    write_file(root + "/game.t64", t64_file("GAME", 0x0801, "DATA"));
    // The container is gone from what is read: the entry's start address comes first, low byte
    // then high, followed by the data alone.
    EXPECT_EQ(load("GAME.T64"), std::string("\x01\x08", 2) + "DATA");
}

TEST_F(FsDevice, SavesGoIntoP00OrRawFiles)
{
    EXPECT_EQ(save("HELLO WORLD", "\x01\x08hi"), 0);
    EXPECT_EQ(save("HELLO-WORLD", "\x01\x08ho"), 0);
    EXPECT_EQ(read_file(root + "/HELLWRLD.P00"), p00_file("HELLO WORLD", "\x01\x08hi"));
    EXPECT_EQ(read_file(root + "/HELLWRLD.P01"), p00_file("HELLO-WORLD", "\x01\x08ho"));
    EXPECT_EQ(load("HELLO-WORLD"), "\x01\x08ho");
    // The S chooses the S00 extension and the last letter the mode. Neither becomes part of the
    // stored name, so the append below finds the same file by its header.
    EXPECT_EQ(save("NOTES,S,W", "a", 2), 0);
    EXPECT_EQ(save("NOTES,S,A", "b", 3), 0);
    EXPECT_EQ(read_file(root + "/NOTES.S00"), p00_file("NOTES", "ab"));
    EXPECT_EQ(save("W*", "x"), 2);
    EXPECT_EQ(status(), "33,SYNTAX ERROR,00,00\r");

    // Unit 11 writes no header and uses the name itself in small letters.
    use_unit(11);  // raw saves
    EXPECT_EQ(save("PROG", "\x01\x08"), 0);
    EXPECT_EQ(read_file(root + "/prog"), "\x01\x08");
}

// A save that runs out of room answers 72 whether the write or only the close fails, leaves no
// cut file behind, and a file it was to replace keeps its old contents.
TEST_F(FsDevice, SavesThatRunOutOfRoomLeaveNothingCut)
{
    const std::string big(38000, 'p');
    write_file(root + "/prog", "old");
    {
        file_size_limit_t limit(20000);
        EXPECT_EQ(save("BIG", big), 2);
        EXPECT_EQ(status(), "72,DISK FULL,00,00\r");
        use_unit(11);
        // A plain raw save also goes at an existing file, so both spellings put the old contents
        // at stake.
        for (const char *name : {"PROG", "@:PROG"}) {
            EXPECT_EQ(save(name, big), 2) << name;
            EXPECT_EQ(status(), "72,DISK FULL,00,00\r") << name;
        }
    }
    {
        // Here 1000 bytes meet a limit of 100. The helper ORs the statuses of the writes and the
        // close, so 2 comes out whichever of them reports the failure.
        file_size_limit_t limit(100);
        EXPECT_EQ(save("@:PROG", std::string(1000, 's')), 2);
        EXPECT_EQ(status(), "72,DISK FULL,00,00\r");
    }
    EXPECT_EQ(read_file(root + "/prog"), "old");
    // The whole folder is compared, so a partial BIG.P00 or a leftover temporary file would show.
    EXPECT_EQ(folder_entries(root), std::vector<std::string>{"prog"});
    EXPECT_EQ(save("@:PROG", "new"), 0);
    EXPECT_EQ(read_file(root + "/prog"), "new");
}

TEST_F(FsDevice, SavingOverAP00NameNeedsTheReplaceSign)
{
    EXPECT_EQ(save("PROG", "a"), 0);
    EXPECT_EQ(save("PROG", "b"), 2);
    EXPECT_EQ(status(), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(save("@:PROG", "c"), 0);
    EXPECT_EQ(save("@0:PROG", "d"), 0);
    // One entry means that the replacing saves reused the host name instead of moving on to P01.
    EXPECT_EQ(folder_entries(root), std::vector<std::string>{"PROG.P00"});
    EXPECT_EQ(load("PROG"), "d");
    // Only the same CBM name is the same file.
    EXPECT_EQ(save("PROG ", "e"), 0);
    EXPECT_EQ(read_file(root + "/PROG_.P00"), p00_file("PROG ", "e"));
}

// Locked files and folders (what the listing marks "<") answer 81 and stay as they were.
TEST_F(FsDevice, LockedFilesAndFoldersAnswerPermissionDenied)
{
    // Permission bits do not hold root back, so the files would not be locked for it. The test is
    // run again as an ordinary user.
    if (geteuid() == 0) {
        rerun_as_nobody();
        return;
    }
    write_file(root + "/LOCKED.P00", p00_file("LOCKED", "l"));
    write_file(root + "/raw", "r");
    chmod((root + "/LOCKED.P00").c_str(), 0444);
    chmod((root + "/raw").c_str(), 0444);
    EXPECT_EQ(code("S:LOCKED"), 81);
    EXPECT_EQ(code("S:RAW"), 81);
    use_unit(11);
    EXPECT_EQ(code("RD:RAW"), 81);
    use_unit(8);
    EXPECT_NE(load("$").find("PRG<"), std::string::npos);
    EXPECT_EQ(save("@:LOCKED", "x"), 2);
    EXPECT_EQ(status().substr(0, 2), "81");
    use_unit(11);
    EXPECT_EQ(save("RAW", "x"), 2);
    EXPECT_EQ(status().substr(0, 2), "81");
    EXPECT_EQ(read_file(root + "/LOCKED.P00"), p00_file("LOCKED", "l"));
    EXPECT_EQ(read_file(root + "/raw"), "r");

    chmod(root.c_str(), 0555);
    use_unit(8);
    EXPECT_EQ(save("NEW", "x"), 2);
    EXPECT_EQ(status().substr(0, 2), "81");
    // Appending to a file that is not there would have to create it, so the locked folder refuses
    // this just like a plain save.
    EXPECT_EQ(save("NEW,S,A", "x", 2), 2);
    EXPECT_EQ(status().substr(0, 2), "81");
    // Write permission is given back so that the folder can be cleared away after the test.
    chmod(root.c_str(), 0755);
    EXPECT_EQ(folder_entries(root), (std::vector<std::string>{"LOCKED.P00", "raw"}));
}

TEST_F(FsDevice, StatusMessages)
{
    fsdevice_error(&vd, 73);
    EXPECT_EQ(status(), "73,ZUVO FS DRIVER V2.0,00,00\r");
    // Reading the 73 to its end has cleared it, so the channel is back at OK.
    EXPECT_EQ(status(), "00, OK,00,00\r");
    // A held error outlives later ones until it is read; success replaces it.
    fsdevice_error(&vd, 62);
    fsdevice_error(&vd, 30);
    EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00\r");
    fsdevice_error(&vd, 62);
    fsdevice_error(&vd, 0);
    EXPECT_EQ(status(), "00, OK,00,00\r");
    // M-R answers the memory bytes themselves.
    EXPECT_EQ(command(std::string("M-R\x00\x05\x03", 6)), std::string(3, '\0'));
    EXPECT_EQ(fsdevice_write(&vd, 'X', 15), 0);
    // With the write before the loop this makes 1 + 4094 = 4095 accepted bytes. The next one no
    // longer fits and leaves error 32.
    for (int i = 1; i < 4095; i++) {
        fsdevice_write(&vd, 'X', 15);
    }
    EXPECT_EQ(fsdevice_write(&vd, 'X', 15), 2);
    EXPECT_EQ(status().substr(0, 2), "32");
}

TEST_F(FsDevice, CommandAnswers)
{
    write_file(root + "/GAME.P00", p00_file("GAME", "g"));
    write_file(root + "/raw", "r");
    write_file(root + "/a", "A");
    write_file(root + "/b", "B");
    use_unit(11);
    // The rows run in order and share their state. Blocks 18,1 and 18,2 are taken first, so asking
    // for 18,1 again names 18,3 as the next free one. After 80,31 there is no later block, hence
    // 00,00. The B-F row frees 18,1, which is why the same B-A then succeeds.
    const struct {
        std::string cmd;
        std::string answer;
    } rows[] = {
        {"S:GAME", "01,FILES SCRATCHED,00,00\r"},
        {"S:RAW", "01,FILES SCRATCHED,00,00\r"},
        {"S:GAME", "62,FILE NOT FOUND,00,00\r"},
        {"S:", "30,SYNTAX ERROR,00,00\r"},
        {"R:B=A", "63,FILE EXISTS,00,00\r"},
        {"R:A", "30,SYNTAX ERROR,00,00\r"},
        {"R:C=A", "00, OK,00,00\r"},
        {"B-A:0,18,1", "00, OK,00,00\r"},
        {"B-A:0,18,2", "00, OK,00,00\r"},
        {"B-A:0 18 1", "65,NO BLOCK,18,03\r"},
        {"B-A:0,80,31", "00, OK,00,00\r"},
        {"B-A:0,80,31", "65,NO BLOCK,00,00\r"},
        {"B-A", "66,ILLEGAL TRACK OR SECTOR,00,00\r"},
        {"B-A:0,200,0", "66,ILLEGAL TRACK OR SECTOR,200,00\r"},
        {"B-A:0,1,32", "66,ILLEGAL TRACK OR SECTOR,01,32\r"},
        {"B-F:0,0,0", "66,ILLEGAL TRACK OR SECTOR,00,00\r"},
        {"B-F:0,18,1", "00, OK,00,00\r"},
        {"B-A:0,18,1", "00, OK,00,00\r"},
        {"U1:2 0 17 5", "00, OK,00,00\r"},
        {"B-R:2 0 17 4", "00, OK,00,00\r"},
        {"UI", "73,ZUVO FS DRIVER V2.0,00,00\r"},
        {"I", "00, OK,00,00\r"},
        {"N", "30,SYNTAX ERROR,01,00\r"},
        {"N:DISK,ID", "00, OK,00,00\r"},
        {"XYZ", "30,SYNTAX ERROR,01,00\r"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(command(r.cmd), r.answer) << r.cmd;
    }
    // The refused rename left b alone, and b and c are still there although N:DISK,ID answered OK.
    EXPECT_EQ(read_file(root + "/b"), "B");
    EXPECT_EQ(read_file(root + "/c"), "A");
    EXPECT_FALSE(fs::exists(root + "/a"));
}

TEST_F(FsDevice, FoldersMoveOnlyTheUnit)
{
    // The process's own working folder is compared before and after, because CD is to move only
    // the unit and not the whole program.
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    use_unit(11);
    EXPECT_EQ(code("MD:SUB"), 0);
    EXPECT_EQ(code("MD:SUB"), 63);
    EXPECT_EQ(code("CD:SUB"), 0);
    EXPECT_EQ(save("PROG", "p"), 0);
    EXPECT_EQ(read_file(root + "/sub/prog"), "p");
    EXPECT_EQ(load("$").find("PROG") != std::string::npos, true);
    // 0x5f is the left arrow in PETSCII, which here goes up to the parent. PROG was saved inside
    // SUB, so it is no longer found.
    EXPECT_EQ(code("CD\x5f"), 0);
    EXPECT_EQ(load("PROG"), "(refused)");
    EXPECT_EQ(status().substr(0, 2), "62");
    EXPECT_EQ(code("/SUB"), 30);
    EXPECT_EQ(code("/:SUB"), 0);
    EXPECT_EQ(load("PROG"), "p");
    EXPECT_EQ(code("CD:.."), 0);
    EXPECT_EQ(code("/:NEW,1234,C"), 0);
    // Making a folder this way does not enter it: the saves and removals below still work in root.
    // The field between the commas has four characters; the next line shows that two are refused.
    EXPECT_TRUE(fs::is_directory(root + "/new"));
    EXPECT_EQ(code("/:NEW,12,C"), 30);
    // RD unlinks a file; a folder, full or empty, stays (80).
    EXPECT_EQ(code("RD:SUB"), 80);
    EXPECT_TRUE(fs::exists(root + "/sub/prog"));
    EXPECT_EQ(code("RD:NEW"), 80);
    EXPECT_TRUE(fs::is_directory(root + "/new"));
    EXPECT_EQ(save("GONE", "g"), 0);
    EXPECT_EQ(code("RD:GONE"), 0);
    EXPECT_FALSE(fs::exists(root + "/gone"));
    // A slash is accepted as long as the path stays below the unit's folder. Emptying SUB also
    // lets the ".." check further down run against a real folder.
    EXPECT_EQ(code("RD:SUB/PROG"), 0);
    EXPECT_FALSE(fs::exists(root + "/sub/prog"));
    EXPECT_EQ(code("RD:GONE"), 80);
    EXPECT_EQ(code("RD"), 80);
    // A name that resolves to the unit's own folder removes nothing.
    EXPECT_EQ(code("RD:SUB/.."), 80);
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_EQ(code("MD"), 31);
    EXPECT_EQ(code("CD"), 62);
    EXPECT_EQ(code("CD:NOWHERE"), 62);
    EXPECT_EQ(code("CD:PROG"), 62);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
    const char *setting = nullptr;
    resources_get_string("FSDevice11Dir", &setting);
    EXPECT_EQ(std::string(setting), root);
}

// A folder the user may not change: RD answers 81 and the file stays.
TEST_F(FsDevice, RemovingInAFolderThatMayNotChangeIsRefused)
{
    use_unit(11);
    write_file(root + "/kept", "k");
    // The other user has to get through the outer folder, or root could not be reached at all.
    // Only root itself then lacks write permission, which is what removing a file needs.
    chmod(dir.c_str(), 0755);
    chmod(root.c_str(), 0555);
    // The comparison is turned into 0 or 3 so that the outcome can travel back as a plain return
    // value.
    EXPECT_EQ(as_nobody([&] { return code("RD:KEPT") == 81 ? 0 : 3; }), 0);
    chmod(root.c_str(), 0755);
    EXPECT_EQ(read_file(root + "/kept"), "k");
}

TEST_F(FsDevice, NamesNeverLeaveTheFolder)
{
    const std::string sentinel = path("sentinel");
    fs::create_directory(sentinel);
    write_file(sentinel + "/victim", "keep");
    write_file(path("victim"), "keep");
    // These links sit inside the folder under harmless names, so checking the text of a name alone
    // would not catch them.
    fs::create_symlink(sentinel, root + "/out");
    fs::create_symlink(sentinel + "/victim", root + "/link");
    use_unit(11);

    const std::string names[] = {"../ESCAPE", "../sentinel/x", "\x01\x01", std::string("A\rB"), "/tmp/x"};
    for (const std::string &name : names) {
        EXPECT_EQ(save(name, "x"), 2) << name;
        // A name of this kind is a syntax error for saving and for loading, before any question of
        // whether a file exists.
        EXPECT_EQ(status().substr(0, 2), "33") << name;
        EXPECT_EQ(load(name), "(refused)") << name;
        EXPECT_EQ(status().substr(0, 2), "33") << name;
    }
    EXPECT_EQ(load("LINK"), "(refused)");
    EXPECT_EQ(status().substr(0, 2), "62");
    // The two directions differ: to a load the link counts as not found, but to a save its name is
    // taken, so the answer is 63 and the target keeps its contents.
    EXPECT_EQ(save("LINK", "x"), 2);
    EXPECT_EQ(status().substr(0, 2), "63");
    for (const char *listing : {"$/ETC", "$OUT", "$../sentinel/*", "$0:/*"}) {
        EXPECT_EQ(load(listing), "(refused)") << listing;
        EXPECT_EQ(status().substr(0, 2), "62") << listing;
    }
    const std::string refused[] = {"S:../VICTIM", "R:X=../VICTIM", "R:../X=LINK", "S:" + std::string("\x01\x01")};
    for (const std::string &cmd : refused) {
        EXPECT_EQ(code(cmd), 33) << cmd;
    }
    // Folder commands answer 62 here, not the 33 of scratch and rename. CD:.. is among them
    // because the unit stands at its top folder; from a subfolder the same command works.
    const std::string not_found[] = {"CD:/", "CD:..", "CD:OUT", "CD:/TMP", "MD:../X", "MD:OUT/X", "RD:../SENTINEL",
                                     "RD:../X", "RD:../VICTIM", "RD:LINK", "/:..", "CD:SUB/../.."};
    for (const std::string &cmd : not_found) {
        EXPECT_EQ(code(cmd), 62) << cmd;
    }
    EXPECT_EQ(read_file(sentinel + "/victim"), "keep");
    EXPECT_EQ(read_file(path("victim")), "keep");
    // One entry is the victim itself, so nothing was created in there through the link either.
    EXPECT_EQ(std::distance(fs::directory_iterator(sentinel), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(path("escape")));
    EXPECT_FALSE(fs::exists(path("x")));

    // With P00 saves the name only chooses the host name.
    use_unit(8);
    // Here the same name is accepted: the header keeps it whole, while the host name drops the
    // dots and the slash.
    EXPECT_EQ(save("../ESCAPE", "x"), 0);
    EXPECT_EQ(read_file(root + "/ESCAPE.P00"), p00_file("../ESCAPE", "x"));
}

TEST_F(FsDevice, SettingsAndDirectories)
{
    EXPECT_EQ(resources_set_int("FSDevice9ConvertP00", 0), 0);
    // Hiding raw files depends on P00 conversion being on, so it is refused while that is 0 and
    // accepted once it is back at 1.
    EXPECT_LT(resources_set_int("FSDevice9HideCBMFiles", 1), 0);
    EXPECT_EQ(resources_set_int("FSDevice9ConvertP00", 1), 0);
    EXPECT_EQ(resources_set_int("FSDevice9HideCBMFiles", 1), 0);
    // The start value of -1 fits neither expected answer, so a getter that stored nothing would be
    // noticed.
    int v = -1;
    resources_get_int("FSDevice11SaveP00", &v);
    EXPECT_EQ(v, 0);
    resources_get_int("FSDevice10SaveP00", &v);
    EXPECT_EQ(v, 1);

    // Hidden raw files are neither found nor listed.
    write_file(root + "/raw", "r");
    write_file(root + "/P.P00", p00_file("P", "p"));
    use_unit(9);
    EXPECT_EQ(load("RAW"), "(refused)");
    const std::string listing = load("$");
    EXPECT_EQ(listing.find("RAW"), std::string::npos);
    EXPECT_NE(listing.find("\"P\""), std::string::npos);
    // Settings belong to the process and not to the test object, so this is set back for whatever
    // runs next.
    resources_set_int("FSDevice9HideCBMFiles", 0);

    // The messages for bad unit numbers go to standard output, so it is captured around both
    // calls. The numbers 7 and 12 lie just outside the units 8 to 11.
    CaptureStdout();
    EXPECT_EQ(fsdevice_get_path(7), nullptr);
    fsdevice_set_directory("x", 12);
    const std::string log = GetCapturedStdout();
    EXPECT_NE(log.find("fsdevice_get_path() called with invalid device 7."), std::string::npos);
    EXPECT_NE(log.find("Invalid unit number 12."), std::string::npos);
    EXPECT_EQ(std::string(fsdevice_get_path(9)), root);
}

}  // namespace
