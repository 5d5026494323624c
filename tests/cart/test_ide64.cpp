// The IDE64's ATA registers on the booted machine, in the pre-version-4 protocol (every value
// through the $DE30/$DE31 latches): the error codes, a 256-sector read, the drive select of a
// channel, the upper I/O window switched off, geometry headers, and sectors written in place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "frame/resources.h"
#include "support/test_files.h"
#include "cart_machine.h"

namespace {

// The registers sit at $DE20 plus these offsets, so CONTROL is $DE2E. STATUS doubles as the
// command register: a store to it starts a command, which is why it is written after the
// parameters.
constexpr WORD BASE = 0xde20;
enum { DATA, ERROR, COUNT, SECTOR, CYL_LO, CYL_HI, DEVHEAD, STATUS, CONTROL = 0x0e };

class Ide64 : public CartMachine {
protected:
    static void SetUpTestSuite()
    {
        start_machine("ide64");
    }

    void SetUp() override
    {
        CartMachine::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // GeometryHeaders turns this off, so it is set again before each test.
        resources_set_int("IDE64AutodetectSize", 1);
        rom = file("ide64.bin", std::string(16384, '\x5a'));
    }

    void TearDown() override
    {
        cartridge_detach_image(39);
    }

    // Sector n of an image filled with bytes n & 0xff, with n as the first word.
    static std::string sectors(int count)
    {
        // The number is stored low byte first, so word() returns it directly: sector 300 begins
        // with $2C $01.
        std::string data;
        for (int n = 0; n < count; n++) {
            std::string s(512, (char)(n & 0xff));
            s[0] = (char)(n & 0xff);
            s[1] = (char)(n >> 8);
            data += s;
        }
        return data;
    }

    // The image is named before the cartridge is attached. A failed ASSERT here only leaves
    // attach(); the calling test runs on.
    void attach(const std::string &image)
    {
        ASSERT_EQ(resources_set_string("IDE64Image1", image.c_str()), 0);
        ASSERT_EQ(cartridge_attach_image(39, rom.c_str()), 0);
        // The power-up state a reset would give: an earlier test may have hidden the window.
        cartridge_init_config();
    }

    // The latch must be loaded first, because the store to the register is what hands the byte
    // over. The 0 stored there is only a trigger.
    static void set(int reg, BYTE value)
    {
        mem_store(0xde30, value);
        mem_store((WORD)(BASE + reg), 0);
    }

    // The first read moves the register into the latch and its own result is dropped; the value is
    // then fetched from $DE30.
    static BYTE get(int reg)
    {
        mem_read((WORD)(BASE + reg));
        return mem_read(0xde30);
    }

    // One access to the data register fetches a whole word into both latches, so each call uses up
    // one of the 256 words of a sector.
    static WORD word()
    {
        mem_read(BASE);
        BYTE lo = mem_read(0xde30);
        return (WORD)(lo | mem_read(0xde31) << 8);
    }

    static void put(WORD w)
    {
        mem_store(0xde30, (BYTE)w);
        mem_store(0xde31, (BYTE)(w >> 8));
        mem_store(BASE, 0);
    }

    // Addresses drive 0 with a 28-bit sector number: 300 ($12C) puts $2C in SECTOR and $01 in
    // CYL_LO. A count of 0 asks for 256 sectors.
    static void lba(unsigned int n, BYTE count, BYTE command)
    {
        set(DEVHEAD, (BYTE)(0xe0 | ((n >> 24) & 0x0f)));
        set(CYL_HI, (BYTE)(n >> 16));
        set(CYL_LO, (BYTE)(n >> 8));
        set(SECTOR, (BYTE)n);
        set(COUNT, count);
        set(STATUS, command);
    }

