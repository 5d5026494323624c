// The SID glue between the CPU and a fake sound machine: settings and options, the chip a bus
// address reaches, the bus details the engines never see, and the snapshot modules.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/maincpu.h"
#include "c64/c64fanout.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "sound/sid.h"
#include "sound/sound_rig.h"

using namespace rig;

namespace {

// Drives the SID glue through its public calls, with a recording host between the glue and the
// rig's fake machine. The host's store and read append the chip, register and CPU clock of an
// access to two global lists, which the tests compare with what the bus address and settings call
// for. A test that wants accesses on the lists has to open sound and then switch the glue's routes
// on; without that the glue answers by itself. The snapshot tests write a small file, walk its
// module headers and load it back through the same glue.
struct access_t {
    int chip;
    WORD addr;
    int value;
    CLOCK clk;
};

// Global because the host takes plain functions with no context pointer. SetUp and sound_on both
// empty them, so index 0 is the first access of the test itself.
std::vector<access_t> stores, reads;

sound_t *glue_open(int chipno)
{
    return fake_open(chipno);
}

void glue_store(sound_t *psid, WORD addr, BYTE value)
{
    stores.push_back({chip_index(psid), addr, value, maincpu_clk});
}

BYTE glue_read(sound_t *psid, WORD addr)
{
    reads.push_back({chip_index(psid), addr, 0, maincpu_clk});
    // The answer tells the chip and the register apart: register 0x1b gives 0x5b on chip 0 and
    // 0x6b on chip 1.
    return (BYTE)(0x40 + chip_index(psid) * 0x10 + addr);
}

// Asks the glue for the count instead of fixing one, so the SidStereo setting decides how many
// chips the core opens.
int glue_channels(void)
{
    return sid_sound_machine_channels();
}

// Entries not replaced here stay the fake's. That includes enable, which is why the tests switch
// the glue's routes on and off themselves.
sound_host_t glue_host(void)
{
    sound_host_t h = fake_host;
    h.open = glue_open;
    h.store = glue_store;
    h.read = glue_read;
    h.channels = glue_channels;
    return h;
}

const sound_host_t machine = glue_host();

// Registered apart from sid_resources_init. Values go through sid_set_stereo_address, which can
// refuse them.
const resource_int_t stereo_address_row[] = {
    {"SidStereoAddressStart", 0xde00, RES_EVENT_SAME, 0, &sid_stereo_address_start, sid_set_stereo_address, nullptr},
    RESOURCE_INT_LIST_END
};

// The test framework builds a new fixture for each test, but settings and options may be
// registered once per process, so the flag lives outside the class.
bool glue_registered = false;
const char *const SID_LOG_FILE = "sid-test.log";

class SidGlue : public SoundTest {
protected:
    void SetUp() override
    {
        if (!glue_registered) {
            resources_init("C64");
            ASSERT_EQ(sound_resources_init(), 0);
            // A log of its own: the other sound test programs run beside this one in the same folder.
            log_set_logfile_name(SID_LOG_FILE, nullptr);
            ASSERT_EQ(log_init(), 0);
            settings_registered = true;
            ASSERT_EQ(sid_resources_init(), 0);
            ASSERT_EQ(resources_register_int(stereo_address_row), 0);
            ASSERT_EQ(cmdline_init(), 0);
            ASSERT_EQ(sound_cmdline_options_init(), 0);
            ASSERT_EQ(sid_cmdline_options_init(), 0);
            // Set last: an assertion that fails above leaves SetUp at once, and the flag then
            // stays false.
            glue_registered = true;
        }
        SoundTest::SetUp();
        // Comes after the base setup, so that this host is the one in force when the test starts.
        sound_set_host(&machine);
        sid_reset();
        // The flag is a CPU global that outlives a test; left at 1 it would turn a plain store
        // into two.
        maincpu_rmw_flag = 0;
        stores.clear();
        reads.clear();
    }

    void TearDown() override
    {
        sid_sound_machine_enable(0);
        SoundTest::TearDown();
    }

