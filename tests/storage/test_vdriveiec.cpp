// The virtual drive's channels on a formatted D64: saving allocates by the BAM's order and
// interleave, the last sector's end index, reading back with end of file, replacing with "@",
// direct-access buffers, the error channel after set-up, and a unit without a disk.
#include "image_rig.h"

#include <string>
#include <vector>

#include "storage/serial.h"
#include "storage/vdrive.h"
#include "support/file_limit.h"

namespace {

// Fixture for a drive attached to an image that starts without a file system: SetUp writes the BAM
// and the first directory sector by hand. The drive is a member and the image is held apart from
// it, so a test can detach the disk and go on using the drive.
class VdriveChannels : public ImageTest {
protected:
    vdrive_t vdrive{};
    image_ptr image;

    void SetUp() override
    {
        ImageTest::SetUp();
        vdrive_init();
        const std::string file = path("c.d64");
        ASSERT_EQ(disk_image_fsimage_create(file.c_str(), DISK_IMAGE_TYPE_D64), 0);
        image = open_image(file);
        ASSERT_TRUE(image);
        vdrive_device_setup(&vdrive, 8);
        vdrive_attach_image(image.get(), 8, &vdrive);
        // The attach result is not used; the image pointer in the drive tells whether it took.
        ASSERT_EQ(vdrive.image, image.get());
        const BYTE id[2] = {'C', 'H'};
        vdrive_bam_create_empty_bam(&vdrive, "CHANNELS", id);
        // Marks every sector of the 35 tracks free, then takes back 18/0 for the BAM and 18/1 for
        // the directory. The map has to be complete before it is written to the image.
        for (unsigned int t = 1; t <= 35; t++) {
            for (unsigned int s = 0; s < vdrive_get_max_sectors(0, t); s++) {
                vdrive_bam_free_sector(0, vdrive.bam, t, s);
            }
        }
        vdrive_bam_allocate_sector(0, vdrive.bam, 18, 0);
        vdrive_bam_allocate_sector(0, vdrive.bam, 18, 1);
        ASSERT_EQ(vdrive_bam_write_bam(&vdrive), 0);
        // Link track 0 marks the last directory sector and 0xff its last used byte. The zeros
        // after them are empty entries.
        BYTE dir[256] = {0, 0xff};
        ASSERT_EQ(disk_image_write_sector(image.get(), dir, 18, 1), 0);
    }

    void TearDown() override
    {
        // The drive points to the image, so it is detached before the image is released.
        vdrive_detach_image(image.get(), 8, &vdrive);
        vdrive_device_shutdown(&vdrive);
        image.reset();
        ImageTest::TearDown();
    }

    int open(const std::string &name, unsigned int sa)
    {
        return vdrive_iec_open(&vdrive, (const BYTE *)name.data(), (unsigned int)name.size(), sa, nullptr);
    }

    // As the statuses are ORed, 0 means that each step succeeded. The steps after a refused open
    // are still made.
    int save(const std::string &name, const std::string &bytes, unsigned int sa = 1)
    {
        int st = open(name, sa);
        for (char c : bytes) {
            st |= vdrive_iec_write(&vdrive, (BYTE)c, sa);
        }
        return st | vdrive_iec_close(&vdrive, sa);
    }

    // The bytes and the status of each read until end of file.
    std::string load(const std::string &name, std::vector<int> *statuses = nullptr)
    {
        std::string out;
        if (open(name, 0) != 0) {
            return "<refused>";
        }
        for (int n = 0; n < 100000; n++) {
            BYTE b;
            int st = vdrive_iec_read(&vdrive, &b, 0);
            out.push_back((char)b);
            if (statuses != nullptr) {
                statuses->push_back(st);
            }
            if (st != 0) {
                break;
            }
        }
        vdrive_iec_close(&vdrive, 0);
        return out;
    }

    // Reads one message up to its end of file and leaves the channel open, so a second call shows
    // what follows the first message.
    std::string error_channel()
    {
        std::string out;
        for (int n = 0; n < 100; n++) {
            BYTE b;
            int st = vdrive_iec_read(&vdrive, &b, 15);
            out.push_back((char)b);
            if (st == SERIAL_ST_EOF) {
                break;
            }
        }
        return out;
    }

