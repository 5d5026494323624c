// The VIC-II's snapshot module: a round trip at the same clock, the older layout, the refusals
// (version, cycle, line, crafted fields) that leave the chip and the colour RAM alone, the
// raster compare re-armed from the registers, and the RAM offsets kept inside their block.
#include <gtest/gtest.h>

#include "support/bare_machine.h"
#include "support/fuzz_seeds.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "c64/c64mem.h"
#include "c64/c64ramexp.h"
#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "frame/resources.h"
#include "vicii/viciitypes.h"

namespace {

// Offsets of the module's fields.
constexpr size_t kCbuf = 3, kColorRam = 43, kRamPhi1 = 1112, kCycle = 1116, kLine = 1117, kRegs = 1119,
                 kVbankPhi1 = 1186, kSprites = 1194, kFetchOffset = 1218, kFetchState = 1222, kRamPhi2 = 1223,
                 kVbankPhi2 = 1227;

// Overwrites two bytes, low byte first as the module stores them: 300 becomes 0x2c, 0x01. The
// string must already reach at + 1, since indexing does not grow it.
void put_word(std::string &d, size_t at, unsigned int v)
{
    d[at] = (char)(v & 0xff);
    d[at + 1] = (char)(v >> 8);
}

// The four-byte counterpart of put_word, also low byte first: 0x3c000 becomes 00 c0 03 00.
void put_dword(std::string &d, size_t at, unsigned long v)
{
    for (int i = 0; i < 4; i++) {
        d[at + (size_t)i] = (char)(v >> (8 * i));
    }
}

// What a round trip must bring back.
struct chip_state {
    std::vector<BYTE> regs, color_ram;
    BYTE ss, sb, cbuf0;
    int vc, vc_base, vc_inc, lp_x, lp_y, irq_flags, fetch_state;
    // Absolute clocks, so two states are equal only if the alarms are due at the very same cycle,
    // not just at the same distance.
    CLOCK fetch_clk, draw_clk, irq_clk;
    std::vector<int> sprites;

    static chip_state now()
    {
        chip_state s;
        s.regs.assign(vicii.regs, vicii.regs + 0x40);
        s.color_ram.resize(C64_COLORRAM_SIZE);
        mem_color_ram_to_snapshot(s.color_ram.data());
        s.ss = vicii.ss_collisions;
        s.sb = vicii.sb_collisions;
        s.cbuf0 = vicii.cbuf[0];
        s.vc = vicii.vc;
        s.vc_base = vicii.vc_base;
        s.vc_inc = vicii.vc_inc;
        s.lp_x = vicii.lp_x;
        s.lp_y = vicii.lp_y;
        s.irq_flags = vicii.irq_flags;
        s.fetch_state = vicii.fetch_state;
        s.fetch_clk = vicii.fetch_clk;
        s.draw_clk = vicii.draw_clk;
        s.irq_clk = vicii.irq_clk;
        for (unsigned int n = 0; n < 8; n++) {
            const raster_sprite_t &sp = vicii.raster.sprite_status->sprites[n];
            s.sprites.insert(s.sprites.end(), {sp.x, sp.y, sp.memptr, sp.memptr_inc, sp.exp_flop, sp.color});
        }
        return s;
    }
    bool operator==(const chip_state &) const = default;
};

// The chip is created once for the suite; each test then gets its own directory and a chip reset
// to PAL at clock 0. State lives in globals, so whatever a test changes beyond that reset has to
// be put back in TearDown.
class ViciiSnapshot : public testing::Test {
protected:
    std::string dir;

    static void SetUpTestSuite()
    {
        bare_machine::set_up(true);
        // A fatal assertion inside set_up leaves only that function, so the failure has to be
        // checked here before the chip is created.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NE(vicii_init(0), nullptr);
        mem_initialize_memory();
    }

    void SetUp() override
    {
        char tmpl[] = "/tmp/zuvo-vicsnap-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        standard(MACHINE_SYNC_PAL);
    }

