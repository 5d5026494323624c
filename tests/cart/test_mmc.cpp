// The SPI card over a FAT16 image that dosfstools made: reset answers, framing, block reads in
// both trigger modes and both addressings, the identity, block writes, and the refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cart/mmc.h"
#include "support/test_files.h"

namespace {

// Fixture around the one card the mmc functions keep as global state. The suite builds an image
// once and keeps its bytes in pristine; each test starts from a file rewritten with them, an SD
// card and a CMD0 reset. SetUp does not set the trigger mode, so a test whose reads depend on it
// sets it first.
class Mmc : public testing::Test {
protected:
    static inline std::string dir;
    static inline std::string image;
    static inline std::string pristine;

    static void SetUpTestSuite()
    {
        // mkdtemp overwrites the X's in place, so the template must be a writable array.
        char tmpl[] = "/tmp/zuvo-mmc-XXXXXX";
        dir = mkdtemp(tmpl);
        image = dir + "/card.img";
        // mkfs.vfat counts in 1 KiB blocks, so 16384 makes a 16 MiB image.
        std::string cmd = "cd '" + dir + "' && mkfs.vfat -C -F 16 -i 5A55564F card.img 16384 > /dev/null 2>&1"
                          + " && printf 'HELLO FROM THE CARD\\r\\n' > hello.txt && mcopy -i card.img hello.txt ::HELLO.TXT";
        // If any step of the chain fails, pristine stays empty, which SetUp takes as the sign to
        // skip.
        if (system(cmd.c_str()) == 0) {
            pristine = read_file(image);
        }
    }

    static void TearDownTestSuite()
    {
        mmc_close_card_image();
        std::string cmd = "rm -rf '" + dir + "'";
        (void)system(cmd.c_str());
    }

    void SetUp() override
    {
        if (pristine.empty()) {
            GTEST_SKIP() << "needs mkfs.vfat and mcopy (dosfstools, mtools)";
        }
        ASSERT_TRUE(write_file(image, pristine));
        mmc_set_card_type(MMC_CARD_SD);
        ASSERT_EQ(mmc_open_card_image(image.c_str(), 1), 0);
        reset_card();
    }

    void TearDown() override
    {
        mmc_close_card_image();
    }

    static void send(std::initializer_list<int> bytes)
    {
        for (int b : bytes) {
            spi_mmc_data_write((BYTE)b);
        }
    }

    // The idle byte, the command, the argument, a CRC, and the bytes the command waits for.
    static void command(BYTE cmd, DWORD arg)
    {
        // A command byte is 0x40 plus the command's number, so 0x51 is CMD17. The argument goes
        // high byte first: 0x1000 is sent as 0, 0, 0x10, 0. The CRC 0x95 is right only for CMD0
        // with argument 0, yet it goes out with every command.
        send({0xff, cmd, (int)(arg >> 24), (int)(arg >> 16) & 0xff, (int)(arg >> 8) & 0xff, (int)arg & 0xff, 0x95});
        int after = cmd == 0x40 ? 1 : (cmd == 0x48 || cmd == 0x49 || cmd == 0x4a || cmd == 0x50) ? 2 : 3;
        for (int i = 0; i < after; i++) {
            spi_mmc_data_write(0xff);
        }
    }

    static void reset_card(void)
    {
        command(0x40, 0);
        ASSERT_EQ(mmc_state(), MMC_STATE_RESET);
    }

    // The token, the block and its CRC: the card takes commands again.
    static void finish_write(void)
    {
        spi_mmc_data_write(0xfe);
        for (DWORD i = 0; i < mmc_block_length() + 2; i++) {
            spi_mmc_data_write(0);
        }
        // This read is part of the protocol as well as a check: a finished write stays in
        // MMC_STATE_WRITE_DONE until the data register is read.
        EXPECT_EQ(spi_mmc_data_read(), 0xff);
    }

    // Each read moves the card's answer on, so n must cover the lead bytes as well as the data.
    static std::vector<BYTE> reads(size_t n)
    {
        std::vector<BYTE> v;
        for (size_t i = 0; i < n; i++) {
            v.push_back(spi_mmc_data_read());
        }
        return v;
    }

