// The sound cartridges on the booted machine: how their samples join the SID's, the DigiMAX's
// bases and userport channels, and their snapshots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "c64/c64export.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "cart/cartsound.h"
#include "cart/digimax.h"
#include "cart/sfx_soundsampler.h"
#include "core/monitor_interface.h"
#include "core/snapshot.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "cart/cart_machine.h"
#include "support/c64machine.h"
#include "support/test_files.h"

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

namespace {

// Walks the list as one contiguous array: a nonzero `more` means another entry sits directly
// behind this one, and a null list skips the loop. Entries belong to the single block freed
// afterwards, so the names are compared before that call.
bool ioreg_lists(const char *name)
{
    bool found = false;
    mon_ioreg_list_t *list = mem_ioreg_list_get(nullptr);
    for (mon_ioreg_list_t *l = list; l != nullptr; l = l->more ? l + 1 : nullptr) {
        found = found || std::string(l->name) == name;
    }
    lib_free(list);
    return found;
}

// The machine is started once for the whole suite, so resource settings and DAC levels can carry
// over from one test to the next. SetUp therefore puts the base back to 0xDE00 and resets both
// sound chips before each test.
class SoundCarts : public CartMachine {
protected:
    static void SetUpTestSuite()
    {
        start_machine("soundcarts");
    }

    void SetUp() override
    {
        CartMachine::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the machine is touched.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        resources_set_int("DIGIMAXbase", 0xDE00);
        digimax_sound_reset();
        sfx_soundsampler_sound_reset();
    }
};


// Same signs give x + y less x * y / 32768, so two 16384s make 32768 - 8192 = 24576, and two
// negatives mirror that. Opposite signs simply add. The result is cut to 16 bits: 16384 with 32768
// comes to 32768, which reads back as -32768.
TEST(CartSoundMix, SignsAndWrap)
{
    struct case_t {
        int x, y, out;
    };
    const case_t cases[] = {
        {0, 16320, 16320},     {1000, 0, 1000},      {16384, 16384, 24576},   {-16384, -16384, -24576},
        {-1000, 16320, 15320}, {1000, -3000, -2000}, {16384, 32768, -32768}, {0, 0xC000, -16384},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        EXPECT_EQ(cart_sound_mix(c.x, c.y), c.out);
    }
}

TEST_F(SoundCarts, DigimaxDacsMixInChannelOrder)
{
    ASSERT_EQ(resources_set_int("DIGIMAX", 1), 0);
    // One DAC at 255 gives 255 * 64 = 16320. Each further one goes through the same mix: 16320 +
    // 16320 - 8128 = 24512, then 24512 + 16320 - 12208 = 28624, then 30688.
    const int after[4] = {16320, 24512, 28624, 30688};
    for (int n = 1; n <= 4; n++) {
        SCOPED_TRACE(n);
        for (int c = 0; c < 4; c++) {
            digimax_sound_machine_store((WORD)(0x20 + c), c < n ? 255 : 0);
        }
        int16_t buf[4] = {0, 7, 0, -2000};  // interleave 2: samples 0 and 2 are this chip's
        digimax_sound_machine_calculate_samples(buf, 2, 2);
        EXPECT_EQ(buf[0], after[n - 1]);
        EXPECT_EQ(buf[2], after[n - 1]);
        EXPECT_EQ(buf[1], 7);
    }
    int16_t neg = -2000;
    // Channel 0 keeps its 255 from the last pass, so a single 16320 meets a negative sample and
    // the two add plainly.
    digimax_sound_machine_store(0x21, 0);
    digimax_sound_machine_store(0x22, 0);
    digimax_sound_machine_store(0x23, 0);
    digimax_sound_machine_calculate_samples(&neg, 1, 1);
    EXPECT_EQ(neg, -2000 + 16320);

    ASSERT_EQ(resources_set_int("DIGIMAX", 0), 0);
    // A disabled DigiMAX must leave the buffer as it found it.
    int16_t off = 5;
    digimax_sound_machine_calculate_samples(&off, 1, 1);
    EXPECT_EQ(off, 5);
}

TEST_F(SoundCarts, SamplerLevels)
{
    ASSERT_EQ(resources_set_int("SFXSoundSampler", 1), 0);
    struct case_t {
        BYTE v;
        int16_t x, out;
    };
    // The byte is scaled by 256 before mixing: 0x40 gives 16384, while 0xC0 gives 49152 and wraps
    // to -16384. Zero leaves the incoming sample alone.
    const case_t cases[] = {{0x40, 0, 16384}, {0xC0, 0, -16384}, {0x80, 16384, -32768}, {0, 1234, 1234}};
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.v);
        sfx_soundsampler_sound_machine_store(0x40, c.v);
        int16_t x = c.x;
        sfx_soundsampler_sound_machine_calculate_samples(&x, 1, 1);
        EXPECT_EQ(x, c.out);
    }
}

TEST_F(SoundCarts, DigimaxBases)
{
    ASSERT_EQ(resources_set_int("DIGIMAX", 1), 0);
    EXPECT_TRUE(ioreg_lists("DigiMAX"));
    // A refused base also switches the cartridge off, while the old base stays in the resource.
    EXPECT_LT(resources_set_int("DIGIMAXbase", 0xDE10), 0);
    int on = -1, base = 0;
    resources_get_int("DIGIMAX", &on);
    resources_get_int("DIGIMAXbase", &base);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(base, 0xDE00);
    EXPECT_FALSE(ioreg_lists("DigiMAX"));

    // A base in the 0xDF00 page must be exported through io2 alone, covering four addresses, one
    // for each DAC.
    ASSERT_EQ(resources_set_int("DIGIMAXbase", 0xDFE0), 0);
    ASSERT_EQ(resources_set_int("DIGIMAX", 1), 0);
    export_list_t *n = c64export_query_list(nullptr);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->device->io1, nullptr);
    ASSERT_NE(n->device->io2, nullptr);
    EXPECT_EQ(n->device->io2->first_address, 0xDFE0);
    EXPECT_EQ(n->device->io2->last_address, 0xDFE3);
}

