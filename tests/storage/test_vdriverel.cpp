// Relative files on images the virtual drive formats itself: the layout a new file gets, records
// written, positioned and read through the channel and the P command, growth across blocks, side
// sectors and groups up to the format's limits, write protection, and damaged side sectors.
#include "image_rig.h"

#include <cstring>
#include <string>
#include <vector>

#include "storage/cbmdos.h"
#include "storage/serial.h"
#include "storage/vdrive.h"
#include "storage/vdriverel.h"

namespace {

class RelFiles : public ImageTest {
protected:
    vdrive_t *vdrive = nullptr;
    std::string file;

    void TearDown() override
    {
        if (vdrive != nullptr) {
            EXPECT_EQ(vdrive_internal_close_disk_image(vdrive), 0);
        }
        ImageTest::TearDown();
    }

    void format(unsigned int type, const char *name = "d.d64")
    {
        vdrive_init();
        file = path(name);
        ASSERT_EQ(vdrive_internal_create_format_disk_image(file.c_str(), "REL,RF", type), 0);
        reopen(0);
    }

    void reopen(unsigned int read_only)
    {
        if (vdrive != nullptr) {
            ASSERT_EQ(vdrive_internal_close_disk_image(vdrive), 0);
        }
        vdrive = vdrive_internal_open_fsimage(file.c_str(), read_only);
        ASSERT_NE(vdrive, nullptr);
        status();  // the 73 of the set-up
    }

    std::string status()
    {
        std::string out;
        for (int n = 0; n < 300; n++) {
            BYTE b;
            int st = vdrive_iec_read(vdrive, &b, 15);
            out.push_back((char)b);
            if (st == SERIAL_ST_EOF) {
                break;
            }
        }
        vdrive_iec_close(vdrive, 15);
        return out;
    }

    static std::string rel_name(const std::string &name, unsigned int length)
    {
        return name + ",L," + std::string(1, (char)length);
    }

    int open(const std::string &name, unsigned int sa = 2)
    {
        return vdrive_iec_open(vdrive, (const BYTE *)name.data(), (unsigned int)name.size(), sa, nullptr);
    }

    int close(unsigned int sa = 2)
    {
        return vdrive_iec_close(vdrive, sa);
    }

    int position(unsigned int record, unsigned int pos = 1, unsigned int sa = 2)
    {
        const std::string cmd = {'P', (char)(96 + sa), (char)(record & 0xff), (char)(record >> 8), (char)pos};
        return vdrive_command_execute(vdrive, (const BYTE *)cmd.data(), (unsigned int)cmd.size());
    }

    // One transfer, as PRINT# makes it: the bytes, then the listen that ends it.
    int put(const std::string &bytes, unsigned int sa = 2)
    {
        int st = 0;
        for (char c : bytes) {
            st |= vdrive_iec_write(vdrive, (BYTE)c, sa);
        }
        vdrive_rel_listen(vdrive, sa);
        return st;
    }

    // Bytes up to and including the first one that comes with a status.
    std::string get(unsigned int sa = 2, int *last_status = nullptr)
    {
        std::string out;
        int st = 0;
        for (int n = 0; n < 600; n++) {
            BYTE b;
            st = vdrive_iec_read(vdrive, &b, sa);
            out.push_back((char)b);
            if (st != 0) {
                break;
            }
        }
        if (last_status != nullptr) {
            *last_status = st;
        }
        return out;
    }

    std::string record_at(unsigned int record, unsigned int sa = 2)
    {
        EXPECT_EQ(position(record, 1, sa), 0);
        return get(sa);
    }

    std::vector<BYTE> sector(unsigned int t, unsigned int s)
    {
        std::vector<BYTE> buf(256);
        EXPECT_EQ(disk_image_read_sector(vdrive->image, buf.data(), t, s), 0);
        return buf;
    }

    void patch(unsigned int t, unsigned int s, unsigned int index, BYTE value)
    {
        std::vector<BYTE> buf = sector(t, s);
        buf[index] = value;
        ASSERT_EQ(disk_image_write_sector(vdrive->image, buf.data(), t, s), 0);
    }