    static std::vector<BYTE> sector(const std::string &data, size_t offset, size_t n = 512)
    {
        return std::vector<BYTE>(data.begin() + (long)offset, data.begin() + (long)(offset + n));
    }

    static std::vector<BYTE> cat(std::initializer_list<std::vector<BYTE>> parts)
    {
        std::vector<BYTE> v;
        for (const auto &p : parts) {
            v.insert(v.end(), p.begin(), p.end());
        }
        return v;
    }
};

TEST_F(Mmc, ResetAnswersAndIdleBytesNeverStartACommand)
{
    EXPECT_EQ(reads(7), (std::vector<BYTE>{0, 1, 1, 0, 1, 1, 0}));
    for (int i = 0; i < 300; i++) {
        spi_mmc_data_write(0xff);
    }
    EXPECT_EQ(mmc_state(), MMC_STATE_RESET);
    // The answer repeats 0, 1, 1. Seven reads ended on a 0, so the next are 1, 1, 0, 1, 1: the 300
    // idle bytes did not move the position.
    EXPECT_EQ(reads(5), (std::vector<BYTE>{1, 1, 0, 1, 1}));
    // Only CMD17 may come without its idle byte.
    send({0x50, 0, 0, 1, 0, 0x95, 0xff, 0xff});
    EXPECT_EQ(mmc_state(), MMC_STATE_RESET);
    // Had the card taken the command, the length would now be 0x100, that is 256.
    EXPECT_EQ(mmc_block_length(), 512u);
}

TEST_F(Mmc, BlockReadsInBothAddressingsAndTriggerModes)
{
    // The sector at $1000 (dd bs=512 skip=8 count=1) and the boot sector.
    const std::vector<BYTE> want = sector(pristine, 0x1000);
    struct row_t {
        int type;
        DWORD arg;
        int mode;
    } rows[] = {{MMC_CARD_SD, 0x1000, 1}, {MMC_CARD_AUTO, 0x1000, 0}, {MMC_CARD_SDHC, 8, 1}, {MMC_CARD_SDHC, 8, 0},
                {MMC_CARD_MMC, 0x1000, 1}};
    for (const row_t &r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " mode " << r.mode);
        mmc_set_card_type(r.type);
        reset_card();
        spi_mmc_trigger_mode_write((BYTE)r.mode);
        command(0x51, r.arg);
        ASSERT_EQ(mmc_state(), MMC_STATE_REPLY);
        if (r.mode == 1) {
            // 520 reads are two lead bytes, 512 of data and six after them. Mode 0 gives one lead
            // byte less.
            EXPECT_EQ(reads(520), cat({{0xfe, 0xfe}, want, {0, 1, 0, 0, 0, 0}}));
        } else {
            // The status bytes take the place of the block's last byte.
            EXPECT_EQ(reads(516), cat({{0xfe}, sector(pristine, 0x1000, 511), {0, 1, 1, 1}}));
        }
    }
    mmc_set_card_type(MMC_CARD_SD);
    reset_card();
    spi_mmc_trigger_mode_write(1);
    // CMD17 without the idle byte in front.
    send({0x51, 0, 0, 0, 0, 0x95, 0xff, 0xff, 0xff});
    std::vector<BYTE> boot = reads(514);
    // Two lead bytes come before the data, so indexes 512 and 513 are offsets 510 and 511 of the
    // boot sector, where its 55 AA signature stands.
    EXPECT_EQ(boot[512], 0x55);
    EXPECT_EQ(boot[513], 0xaa);
}

TEST_F(Mmc, SdhcBlockNumbersTheCardCannotHoldAreErrors)
{
    mmc_set_card_type(MMC_CARD_SDHC);
    // Times 512, each of these is a multiple of 2^32: 0x00800000 gives exactly 2^32. An offset cut
    // to 32 bits would be 0 and quietly reach the boot sector.
    for (DWORD arg : {0x00800000u, 0x01000000u, 0x80000000u}) {
        reset_card();
        command(0x51, arg);
        EXPECT_EQ(mmc_state(), MMC_STATE_ERROR) << arg;
        command(0x58, arg);
        EXPECT_EQ(mmc_state(), MMC_STATE_WRITE_NOWHERE) << arg;
        // The refused write still takes its whole block. The block is all zeros, so landing at
        // offset 0 would wipe the boot sector and show in the comparison below.
        finish_write();
        EXPECT_TRUE(read_file(image) == pristine);
    }
}