    // Sound open on the fake machine, the routes on the core.
    void sound_on()
    {
        // The first frame opens the sound core, and the number of chips opened has to follow the
        // stereo setting.
        frame();
        ASSERT_EQ(engine.opened, sid_stereo ? 2 : 1);
        sid_sound_machine_enable(1);
        // Whatever opening stored or read is dropped here, so the tests can count from zero.
        stores.clear();
        reads.clear();
    }

    // What the log got since the last call.
    std::string sid_log(void)
    {
        // Static, because the log file is one for the whole process. The first call in a test
        // therefore also returns what earlier tests logged after the last call.
        static size_t seen = 0;
        std::string all = read_file(SID_LOG_FILE);
        std::string s = all.size() > seen ? all.substr(seen) : "";
        seen = all.size();
        return s;
    }

    // Runs one option through the real parser. A null arg stands for an option without a
    // parameter; a refusal comes back negative.
    int option(const char *name, const char *arg)
    {
        std::vector<std::string> words = {"zuvo", name};
        if (arg != nullptr) {
            words.push_back(arg);
        }
        // The pointers are taken once words is complete, since a later push_back could move the
        // strings and leave them dangling.
        std::vector<char *> argv;
        for (std::string &w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        int argc = (int)words.size();
        return cmdline_parse(&argc, argv.data());
    }
};

TEST_F(SidGlue, EngineSettingTakesTheThreeEnginesAndDefaultsToSidra)
{
    EXPECT_EQ(setting("SidEngine"), 1);
    EXPECT_EQ(setting("SidModel"), 0);
    EXPECT_LT(resources_set_int("SidEngine", 3), 0);
    EXPECT_EQ(setting("SidEngine"), 1);
    // Starting from 1, each value in this order differs from the one before it, so a setter that
    // changed nothing would be caught.
    for (int e : {0, 7, 1}) {
        EXPECT_EQ(resources_set_int("SidEngine", e), 0);
        EXPECT_EQ(setting("SidEngine"), e);
    }
    // 99 is accepted but turns into 1. Moving to 0 first shows that the 1 comes from this call and
    // is not left over.
    ASSERT_EQ(resources_set_int("SidEngine", 0), 0);
    EXPECT_EQ(resources_set_int("SidEngine", 99), 0);
    EXPECT_EQ(setting("SidEngine"), 1);
}

// The last two fields are the settings after the call. A refused pair has to leave both as they
// were at the start, engine 1 and model 0.
struct pair_case_t {
    int engine, model, result, engine_after, model_after;
};

class SidPairs : public SidGlue, public testing::WithParamInterface<pair_case_t> {};

TEST_P(SidPairs, OnlyValidPairsAreTaken)
{
    const pair_case_t &c = GetParam();
    EXPECT_EQ(sid_set_engine_model(c.engine, c.model), c.result);
    EXPECT_EQ(setting("SidEngine"), c.engine_after);
    EXPECT_EQ(setting("SidModel"), c.model_after);
}

// The refusals sit at the edges: model 2 is one too many for engine 0, and engine 7 takes 8 to 19
// except 14 and 15, so 6 is below its range and 14 in the gap.
INSTANTIATE_TEST_SUITE_P(Cases, SidPairs,
                         testing::Values(
                             // Engines 2 to 6 go unchecked; the engine setting refuses them alone.
                             pair_case_t{3, 5, 0, 1, 5}, pair_case_t{1, 4, -1, 1, 0}, pair_case_t{7, 14, -1, 1, 0},
                             pair_case_t{7, 19, 0, 7, 19}, pair_case_t{0, 1, 0, 0, 1}, pair_case_t{1, 2, 0, 1, 2},
                             pair_case_t{0, 2, -1, 1, 0}, pair_case_t{7, 6, -1, 1, 0}));

// Every pair the option takes opens its own engine through the glue, and the glue's word on
// whether that engine counts cycles matches what it does with them: a cycle-based engine turns
// the cycles it is given into samples and keeps less than one sample's worth, Brisk leaves them.
TEST_F(SidGlue, EveryPairOpensItsEngineWhichConsumesCyclesAsTheGlueSays)
{
    // A pair is packed as engine * 256 + model: 257 is engine 1 model 1, and 1800 is 7 * 256 + 8.
    // The two numbers skipped below are models 14 and 15.
    std::vector<int> pairs = {0, 1, 256, 257, 258};
    for (int p = 1800; p <= 1811; p++) {
        if (p != 1806 && p != 1807) {
            pairs.push_back(p);
        }
    }
    BYTE regs[32] = {};
    regs[0] = 0x45;  // F 7493, a sawtooth held at full level
    regs[1] = 0x1d;
    regs[4] = 0x21;
    regs[6] = 0xf0;
    regs[0x18] = 0x0f;
    for (int pair : pairs) {
        SCOPED_TRACE(pair);
        ASSERT_EQ(sid_set_engine_model(pair >> 8, pair & 0xff), 0);
        // Throws away older log text, so that the search below sees what this open and init wrote.
        sid_log();
        sound_t *psid = sid_sound_machine_open(0);
        ASSERT_NE(psid, nullptr);
        EXPECT_EQ(sid_sound_machine_init(psid, 44100, 985248), 1);
        std::string log = sid_log();
        const char *name = pair >> 8 == 7 ? "Sidra-FP: " : pair >> 8 == 1 ? "Sidra: " : nullptr;
        if (name != nullptr) {
            EXPECT_NE(log.find(name), std::string::npos) << log;
        }
        for (int r = 0; r <= 24; r++) {
            sid_sound_machine_store(psid, (WORD)r, regs[r]);
        }
        // Room for twice the samples the cycles are worth, so a cycle-based engine stops because
        // its cycles run out, not because the buffer is full.
        std::vector<int16_t> buf(2000);
        int delta_t = 22340;  // 1000 samples at 22.34 cycles each
        int n = sid_sound_machine_calculate_samples(psid, buf.data(), 2000, 1, &delta_t);
        // The answer is about the engine opened last, so it has to be asked after the open above.
        if (sid_sound_machine_cycle_based()) {
            EXPECT_NEAR(n, 1000, 1);
            EXPECT_LT(delta_t, 23);
        } else {
            EXPECT_EQ(pair >> 8, 0);
            EXPECT_EQ(n, 2000);
            EXPECT_EQ(delta_t, 22340);
        }
        sid_sound_machine_close(psid);
    }
    // The gap models 14 and 15 of engine 7, then model 3 of engine 1 and model 2 of engine 0, each
    // one past the last that is taken.
    for (int pair : {1806, 1807, 259, 2}) {
        EXPECT_EQ(sid_set_engine_model(pair >> 8, pair & 0xff), -1) << pair;
    }
    // The glue keeps the engine of its last open; the other tests expect Brisk's.
    ASSERT_EQ(sid_set_engine_model(0, 0), 0);
    sid_sound_machine_close(sid_sound_machine_open(0));
}

TEST_F(SidGlue, EngineModelOptionReadsAnyBaseAndRefusesTrailingText)
{
    ASSERT_EQ(option("-sidenginemodel", "0x101"), 0);
    EXPECT_EQ(setting("SidEngine"), 1);
    EXPECT_EQ(setting("SidModel"), 1);
    ASSERT_EQ(option("-sidenginemodel", "0"), 0);
    EXPECT_EQ(setting("SidEngine"), 0);
    EXPECT_EQ(setting("SidModel"), 0);
    ASSERT_EQ(option("-sidenginemodel", "03410"), 0);  // octal 1800
    EXPECT_EQ(setting("SidEngine"), 7);
    // Refusals print to stderr. 257x begins with a valid number, and 260 is a clean number for
    // engine 1 model 4, which does not exist; both must leave engine 7 from the option before.
    testing::internal::CaptureStderr();
    EXPECT_LT(option("-sidenginemodel", "257x"), 0);
    EXPECT_LT(option("-sidenginemodel", "260"), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(setting("SidEngine"), 7);

    char *help = cmdline_options_string();
    // The help text is allocated for the caller. Copying it first lets it be freed before an
    // expectation can fail.
    std::string text = help;
    free(help);
    EXPECT_NE(text.find("Specify SID engine and model (0: Brisk 6581, 1: Brisk 8580, 256: Sidra 6581, 257: Sidra "
                        "8580, 258: Sidra 8580 + digiboost, 1800: Sidra-FP 6581R3 4885, "),
              std::string::npos);
    EXPECT_NE(text.find("1811: Sidra-FP 8580R5 1489D)"), std::string::npos);
}

TEST_F(SidGlue, SidraSettingsAreClampedToTheirRanges)
{
    // Values out of range are accepted and moved to the nearest bound: gain 80 becomes 90 and 101
    // becomes 100. The last row is in range and has to pass unchanged.
    struct {
        const char *name;
        int set, got;
    } cases[] = {
        {"SidSidraPassband", 95, 90}, {"SidSidraPassband", -1, 0},     {"SidSidraGain", 80, 90},
        {"SidSidraGain", 101, 100},   {"SidSidraFilterBias", -6000, -5000}, {"SidSidraFilterBias", 6000, 5000},
        {"SidSidraGain", 93, 93},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(resources_set_int(c.name, c.set), 0);
        EXPECT_EQ(setting(c.name), c.got) << c.name << " " << c.set;
    }
}

TEST_F(SidGlue, ModelNamesOutsideTheTableAreUnknown)
{
    EXPECT_STREQ(sid_model_name(0), "6581");
    EXPECT_STREQ(sid_model_name(9), "6581R3_0486S");
    EXPECT_STREQ(sid_model_name(19), "8580R5_1489D");
    // 7 is a gap inside the table, 20 is one past the last model and -1 lies before the first. The
    // answer is a printable string, not null.
    EXPECT_STREQ(sid_model_name(7), "?");
    EXPECT_STREQ(sid_model_name(20), "?");
    EXPECT_STREQ(sid_model_name(-1), "?");
}

TEST_F(SidGlue, TheSecondChipAnswersInsideItsThirtyTwoBytes)
{
    // 0xd400 is the first chip's own base, and 0xd7e1 is no multiple of 32.
    EXPECT_LT(resources_set_int("SidStereoAddressStart", 0xd400), 0);
    EXPECT_LT(resources_set_int("SidStereoAddressStart", 0xd7e1), 0);
    ASSERT_EQ(resources_set_int("SidStereoAddressStart", 0xd420), 0);
    ASSERT_EQ(resources_set_int("SidStereo", 1), 0);
    sound_on();

    // 0xd425 - 0xd420 is register 5 of chip 1. Register 5 of chip 0 has to stay 0, and the engine
    // gets the register number, not the bus address.
    sid_store(0xd425, 0x99);
    EXPECT_EQ(sid_get_siddata(1)[5], 0x99);
    EXPECT_EQ(sid_get_siddata(0)[5], 0);
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].chip, 1);
    EXPECT_EQ(stores[0].addr, 5);

