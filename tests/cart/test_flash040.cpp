// The 29F0x0 flash core on a clock of its own: command sequences, status bits, erase timing,
// the read-modify-write dummy write, its alarm's life and its snapshot module.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cart/flash040.h"
#include "core/alarm.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "support/fuzz_seeds.h"
#include "support/test_files.h"

namespace {

// Drives the flash core by hand: stores and reads take no time, and erases progress only when
// run_to moves the global maincpu_clk and fires alarms from the fixture's own context. Each test
// calls make first, sends command bytes through unlock, command or sector_erase, then checks the
// array bytes, the chip state and the status reads. The chip works directly on the fixture's data
// buffer, so array changes show up there. Teardown shuts the chip down before its alarm context is
// destroyed, because the erase alarm lives in that context.
class Flash040 : public testing::Test {
protected:
    alarm_context_t *context = nullptr;
    std::vector<BYTE> data;
    flash040_chip_t chip = {};
    CLOCK start = 0;

    void SetUp() override
    {
        context = alarm_context_new("FlashTest");
        // The clock and the read-modify-write flag are globals shared by all tests, so both are
        // set again before each one.
        maincpu_clk = start = 1000;
        maincpu_rmw_flag = 0;
    }

    void TearDown() override
    {
        flash040core_shutdown(&chip);
        alarm_context_destroy(context);
    }

    void make(int type, size_t size)
    {
        // Assigning a new size can move the buffer the chip points to, so a chip already in use is
        // shut down before make is called again.
        data.assign(size, 0xff);
        flash040core_init(&chip, context, type, data.data());
    }

    // Runs the clock to cycle n after the start, firing due alarms on the way.
    void run_to(CLOCK n)
    {
        // The target counts from start, not from the present clock; a target already passed does
        // nothing. Going one cycle at a time makes an alarm fire on its exact cycle, so checks at
        // 49 and 50 can tell the two apart.
        while (maincpu_clk < start + n) {
            maincpu_clk++;
            alarm_context_run_due(context, &maincpu_clk);
        }
    }

    void unlock(unsigned int a1 = 0x5555, unsigned int a2 = 0x2aaa)
    {
        flash040core_store(&chip, a1, 0xaa);
        flash040core_store(&chip, a2, 0x55);
    }

    void command(BYTE c, unsigned int a1 = 0x5555, unsigned int a2 = 0x2aaa)
    {
        unlock(a1, a2);
        flash040core_store(&chip, a1, c);
    }