    void TearDown() override
    {
        (void)!system(("rm -rf '" + dir + "'").c_str());
        // A test may have pointed the chip at a local vector that is gone by now. This also runs
        // when an assertion ended the test early.
        vicii_set_ram_base(mem_ram, sizeof mem_ram, 0);
    }

    static void standard(int value)
    {
        ASSERT_EQ(resources_set_int("MachineVideoStandard", value), 0);
        maincpu_rmw_flag = 0;
        maincpu_clk = 0;
        interrupt_cpu_status_reset(maincpu_int_status);
        vicii_reset();
        vicii_reset_registers();
        vicii.irq_flags = 0;
        vicii_irq_set_line();
    }

    // Advances time without running the CPU. Each alarm due up to and including clk is dispatched
    // at its own clock, and the next one is looked up again because a handler may set a new alarm.
    // The target should not lie before the current clock.
    static void run_to(CLOCK clk)
    {
        while (alarm_context_next_pending_clk(maincpu_alarm_context) <= clk) {
            maincpu_clk = alarm_context_next_pending_clk(maincpu_alarm_context);
            alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
        }
        maincpu_clk = clk;
    }

    static CLOCK at(unsigned int line, unsigned int cycle, unsigned int frame = 0)
    {
        return (CLOCK)((frame * vicii.lines_per_frame + line) * vicii.cycles_per_line + cycle);
    }

    // Sprites, colours, a raster compare and latches, at line 100 cycle 30 of frame 2.
    static void busy_chip()
    {
        run_to(at(40, 0));
        const BYTE setup[][2] = {{0x11, 0x1b}, {0x12, 0x80}, {0x1a, 0x01}, {0x15, 0x0f}, {0x00, 0x30},
                                 {0x01, 0x60}, {0x02, 0x40}, {0x03, 0x62}, {0x10, 0x04}, {0x17, 0x02},
                                 {0x1b, 0x01}, {0x1c, 0x08}, {0x1d, 0x04}, {0x20, 0x0e}, {0x21, 0x06},
                                 {0x25, 0x07}, {0x27, 0x01}, {0x2a, 0x0d}};
        for (const auto &s : setup) {
            mem_store((WORD)(0xd000 + s[0]), s[1]);
        }
        // Multiplying by 7 gives neighbouring cells different low nibbles, 0, 7, 14, 5 and so on,
        // so a shifted copy would show.
        for (unsigned int i = 0; i < C64_COLORRAM_SIZE; i++) {
            mem_store((WORD)(0xd800 + i), (BYTE)(i * 7));
        }
        run_to(at(100, 30, 2));
        // Set after the run, so that no alarm handler can alter them, and all different, so that
        // swapped fields would be noticed.
        vicii.ss_collisions = 0x05;
        vicii.sb_collisions = 0x0a;
        vicii.lp_x = 0x33;
        vicii.lp_y = 0x44;
    }

    // The module as the writer makes it (its 22-byte header left out).
    std::string written(BYTE *major = nullptr, BYTE *minor = nullptr)
    {
        std::string file = fuzz_written_snapshot(dir.c_str(), [](snapshot_t *s) { return vicii_snapshot_write_module(s); });
        std::string data;
        BYTE ma = 0, mi = 0;
        // A fatal assertion cannot be used in a function that returns a value, hence EXPECT here
        // and ADD_FAILURE in read().
        EXPECT_TRUE(fuzz_module_data(file, "VIC-II", data, &ma, &mi));
        // The two outputs go together: minor is written whenever major is given, so pass both or
        // neither.
        if (major != nullptr) {
            *major = ma;
            *minor = mi;
        }
        return data;
    }

