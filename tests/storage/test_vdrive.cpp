// The virtual drive's BAM and directory on images made by cc1541 and by the drive itself: the
// listing as LIST shows it against cc1541's own, allocation order, the directory growing within
// its track, loops in a directory chain, the sectors a BAM write touches, and per-unit status.
#include "image_rig.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "storage/vdrive.h"

namespace {

std::string upper(std::string s)
{
    for (char &c : s) {
        // toupper is undefined for negative values, which bytes from $80 up would be where char is
        // signed.
        c = (char)toupper((unsigned char)c);
    }
    return s;
}

std::string rstrip(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) {
        s.pop_back();
    }
    return s;
}

// cc1541's listing of an image, escapes removed, upper-cased, without its own chatter.
std::vector<std::string> cc1541_listing(const std::string &image)
{
    std::vector<std::string> lines;
    FILE *p = popen(("cc1541 '" + image + "' 2>/dev/null").c_str(), "r");
    // With no output to read the result is an empty list, which callers have to tell apart from a
    // real listing.
    if (p == nullptr) {
        return lines;
    }
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) {
        std::string raw(buf), line;
        for (size_t i = 0; i < raw.size(); i++) {
            // Skips a colour sequence from ESC up to its 'm'; the loop's own increment then steps
            // over the 'm'. If the 'm' is missing, the rest of the line is dropped.
            if (raw[i] == '\x1b') {
                while (i < raw.size() && raw[i] != 'm') {
                    i++;
                }
                continue;
            }
            line.push_back(raw[i]);
        }
        line = rstrip(line);
        if (line.empty() || line.rfind("Adding", 0) == 0) {
            continue;
        }
        lines.push_back(upper(line));
    }
    pclose(p);
    return lines;
}

// The listing program as LIST prints it: line number, a space, the text (reverse-on dropped).
std::vector<std::string> decode_listing(const BYTE *buf, int length)
{
    std::vector<std::string> lines;
    // Starts behind the two bytes of load address.
    int pos = 2;
    // A zero link ends the program. The length check comes first, so the four bytes of link and
    // line number are read only when they lie inside the buffer.
    while (pos + 4 <= length && (buf[pos] | buf[pos + 1]) != 0) {
        // The line number carries the block count, low byte first: $1B $00 reads as 27.
        std::string line = std::to_string(buf[pos + 2] | (buf[pos + 3] << 8));
        line.push_back(' ');
        pos += 4;
        while (pos < length && buf[pos] != 0) {
            if (buf[pos] != 0x12) {
                line.push_back((char)buf[pos]);
            }
            pos++;
        }
        pos++;
        lines.push_back(rstrip(line));
    }
    return lines;
}

class VdriveTest : public ImageTest {
protected:
    vdrive_t vdrive{};
    image_ptr image;

    void SetUp() override
    {
        ImageTest::SetUp();
        vdrive_init();
    }

    void TearDown() override
    {
        // The drive refers to the image without owning it, so it has to shut down before the image
        // is released.
        vdrive_device_shutdown(&vdrive);
        image.reset();
        ImageTest::TearDown();
    }

    bool attach(const std::string &file)
    {
        // Assigning releases the image held before. Tests that attach several in turn detach the
        // old one first, so the drive is not left with a dangling pointer.
        image = open_image(file);
        if (!image) {
            return false;
        }
        vdrive_device_setup(&vdrive, 8);
        return vdrive_attach_image(image.get(), 8, &vdrive) == 0;
    }

    std::vector<std::string> listing(const char *pattern = "$")
    {
        std::vector<BYTE> buf(VDRIVE_LISTING_SIZE);
        int n = vdrive_dir_create_directory(&vdrive, pattern, (int)strlen(pattern), 0, buf.data());
        // A failure becomes a line that no real listing contains, so the comparison fails visibly.
        return n < 0 ? std::vector<std::string>{"FAILED"} : decode_listing(buf.data(), n);
    }