    void sector_erase(unsigned int addr)
    {
        // Six stores in all: unlock and 0x80, a second unlock, then 0x30 to an address inside the
        // sector to erase.
        command(0x80);
        unlock();
        flash040core_store(&chip, addr, 0x30);
    }
};

TEST_F(Flash040, ProgramClearsBitsAndAFailedProgramShowsErrorUntilReset)
{
    make(FLASH040_TYPE_NORMAL, 0x80000);
    command(0xa0);
    flash040core_store(&chip, 0x1234, 0x00);
    EXPECT_EQ(data[0x1234], 0x00);
    EXPECT_EQ(chip.state, FLASH040_STATE_READ);
    EXPECT_TRUE(chip.dirty);
    // Programming can only turn ones into zeros, so asking for 0xff over 0x00 leaves the byte at
    // 0x00 and the chip in its error state.
    command(0xa0);
    flash040core_store(&chip, 0x1234, 0xff);
    EXPECT_EQ(data[0x1234], 0x00);
    EXPECT_EQ(chip.state, FLASH040_STATE_BYTE_PROGRAM_ERROR);
    // Not DQ7 of $FF, DQ5 set, DQ6 from the clock's bit 1.
    for (CLOCK c : {0u, 2u}) {
        // 2000 has bit 1 clear, so the added 2 alone decides DQ6: clock 2000 reads 0x20 and 2002
        // reads 0x60.
        maincpu_clk = 2000 + c;
        EXPECT_EQ(flash040core_read(&chip, 0x1234), 0x20 | (c & 2 ? 0x40 : 0));
    }
    // In the error state an ordinary write is ignored; 0xf0 gets out of it, at an address that
    // need not be an unlock address.
    flash040core_store(&chip, 0x0000, 0x12);
    EXPECT_EQ(chip.state, FLASH040_STATE_BYTE_PROGRAM_ERROR);
    flash040core_store(&chip, 0x7777, 0xf0);
    EXPECT_EQ(flash040core_read(&chip, 0x1234), 0x00);
}

TEST_F(Flash040, AutoselectIdsPerVariantAndAFailedUnlockStaysThere)
{
    struct row_t {
        int type;
        size_t size;
        BYTE device;
    };
    for (row_t r : {row_t{FLASH040_TYPE_NORMAL, 0x80000, 0xa4}, row_t{FLASH040_TYPE_B, 0x80000, 0xa4},
                    row_t{FLASH040_TYPE_010, 0x20000, 0x20}}) {
        SCOPED_TRACE(r.type);
        // The first pass shuts down a chip that is still all zero; later passes release the
        // previous variant before its buffer is replaced.
        flash040core_shutdown(&chip);
        make(r.type, r.size);
        // A value unlike both the IDs and the erased 0xff proves that offset 3 still reads the
        // array in autoselect.
        data[3] = 0x33;
        command(0x90);
        for (unsigned int base : {0x0u, 0x100u, 0x10000u}) {
            EXPECT_EQ(flash040core_read(&chip, base), 0x01);
            EXPECT_EQ(flash040core_read(&chip, base + 1), r.device);
            EXPECT_EQ(flash040core_read(&chip, base + 2), 0x00);
        }
        EXPECT_EQ(flash040core_read(&chip, 3), 0x33);
        // $AA then a wrong second cycle: back to autoselect.
        flash040core_store(&chip, 0x5555, 0xaa);
        flash040core_store(&chip, 0x1234, 0x55);
        EXPECT_EQ(chip.state, FLASH040_STATE_AUTOSELECT);
        flash040core_store(&chip, 0, 0xf0);
        EXPECT_EQ(flash040core_read(&chip, 0), 0xff);
    }
}

TEST_F(Flash040, UnlockAddressesDecodedPerVariant)
{
    make(FLASH040_TYPE_B, 0x80000);
    // All three share the low eleven bits 0x555, which is what this variant matches; 0x2aa and
    // 0x2aaa likewise share 0x2aa.
    for (unsigned int a1 : {0x555u, 0x5555u, 0x7d55u}) {
        command(0x90, a1, a1 == 0x555 ? 0x2aa : 0x2aaa);
        EXPECT_EQ(chip.state, FLASH040_STATE_AUTOSELECT) << std::hex << a1;
        flash040core_store(&chip, 0, 0xf0);
    }
    flash040core_shutdown(&chip);
    make(FLASH040_TYPE_NORMAL, 0x80000);
    // This variant compares more bits: 0x555 lacks the 0x5000 part of 0x5555 and is refused, while
    // 0x38000 sets only bits 15 to 17, which are ignored.
    flash040core_store(&chip, 0x555, 0xaa);
    EXPECT_EQ(chip.state, FLASH040_STATE_READ);
    command(0x90, 0x5555 | 0x38000, 0x2aaa);
    EXPECT_EQ(chip.state, FLASH040_STATE_AUTOSELECT);
}

TEST_F(Flash040, SectorsQueuedInTheWindowEraseOneAfterAnother)
{
    make(FLASH040_TYPE_NORMAL, 0x80000);
    // A fresh buffer is already 0xff, so it is zeroed to make an erase visible.
    memset(data.data(), 0, data.size());
    sector_erase(0x10000);
    // While the window is open, a bare 0x30 queues another sector without a new unlock.
    flash040core_store(&chip, 0x30000, 0x30);
    CLOCK t = maincpu_clk - start;
    // In the window DQ3 is 0 and DQ6 toggles.
    BYTE a = flash040core_read(&chip, 0x10000), b = flash040core_read(&chip, 0x10000);
    EXPECT_EQ(a & 0x08, 0);
    EXPECT_EQ((a ^ b) & 0x40, 0x40);
    // The window lasts 50 cycles and the first sector goes at its end. The next follows 1012
    // cycles later, at 50 + 1012 = 1062, hence the checks at 1061 and 1062.
    run_to(t + 49);
    EXPECT_EQ(data[0x10000], 0x00);
    run_to(t + 50);
    EXPECT_EQ(data[0x10000], 0xff);
    EXPECT_EQ(data[0x1ffff], 0xff);
    EXPECT_EQ(data[0x30000], 0x00);
    // The window stays open (DQ3 0) while sectors remain queued.
    EXPECT_EQ(flash040core_read(&chip, 0) & 0x08, 0);
    run_to(t + 1061);
    EXPECT_EQ(data[0x30000], 0x00);
    run_to(t + 1062);
    EXPECT_EQ(data[0x30000], 0xff);
    EXPECT_EQ(data[0x3ffff], 0xff);
    // The sector between the two queued ones must stay untouched.
    EXPECT_EQ(data[0x20000], 0x00);
    EXPECT_EQ(chip.state, FLASH040_STATE_READ);
    EXPECT_EQ(flash040core_read(&chip, 0x20000), 0x00);
}

TEST_F(Flash040, B0InTheWindowAbortsAndSuspendResumes)
{
    make(FLASH040_TYPE_010, 0x20000);
    memset(data.data(), 0, data.size());
    sector_erase(0x4000);
    flash040core_store(&chip, 0x8000, 0x30);
    flash040core_store(&chip, 0x0000, 0xb0);
    EXPECT_EQ(chip.state, FLASH040_STATE_READ);
    // Far enough for both sectors to have been erased had the abort left the alarm pending.
    run_to(5000);
    EXPECT_EQ(data[0x4000], 0x00);
    EXPECT_EQ(data[0x8000], 0x00);

    // Two sectors: the first goes at 50, then a suspend, a resume 1012 cycles on for the second.
    sector_erase(0x4000);
    flash040core_store(&chip, 0x8000, 0x30);
    CLOCK t = maincpu_clk - start;
    run_to(t + 50);
    EXPECT_EQ(data[0x4000], 0xff);
    EXPECT_EQ(chip.state, FLASH040_STATE_SECTOR_ERASE_TIMEOUT);
    // Still in the window: a further $30 adds, $B0 would abort. Let the second start.
    chip.state = FLASH040_STATE_SECTOR_ERASE;
    // The state was set by hand because 0xb0 suspends only a running erase. The alarm for the
    // second sector is still pending here, so the suspend has to stop it, or the sector would be
    // gone by t + 5000.
    flash040core_store(&chip, 0, 0xb0);
    EXPECT_EQ(chip.state, FLASH040_STATE_SECTOR_ERASE_SUSPEND);
    EXPECT_EQ(flash040core_read(&chip, 0) & 0x08, 0x08);
    run_to(t + 5000);
    EXPECT_EQ(data[0x8000], 0x00);
    flash040core_store(&chip, 0, 0x30);
    // The resume starts a full 1012 cycles again instead of using up what was left before the
    // suspend.
    run_to(t + 5000 + 1011);
    EXPECT_EQ(data[0x8000], 0x00);
    run_to(t + 5000 + 1012);
    EXPECT_EQ(data[0x8000], 0xff);
    EXPECT_EQ(chip.state, FLASH040_STATE_READ);
}

TEST_F(Flash040, ChipEraseTakes8192CyclesAndIgnoresWrites)
{
    make(FLASH040_TYPE_010, 0x20000);
    memset(data.data(), 0x5a, data.size());
    // Cleared so that the flag can be seen to rise when the erase completes, not when the command
    // is accepted.
    chip.dirty = 0;
    command(0x80);
    command(0x10);
    CLOCK t = maincpu_clk - start;
    flash040core_store(&chip, 0x5555, 0xaa);
    EXPECT_EQ(chip.state, FLASH040_STATE_CHIP_ERASE);
    EXPECT_EQ(flash040core_read(&chip, 0) & 0x08, 0x08);
    // The array changes in one go at the end: one cycle earlier even the last byte still holds the
    // fill value.
    run_to(t + 8191);
    EXPECT_EQ(data[0x1ffff], 0x5a);
    EXPECT_FALSE(chip.dirty);
    run_to(t + 8192);
    EXPECT_EQ(data[0x1ffff], 0xff);
    EXPECT_EQ(data[0], 0xff);
    EXPECT_TRUE(chip.dirty);
}

// An INC writes the value it read one cycle before the new one: armed for a program, the
// dummy write is what gets programmed.
TEST_F(Flash040, ReadModifyWriteSendsTheOldValueFirst)
{
    make(FLASH040_TYPE_NORMAL, 0x80000);
    for (int rmw : {0, 1}) {
        SCOPED_TRACE(rmw);
        data[0x100] = 0xff;
        // Reading this byte next makes 0xf0 the chip's last read value, which the dummy write then
        // sends. The flag is raised only after the command, so the unlock cycles get no dummy
        // writes.
        data[0x200] = 0xf0;
        (void)flash040core_read(&chip, 0x200);
        command(0xa0);
        maincpu_rmw_flag = rmw;
        flash040core_store(&chip, 0x100, 0x0f);
        maincpu_rmw_flag = 0;
        // With the flag set, the dummy 0xf0 uses up the program command and the real 0x0f arrives
        // in read state, where it changes nothing. Had both been programmed, the byte would be
        // 0xf0 & 0x0f = 0x00.
        EXPECT_EQ(data[0x100], rmw ? 0xf0 : 0x0f);
        EXPECT_EQ(chip.state, FLASH040_STATE_READ);
        EXPECT_EQ(maincpu_clk, start);
    }
}

TEST_F(Flash040, ShutdownMidEraseLeavesNoAlarmAndInitReusesTheAlarm)
{
    for (int i = 0; i < 100; i++) {
        auto *c = new flash040_chip_t{};
        std::vector<BYTE> buf(0x20000, 0);
        flash040core_init(c, context, FLASH040_TYPE_010, buf.data());
        alarm_t *alarm = c->erase_alarm;
        // A second init on a live chip must keep its alarm rather than add another to the context.
        flash040core_init(c, context, FLASH040_TYPE_010, buf.data());
        EXPECT_EQ(c->erase_alarm, alarm);
        flash040core_store(c, 0x5555, 0xaa);
        flash040core_store(c, 0x2aaa, 0x55);
        flash040core_store(c, 0x5555, 0x80);
        flash040core_store(c, 0x5555, 0xaa);
        flash040core_store(c, 0x2aaa, 0x55);
        flash040core_store(c, 0x5555, 0x10);
        // Must come before the delete and before buf goes out of scope, since a chip erase is
        // pending that would write to both.
        flash040core_shutdown(c);
        delete c;
    }
    make(FLASH040_TYPE_NORMAL, 0x80000);
    // Well past the 8192 cycles of a chip erase, so an alarm left behind by a deleted chip would
    // have fired by now.
    run_to(20000);
    EXPECT_EQ(context->num_pending_alarms, 0u);
}

std::string module_bytes(const std::string &body)
{
    return fuzz_snapshot_header() + fuzz_module_header("FLASH040EF", 2, 0, body.size()) + body;
}

// Returns -2 when the file cannot be written or opened, keeping that apart from the -1 of a
// refused module. The index n counts from 0 among modules of the same name.
int read_back(flash040_chip_t *chip, const std::string &file, int n = 0)
{
    std::string path = std::string(testing::TempDir()) + "/flash040.zsf";
    if (!write_file(path, file)) {
        return -2;
    }
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        return -2;
    }
    int r = flash040core_snapshot_read_module_nth(s, chip, "FLASH040EF", n);
    snapshot_close(s);
    return r;
}