    EXPECT_EQ(sid_read(0xd43b), 0x40 + 0x10 + 0x1b);
    EXPECT_EQ(sid_read(0xd41b), 0x40 + 0x1b);
    EXPECT_EQ(sid_read(0xd440), 0x40 + 0x00);  // past the second chip: the first, mirrored
    // The second chip's own read needs just the low five bits: 0xde1b gives register 0x1b although
    // the chip is set to 0xd420.
    EXPECT_EQ(sid2_read(0xde1b), 0x40 + 0x10 + 0x1b);
    // A peek comes from the register file. The engine would have answered 0x45.
    EXPECT_EQ(sid_peek(0xd405), 0);
    resources_set_int("SidStereo", 0);
    resources_set_int("SidStereoAddressStart", 0xde00);
}

TEST_F(SidGlue, ReadModifyWriteStoresTheOldValueACycleEarly)
{
    sound_on();
    // This read has to come first: its answer, 0x58, is the old value that the read-modify-write
    // store puts back below.
    EXPECT_EQ(sid_read(0xd418), 0x40 + 0x18);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].clk, maincpu_clk + 1);  // the cycle in which the CPU samples the bus

    maincpu_clk += 1;
    maincpu_rmw_flag = 1;
    sid_store(0xd418, 0x59);
    maincpu_rmw_flag = 0;
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0].value, 0x58);
    // The clock is turned back by one for the old value and is forward again for the new one, as
    // an instruction like INC writes on two successive cycles.
    EXPECT_EQ(stores[0].clk, maincpu_clk - 1);
    EXPECT_EQ(stores[1].value, 0x59);
    EXPECT_EQ(stores[1].clk, maincpu_clk);
    EXPECT_EQ(sid_peek(0xd418), 0x59);

    // With the flag clear a store reaches the engine once, which makes three in all.
    sid_store(0xd418, 0x0f);
    EXPECT_EQ(stores.size(), 3u);
}