    // An empty disk as the drive formats it: empty BAM, every sector free but the BAM and the
    // first directory sector, and that sector empty.
    void format(unsigned int type, const char *file)
    {
        // A failing ASSERT leaves only this helper and not the calling test, which then goes on
        // with a half-prepared disk.
        ASSERT_EQ(disk_image_fsimage_create(path(file).c_str(), type), 0);
        // A failed attach is accepted as long as the drive holds the image, because the BAM is
        // only built in the steps below.
        ASSERT_TRUE(attach(path(file)) || vdrive.image != nullptr);
        const BYTE id[2] = {'Z', 'V'};
        vdrive_bam_create_empty_bam(&vdrive, "EMPTY", id);
        // Everything is freed first, the system sectors included; those are then taken back one by
        // one, and each must still be free at that point.
        for (unsigned int t = 1; t <= vdrive.num_tracks; t++) {
            for (unsigned int s = 0; s < vdrive_get_max_sectors(vdrive.image_format, t); s++) {
                vdrive_bam_free_sector(vdrive.image_format, vdrive.bam, t, s);
            }
        }
        std::vector<std::pair<unsigned int, unsigned int>> used = {{vdrive.Bam_Track, vdrive.Bam_Sector},
                                                                   {vdrive.Dir_Track, vdrive.Dir_Sector}};
        // The 8050 keeps its BAM in sectors of its own, 38/0 and 38/3, apart from the header
        // sector.
        if (vdrive.image_format == VDRIVE_IMAGE_FORMAT_8050) {
            used.insert(used.end(), {{38, 0}, {38, 3}});
        }
        for (const auto &ts : used) {
            ASSERT_EQ(vdrive_bam_allocate_sector(vdrive.image_format, vdrive.bam, ts.first, ts.second), 1);
        }
        ASSERT_EQ(vdrive_bam_write_bam(&vdrive), 0);
        // Track 0 in the link marks the last sector of the chain; the zeros that follow leave all
        // eight slots free.
        BYTE dir[256] = {0, 0xff};
        ASSERT_EQ(disk_image_write_sector(image.get(), dir, vdrive.Dir_Track, vdrive.Dir_Sector), 0);
    }
};

TEST_F(VdriveTest, ListingMatchesCc1541)
{
    if (!tool_on_path("cc1541")) {
        GTEST_SKIP() << "cc1541 not installed";
    }
    write_file(path("p.prg"), std::string(300, 'x'));
    // Exactly 150 full blocks of 254 bytes, for a three-digit size in the listing.
    write_file(path("big.prg"), std::string(254 * 150, 'y'));
    const std::string p = path("p.prg");
    struct {
        const char *image;
        std::string args;
        const char *blocks_free;  // where cc1541's own count differs: it leaves out tracks 36-40
    } cases[] = {
        {"fresh.d64", "-n test -i 'ab 2a'", nullptr},
        {"flags.d64", "-n flags -f plain -w " + p + " -f open -O -w " + p + " -f locked -P -w " + p +
                          " -f sixteencharsname -w " + p + " -f big -w " + path("big.prg"), nullptr},
        {"forty.d64", "-4 -n forty -f two -w " + p, "747 BLOCKS FREE."},
        {"disk.d81", "-n eighty -f one -w " + p + " -f two -w " + p, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.image);
        const std::string file = path(c.image);
        ASSERT_TRUE(run_quiet("cc1541 " + c.args + " '" + file + "'"));
        ASSERT_TRUE(attach(file));
        std::vector<std::string> want = cc1541_listing(file);
        ASSERT_FALSE(want.empty());
        // Only the last line is replaced. For the 40-track image, 664 blocks plus 5 tracks of 17
        // sectors make 749, and the 300-byte file takes 2 of them, which leaves 747.
        if (c.blocks_free != nullptr) {
            want.back() = c.blocks_free;
        }
        EXPECT_EQ(listing(), want);
        // Has to happen before the next round, where attach replaces the image this drive still
        // points to.
        vdrive_detach_image(image.get(), 8, &vdrive);
    }
}

TEST_F(VdriveTest, ListingMatchesCbmconvertImages)
{
    if (!tool_on_path("cc1541") || !tool_on_path("cbmconvert")) {
        GTEST_SKIP() << "cc1541 or cbmconvert not installed";
    }
    write_file(path("hello.prg"), std::string(100, 'x'));
    struct {
        const char *image;
        const char *option;
        const char *blocks_free;  // cc1541 counts track 53 of a D71 as free space
    } cases[] = {
        {"c.d64", "-D4", nullptr},
        {"c.d81", "-D8", nullptr},
        {"c.d71", "-D7", "1327 BLOCKS FREE."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.image);
        const std::string file = path(c.image);
        ASSERT_TRUE(run_quiet("cd '" + dir + "' && cbmconvert -n " + c.option + " '" + file + "' hello.prg"));
        ASSERT_TRUE(attach(file));
        std::vector<std::string> want = cc1541_listing(file);
        // Header, one file and the blocks-free line.
        ASSERT_EQ(want.size(), 3u);
        // An empty D71 has 1328 blocks free, and the 100-byte file takes one.
        if (c.blocks_free != nullptr) {
            want.back() = c.blocks_free;
        }
        EXPECT_EQ(listing(), want);
        vdrive_detach_image(image.get(), 8, &vdrive);
    }
}