TEST_F(Flash040, SnapshotRoundTripRestartsTheEraseAndRefusesNonsense)
{
    make(FLASH040_TYPE_B, 0x80000);
    memset(data.data(), 0, data.size());
    command(0x80, 0x555, 0x2aa);
    unlock(0x555, 0x2aa);
    flash040core_store(&chip, 0x20000, 0x30);
    std::string path = std::string(testing::TempDir()) + "/flash040w.zsf";
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(flash040core_snapshot_write_module(s, &chip, "FLASH040EF"), 0);
    // The same module is written twice so that index 1 finds the second and index 2 finds nothing.
    ASSERT_EQ(flash040core_snapshot_write_module(s, &chip, "FLASH040EF"), 0);
    ASSERT_EQ(snapshot_close(s), 0);
    std::string file = read_file(path);

    flash040_chip_t other = {};
    std::vector<BYTE> buf(0x80000, 0);
    flash040core_init(&other, context, FLASH040_TYPE_B, buf.data());
    ASSERT_EQ(read_back(&other, file, 1), 0);
    EXPECT_EQ(other.state, FLASH040_STATE_SECTOR_ERASE_TIMEOUT);
    // Bit 2 stands for the sector at 0x20000, as 0x20000 / 0x10000 = 2.
    EXPECT_EQ(other.erase_mask[0], 0x04);
    // Both chips share one context; with this one shut down, only the alarm restored by the load
    // can erase anything.
    flash040core_shutdown(&chip);
    CLOCK t = maincpu_clk - start;
    run_to(t + 1012);
    EXPECT_EQ(buf[0x20000], 0xff);
    EXPECT_EQ(buf[0x10000], 0x00);
    EXPECT_EQ(read_back(&other, file, 2), -1);

    // mode, base mode, status, mask[8], last read
    const std::string good("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
    // With a null chip there is nothing to fill, so only the checks on the module are tested. Each
    // bad case below starts from this good body and changes one thing.
    EXPECT_EQ(read_back(nullptr, module_bytes(good)), 0);
    std::string bad = good;
    bad[0] = 13;
    EXPECT_EQ(read_back(nullptr, module_bytes(bad)), -1);
    bad = good;
    bad[1] = 1;
    EXPECT_EQ(read_back(nullptr, module_bytes(bad)), -1);
    bad = good;
    // The mask starts at byte 3, so bit 0 of byte 4 is sector 8, while the variants here have
    // sectors 0 to 7.
    bad[4] = 1;  // sector 8
    EXPECT_EQ(read_back(nullptr, module_bytes(bad)), -1);
    EXPECT_EQ(read_back(nullptr, module_bytes(good.substr(0, 11))), -1);
    std::string v3 = fuzz_snapshot_header() + fuzz_module_header("FLASH040EF", 3, 0, 12) + good;
    EXPECT_EQ(read_back(nullptr, v3), -1);
    // This chip's alarm is in the fixture's context, so it is released before teardown destroys
    // that.
    flash040core_shutdown(&other);
}

}  // namespace