    std::string sector(unsigned int t, unsigned int s)
    {
        BYTE buf[256];
        EXPECT_EQ(disk_image_read_sector(image.get(), buf, t, s), 0);
        return std::string((const char *)buf, 256);
    }
};

TEST_F(VdriveChannels, ErrorChannelGivesTheVersionThenOk)
{
    vdrive_device_setup(&vdrive, 8);
    EXPECT_EQ(error_channel(), "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r");
    EXPECT_EQ(error_channel(), "00, OK,00,00\r");
}

TEST_F(VdriveChannels, SaveAllocatesNearTheBamByInterleaveAndLoadsBack)
{
    std::string data(300, '\0');
    for (size_t i = 0; i < data.size(); i++) {
        // 13 is odd, so the values repeat only after 256 bytes, and a block placed at the wrong
        // offset would not compare equal.
        data[i] = (char)(i * 13);
    }
    ASSERT_EQ(save("FILE", data), 0);
    vdrive_dir_find_first_slot(&vdrive, "FILE", 4, 0);
    const BYTE *e = vdrive_dir_find_next_slot(&vdrive);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e[SLOT_TYPE_OFFSET], 0x82);
    EXPECT_EQ(e[SLOT_FIRST_TRACK], 17);
    EXPECT_EQ(e[SLOT_FIRST_SECTOR], 0);
    EXPECT_EQ(e[SLOT_NR_BLOCKS], 2);
    // The first sector is on track 17, next to the directory track, and the second lies 10 sectors
    // further on.
    std::string first = sector(17, 0), second = sector(17, 10);
    EXPECT_EQ((BYTE)first[0], 17);
    EXPECT_EQ((BYTE)first[1], 10);
    EXPECT_EQ((BYTE)second[0], 0);
    // 300 - 254 leaves 46 bytes, stored at 2 to 47. In a last sector the second link byte is the
    // index of the last used byte, hence 47.
    EXPECT_EQ((BYTE)second[1], 47);
    EXPECT_EQ(second.substr(2, 46), data.substr(254));

    std::vector<int> statuses;
    EXPECT_EQ(load("FILE", &statuses), data);
    EXPECT_EQ(statuses.back(), SERIAL_ST_EOF);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), SERIAL_ST_EOF), 1);
}

TEST_F(VdriveChannels, EmptyAndOneByteFilesEndRight)
{
    ASSERT_EQ(save("EMPTY", ""), 0);
    std::vector<int> statuses;
    // An empty file still delivers one byte, 199, together with end of file.
    EXPECT_EQ(load("EMPTY", &statuses), std::string(1, (char)199));
    EXPECT_EQ(statuses, std::vector<int>{SERIAL_ST_EOF});

    ASSERT_EQ(save("ONE", std::string(255, 'a')), 0);  // 254 bytes in the first sector, one in the next
    vdrive_dir_find_first_slot(&vdrive, "ONE", 3, 0);
    const BYTE *e = vdrive_dir_find_next_slot(&vdrive);
    ASSERT_NE(e, nullptr);
    std::string first = sector(e[SLOT_FIRST_TRACK], e[SLOT_FIRST_SECTOR]);
    // One data byte at index 2 makes 2 the end index.
    EXPECT_EQ((BYTE)sector((BYTE)first[0], (BYTE)first[1])[1], 2);
    EXPECT_EQ(load("ONE"), std::string(255, 'a'));
}

TEST_F(VdriveChannels, ReplaceKeepsTheOldChainUntilCloseAndPlainWriteIsRefused)
{
    ASSERT_EQ(save("F", std::string(600, 'o')), 0);
    // 600 bytes take three sectors: 664 - 3.
    EXPECT_EQ(vdrive_bam_free_block_count(&vdrive), 661u);
    EXPECT_EQ(save("F", "x"), SERIAL_ST_READ_TIMEOUT);
    EXPECT_EQ(error_channel().substr(0, 2), "63");

    ASSERT_EQ(open("@:F", 1), 0);
    vdrive_iec_write(&vdrive, 'n', 1);
    // Reads on channel 0 while channel 1 is still writing the replacement. The directory entry
    // changes over only at the close.
    EXPECT_EQ(load("F"), std::string(600, 'o'));  // still the old file while the new one is written
    ASSERT_EQ(vdrive_iec_close(&vdrive, 1), 0);
    EXPECT_EQ(load("F"), "n");
    // The three old sectors are free again and the new file uses one: 661 + 3 - 1.
    EXPECT_EQ(vdrive_bam_free_block_count(&vdrive), 663u);
}