TEST_F(SidGlue, SoundOffReadsFixedValuesAndKeepsTheRegisterFile)
{
    sid_sound_machine_enable(0);
    maincpu_clk = 0x12340;
    // 0x41 is the low byte of the clock 0x12340 plus one, the cycle in which the CPU samples the
    // bus.
    EXPECT_EQ(sid_read(0xd41b), 0x41);
    EXPECT_EQ(sid_read(0xd41c), 0x41);
    EXPECT_EQ(sid_read(0xd419), 0xff);
    EXPECT_EQ(sid_read(0xd41a), 0xff);
    EXPECT_EQ(sid_read(0xd400), 0);
    sid_store(0xd401, 0x22);
    EXPECT_EQ(sid_peek(0xd401), 0x22);
    // The store above went to the register file alone, and none of the reads reached the engine.
    EXPECT_TRUE(stores.empty());
    EXPECT_TRUE(reads.empty());

    // With sound on but the engine failing, the core refuses and the same fixed values come back.
    engine.init_result = 0;
    sid_sound_machine_enable(1);
    testing::internal::CaptureStderr();
    // The first read tries to open sound, and that failure prints to stderr, hence the capture.
    // The answer is the low byte of 0x12340 itself.
    EXPECT_EQ(sid_read(0xd41b), 0x40);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(sid_read(0xd419), 0xff);
    EXPECT_EQ(sid_read(0xd405), 0);
}