TEST_F(Mmc, IdentityAfterUnreadAnswersAndTheOtherReplies)
{
    spi_mmc_trigger_mode_write(1);
    command(0x48, 0);
    command(0x7a, 0);
    command(0x4a, 0);
    // Only CMD10's reply is left, two lead bytes and 16 of identity; the unread answers to CMD8
    // and CMD58 are gone.
    EXPECT_EQ(reads(18), (std::vector<BYTE>{0xfe, 0xfe, 0, 0, 0, 0, 0x16, 9, 3, 5, 0x32, 0x33, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(reads(2), (std::vector<BYTE>{0, 0}));

    // CMD8 answers one position on; CMD58 tells SDHC by $C0. CMD10 first empties the ring.
    struct row_t {
        int type;
        BYTE cmd;
        std::vector<BYTE> want;
    } rows[] = {{MMC_CARD_SD, 0x48, {0xfe, 1, 2, 3, 4, 0}}, {MMC_CARD_MMC, 0x48, {0xfe, 0xfe, 0, 0, 0, 0}},
                {MMC_CARD_SDHC, 0x7a, {0xfe, 0xfe, 0, 0xc0, 0, 0}}, {MMC_CARD_SD, 0x7a, {0xfe, 0xfe, 0, 0x80, 0, 0}},
                {MMC_CARD_SD, 0x77, {0xfe, 0xfe, 1, 0, 0, 0}}};
    for (const row_t &r : rows) {
        mmc_set_card_type(r.type);
        command(0x4a, 0);
        // Takes the whole identity reply, so the six reads below start at the answer under test.
        reads(18);
        command(r.cmd, 0);
        EXPECT_EQ(reads(6), r.want) << (int)r.cmd << " type " << r.type;
    }
}

TEST_F(Mmc, BlockWriteLandsAtItsOffset)
{
    std::vector<int> data;
    for (int i = 0; i < 512; i++) {
        // Neighbouring bytes differ (3, 10, 17 and so on), so a block shifted by one byte would
        // not match.
        data.push_back((i * 7 + 3) & 0xff);
    }
    command(0x58, 0x2000);
    EXPECT_EQ(mmc_state(), MMC_STATE_WRITE);
    // Bytes before the start token are not data.
    send({0xff, 0x12, 0xfe});
    for (int b : data) {
        spi_mmc_data_write((BYTE)b);
    }
    send({0x11, 0x22});
    EXPECT_EQ(mmc_state(), MMC_STATE_WRITE_DONE);
    EXPECT_EQ(spi_mmc_data_read(), 0xff);
    EXPECT_EQ(mmc_state(), MMC_STATE_IDLE);
    // The card is still open here, so the block must reach the file without waiting for a close.
    std::string now = read_file(image);
    ASSERT_EQ(now.size(), pristine.size());
    for (int i = 0; i < 512; i++) {
        ASSERT_EQ((BYTE)now[0x2000 + i], data[i]) << i;
    }
    EXPECT_EQ(now.substr(0, 0x2000), pristine.substr(0, 0x2000));
    EXPECT_EQ(now.substr(0x2200), pristine.substr(0x2200));
}

TEST_F(Mmc, ABlockWriteWhoseImageGoesAwayGoesNowhere)
{
    command(0x58, 0);
    ASSERT_EQ(mmc_state(), MMC_STATE_WRITE);
    spi_mmc_data_write(0xfe);
    // A failed open in the middle of a write also drops the image that was open; the card then
    // counts off the remaining 512 data and 2 CRC bytes without storing them.
    ASSERT_EQ(mmc_open_card_image((dir + "/missing.img").c_str(), 1), 1);
    EXPECT_EQ(mmc_state(), MMC_STATE_WRITE_NOWHERE);
    for (int i = 0; i < 514; i++) {
        spi_mmc_data_write(0x34);
    }
    EXPECT_EQ(spi_mmc_data_read(), 0xff);
    EXPECT_TRUE(read_file(image) == pristine);
}

TEST_F(Mmc, NoCardAndBlocksTheRingCannotHold)
{
    mmc_close_card_image();
    // This line is active low: 1 means no card, 0 a card. The write-enable answer is the other way
    // round, 1 for writable.
    EXPECT_EQ(spi_mmc_card_inserted(), 1);
    reset_card();
    spi_mmc_trigger_mode_write(0);
    command(0x51, 0);
    EXPECT_EQ(mmc_state(), MMC_STATE_ERROR);
    EXPECT_EQ(reads(4), (std::vector<BYTE>{0xfe, 0, 0, 0}));
    EXPECT_EQ(mmc_open_card_image(nullptr, 1), 1);
    EXPECT_EQ(mmc_open_card_image((dir + "/missing.img").c_str(), 1), 1);
    EXPECT_EQ(spi_mmc_card_inserted(), 1);

    ASSERT_EQ(mmc_open_card_image(image.c_str(), 1), 0);
    // 4096 is the first length that does not fit. Adding to 0xffffffff wraps in 32 bits, so a
    // limit check that adds first could let it through. CMD16 accepts all three lengths; the read
    // is what fails.
    for (DWORD length : {4096u, 8192u, 0xffffffffu}) {
        reset_card();
        command(0x50, length);
        EXPECT_EQ(mmc_block_length(), length);
        command(0x51, 0);
        EXPECT_EQ(mmc_state(), MMC_STATE_ERROR) << length;
        EXPECT_EQ(spi_mmc_data_read(), 0xfe);
        EXPECT_EQ(spi_mmc_data_read(), 0);
    }
    // The largest block the ring holds still reads.
    reset_card();
    spi_mmc_trigger_mode_write(1);
    command(0x50, 4095);
    command(0x51, 0);
    EXPECT_EQ(mmc_state(), MMC_STATE_REPLY);
    EXPECT_EQ(reads(4097), cat({{0xfe, 0xfe}, sector(pristine, 0, 4095)}));
}

// Root writes a 0444 file anyway: the child drops to user 65534.
TEST_F(Mmc, ReadOnlyImageShowsItAndKeepsItsBytes)
{
    mmc_close_card_image();
    ASSERT_EQ(chmod(image.c_str(), 0444), 0);
    // mkdtemp makes the directory with mode 0700, which would keep user 65534 from reaching the
    // image at all.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group must go first: once the user ID is dropped, the process may no longer change
        // its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        // Write access is asked for, but a read-only file still opens, as a write-protected card.
        // The exit codes tell the parent which step failed: 2 dropping root, 3 this one, 4 the
        // write's closing answer. _exit keeps the child out of the test framework's own shutdown.
        if (mmc_open_card_image(image.c_str(), 1) != 0 || spi_mmc_card_write_enabled() != 0
            || spi_mmc_card_inserted() != 0) {
            _exit(3);
        }
        command(0x40, 0);
        command(0x58, 0);
        spi_mmc_data_write(0xfe);
        for (int i = 0; i < 514; i++) {
            spi_mmc_data_write(0xa5);
        }
        _exit(spi_mmc_data_read() == 0xff ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Waits until the child has ended, so the file is read-only for its whole run, and comes
    // before the assertions, so a failure cannot leave it that way for the next SetUp to rewrite.
    chmod(image.c_str(), 0644);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(read_file(image) == pristine);
    ASSERT_EQ(mmc_open_card_image(image.c_str(), 1), 0);
    EXPECT_EQ(spi_mmc_card_write_enabled(), 1);
    // Opening again without a close replaces the card; a second argument of 0 write-protects it
    // even though the file is writable.
    ASSERT_EQ(mmc_open_card_image(image.c_str(), 0), 0);
    EXPECT_EQ(spi_mmc_card_write_enabled(), 0);
}

}  // namespace