TEST_F(SoundCarts, DigimaxOnTheUserport)
{
    ASSERT_EQ(resources_set_int("DIGIMAXbase", 0xDD00), 0);
    ASSERT_EQ(resources_set_int("DIGIMAX", 1), 0);
    EXPECT_FALSE(ioreg_lists("DigiMAX"));
    EXPECT_EQ(c64export_query_list(nullptr), nullptr);
    struct case_t {
        BYTE pa, ddra;
        int channel;
    };
    // Port A bits 2-3 pick the channel only where they are outputs.
    const case_t cases[] = {{0x00, 0x0C, 2}, {0x04, 0x0C, 3}, {0x08, 0x0C, 0}, {0x0C, 0x0C, 1}, {0x0C, 0x00, 2}};
    // The channel is the masked two-bit value with its upper bit flipped: 0x04 gives 1, hence
    // channel 3, and 0x0C gives 3, hence channel 1. With ddra 0 both bits count as 0, which picks
    // channel 2.
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.channel);
        digimax_sound_reset();
        digimax_userport_store(0xDD00, c.pa);
        digimax_userport_store(0xDD02, c.ddra);
        // Only the low four port B bits are outputs, so the 0xFF written next arrives as 0x0F.
        digimax_userport_store(0xDD03, 0x0F);
        digimax_userport_store(0xDD01, 0xFF);
        for (int d = 0; d < 4; d++) {
            EXPECT_EQ(digimax_sound_machine_read((WORD)(0x20 + d)), d == c.channel ? 0x0F : 0);
        }
    }
}

TEST_F(SoundCarts, Snapshots)
{
    std::string snap = dir + "/d.zsf";
    ASSERT_EQ(resources_set_int("DIGIMAXbase", 0xDE40), 0);
    ASSERT_EQ(resources_set_int("DIGIMAX", 1), 0);
    digimax_userport_store(0xDD00, 0x11);
    digimax_userport_store(0xDD02, 0x22);
    digimax_userport_store(0xDD03, 0x33);
    for (int d = 0; d < 4; d++) {
        digimax_io_store((WORD)d, (BYTE)(0x40 + d));
        // These values differ from the I/O writes above so that the two sets of four registers can
        // be told apart in the file.
        digimax_sound_machine_store((WORD)(0x20 + d), (BYTE)(0x80 + d));
    }
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
    std::string all = read_file(snap);
    size_t at = all.find("CARTDIGIMAX");
    ASSERT_NE(at, std::string::npos);
    // The body starts 22 bytes after the start of the module name: the base as four bytes, low
    // byte first, three userport registers, the I/O values, then the sound chip's. The explicit
    // length keeps the embedded zeros from ending the string.
    const std::string body("\x40\xDE\0\0\x11\x22\x33\x40\x41\x42\x43\x80\x81\x82\x83", 15);
    EXPECT_EQ(all.substr(at + 22, 15), body);

    // Every value checked after the load is first changed, so a match can only come from the
    // snapshot.
    resources_set_int("DIGIMAX", 0);
    resources_set_int("DIGIMAXbase", 0xDF00);
    digimax_sound_reset();
    ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
    int on = 0, base = 0;
    resources_get_int("DIGIMAX", &on);
    resources_get_int("DIGIMAXbase", &base);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(base, 0xDE40);
    // Register 2 reads back the I/O value 0x42, not the 0x82 stored in the sound chip.
    EXPECT_EQ(digimax_sound_machine_read(0x22), 0x42);
    ASSERT_NE(c64export_query_list(nullptr), nullptr);
    EXPECT_EQ(c64export_query_list(nullptr)->device->io1->first_address, 0xDE40);

    // A module whose base is not one of the list is refused whole.
    std::string bad = all;
    // Changing the low byte turns 0xDE40 into 0xDE10, a base the resource refuses too.
    bad[at + 22] = 0x10;
    std::string badsnap = dir + "/bad.zsf";
    ASSERT_TRUE(write_file(badsnap, bad));
    // This valid base differs from both the saved and the damaged one, so it shows whether the
    // failed read altered anything.
    resources_set_int("DIGIMAXbase", 0xDF00);
    digimax_sound_reset();
    BYTE major = 0, minor = 0;
    snapshot_t *s = snapshot_open(badsnap.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cartridge_snapshot_read_modules(s), -1);
    snapshot_close(s);
    resources_get_int("DIGIMAXbase", &base);
    EXPECT_EQ(base, 0xDF00);
}

// Neither SFX cartridge keeps its state in a snapshot: the write fails after "C64CART" and the
// file at the path stays as it was.
TEST_F(SoundCarts, SfxCartridgesRefuseSnapshots)
{
    for (const char *setting : {"SFXSoundSampler", "SFXSoundExpander"}) {
        SCOPED_TRACE(setting);
        std::string snap = dir + "/s.zsf";
        ASSERT_TRUE(write_file(snap, "kept"));
        ASSERT_EQ(resources_set_int(setting, 1), 0);
        EXPECT_LT(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
        EXPECT_EQ(read_file(snap), "kept");
        // Switched off so that the next pass fails on its own cartridge and not on this one.
        resources_set_int(setting, 0);
    }
}

}  // namespace