    // Reads a module of this version and data; the log it wrote goes to *log.
    int read(const std::string &data, BYTE major = 1, BYTE minor = 1, std::string *log = nullptr)
    {
        const std::string path = dir + "/module.zsf";
        // The file holds this one module, and its header takes the length from data, so shortened
        // data still makes a well-formed but shorter module.
        fuzz_seed(dir.c_str(), "module.zsf",
                  fuzz_snapshot_header() + fuzz_module_header("VIC-II", major, minor, data.size()) + data);
        BYTE ma, mi;
        snapshot_t *s = snapshot_open(path.c_str(), &ma, &mi, "C64");
        if (s == nullptr) {
            ADD_FAILURE() << "cannot open " << path;
            // Differs from the -1 the tests expect for a refusal, so a file that fails to open
            // cannot pass as one.
            return -2;
        }
        // Capturing starts once the file is open, so the log holds only what preparing and reading
        // print.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        vicii_snapshot_prepare();
        int result = vicii_snapshot_read_module(s);
        std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        if (log != nullptr) {
            *log = out;
        }
        snapshot_close(s);
        return result;
    }

    // Puts the chip's alarms back after a refused read (the machine would reset).
    static void rearm(const chip_state &s)
    {
        vicii.fetch_clk = s.fetch_clk;
        vicii.draw_clk = s.draw_clk;
        vicii.irq_clk = s.irq_clk;
        alarm_set(vicii.fetch_alarm, s.fetch_clk);
        alarm_set(vicii.draw_alarm, s.draw_clk);
        // CLOCK_MAX marks a raster compare that is not armed, so there is no alarm to set.
        if (s.irq_clk != CLOCK_MAX) {
            alarm_set(vicii.irq_alarm, s.irq_clk);
        }
    }
};

}  // namespace

// The clock stands still from the write to the read, because the reader refuses a module from
// another cycle or line. Only stores and direct assignments disturb the chip in between.
TEST_F(ViciiSnapshot, RoundTripAtTheSameClock)
{
    busy_chip();
    const chip_state before = chip_state::now();
    BYTE major, minor;
    std::string data = written(&major, &minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 1);
    // 1229 bytes of data plus the 22-byte header; the last field, the phase-2 bank, takes bytes
    // 1227 and 1228.
    EXPECT_EQ(data.size() + SNAPSHOT_MODULE_HEADER_LEN, 1251u);
    EXPECT_EQ((BYTE)data[kCycle], 30);
    EXPECT_EQ((BYTE)data[kLine], 100);

    // Scramble what the module holds, then read it back.
    for (unsigned int i = 0; i < C64_COLORRAM_SIZE; i++) {
        mem_store((WORD)(0xd800 + i), 0);
    }
    mem_store(0xd020, 0x02);
    mem_store(0xd000, 0x99);
    vicii.ss_collisions = vicii.sb_collisions = 0;
    vicii.vc = 0x123;
    vicii.raster.sprite_status->sprites[1].memptr = 40;
    std::string log;
    ASSERT_EQ(read(data, 1, 1, &log), 0) << log;
    EXPECT_TRUE(chip_state::now() == before);
    // These values are derived from registers, so they show that the read also updates the drawing
    // state: $20 held 0x0e before the scramble stored 0x02.
    EXPECT_EQ(vicii.raster.border_color, 0x0e);
    EXPECT_EQ(vicii.raster.sprite_status->sprites[0].x, vicii_sprites_screen_x(0x30));
    // The field holds the sprite's own bit from $1d, 0x04 for sprite 2, rather than 1.
    EXPECT_EQ(vicii.raster.sprite_status->sprites[2].x_expanded, 0x04);
    EXPECT_EQ(vicii.raster.sprite_status->enabled, 0x0f);

    // Written again at once, it is the same module.
    EXPECT_EQ(written(), data);
}

