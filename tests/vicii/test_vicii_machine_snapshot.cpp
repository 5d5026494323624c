// A machine snapshot taken in the middle of a frame, with all eight sprites and a raster
// interrupt running: the VIC-II comes back byte for byte, and the next frame is drawn exactly as
// in the run that was never interrupted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "c64/c64.h"
#include "c64/c64mem.h"
#include "c64/kbdbuf.h"
#include "support/c64machine.h"
#include "support/fuzz_seeds.h"
#include "vicii/viciitypes.h"

namespace {

// Runs an emulated C64 into the middle of a frame, saves it, lets it run on, restores the file and
// compares state and pixels. chip_image copies the chip's state out of the global machine, and
// next_frame() advances that same machine to get a picture. The order therefore matters: the
// reference picture is drawn after the save, and the restore must undo that run before the second
// picture is drawn.
const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string program = std::string(ZUVO_BINARY_DIR) + "/asm/vicii_spriteirq.prg";

int never(void *)
{
    return 0;
}

// A range of cycles rather than one exact cycle, so a run that steps over cycle 21 still stops on
// the line.
int at_line_150(void *)
{
    return vicii_raster_y() == 150 && vicii_raster_cycle() > 20;
}

struct chip_image {
    std::vector<BYTE> regs, color_ram;
    std::vector<int> counters;

    static chip_image now()
    {
        chip_image c;
        c.regs.assign(vicii.regs, vicii.regs + 0x40);
        c.color_ram.resize(C64_COLORRAM_SIZE);
        mem_color_ram_to_snapshot(c.color_ram.data());
        const raster_sprite_status_t *st = vicii.raster.sprite_status;
        // A failure below reports an index into this list: 0 to 16 are these scalars, then six
        // values per sprite, then cbuf from 65 and vbuf from 105. Counter 25 is 25 - 17 = 8,
        // sprite 1's exp_flop.
        c.counters = {vicii.ss_collisions, vicii.sb_collisions, vicii.lp_x,     vicii.lp_y,       vicii.irq_flags,
                      vicii.vc,            vicii.vc_base,       vicii.vc_inc,   vicii.idle_state, vicii.bad_line,
                      vicii.fetch_state,   (int)vicii.fetch_clk, (int)vicii.draw_clk, (int)vicii.irq_clk,
                      st->dma_mask,        st->visible_mask,    st->enabled};
        for (unsigned int n = 0; n < 8; n++) {
            const raster_sprite_t &sp = st->sprites[n];
            c.counters.insert(c.counters.end(), {sp.memptr, sp.memptr_inc, sp.exp_flop, sp.dma_active, sp.x, sp.y});
        }
        c.counters.insert(c.counters.end(), vicii.cbuf, vicii.cbuf + 40);
        c.counters.insert(c.counters.end(), vicii.vbuf, vicii.vbuf + 40);
        return c;
    }
    bool operator==(const chip_image &) const = default;
};

// Finishes two frames because the first call starts part-way down the screen. The returned vector
// is a copy, so the next run cannot change it.
std::vector<BYTE> next_frame(void)
{
    c64machine_finish_frame();
    c64machine_finish_frame();
    const video_draw_buffer_t *db = vicii.raster.canvas->draw_buffer;
    return {db->draw_buffer, db->draw_buffer + (size_t)db->draw_buffer_width * db->draw_buffer_height};
}

}  // namespace

TEST(ViciiMachineSnapshot, MidFrameRoundTrip)
{
    if (access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
    if (access(program.c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no " << program << " (needs ca65)";
    }
    ASSERT_EQ(c64machine_start(roms.c_str()), 0);
    c64machine_run(3000000, never, nullptr);
    ASSERT_EQ(c64machine_load_prg(program.c_str()), 0);
    ASSERT_EQ(kbdbuf_feed("SYS49152\r"), 0);
    c64machine_run(2000000, never, nullptr);
    // Register $15 holds the sprite enable bits. Without all eight set, the round trip would pass
    // on a nearly idle chip.
    ASSERT_EQ(vicii.regs[0x15], 0xff) << "the program runs";
    ASSERT_TRUE(c64machine_run(100000, at_line_150, nullptr));

    char tmpl[] = "/tmp/zuvo-vicmsnap-XXXXXX";
    // mkdtemp writes the final name into tmpl itself, so it must be a writable array and be copied
    // afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string file = dir + "/mid.zsf";
    ASSERT_EQ(machine_write_snapshot(file.c_str(), 0, 0, 0), 0);
    const chip_image saved = chip_image::now();

    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string module;
    BYTE major = 0, minor = 0;
    ASSERT_TRUE(fuzz_module_data(bytes, "VIC-II", module, &major, &minor));
    EXPECT_EQ(module.size() + SNAPSHOT_MODULE_HEADER_LEN, 1251u);

    const std::vector<BYTE> uninterrupted = next_frame();
    ASSERT_EQ(machine_read_snapshot(file.c_str(), 0), 0);
    const chip_image back = chip_image::now();
    EXPECT_EQ(back.regs, saved.regs);
    EXPECT_EQ(back.color_ram, saved.color_ram);
    // The loop indexes both lists by the saved size, so a length mismatch has to stop the test
    // first.
    ASSERT_EQ(back.counters.size(), saved.counters.size());
    for (size_t i = 0; i < saved.counters.size(); i++) {
        EXPECT_EQ(back.counters[i], saved.counters[i]) << "counter " << i;
    }
    const std::vector<BYTE> restored = next_frame();
    EXPECT_TRUE(restored == uninterrupted) << "the next frame differs";
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
