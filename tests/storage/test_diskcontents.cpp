// Directories read from disk blocks: images written by cc1541 list as cc1541 lists them, a
// looping directory chain lists each entry once, and files nothing can open give none.
#include "image_rig.h"

#include <cctype>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "storage/imagecontents.h"
#include "storage/vdrive.h"
#include "support/test_files.h"

namespace {

// A listing line in cc1541's lower-case ASCII form: size, name, type column.
struct line_t {
    int size;
    std::string name, type;
    bool operator==(const line_t &o) const
    {
        return size == o.size && name == o.name && type == o.type;
    }
};

// Found by the test library when an EXPECT_EQ on two lists fails, so the message shows readable
// rows instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const line_t &l)
{
    return os << l.size << " \"" << l.name << "\" " << l.type;
}

// Reads up to n bytes and ends early at a zero byte. A 0xa0 pad either ends the text or becomes a
// blank: "AB" followed by two pads gives "ab" with stop_at_pad and "ab" plus two blanks without
// it.
std::string lower(const BYTE *bytes, size_t n, bool stop_at_pad)
{
    std::string out;
    for (size_t i = 0; i < n && bytes[i] != 0; i++) {
        if (bytes[i] == 0xa0) {
            if (stop_at_pad) {
                break;
            }
            out.push_back(' ');
        } else {
            out.push_back((char)tolower(bytes[i]));
        }
    }
    return out;
}

struct listing_t {
    std::string header;
    std::vector<line_t> files;
    // Stays at -1 when no free-blocks row was parsed, so a listing that was cut short cannot match
    // a real count.
    int blocks_free = -1;
};

// Copies the text out of c, which the caller still owns and has to destroy.
listing_t from_contents(const image_contents_t *c)
{
    listing_t l;
    // Padding is kept as blanks here because the header expression in from_cc1541 captures the
    // full 16 and 5 columns, blanks included.
    l.header = lower(c->name, 16, false) + " " + lower(c->id, 5, false);
    for (const image_contents_file_list_t *p = c->file_list; p != nullptr; p = p->next) {
        std::string type = lower(p->type, 5, false);
        // For a column of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole string is erased. Otherwise " prg " becomes " prg", and the next step drops the
        // leading blank; a leading "*" stays.
        type.erase(type.find_last_not_of(' ') + 1);
        if (!type.empty() && type[0] == ' ') {
            type.erase(0, 1);
        }
        l.files.push_back({p->size, lower(p->name, 16, true), type});
    }
    l.blocks_free = c->blocks_free;
    return l;
}

// Lists the image by running the tool and parsing its rows. If the command cannot be started or
// prints nothing, the result is an empty listing, which the caller has to rule out.
listing_t from_cc1541(const std::string &image)
{
    listing_t l;
    FILE *f = popen(("cc1541 '" + image + "' 2>/dev/null").c_str(), "r");
    char buf[256];
    const std::regex header("^0 .*\"(.{16})\" (.{5})");
    const std::regex file("^([0-9]+) +\"([^\"]*)\" *([*]?[a-z]{3}<?)");
    const std::regex free_line("^([0-9]+) blocks free");
    while (f != nullptr && fgets(buf, sizeof buf, f) != nullptr) {
        std::string s(buf);
        std::smatch m;
        // The header row also starts with a number and a quoted name, so it is tried first; an id
        // beginning with three letters would otherwise be taken for a file type.
        if (std::regex_search(s, m, header)) {
            l.header = m[1].str() + " " + m[2].str();
        } else if (std::regex_search(s, m, free_line)) {
            l.blocks_free = std::stoi(m[1].str());
        } else if (std::regex_search(s, m, file)) {
            l.files.push_back({std::stoi(m[1].str()), m[2].str(), m[3].str()});
        }
    }
    if (f != nullptr) {
        pclose(f);
    }
    return l;
}

class DiskContents : public ImageTest {};

// Builds each image with cc1541, then compares the tool's own listing with the one read from the
// blocks. The options cover a full 16-character name, several types, a locked file and an open
// one.
TEST_F(DiskContents, ImagesWrittenByCc1541ListAsItListsThem)
{
    if (!tool_on_path("cc1541")) {
        GTEST_SKIP() << "cc1541 is not installed";
    }
    vdrive_init();
    const std::string small = path("p.prg"), large = path("q.prg");
    // A block carries 254 bytes of file data, so 300 bytes take 2 blocks and 2600 bytes take 11,
    // which gives the size column two different values.
    write_file(small, std::string(300, 'p'));
    write_file(large, std::string(2600, 'q'));
    struct Case {
        const char *file, *options;
    };
    const Case cases[] = {
        {"c.d64", "-n 'list test' -i 'xy 2a' -f one -w P -f 'sixteen chars ab' -T SEQ -w Q -f locked -P -w P "
                  "-f open -O -T USR -w Q"},
        {"c.d81", "-n 'big disk' -f first -w Q -f second -T REL -w P"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.file);
        std::string options = k.options;
        // Only a P right after a blank is a placeholder, so the option "-P" is left alone. The
        // path put in must not itself hold a blank followed by P, or the loop would not end.
        for (size_t at; (at = options.find(" P")) != std::string::npos;) {
            options.replace(at + 1, 1, small);
        }
        for (size_t at; (at = options.find(" Q")) != std::string::npos;) {
            options.replace(at + 1, 1, large);
        }
        const std::string image = path(k.file);
        ASSERT_TRUE(run_quiet("cc1541 " + options + " '" + image + "'"));
        const listing_t want = from_cc1541(image);
        // Two empty listings would compare equal, so the tool's side must hold files before the
        // comparison means anything.
        ASSERT_FALSE(want.files.empty());
        image_contents_t *c = diskcontents_filesystem_read(image.c_str());
        ASSERT_NE(c, nullptr);
        const listing_t got = from_contents(c);
        EXPECT_EQ(got.header, want.header);
        EXPECT_EQ(got.files, want.files);
        EXPECT_EQ(got.blocks_free, want.blocks_free);
        image_contents_destroy(c);
    }
}

// Bends the link of the last directory sector back to the first and expects the reader to stop
// after one round.
TEST_F(DiskContents, LoopingDirectoryChainListsEachEntryOnce)
{
    vdrive_init();
    const std::string image = path("loop.d64");
    ASSERT_EQ(vdrive_internal_create_format_disk_image(image.c_str(), "LOOP,LP", DISK_IMAGE_TYPE_D64), 0);
    vdrive_t *v = vdrive_internal_open_fsimage(image.c_str(), 0);
    ASSERT_NE(v, nullptr);
    // Ten files fill the first directory sector and begin a second one.
    for (int i = 0; i < 10; i++) {
        std::string name = "F";
        name += std::to_string(i);
        // Each file gets a single byte and so uses one block. A directory sector holds eight
        // entries, which puts F8 and F9 in the second one.
        ASSERT_EQ(vdrive_iec_open(v, (const BYTE *)name.data(), (unsigned int)name.size(), 1, nullptr), 0);
        vdrive_iec_write(v, 'x', 1);
        vdrive_iec_close(v, 1);
    }
    BYTE first[256], second[256];
    ASSERT_EQ(disk_image_read_sector(v->image, first, 18, 1), 0);
    // Bytes 0 and 1 of a directory sector link to the next track and sector, and track 0 ends the
    // chain. A zero here would mean there is no second sector to bend.
    ASSERT_NE(first[0], 0);
    ASSERT_EQ(disk_image_read_sector(v->image, second, first[0], first[1]), 0);
    // The second sector links back to the first.
    second[0] = 18;
    second[1] = 1;
    ASSERT_EQ(disk_image_write_sector(v->image, second, first[0], first[1]), 0);
    // The image is closed before the reader opens the same path, so that it meets the changed
    // link.
    ASSERT_EQ(vdrive_internal_close_disk_image(v), 0);

    image_contents_t *c = diskcontents_filesystem_read(image.c_str());
    ASSERT_NE(c, nullptr);
    std::vector<std::string> names;
    for (const image_contents_file_list_t *p = c->file_list; p != nullptr; p = p->next) {
        names.push_back(lower(p->name, 16, true));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"}));
    EXPECT_EQ(lower(c->name, 16, true), "loop");
    // An empty D64 offers 664 blocks and the ten one-block files take 10 of them.
    EXPECT_EQ(c->blocks_free, 654);
    image_contents_destroy(c);
}

TEST_F(DiskContents, WhatCannotBeOpenedGivesNone)
{
    vdrive_init();
    const std::string junk = path("junk.d64");
    write_file(junk, "not a disk");
    EXPECT_EQ(diskcontents_filesystem_read(junk.c_str()), nullptr);
    EXPECT_EQ(diskcontents_filesystem_read(path("missing.d64").c_str()), nullptr);
    EXPECT_EQ(diskcontents_filesystem_read(nullptr), nullptr);
    EXPECT_EQ(diskcontents_block_read(nullptr), nullptr);
    // Without anything serving the unit, the fixed-unit form reads the file named.
    const std::string image = path("u.d64");
    ASSERT_EQ(vdrive_internal_create_format_disk_image(image.c_str(), "UNIT8,U8", DISK_IMAGE_TYPE_D64), 0);
    image_contents_t *c = diskcontents_read_unit8(image.c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(lower(c->name, 16, true), "unit8");
    // An empty directory is a valid result: the contents exist and only the list is null, unlike
    // the failures above, where the contents themselves are null.
    EXPECT_EQ(c->file_list, nullptr);
    // A 35-track disk has 683 sectors, and the 19 on directory track 18 are not counted as free:
    // 683 - 19 = 664.
    EXPECT_EQ(c->blocks_free, 664);
    image_contents_destroy(c);
}

}  // namespace