    // Fills 128 bytes, that is words 0 to 63. The other 192 words are still read, so that the
    // transfer is finished before the next command.
    static void identify(BYTE *words128)
    {
        set(STATUS, 0xec);
        for (int i = 0; i < 256; i++) {
            WORD w = word();
            if (i < 64) {
                words128[2 * i] = (BYTE)w;
                words128[2 * i + 1] = (BYTE)(w >> 8);
            }
        }
    }

    static WORD id_word(const BYTE *id, int n)
    {
        return (WORD)(id[2 * n] | id[2 * n + 1] << 8);
    }

    std::string rom;
};

TEST_F(Ide64, ErrorCodes)
{
    // The capacity is 256 * 4 * 16 = 16384 sectors, but the file holds 300. LBA $4000 is therefore
    // an unknown address (error $10), while $3FFF and $12C = 300 are valid addresses with no data
    // behind them ($44). $12B = 299 is the last that reads.
    attach(file("short.img", sectors(300)));
    const struct {
        const char *what;
        BYTE devhead, sector, cyl_lo, cyl_hi, command;
        BYTE error, status;
    } cases[] = {
        {"LBA at the capacity", 0xe0, 0x00, 0x40, 0x00, 0x20, 0x10, 0x51},
        {"last LBA of the capacity, past the image", 0xe0, 0xff, 0x3f, 0x00, 0x20, 0x44, 0x51},
        {"CHS sector 0", 0xa0, 0x00, 0x00, 0x00, 0x20, 0x10, 0x51},
        {"CHS head 4", 0xa4, 0x01, 0x00, 0x00, 0x20, 0x10, 0x51},
        {"CHS cylinder 256", 0xa0, 0x01, 0x00, 0x01, 0x30, 0x10, 0x51},
        {"unknown command", 0xe0, 0x00, 0x00, 0x00, 0x50, 0x04, 0x51},
        {"read past the end", 0xe0, 0x2c, 0x01, 0x00, 0x20, 0x44, 0x51},
        {"last sector of the image", 0xe0, 0x2b, 0x01, 0x00, 0x20, 0x01, 0x58},
        {"CHS sector 16 of head 3", 0xa3, 0x10, 0x00, 0x00, 0x20, 0x01, 0x58},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Device control takes the written byte itself, not the latch.
        mem_store(BASE + CONTROL, 0x04);
        // Setting and clearing bit 2 is a soft reset. It also drops the unread sector that a
        // successful case leaves waiting.
        mem_store(BASE + CONTROL, 0x00);
        EXPECT_EQ(get(STATUS), 0x50) << "soft reset";
        set(DEVHEAD, c.devhead);
        set(CYL_HI, c.cyl_hi);
        set(CYL_LO, c.cyl_lo);
        set(SECTOR, c.sector);
        set(COUNT, 1);
        set(STATUS, c.command);
        EXPECT_EQ(get(STATUS), c.status);
        EXPECT_EQ(get(ERROR), c.error);
    }
    // No reset follows the last case, so its sector is still waiting here.
    EXPECT_EQ(word(), 63) << "the last case reads LBA (0 * 4 + 3) * 16 + 16 - 1";
}

TEST_F(Ide64, SectorCountZeroReadsTwoHundredFiftySixSectors)
{
    attach(file("long.img", sectors(300)));
    lba(10, 0, 0x20);
    for (int n = 0; n < 256; n++) {
        ASSERT_EQ(get(STATUS) & 0x08, 0x08) << n;
        ASSERT_EQ(word(), 10 + n);
        // Starts at 1 because the check above has already taken word 0. Sectors 10 to 265 are
        // read, so from n = 246 on the number also needs the high latch.
        for (int i = 1; i < 256; i++) {
            word();
        }
    }
    EXPECT_EQ(get(STATUS), 0x50);
    EXPECT_EQ(get(ERROR), 0x01);
}

TEST_F(Ide64, DriveWithoutImageIgnoresCommandsButTakesTheRegisters)
{
    attach(file("one.img", sectors(4)));
    set(DEVHEAD, 0xf0);
    set(COUNT, 7);
    set(STATUS, 0xec);
    EXPECT_EQ(get(STATUS), 0x50);
    EXPECT_EQ(get(COUNT), 7);
    set(DEVHEAD, 0xe0);
    // The count written while drive 1 was selected is seen from drive 0 too: the two drives of a
    // channel share the registers.
    EXPECT_EQ(get(COUNT), 7);
    set(STATUS, 0xec);
    EXPECT_EQ(get(STATUS), 0x58);
    // The second channel's drives have no images either.
    mem_store(0xde29, 0);
    set(STATUS, 0xec);
    EXPECT_EQ(get(STATUS), 0x50);
    mem_store(0xde28, 0);
    // The IDENTIFY data of the first channel is still waiting, untouched by the command sent to
    // the second.
    EXPECT_EQ(get(STATUS), 0x58);
}

TEST_F(Ide64, ControlBitZeroHidesTheUpperWindow)
{
    attach(file("one.img", sectors(4)));
    EXPECT_EQ(mem_read(0xde80), 0x5a);
    EXPECT_EQ(mem_read(0x8000), 0x5a);
    EXPECT_EQ(mem_read(0xde32), 0x12) << "earlier hardware, bank 0, 8 KiB";
    mem_store(0xdefb, 0x01);
    EXPECT_NE(mem_read(0xde80), 0x5a);
    EXPECT_NE(mem_read(0x8000), 0x5a);
    // Only bit 0 differs from the $12 read before the window was hidden.
    EXPECT_EQ(mem_read(0xde32), 0x10 | 0x00 | 0x02 | 0x01) << "off";
    mem_store(0xdefd, 0);
    EXPECT_NE(mem_read(0x8000), 0x5a) << "the mapping registers are hidden too";
    set(COUNT, 9);
    EXPECT_EQ(get(COUNT), 9);
    lba(2, 1, 0x20);
    EXPECT_EQ(word(), 2);
}

TEST_F(Ide64, GeometryHeaders)
{
    std::string chs = sectors(200);
    chs.replace(0, 9, "C64-IDE V");
    // Bytes 16 and 17 hold the last cylinder, high byte first, and byte 18 the last head, so 99
    // and 3 mean 100 cylinders and 4 heads. Byte 19 is the sector count itself.
    chs[16] = 0;
    chs[17] = 99;
    chs[18] = 3;
    chs[19] = 32;
    attach(file("chs.img", chs));
    BYTE id[128];
    identify(id);
    EXPECT_EQ(id_word(id, 1), 100);
    EXPECT_EQ(id_word(id, 3), 4);
    EXPECT_EQ(id_word(id, 6), 32);
    // 100 * 4 * 32 = 12800 comes from the header; the file has only 200 sectors.
    EXPECT_EQ(id_word(id, 57) | id_word(id, 58) << 16, 12800);
    int cylinders = 0;
    resources_get_int("IDE64Cylinders", &cylinders);
    EXPECT_EQ(cylinders, 100);
    // Cylinder 1, head 2, sector 3: (1 * 4 + 2) * 32 + 3 - 1.
    set(DEVHEAD, 0xa2);
    set(CYL_HI, 0);
    set(CYL_LO, 1);
    set(SECTOR, 3);
    set(COUNT, 1);
    set(STATUS, 0x20);
    EXPECT_EQ(word(), 194);

    cartridge_detach_image(39);
    resources_set_int("IDE64AutodetectSize", 0);
    attach(file("chs.img", chs));
    identify(id);
    // The same file with detection off: its header no longer counts and the geometry is 256 * 4 *
    // 16 = 16384 sectors.
    EXPECT_EQ(id_word(id, 54), 256);
    EXPECT_EQ(id_word(id, 55), 4);
    EXPECT_EQ(id_word(id, 56), 16);
    EXPECT_EQ(id_word(id, 57) | id_word(id, 58) << 16, 16384);
}

TEST_F(Ide64, MissingImageIsCreatedAndWrittenInPlace)
{
    std::string path = dir + "/new.img";
    // A file left by an earlier run would hide whether attaching creates one.
    unlink(path.c_str());
    attach(path);
    auto write_sector = [](unsigned int n, BYTE fill) {
        lba(n, 1, 0x30);
        for (int i = 0; i < 256; i++) {
            put((WORD)(fill | fill << 8));
        }
        EXPECT_EQ(get(STATUS), 0x50);
        EXPECT_EQ(get(ERROR), 0x01);
    };
    write_sector(5, 0xa5);
    std::string data = read_file(path);
    // Writing sector 5 makes the file 6 * 512 = 3072 bytes long, with sectors 0 to 4 (2560 bytes)
    // reading as zeros.
    ASSERT_EQ(data.size(), 3072u);
    EXPECT_EQ(data.substr(0, 2560), std::string(2560, '\0'));
    EXPECT_EQ(data.substr(2560), std::string(512, '\xa5'));
    write_sector(1, 0x3c);
    data = read_file(path);
    ASSERT_EQ(data.size(), 3072u) << "a write before the end cuts nothing";
    EXPECT_EQ(data.substr(512, 512), std::string(512, '\x3c'));
    EXPECT_EQ(data.substr(2560), std::string(512, '\xa5'));
    // Read back through the drive.
    lba(5, 1, 0x20);
    EXPECT_EQ(word(), 0xa5a5);
    // Reopened: the file is kept as it is.
    ASSERT_EQ(resources_set_string("IDE64Image1", path.c_str()), 0);
    EXPECT_EQ(read_file(path).size(), 3072u);
}

// The clock's RAM starts as IDE64Config names it, padded with "@" (zero nibbles); the port
// answers only with $DEFB bit 1 set.
TEST_F(Ide64, ClockRamFromTheSetting)
{
    // Each letter gives its low four bits, high nibble first: J ($4A) and E ($45) make $A5, A and
    // B make $12.
    ASSERT_EQ(resources_set_string("IDE64Config", "JEAB"), 0);
    attach(file("one.img", sectors(4)));
    auto ram_byte = [](int n) {
        mem_store(0xdefb, 0x00);
        // Raising bit 1 after clearing it begins a new serial exchange, so each call starts with a
        // fresh command.
        mem_store(0xdefb, 0x02);
        // Bit 0 marks a read and the RAM address starts at bit 1: n = 1 gives $C3. Command and
        // data both travel lowest bit first.
        BYTE command = (BYTE)(0xc1 | n << 1);
        for (int i = 0; i < 8; i++) {
            mem_store(0xde5f, (command >> i) & 1);
        }
        BYTE v = 0;
        for (int i = 0; i < 8; i++) {
            v = (BYTE)(v | (mem_read(0xde5f) & 1) << i);
        }
        return v;
    };
    EXPECT_EQ(ram_byte(0), 0xa5);
    EXPECT_EQ(ram_byte(1), 0x12);
    EXPECT_EQ(ram_byte(2), 0x00);
    EXPECT_EQ(ram_byte(30), 0x00);
    // SetUp does not touch this setting, so the test puts it back itself.
    resources_set_string("IDE64Config", "");
}

// A write the host cannot complete is an error, also when only the flush finds it out.
TEST_F(Ide64, FailedFlushIsAFailedWrite)
{
    // On Linux this device opens normally but fails writes for lack of space; with buffered output
    // that may show only at the flush.
    attach("/dev/full");
    lba(0, 1, 0x30);
    for (int i = 0; i < 256; i++) {
        put(0x1234);
    }
    // Checked after the 256th word, when the sector is complete and has to reach the host.
    EXPECT_EQ(get(STATUS), 0x51);
    EXPECT_EQ(get(ERROR), 0x44);
}

}  // namespace
