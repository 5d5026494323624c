// A G64 made by the image creator, on the booted machine's unit 8 served by the virtual drive:
// N formats it, SAVE writes a program, the listing shows it and LOAD brings it back to run.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "c64/kbdbuf.h"
#include "storage/diskimage.h"
#include "support/c64machine.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string image = std::string(ZUVO_BINARY_DIR) + "/test_g64_machine.g64";

struct wait_t {
    std::string text;
    int baseline;
};

int text_appeared(void *data)
{
    const wait_t *w = static_cast<const wait_t *>(data);
    return c64machine_count_text(w->text) > w->baseline;
}

// Types the text and runs until `until` shows once more than before.
bool type_until(const char *text, const std::string &until)
{
    std::string typed;
    if (c64machine_decode_text(text, typed) < 0 || kbdbuf_feed(typed.c_str()) < 0) {
        return false;
    }
    wait_t w = {until, c64machine_count_text(until)};
    return c64machine_run(300000000, text_appeared, &w) == 1;
}

TEST(G64Machine, FormatSaveListAndLoadOnACreatedImage)
{
    if (access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
    unlink(image.c_str());
    ASSERT_EQ(cbmimage_create_image(image.c_str(), DISK_IMAGE_TYPE_G64), 0);
    char unit[] = "-8", truedrive[] = "+truedrive";
    std::string name = image;
    char *argv[] = {unit, name.data(), truedrive};
    ASSERT_EQ(c64machine_start(roms.c_str(), 3, argv), 0);
    wait_t ready = {"READY.", 0};
    ASSERT_EQ(c64machine_run(20000000, text_appeared, &ready), 1);

    ASSERT_TRUE(type_until("OPEN15,8,15,\"N:GCR DISK,GD\":CLOSE15\r10 PRINT\"G64\"\" OK\"\rSAVE\"PROG\",8\r"
                           "LOAD\"$\",8\rLIST\r",
                           "BLOCKS FREE."));
    const std::string listing = c64machine_screen();
    EXPECT_NE(listing.find("0 \"GCR DISK        \" GD 2A"), std::string::npos) << listing;
    EXPECT_NE(listing.find("1    \"PROG\"             PRG"), std::string::npos) << listing;
    EXPECT_NE(listing.find("663 BLOCKS FREE."), std::string::npos) << listing;

    ASSERT_TRUE(type_until("NEW\rLOAD\"PROG\",8\rRUN\r", "G64 OK")) << c64machine_screen();
    unlink(image.c_str());
}

}  // namespace