    // The entry of a name, as the directory holds it, and where it lies.
    std::vector<BYTE> entry(const std::string &name, unsigned int *dir_t = nullptr, unsigned int *dir_s = nullptr,
                            int *slot = nullptr)
    {
        vdrive_dir_find_first_slot(vdrive, name.c_str(), (int)name.size(), 0);
        const BYTE *e = vdrive_dir_find_next_slot(vdrive);
        if (e == nullptr) {
            return {};
        }
        if (dir_t != nullptr) {
            *dir_t = vdrive->Curr_track;
            *dir_s = vdrive->Curr_sector;
            *slot = vdrive->SlotNumber;
        }
        return std::vector<BYTE>(e, e + 32);
    }

    void patch_entry(const std::string &name, unsigned int index, BYTE value)
    {
        unsigned int t, s;
        int slot;
        ASSERT_FALSE(entry(name, &t, &s, &slot).empty());
        patch(t, s, 32 * slot + index, value);
    }

    static unsigned int blocks(const std::vector<BYTE> &e)
    {
        return e[SLOT_NR_BLOCKS] | (e[SLOT_NR_BLOCKS + 1] << 8);
    }

    static std::string numbered(unsigned int r)
    {
        std::string text = "R";
        text += std::to_string(r);
        text += '\r';
        return text;
    }

    // A file of length 254, so that record n is data block n, each holding its number's text.
    void numbered_file(const std::string &name, unsigned int records)
    {
        ASSERT_EQ(open(rel_name(name, 254)), 0);
        for (unsigned int r = records; r >= 1; r--) {
            position(r);
            put(numbered(r));
        }
        close();
    }
};

TEST_F(RelFiles, NewFileHasOneBlockOfTwoRecordsAndOneSideSector)
{
    format(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(open(rel_name("DATA", 100)), 0);
    EXPECT_EQ(vdrive->buffers[2].record_max, 2u);
    close();
    const std::vector<BYTE> e = entry("DATA");
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[SLOT_TYPE_OFFSET], 0x84);
    EXPECT_EQ(e[SLOT_RECORD_LENGTH], 100);
    EXPECT_EQ(blocks(e), 2u);
    EXPECT_EQ(vdrive_bam_free_block_count(vdrive), 662u);
    // The data block: two records of $FF and zeros, the third begun, byte 1 at the second's end.
    const std::vector<BYTE> data = sector(e[SLOT_FIRST_TRACK], e[SLOT_FIRST_SECTOR]);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 201);
    EXPECT_EQ(data[2], 0xff);
    EXPECT_EQ(data[3], 0);
    EXPECT_EQ(data[102], 0xff);
    EXPECT_EQ(data[202], 0xff);
    EXPECT_EQ(data[255], 0);
    const std::vector<BYTE> ss = sector(e[SLOT_SIDE_TRACK], e[SLOT_SIDE_SECTOR]);
    const std::vector<BYTE> want = {0, 17, 0, 100, e[SLOT_SIDE_TRACK], e[SLOT_SIDE_SECTOR]};
    EXPECT_EQ(std::vector<BYTE>(ss.begin(), ss.begin() + 6), want);
    EXPECT_EQ(ss[16], e[SLOT_FIRST_TRACK]);
    EXPECT_EQ(ss[17], e[SLOT_FIRST_SECTOR]);
    EXPECT_EQ(ss[18], 0);
}