TEST_F(VdriveTest, RemovingAFileNamedLikeAPatternRemovesOnlyIt)
{
    format(DISK_IMAGE_TYPE_D64, "star.d64");
    // Two entries: "AB" first, then "*", a name that matches every other as a pattern.
    const char *names[2] = {"AB", "*"};
    for (const char *name : names) {
        // A null pattern with length -1 searches for a free slot instead of a name.
        vdrive_dir_find_first_slot(&vdrive, nullptr, -1, 0);
        ASSERT_NE(vdrive_dir_find_next_slot(&vdrive), nullptr);
        // The search leaves the sector in Dir_buffer and the position in SlotNumber; entries are
        // 32 bytes apart.
        BYTE *e = vdrive.Dir_buffer + 32 * vdrive.SlotNumber;
        // $82 is a properly closed PRG. A type of zero would leave the slot free.
        e[SLOT_TYPE_OFFSET] = 0x82;
        memset(e + SLOT_NAME_OFFSET, 0xa0, 16);
        memcpy(e + SLOT_NAME_OFFSET, name, strlen(name));
        // Without the write, the next search would read the sector from the disk and offer the
        // same slot again.
        ASSERT_EQ(disk_image_write_sector(image.get(), vdrive.Dir_buffer, vdrive.Curr_track, vdrive.Curr_sector), 0);
    }
    // As a pattern "*" matches both entries, so the second hit is the file of that name.
    vdrive_dir_find_first_slot(&vdrive, "*", 1, 0);
    const BYTE *first = vdrive_dir_find_next_slot(&vdrive);
    ASSERT_NE(first, nullptr);
    const BYTE *star = vdrive_dir_find_next_slot(&vdrive);
    ASSERT_NE(star, nullptr);
    BYTE entry[32];
    // A copy of its own, so nothing the drive does to its buffers during the removal can change
    // the argument.
    memcpy(entry, star, 32);
    ASSERT_EQ(entry[SLOT_NAME_OFFSET], '*');
    EXPECT_EQ(vdrive_dir_remove_slot(&vdrive, entry), 0);
    std::vector<std::string> l = listing();
    // Header, the remaining "AB" and the blocks-free line.
    ASSERT_EQ(l.size(), 3u);
    EXPECT_NE(l[1].find("\"AB\""), std::string::npos) << l[1];
}

TEST_F(VdriveTest, D80TrackRangesFromTheDiskStayInsideTheBam)
{
    format(DISK_IMAGE_TYPE_D80, "range.d80");
    // A BAM sector claiming tracks 1 to 255: entries past its end are no entries.
    vdrive.bam[256 + 4] = 1;
    vdrive.bam[256 + 5] = 255;
    BYTE before[VDRIVE_BAM_SIZE];
    // The whole buffer is compared afterwards, so a stray write into a neighbouring sector would
    // show as well.
    memcpy(before, vdrive.bam, sizeof before);
    EXPECT_EQ(vdrive_bam_allocate_sector(vdrive.image_format, vdrive.bam, 60, 0), 0);
    EXPECT_EQ(vdrive_bam_free_sector(vdrive.image_format, vdrive.bam, 60, 0), 0);
    EXPECT_EQ(memcmp(before, vdrive.bam, sizeof before), 0);
    EXPECT_EQ(vdrive_bam_allocate_sector(vdrive.image_format, vdrive.bam, 50, 0), 1);
}

TEST_F(VdriveTest, PatternsSelectEntries)
{
    if (!tool_on_path("cc1541")) {
        GTEST_SKIP() << "cc1541 not installed";
    }
    write_file(path("p.prg"), "x");
    const std::string p = path("p.prg");
    ASSERT_TRUE(run_quiet("cc1541 -n pat -i 01 -f ab -w " + p + " -f ab2 -w " + p + " -f axe -w " + p +
                          " -f b -w " + p + " '" + path("pat.d64") + "'"));
    ASSERT_TRUE(attach(path("pat.d64")));
    auto names = [this](const char *pattern) {
        std::vector<std::string> l = listing(pattern), out;
        // Leaves out the header and the blocks-free line. Writing i + 1 < size avoids the wrap
        // that size - 1 would give on an empty list.
        for (size_t i = 1; i + 1 < l.size(); i++) {
            size_t q = l[i].find('"');
            // Takes the text between the quotes: with quotes at 5 and 9 it is 3 characters from
            // position 6.
            out.push_back(l[i].substr(q + 1, l[i].find('"', q + 1) - q - 1));
        }
        return out;
    };
    EXPECT_EQ(names("$"), (std::vector<std::string>{"AB", "AB2", "AXE", "B"}));
    EXPECT_EQ(names("$:A*"), (std::vector<std::string>{"AB", "AB2", "AXE"}));
    // '?' stands for exactly one character, so "B" is too short and "AB2" too long.
    EXPECT_EQ(names("$:?B"), (std::vector<std::string>{"AB"}));
    EXPECT_EQ(names("$:?"), (std::vector<std::string>{"B"}));
}