TEST_F(ViciiSnapshot, VersionsAndRefusals)
{
    busy_chip();
    const chip_state before = chip_state::now();
    std::string data = written();
    std::string log;

    // The older layout lacks the phase-2 base and bank: both follow phase 1.
    EXPECT_EQ(read(data.substr(0, 1223), 1, 0, &log), 0) << log;
    // The data was cut at 1223, which is kRamPhi2, so it ends exactly where the phase-2 fields
    // would begin.
    EXPECT_EQ(vicii.vbank_phi2, vicii.vbank_phi1);
    EXPECT_EQ(vicii.ram_phi2, vicii.ram_phi1);

    // The data is valid in both cases, so only the version can cause the refusal. 2.0 checks that
    // a higher major number counts even with a lower minor one.
    for (auto v : {std::pair<BYTE, BYTE>{1, 2}, {2, 0}}) {
        EXPECT_EQ(read(data, v.first, v.second, &log), -1);
        std::string want = "Snapshot module version (" + std::to_string(v.first) + "." + std::to_string(v.second)
                           + ") newer than 1.1.";
        EXPECT_NE(log.find(want), std::string::npos) << log;
    }
    rearm(before);

    // A module cut short.
    EXPECT_EQ(read(data.substr(0, 1000), 1, 1, &log), -1);
    // The first cut falls inside the colour RAM, this one inside the four-byte phase-2 offset at
    // 1223.
    EXPECT_EQ(read(data.substr(0, 1225), 1, 1, &log), -1);
    rearm(before);

    // Wrong cycle or line: refused before the colour RAM changes.
    struct {
        size_t at;
        unsigned int value;
        // The line takes two bytes, as PAL lines go past 255, while the cycle fits in one.
        bool word;
        const char *message;
    } wrong[] = {
        {kCycle, 31, false, "Not matching raster cycle (31) in snapshot; should be 30."},
        {kLine, 101, true, "VIC-II: Not matching raster line (101) in snapshot; should be 100."},
    };
    for (const auto &w : wrong) {
        std::string bad = data;
        // Fills the module's colour RAM with a value the chip does not hold throughout, so a copy
        // made before the position check would show in the comparison.
        for (size_t i = 0; i < C64_COLORRAM_SIZE; i++) {
            bad[kColorRam + i] = 0x05;
        }
        if (w.word) {
            put_word(bad, w.at, w.value);
        } else {
            bad[w.at] = (char)w.value;
        }
        EXPECT_EQ(read(bad, 1, 1, &log), -1);
        EXPECT_NE(log.find(w.message), std::string::npos) << log;
        rearm(before);
        EXPECT_TRUE(chip_state::now() == before) << w.message;
    }

    // Crafted fields are refused whole; nothing of them reaches the chip.
    struct {
        const char *what;
        size_t at;
        unsigned long value;
        int size;
    } crafted[] = {
        {"RAM offset", kRamPhi1, 0x12345678, 4},     {"phase-2 RAM offset", kRamPhi2, 0x0000c001, 4},
        {"bank", kVbankPhi1, 0x1234, 2},             {"phase-2 bank", kVbankPhi2, 0x4001, 2},
        {"memptr", kSprites + 3 * 5, 200, 1},        {"fetch state", kFetchState, 7, 1},
        {"fetch distance", kFetchOffset, 0xfffffff0, 4},
    };
    // Each case spoils one field of a good module. Sprite records take three bytes, so kSprites +
    // 3 * 5 is sprite 5's memptr, and the bank values 0x1234 and 0x4001 are not multiples of
    // 0x4000.
    for (const auto &c : crafted) {
        std::string bad = data;
        if (c.size == 4) {
            put_dword(bad, c.at, c.value);
        } else if (c.size == 2) {
            put_word(bad, c.at, (unsigned int)c.value);
        } else {
            bad[c.at] = (char)c.value;
        }
        // A changed border colour travels with each bad field, so registers applied before the
        // refusal would show up as a difference from the saved 0x0e.
        bad[kRegs + 0x20] = 0x03;
        EXPECT_EQ(read(bad, 1, 1, &log), -1) << c.what;
        EXPECT_NE(log.find("VIC-II"), std::string::npos) << c.what << ": " << log;
        rearm(before);
        EXPECT_TRUE(chip_state::now() == before) << c.what;
    }

    // Colour bytes keep their low nibble, as the colour RAM does.
    std::string high = data;
    high[kCbuf] = (char)0xf3;
    high[kColorRam + 5] = (char)0xf9;
    high[kRegs + 0x21] = (char)0xf2;
    ASSERT_EQ(read(high, 1, 1, &log), 0) << log;
    EXPECT_EQ(vicii.cbuf[0], 0x03);
    EXPECT_EQ(colorram_nibbles[5], 0x09);
    EXPECT_EQ(vicii.regs[0x21], 0x02);
}