class SidSnapshot : public SidGlue {
protected:
    std::string path = "sid-test.zsn";

    // Returns void because the ASSERT macros need it. A failed one leaves this helper, and the
    // test that called it goes on.
    void write(void)
    {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(sid_snapshot_write_module(s), 0);
        ASSERT_EQ(snapshot_close(s), 0);
    }

    // A snapshot holding one hand-made module.
    void write_module(const char *name, BYTE major, BYTE minor, const std::vector<BYTE> &body)
    {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
        ASSERT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_create(s, name, major, minor);
        ASSERT_NE(m, nullptr);
        // Skipped for an empty body, whose data pointer may be null; the module then consists of
        // its header alone.
        if (!body.empty()) {
            ASSERT_EQ(snapshot_module_write_byte_array(m, body.data(), (unsigned int)body.size()), 0);
        }
        ASSERT_EQ(snapshot_module_close(m), 0);
        ASSERT_EQ(snapshot_close(s), 0);
    }

    int read(void)
    {
        BYTE major = 0, minor = 0;
        snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
        if (s == nullptr) {
            // Tells a file that cannot be opened from the -1 of a module that fails to load.
            return -2;
        }
        int rc = sid_snapshot_read_module(s);
        snapshot_close(s);
        return rc;
    }

    // Module name and body size of each module of the file, in order.
    std::vector<std::pair<std::string, size_t>> modules(void)
    {
        std::string data = read_file(path.c_str());
        std::vector<std::pair<std::string, size_t>> out;
        for (size_t at = SNAPSHOT_HEADER_LEN; at + SNAPSHOT_MODULE_HEADER_LEN <= data.size();) {
            std::string name = data.substr(at, SNAPSHOT_MODULE_NAME_LEN).c_str();
            const unsigned char *p = (const unsigned char *)data.data() + at + SNAPSHOT_MODULE_NAME_LEN + 2;
            // The size follows the name and two version bytes, lowest byte first. It counts the
            // header too, so it leads straight to the next module and is reduced for the body
            // size.
            size_t size = p[0] | p[1] << 8 | p[2] << 16 | (size_t)p[3] << 24;
            out.push_back({name, size - SNAPSHOT_MODULE_HEADER_LEN});
            at += size;
        }
        return out;
    }