TEST_F(VdriveTest, EmptyD64AllocatesNearTheBamThenByInterleave)
{
    format(DISK_IMAGE_TYPE_D64, "e.d64");
    // Of the 683 sectors, the 19 on directory track 18 are not counted as free.
    EXPECT_EQ(listing().back(), "664 BLOCKS FREE.");
    unsigned int t = 0, s = 0;
    // The search begins next to the directory track to keep head movement short.
    ASSERT_EQ(vdrive_bam_alloc_first_free_sector(&vdrive, vdrive.bam, &t, &s), 0);
    EXPECT_EQ(t, 17u);
    EXPECT_EQ(s, 0u);
    // t and s are input as well as output: the next sector is looked for from the one just taken,
    // 10 sectors on.
    ASSERT_EQ(vdrive_bam_alloc_next_free_sector(&vdrive, vdrive.bam, &t, &s), 0);
    EXPECT_EQ(t, 17u);
    EXPECT_EQ(s, 10u);
    EXPECT_EQ(vdrive_bam_allocate_sector(vdrive.image_format, vdrive.bam, 17, 10), 0);  // already used
    // 664 less the two sectors taken; the refused call above changed nothing.
    EXPECT_EQ(vdrive_bam_free_block_count(&vdrive), 662u);
    // Pairs the BAM has no entry for are never touched.
    BYTE before[VDRIVE_BAM_SIZE];
    memcpy(before, vdrive.bam, sizeof before);
    EXPECT_EQ(vdrive_bam_free_sector(vdrive.image_format, vdrive.bam, 43, 0), 0);
    EXPECT_EQ(vdrive_bam_allocate_sector(vdrive.image_format, vdrive.bam, 1, 40), 0);
    EXPECT_EQ(memcmp(before, vdrive.bam, sizeof before), 0);
}

TEST_F(VdriveTest, DirectoryGrowsWithinItsTrackUntilFull)
{
    format(DISK_IMAGE_TYPE_D64, "full.d64");
    unsigned int entries = 0;
    for (;;) {
        vdrive_dir_find_first_slot(&vdrive, nullptr, -1, 0);
        // When no slot is free in the chain the search adds a sector to it, and it returns null
        // once track 18 has none left.
        BYTE *slot = vdrive_dir_find_next_slot(&vdrive);
        if (slot == nullptr) {
            break;
        }
        // Write the entry where the search left the directory buffer.
        BYTE *e = vdrive.Dir_buffer + 32 * vdrive.SlotNumber;
        e[SLOT_TYPE_OFFSET] = 0x82;
        memset(e + SLOT_NAME_OFFSET, 0xa0, 16);
        e[SLOT_NAME_OFFSET] = (BYTE)('A' + entries % 26);
        ASSERT_EQ(disk_image_write_sector(image.get(), vdrive.Dir_buffer, vdrive.Curr_track, vdrive.Curr_sector), 0);
        // Bounds the loop in case the search never reports a full directory.
        ASSERT_LT(++entries, 200u);
    }
    // 18 sectors with 8 entries each; the listing adds the header and the blocks-free line to make
    // 146.
    EXPECT_EQ(entries, 144u);  // 18 directory sectors on track 18
    EXPECT_EQ(listing().size(), 146u);
    unsigned int t = 0, s = 0;
    // A full directory track must not look like a full disk.
    EXPECT_EQ(vdrive_bam_alloc_first_free_sector(&vdrive, vdrive.bam, &t, &s), 0);  // other tracks are free
}