TEST_F(ViciiSnapshot, RasterCompareFromTheRegisters)
{
    struct {
        int standard;
        BYTE d011, d012;
        bool armed;
        // A function rather than a value: at() depends on the standard, which is only selected
        // inside the loop.
        CLOCK (*want)(void);
    } cases[] = {
        // Line 0: one cycle after the start of the next frame.
        {MACHINE_SYNC_PAL, 0x1b, 0x00, true, [] { return at(0, 1, 1); }},
        {MACHINE_SYNC_PAL, 0x1b, 0xc8, true, [] { return at(200, 0); }},
        {MACHINE_SYNC_PAL, 0x1b, 0x10, true, [] { return at(16, 0, 1); }},
        // NTSC has no line 300.
        {MACHINE_SYNC_NTSC, 0x9b, 300 - 256, false, nullptr},
    };
    for (const auto &c : cases) {
        standard(c.standard);
        run_to(at(100, 30));
        std::string data = written();
        data[kRegs + 0x11] = (char)c.d011;
        data[kRegs + 0x12] = (char)c.d012;
        std::string log;
        ASSERT_EQ(read(data, 1, 1, &log), 0) << log;
        if (c.armed) {
            EXPECT_EQ(vicii.irq_clk, c.want()) << (int)c.d012;
        } else {
            EXPECT_EQ(vicii.irq_clk, CLOCK_MAX);
        }
    }
}

TEST_F(ViciiSnapshot, RamOffsetsInsideTheirBlock)
{
    // An expansion's RAM: the module holds the offset inside it, not an address.
    std::vector<BYTE> block(0x40000);
    vicii_set_ram_base(block.data(), (unsigned int)block.size(), 0x30000);
    run_to(at(100, 30));
    std::string data = written();
    // The offset 0x30000 is stored low byte first as 00 00 03 00, so the 3 is in the third byte.
    EXPECT_EQ((BYTE)data[kRamPhi1 + 2], 0x03);
    EXPECT_EQ((BYTE)data[kRamPhi1], 0x00);
    // Moves the chip to the start of the block, so the checks below pass only if the read itself
    // brings the offset back.
    vicii_set_ram_base(block.data(), (unsigned int)block.size(), 0);
    std::string log;
    ASSERT_EQ(read(data, 1, 1, &log), 0) << log;
    EXPECT_EQ(vicii.ram_phi1, block.data() + 0x30000);
    EXPECT_EQ(vicii.ram_phi2, block.data() + 0x30000);

    // Past the end of the block with the bank on top: refused. The C64 RAM takes offset 0 only.
    put_dword(data, kRamPhi1, 0x3c000);
    put_dword(data, kRamPhi2, 0x3c000);
    put_word(data, kVbankPhi1, 0x4000);
    put_word(data, kVbankPhi2, 0x4000);
    EXPECT_EQ(read(data, 1, 1, &log), -1);
    // With bank 0 the same offset is accepted: 0x3c000 plus a 16 KB bank ends at 0x40000, exactly
    // the block's size. With bank 0x4000 it would start there.
    put_word(data, kVbankPhi1, 0x0000);
    put_word(data, kVbankPhi2, 0x0000);
    ASSERT_EQ(read(data, 1, 1, &log), 0) << log;
    EXPECT_EQ(vicii.ram_phi1, block.data() + 0x3c000);
    vicii_set_ram_base(mem_ram, sizeof mem_ram, 0);
    run_to(at(100, 30, 1));
    data = written();
    // Built by count, because a literal of null characters would end at the first one and give an
    // empty string.
    EXPECT_EQ(data.substr(kRamPhi1, 4), std::string(4, '\0'));
    put_dword(data, kRamPhi1, 0x10000);
    EXPECT_EQ(read(data, 1, 1, &log), -1);
}