TEST_F(RelFiles, RecordsWrittenPositionedAndReadBack)
{
    format(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(open(rel_name("DATA", 100)), 0);
    // Records 0 and 1 are the same record.
    ASSERT_EQ(position(0), 0);
    put("ABC");
    int st;
    ASSERT_EQ(position(1), 0);
    EXPECT_EQ(get(2, &st), "ABC");
    EXPECT_EQ(st, SERIAL_ST_EOF);
    // Reading on goes to the next record: never written, it is $FF alone.
    EXPECT_EQ(get(2, &st), "\xff");
    EXPECT_EQ(st, SERIAL_ST_EOF);
    // A shorter record over a longer one leaves no trace of it.
    position(1);
    put("Z");
    EXPECT_EQ(record_at(1), "Z");
    // 150 bytes in one transfer: the record keeps 100, and the status says why.
    position(2);
    put(std::string(150, 'x'));
    EXPECT_EQ(status(), "51,OVERFLOW IN RECORD,00,00\r");
    EXPECT_EQ(record_at(2), std::string(100, 'x'));
    // Past the end: 50, reading gives a carriage return; a write there extends the file.
    EXPECT_EQ(position(9), CBMDOS_IPE_RECORD_NOT_RESENT);
    EXPECT_EQ(get(2, &st), "\r");
    EXPECT_EQ(st, SERIAL_ST_EOF);
    EXPECT_EQ(status(), "50,RECORD NOT RESENT,00,00\r");
    position(9);
    put("NINE\r");
    EXPECT_EQ(vdrive->buffers[2].record_max, 10u);
    EXPECT_EQ(record_at(9), "NINE\r");
    EXPECT_EQ(record_at(8), "\xff");
    EXPECT_EQ(record_at(2), std::string(100, 'x'));
    // A byte position past the length is refused; one inside a zero tail reads one zero.
    EXPECT_EQ(position(1, 101), CBMDOS_IPE_OVERFLOW);
    EXPECT_EQ(position(1, 50), 0);
    EXPECT_EQ(get(2, &st), std::string(1, '\0'));
    EXPECT_EQ(st, SERIAL_ST_EOF);
    EXPECT_EQ(position(2, 99), 0);
    EXPECT_EQ(get(), "xx");
    close();
    // Reopened without a length: the same records; with another length: 50.
    ASSERT_EQ(open("DATA"), 0);
    EXPECT_EQ(record_at(9), "NINE\r");
    EXPECT_EQ(record_at(1), "Z");
    close();
    EXPECT_EQ(open(rel_name("DATA", 50)), SERIAL_ST_READ_TIMEOUT);
    EXPECT_EQ(status(), "50,RECORD NOT RESENT,00,00\r");
    // Ten records of 100 bytes: four data blocks and the side sector.
    EXPECT_EQ(blocks(entry("DATA")), 5u);
}

TEST_F(RelFiles, RecordSpanningTwoBlocksReadsAsOneUnit)
{
    format(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(open(rel_name("SPAN", 64)), 0);
    std::string rec;
    for (int i = 1; i <= 64; i++) {
        rec.push_back((char)i);
    }
    position(80);
    put(rec);
    unsigned int t, s, offset;
    vdrive_rel_locate(vdrive, 2, 79, &t, &s, &offset);
    EXPECT_NE(t, 0u);
    EXPECT_EQ(offset, 230u);
    // Past what the side sectors reach, and on a channel without a relative file: no block.
    unsigned int none_t = 1, none_s, none_offset;
    vdrive_rel_locate(vdrive, 2, 120 * 254 * 6, &none_t, &none_s, &none_offset);
    EXPECT_EQ(none_t, 0u);
    none_t = 1;
    vdrive_rel_locate(vdrive, 3, 0, &none_t, &none_s, &none_offset);
    EXPECT_EQ(none_t, 0u);
    std::vector<int> st;
    ASSERT_EQ(position(80), 0);
    std::string got;
    for (int n = 0; n < 64; n++) {
        BYTE b;
        st.push_back(vdrive_iec_read(vdrive, &b, 2));
        got.push_back((char)b);
    }
    EXPECT_EQ(got, rec);
    EXPECT_EQ(std::vector<int>(st.begin(), st.end() - 1), std::vector<int>(63, 0));
    EXPECT_EQ(st.back(), SERIAL_ST_EOF);
    // The next record follows at once, in the second block.
    EXPECT_EQ(get(), "\xff");
    close();
    // On the disk: 24 bytes at the end of one block, 40 from byte 2 of its successor.
    const std::vector<BYTE> first = sector(t, s);
    const std::vector<BYTE> next = sector(first[0], first[1]);
    EXPECT_EQ(std::string(first.begin() + 232, first.end()), rec.substr(0, 24));
    EXPECT_EQ(std::string(next.begin() + 2, next.begin() + 42), rec.substr(24));
    // Positioned into its second half, the read starts in the second block.
    ASSERT_EQ(open("SPAN"), 0);
    ASSERT_EQ(position(80, 30), 0);
    EXPECT_EQ(get(), rec.substr(29));
}

TEST_F(RelFiles, SuperSideSectorGroupsAndTheLargestFileOfA1581)
{
    format(DISK_IMAGE_TYPE_D81, "d.d81");
    numbered_file("BIG", 721);
    std::vector<BYTE> e = entry("BIG");
    const std::vector<BYTE> super = sector(e[SLOT_SIDE_TRACK], e[SLOT_SIDE_SECTOR]);
    EXPECT_EQ(super[2], 254);
    // 721 data blocks need seven side sectors: group 1 starts, and the super side sector lists it.
    ASSERT_NE(super[5], 0);
    EXPECT_EQ(super[7], 0);
    EXPECT_EQ(sector(super[0], super[1])[2], 0);
    EXPECT_EQ(sector(super[5], super[6])[2], 0);
    EXPECT_EQ(blocks(e), 721u + 7 + 1);
    reopen(0);
    ASSERT_EQ(open("BIG"), 0);
    for (unsigned int r : {1u, 120u, 720u, 721u}) {
        EXPECT_EQ(record_at(r), numbered(r)) << r;
    }
    // Growing to 3000 data blocks fills 3026 blocks; one more is refused with 52.
    EXPECT_EQ(position(3000), CBMDOS_IPE_RECORD_NOT_RESENT);
    put("LAST\r");
    EXPECT_EQ(vdrive->buffers[2].record_max, 3000u);
    EXPECT_EQ(position(3001), CBMDOS_IPE_RECORD_NOT_RESENT);
    status();
    put("X");
    EXPECT_EQ(status(), "52,FILE TOO LARGE,00,00\r");
    close();
    EXPECT_EQ(blocks(entry("BIG")), 3026u);
    EXPECT_EQ(vdrive_bam_free_block_count(vdrive), 3160u - 3026);
    // The BAM agrees with the chains the drive itself follows.
    const std::string v = "V";
    EXPECT_EQ(vdrive_command_execute(vdrive, (const BYTE *)v.data(), 1), 0);
    EXPECT_EQ(vdrive_bam_free_block_count(vdrive), 3160u - 3026);
    reopen(0);
    ASSERT_EQ(open("BIG"), 0);
    EXPECT_EQ(record_at(3000), "LAST\r");
    EXPECT_EQ(record_at(721), "R721\r");
}

TEST_F(RelFiles, OtherFormatsKeepTheirSideSectorsAndLimits)
{
    struct Case {
        unsigned int type;
        bool super;          // the entry points to a super side sector
        unsigned int limit;  // largest file, when the disk holds it
    };
    const Case cases[] = {
        {DISK_IMAGE_TYPE_D71, false, 0},
        {DISK_IMAGE_TYPE_D67, false, 0},
        {DISK_IMAGE_TYPE_D80, false, 726},
        {DISK_IMAGE_TYPE_D82, true, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.type);
        if (vdrive != nullptr) {
            ASSERT_EQ(vdrive_internal_close_disk_image(vdrive), 0);
            vdrive = nullptr;
        }
        format(k.type, ("f" + std::to_string(k.type)).c_str());
        numbered_file("DATA", 130);
        const std::vector<BYTE> e = entry("DATA");
        EXPECT_EQ(sector(e[SLOT_SIDE_TRACK], e[SLOT_SIDE_SECTOR])[2], k.super ? 254 : 0);
        EXPECT_EQ(blocks(e), 130u + 2 + (k.super ? 1 : 0));
        reopen(0);
        ASSERT_EQ(open("DATA"), 0);
        EXPECT_EQ(record_at(1), numbered(1));
        EXPECT_EQ(record_at(130), numbered(130));
        if (k.limit != 0) {
            position(1000);
            status();
            put("X");
            EXPECT_EQ(status(), "52,FILE TOO LARGE,00,00\r");
            EXPECT_EQ(vdrive->buffers[2].record_max, 720u);
        }
        close();
        if (k.limit != 0) {
            EXPECT_EQ(blocks(entry("DATA")), k.limit);
        }
    }
}

TEST_F(RelFiles, AFull1541DiskStopsGrowthWith72)
{
    format(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(open(rel_name("FULL", 254)), 0);
    EXPECT_EQ(position(700), CBMDOS_IPE_RECORD_NOT_RESENT);
    status();
    put("X");
    EXPECT_EQ(status(), "72,DISK FULL,00,00\r");
    close();
    // 658 data blocks and 6 side sectors take every free block.
    EXPECT_EQ(vdrive_bam_free_block_count(vdrive), 0u);
    EXPECT_EQ(blocks(entry("FULL")), 664u);
    const std::string v = "V";
    EXPECT_EQ(vdrive_command_execute(vdrive, (const BYTE *)v.data(), 1), 0);
    EXPECT_EQ(vdrive_bam_free_block_count(vdrive), 0u);
}

TEST_F(RelFiles, WriteProtectedImageReadsButRefusesWrites)
{
    format(DISK_IMAGE_TYPE_D64);
    numbered_file("DATA", 3);
    const std::string before = read_file(file);
    reopen(1);
    ASSERT_EQ(open("DATA"), 0);
    EXPECT_EQ(record_at(2), "R2\r");
    position(2);
    EXPECT_EQ(put("NEW"), SERIAL_ST_READ_TIMEOUT);
    EXPECT_EQ(status(), "26,WRITE PROTECT ON,00,00\r");
    EXPECT_EQ(record_at(2), "R2\r");
    close();
    EXPECT_EQ(open(rel_name("OTHER", 10), 3), SERIAL_ST_READ_TIMEOUT);
    EXPECT_EQ(status(), "26,WRITE PROTECT ON,00,00\r");
    EXPECT_EQ(read_file(file), before);
}

TEST_F(RelFiles, RecordLengthZeroIsRefused)
{
    format(DISK_IMAGE_TYPE_D64);
    // "L" without its length byte.
    EXPECT_EQ(open("X,L"), SERIAL_ST_READ_TIMEOUT);
    EXPECT_EQ(status(), "51,OVERFLOW IN RECORD,00,00\r");
    EXPECT_TRUE(entry("X").empty());
    EXPECT_EQ(vdrive_bam_free_block_count(vdrive), 664u);
    // An entry whose byte 23 is 0.
    numbered_file("DATA", 2);
    patch_entry("DATA", SLOT_RECORD_LENGTH, 0);
    EXPECT_EQ(open("DATA"), SERIAL_ST_READ_TIMEOUT);
    EXPECT_EQ(status(), "51,OVERFLOW IN RECORD,00,00\r");
    EXPECT_EQ(vdrive->buffers[2].mode, (unsigned int)BUFFER_NOT_IN_USE);
}

TEST_F(RelFiles, DamagedSideSectorsReadNothingUnloaded)
{
    format(DISK_IMAGE_TYPE_D64);
    numbered_file("DATA", 130);
    const std::vector<BYTE> e = entry("DATA");
    const std::vector<BYTE> ss0 = sector(e[SLOT_SIDE_TRACK], e[SLOT_SIDE_SECTOR]);
    ASSERT_NE(ss0[0], 0);
    // The second side sector numbered 5: loading stops after the first, 119 records remain.
    patch(ss0[0], ss0[1], 2, 5);
    ASSERT_EQ(open("DATA"), 0);
    EXPECT_EQ(vdrive->buffers[2].record_max, 119u);
    EXPECT_EQ(record_at(100), "R100\r");
    EXPECT_EQ(position(125), CBMDOS_IPE_RECORD_NOT_RESENT);
    close();
    // A last side sector whose byte 1 is 3: one pointer, whose block is not the file's last.
    patch(ss0[0], ss0[1], 2, 1);
    patch(ss0[0], ss0[1], 1, 3);
    ASSERT_EQ(open("DATA"), 0);
    EXPECT_EQ(vdrive->buffers[2].record_max, 120u);
    EXPECT_EQ(record_at(120), "R120\r");
    EXPECT_EQ(position(121), CBMDOS_IPE_RECORD_NOT_RESENT);
    close();
    // The first side sector unreadable: the open fails with 66.
    patch_entry("DATA", SLOT_SIDE_TRACK, 99);
    EXPECT_EQ(open("DATA"), SERIAL_ST_READ_TIMEOUT);
    EXPECT_EQ(status().substr(0, 27), "66,ILLEGAL TRACK OR SECTOR,");
    EXPECT_EQ(vdrive->buffers[2].mode, (unsigned int)BUFFER_NOT_IN_USE);
}

}  // namespace