// Sectors that do not reach the image (the host disk fills up at track 17, then at track 18)
// answer 25 with their track and sector, and the file is not closed over them.
TEST_F(VdriveChannels, SectorsThatCannotBeWrittenAnswerWriteError)
{
    // The byte offset at which track 17 starts, 86016. With the file limited to it, tracks 1 to 16
    // can be written and 17/0 cannot. The other limit, 91392, lets track 17 through and stops the
    // directory on track 18.
    constexpr rlim_t track17 = 16 * 21 * 256;
    constexpr rlim_t track18 = 17 * 21 * 256;
    ASSERT_EQ(open("LOST", 1), 0);
    // 100 bytes do not fill a sector, so they stay in the buffer and the close is the first to
    // write them, under the limit set below.
    for (char c : std::string(100, 'l')) {
        vdrive_iec_write(&vdrive, (BYTE)c, 1);
    }
    {
        file_size_limit_t limit(track17);
        EXPECT_EQ(vdrive_iec_close(&vdrive, 1), SERIAL_ST_READ_TIMEOUT);
    }
    EXPECT_EQ(error_channel(), "25,WRITE ERROR,17,00\r");
    EXPECT_EQ(load("LOST"), "<refused>");

    ASSERT_EQ(save("F", std::string(600, 'o')), 0);
    {
        file_size_limit_t limit(track18);
        EXPECT_NE(save("@:F", std::string(600, 'n')), 0);
        EXPECT_EQ(error_channel(), "25,WRITE ERROR,18,01\r");
        EXPECT_NE(save("NEW", "x"), 0);
        EXPECT_EQ(error_channel(), "25,WRITE ERROR,18,01\r");
    }
    // The new data reached track 17 but the directory entry did not change, so the name still
    // leads to the old chain.
    EXPECT_EQ(load("F"), std::string(600, 'o'));
    EXPECT_EQ(load("NEW"), "<refused>");
}

TEST_F(VdriveChannels, DirectBufferWrapsAndListingRefusesWrites)
{
    ASSERT_EQ(open("#", 5), 0);
    int st = 0;
    BYTE b;
    // A fresh buffer is read from byte 1, so the 255th read delivers byte 255 with end of file,
    // and the position goes back to 1.
    for (int i = 1; i < 256; i++) {
        st = vdrive_iec_read(&vdrive, &b, 5);
        if (i < 255) {
            ASSERT_EQ(st, 0) << i;
        }
    }
    EXPECT_EQ(st, SERIAL_ST_EOF);
    EXPECT_EQ(vdrive.buffers[5].bufptr, 1u);
    vdrive_iec_close(&vdrive, 5);

    ASSERT_EQ(open("$", 0), 0);
    // The channel holds a directory listing opened for reading, so a write to it is refused and
    // channel 15 answers 60.
    EXPECT_EQ(vdrive_iec_write(&vdrive, 'x', 0), SERIAL_ST_READ_TIMEOUT);
    vdrive_iec_close(&vdrive, 0);
    EXPECT_EQ(error_channel().substr(0, 2), "60");
    EXPECT_EQ(load("NOSUCH"), "<refused>");
    EXPECT_EQ(error_channel().substr(0, 2), "62");
}

TEST_F(VdriveChannels, WithoutADiskFilesAreNotReadyButBuffersOpen)
{
    vdrive_detach_image(image.get(), 8, &vdrive);
    // The 73 of the set-up is pending until the channel has been read past it.
    error_channel();
    EXPECT_EQ(error_channel(), "00, OK,00,00\r");
    EXPECT_EQ(open("FILE", 2), SERIAL_ST_READ_TIMEOUT);
    EXPECT_EQ(error_channel(), "74,DRIVE NOT READY,18,00\r");
    // A direct-access buffer belongs to the drive, so opening one needs no disk.
    EXPECT_EQ(open("#", 3), 0);
    vdrive_iec_close(&vdrive, 3);
    vdrive.image = image.get();  // for the tear-down's detach
}

}  // namespace