TEST_F(VdriveTest, LoopingDirectoryChainListsEachEntryOnce)
{
    if (!tool_on_path("cc1541")) {
        GTEST_SKIP() << "cc1541 not installed";
    }
    write_file(path("p.prg"), "x");
    std::string args = "-n loop";
    // Twelve files need two directory sectors: eight entries fill the first and four go into the
    // second.
    for (int i = 0; i < 12; i++) {
        args += " -f f" + std::to_string(i) + " -w " + path("p.prg");
    }
    ASSERT_TRUE(run_quiet("cc1541 " + args + " '" + path("loop.d64") + "'"));
    ASSERT_TRUE(attach(path("loop.d64")));
    BYTE sector[256];
    ASSERT_EQ(disk_image_read_sector(image.get(), sector, 18, 1), 0);
    unsigned int second = sector[1];
    ASSERT_EQ(sector[0], 18);
    ASSERT_EQ(disk_image_read_sector(image.get(), sector, 18, second), 0);
    // The second sector, the end of the chain until now, links back to 18/1.
    sector[0] = 18;
    sector[1] = 1;
    ASSERT_EQ(disk_image_write_sector(image.get(), sector, 18, second), 0);

    std::vector<std::string> l = listing();
    // Twelve entries, the header and the blocks-free line.
    EXPECT_EQ(l.size(), 14u);
    // Sorting puts equal lines next to each other, where adjacent_find would see them. The first
    // and last lines stay in place.
    std::sort(l.begin() + 1, l.end() - 1);
    EXPECT_EQ(std::adjacent_find(l.begin(), l.end()), l.end());
    // A free-entry search there does not take a sector of the chain again.
    vdrive_dir_find_first_slot(&vdrive, nullptr, -1, 0);
    BYTE *slot = vdrive_dir_find_next_slot(&vdrive);
    ASSERT_NE(slot, nullptr);
    // All eight slots of sector 1 are in use, so the free one has to be elsewhere.
    EXPECT_NE(vdrive.Curr_sector, 1u);
}

TEST_F(VdriveTest, D80BamWriteTouchesOnlyItsThreeSectors)
{
    format(DISK_IMAGE_TYPE_D80, "e.d80");
    EXPECT_EQ(vdrive.image_format, (unsigned int)VDRIVE_IMAGE_FORMAT_8050);
    const std::string before = read_file(path("e.d80"));
    unsigned int t = 0, s = 0;
    ASSERT_EQ(vdrive_bam_alloc_first_free_sector(&vdrive, vdrive.bam, &t, &s), 0);
    EXPECT_EQ(t, 38u);
    ASSERT_EQ(vdrive_bam_write_bam(&vdrive), 0);
    // The image is closed before the file is read back, so that no write is still buffered.
    image.reset();
    const std::string after = read_file(path("e.d80"));
    ASSERT_EQ(before.size(), after.size());
    std::vector<int> changed;
    for (unsigned int track = 1; track <= 77; track++) {
        for (unsigned int sec = 0; sec < vdrive_get_max_sectors(VDRIVE_IMAGE_FORMAT_8050, track); sec++) {
            int index = 0;
            for (unsigned int u = 1; u < track; u++) {
                index += (int)vdrive_get_max_sectors(VDRIVE_IMAGE_FORMAT_8050, u);
            }
            // Sectors lie in the file in track order, so the position is the sum of the sectors on
            // all lower tracks plus the sector number.
            index += (int)sec;
            if (before.compare((size_t)index * 256, 256, after, (size_t)index * 256, 256) != 0) {
                // Track and sector in one number: 38/0 becomes 3800. No track has 100 sectors, so
                // the values are unambiguous.
                changed.push_back((int)(track * 100 + sec));
            }
        }
    }
    // Only 38/0 holds track 38's entry; 39/0 and 38/3 are rewritten unchanged.
    EXPECT_EQ(changed, std::vector<int>{3800});
    // The image was released above; clearing the pointer keeps the shutdown in TearDown from using
    // it.
    vdrive.image = nullptr;
}

TEST_F(VdriveTest, EachUnitKeepsItsOwnPendingStatus)
{
    vdrive_t other{};
    vdrive_device_setup(&vdrive, 8);
    vdrive_device_setup(&other, 9);
    // Clears the power-on message first, since a pending status would make the drive drop error
    // 62.
    vdrive_command_set_error(&vdrive, 0, 0, 0);
    vdrive_command_set_error(&vdrive, 62, 0, 0);
    auto message = [](const vdrive_t &v) {
        // Channel 15 is the command channel. Its length is the index of the last byte, hence the +
        // 1.
        return std::string((const char *)v.buffers[15].buffer, v.buffers[15].length + 1);
    };
    EXPECT_EQ(message(vdrive), "62,FILE NOT FOUND,00,00\r");
    EXPECT_EQ(message(other), "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r");
    // While a status is pending a further one is dropped; 0 always replaces it.
    vdrive_command_set_error(&vdrive, 30, 0, 0);
    EXPECT_EQ(message(vdrive), "62,FILE NOT FOUND,00,00\r");
    vdrive_command_set_error(&vdrive, 0, 0, 0);
    EXPECT_EQ(message(vdrive), "00, OK,00,00\r");
    // This drive is local to the test, so the fixture's teardown does not cover it.
    vdrive_device_shutdown(&other);
}

}  // namespace