    void TearDown() override
    {
        std::remove(path.c_str());
        SidGlue::TearDown();
    }
};

TEST_F(SidSnapshot, RoundTripRestoresTheRegisters)
{
    resources_set_int("SidEngine", 0);
    for (int r = 0; r < 32; r++) {
        // The values run from 1 to 218, all different and none zero, so neither swapped registers
        // nor a file left at its reset state could pass.
        sid_store((WORD)(0xd400 + r), (BYTE)(r * 7 + 1));
    }
    write();
    auto m = modules();
    ASSERT_EQ(m.size(), 2u);
    // 34 bytes are the 32 registers and two bytes of settings before them.
    EXPECT_EQ(m[0], (std::pair<std::string, size_t>{"SID", 34}));
    EXPECT_EQ(m[1], (std::pair<std::string, size_t>{"SIDEXTENDED", 132}));

    // Registers and engine are changed before loading, so what is checked afterwards must come
    // from the file.
    sid_reset();
    resources_set_int("SidEngine", 1);
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(setting("SidEngine"), 0);
    EXPECT_EQ(setting("Sound"), 1);
    for (int r = 0; r < 32; r++) {
        EXPECT_EQ(sid_peek((WORD)r), (BYTE)(r * 7 + 1)) << r;
    }
}

TEST_F(SidSnapshot, SoundOffWritesOneByteAndNoEngineState)
{
    resources_set_int("Sound", 0);
    write();
    auto m = modules();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], (std::pair<std::string, size_t>{"SID", 1}));
    EXPECT_EQ(read(), 0);

    // Sidra-FP writes no engine state either.
    resources_set_int("Sound", 1);
    resources_set_int("SidEngine", 7);
    write();
    m = modules();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].second, 34u);
}

TEST_F(SidSnapshot, ANewerOrEmptyModuleFailsTheSnapshot)
{
    write_module("SID", 2, 0, {1, 0});
    EXPECT_EQ(read(), -1);
    EXPECT_NE(sid_log().find("SID: Snapshot module version (2.0) newer than 1.0.\n"), std::string::npos);
    write_module("SID", 1, 1, {1, 0});
    EXPECT_EQ(read(), -1);
    write_module("SID", 1, 0, {});
    EXPECT_EQ(read(), -1);
    // The log text also holds the message about version 1.1 from the case before, so it is
    // searched, not compared whole.
    EXPECT_NE(sid_log().find("Failed reading SID snapshot"), std::string::npos);
    // A snapshot without a SID module fails as well.
    write_module("OTHER", 1, 0, {});
    EXPECT_EQ(read(), -1);
}

TEST_F(SidSnapshot, OlderLayoutsAndEngineStatesLoad)
{
    // Registers only.
    std::vector<BYTE> regs(32, 0x33);
    write_module("SID", 1, 0, regs);
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(sid_peek(0x10), 0x33);

    // An 82-byte engine state (through frozen_at_zero) and one cut short: both leave the load a success.
    for (size_t size : {82u, 81u, 133u}) {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
        ASSERT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_create(s, "SID", 1, 0);
        std::vector<BYTE> body(34, 0);
        body[0] = 1;
        snapshot_module_write_byte_array(m, body.data(), 34);
        snapshot_module_close(m);
        m = snapshot_module_create(s, "SIDEXTENDED", 1, size == 82 ? 0 : 1);
        std::vector<BYTE> ext(size, 0x5a);
        snapshot_module_write_byte_array(m, ext.data(), (unsigned int)size);
        snapshot_module_close(m);
        ASSERT_EQ(snapshot_close(s), 0);
        EXPECT_EQ(read(), 0) << size;
    }
    // A zero first byte means sound was off. The load succeeds and switches the Sound setting off.
    write_module("SID", 1, 0, std::vector<BYTE>(34, 0));
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(setting("Sound"), 0);
}

} // namespace
