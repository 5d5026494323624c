// Drive page tables, the watchpoint switch, the ROM read and the idle-trap patches, these with
// the real DOS ROMs.
// links fake_drive in place of zuvo_driveieee
// links fake_drive in place of zuvo_driveiec
// links fake_monitor in place of zuvo_stub_monitor
// links fake_monchecks in place of zuvo_monitor
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "core/monitor_interface.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/driverom.h"
#include "frame/lib.h"
#include "support/fakes.h"

namespace {

// Checks the page tables by calling their entries directly, with no drive CPU running. The stub
// handlers return values worked out from the address, so a result shows which handler answered and
// what it was passed. SetUp lays the tables anew for each test, but the drive context outlives
// them, so a test that changes it for good has to put it back. The trap tests use records of their
// own instead. This counter carries the number of logged watches out of chip_read, which lets a
// test tell whether the report came before or after the read.
size_t watches_at_chip_read;
BYTE chip_read(drive_context_t *, WORD addr)
{
    watches_at_chip_read = fake_monitor_watches.size();
    return (BYTE)(0xc0 | (addr & 0x0f));
}

// Echoes the low byte of the address: 0x0012 gives 0x12.
BYTE zero_page_read(drive_context_t *, WORD addr)
{
    return (BYTE)addr;
}

// The end page is exclusive, so 0x1c to 0x20 covers 0x1c00-0x1fff and 0x100 takes in the last
// page. The pages given no store function must still have one that can be called, as the tests
// store through them.
void lay_map(drive_context_t *drv, unsigned int)
{
    drivemem_set_func(drv->cpud, 0x00, 0x01, zero_page_read, nullptr);
    drivemem_set_func(drv->cpud, 0x1c, 0x20, chip_read, nullptr);
    drivemem_set_func(drv->cpud, 0x80, 0x100, drive_read_rom, nullptr);
}

class DriveMem : public testing::Test {
protected:
    drive_context_t *drv = nullptr;

    static void SetUpTestSuite() { drive_setup_context(); }

    void SetUp() override
    {
        drv = drive_context[0];
        // The hook has to be in place before drivemem_init, which lays the map through it. The
        // watch log is cleared last, so each test counts from zero.
        fake_drive_mem_init = lay_map;
        drivemem_init(drv, DRIVE_TYPE_1541);
        fake_monitor_watches.clear();
    }
    void TearDown() override { fake_drive_mem_init = nullptr; }

    // Looks the function up on each call, so a switch of tables by drivemem_toggle_watchpoints
    // takes effect at once.
    BYTE read(unsigned int addr) { return drv->cpud->read_func[addr >> 8](drv, (WORD)addr); }
};

TEST_F(DriveMem, UnmappedPagesReadTheirPageNumber)
{
    EXPECT_EQ(read(0x3000), 0x30);
    // The store has to vanish: page 0x30 still reads as 0x30, not 0x55.
    drv->cpud->store_func[0x30](drv, 0x3000, 0x55);
    EXPECT_EQ(read(0x3000), 0x30);
    EXPECT_EQ(read(0x1c05), 0xc5);
    // lay_map puts the ROM at page 0x80, hence 0x8000.
    EXPECT_EQ(drv->drive->rom_start, 0x8000);
}

TEST_F(DriveMem, AnAccessPastFFFFUsesPageZero)
{
    // The tables have one entry beyond page 0xff, for an indexed access that runs over the top:
    // 0xffff + 0x13 is 0x10012, which lands in entry 0x100 with the address cut to 0x0012.
    EXPECT_EQ(drv->cpud->read_func[0x100], drv->cpud->read_func[0]);
    EXPECT_EQ(drv->cpud->store_func[0x100], drv->cpud->store_func[0]);
    EXPECT_EQ(drv->cpud->read_func[0x100](drv, 0x0012), 0x12);
}

TEST_F(DriveMem, WatchpointsReportBeforeTheChipIsRead)
{
    drivemem_toggle_watchpoints(1, drv);
    EXPECT_EQ(read(0x1c00), 0xc0);
    ASSERT_EQ(fake_monitor_watches.size(), 1u);
    // One entry was already logged when the chip was read; a report made after the read would
    // leave 0 here.
    EXPECT_EQ(watches_at_chip_read, 1u);
    EXPECT_EQ(fake_monitor_watches[0].addr, 0x1c00);
    EXPECT_EQ(fake_monitor_watches[0].mem, 2) << "unit 8's memory space";
    EXPECT_FALSE(fake_monitor_watches[0].store);
    drv->cpud->store_func[0x1c](drv, 0x1c01, 0);
    ASSERT_EQ(fake_monitor_watches.size(), 2u);
    EXPECT_TRUE(fake_monitor_watches[1].store);

    drivemem_toggle_watchpoints(0, drv);
    read(0x1c00);
    EXPECT_EQ(fake_monitor_watches.size(), 2u);
}

TEST_F(DriveMem, RomReadMasksToTheImage)
{
    // 0xc123 masked to 32 KB is 0x4123. The byte is checked by a direct call and again through the
    // page table.
    drv->drive->rom[0x4123] = 0x5a;
    EXPECT_EQ(drive_read_rom(drv, 0xc123), 0x5a);
    EXPECT_EQ(read(0xc123), 0x5a);
}

TEST_F(DriveMem, IoRegisterListPerType)
{
    struct {
        int type;
        std::vector<std::string> chips;
    } cases[] = {
        {DRIVE_TYPE_1541II, {"VIA1", "VIA2"}},
        {DRIVE_TYPE_1571, {"VIA1", "VIA2", "WD1770", "CIA"}},
        {DRIVE_TYPE_1581, {"CIA", "WD1770"}},
        {DRIVE_TYPE_8050, {"RIOT1", "RIOT2"}},
        {DRIVE_TYPE_NONE, {}},
    };
    for (const auto &c : cases) {
        drv->drive->type = c.type;
        mon_ioreg_list_t *list = drivemem_ioreg_list_get(drv);
        std::vector<std::string> names;
        // The list ends at the entry whose more flag is clear, not at a null name; a drive without
        // chips gives no list at all, and names stays empty. The caller owns the list and frees
        // it.
        for (size_t i = 0; list != nullptr; i++) {
            names.push_back(list[i].name);
            if (!list[i].more) {
                break;
            }
        }
        lib_free(list);
        EXPECT_EQ(names, c.chips) << c.type;
    }
    // The record is shared with the other tests, so the type goes back to the one SetUp
    // initialises for.
    drv->drive->type = DRIVE_TYPE_1541;
}

// A missing file gives an empty vector, which the callers catch by checking the size.
std::vector<BYTE> rom_file(const char *name)
{
    std::ifstream f(std::string(ZUVO_REFDATA) + "/roms/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A drive record whose ROM image holds the file as the family copies it.
std::unique_ptr<drive_t, decltype(&lib_free)> drive_with_rom(int type, const std::vector<BYTE> &rom, int method)
{
    std::unique_ptr<drive_t, decltype(&lib_free)> d((drive_t *)lib_calloc(1, sizeof(drive_t)), lib_free);
    d->type = type;
    d->idling_method = method;
    // The image is aligned to the end of the ROM space: 0x4000 bytes start at offset 0x4000, which
    // the drive sees at 0xc000, while 0x8000 bytes fill it all. The image must not be larger than
    // DRIVE_ROM_SIZE.
    std::copy(rom.begin(), rom.end(), d->rom + DRIVE_ROM_SIZE - rom.size());
    return d;
}

// Sums what the drive sees at 0xc000-0xffff. The 0L makes the running total a long; a BYTE start
// value would wrap at 256.
long upper_sum(const drive_t *d)
{
    return std::accumulate(d->rom + 0x4000, d->rom + 0x8000, 0L);
}

TEST(DriveRomTraps, TrapIdleOn1541AndBytesSavedForTheOtherMethods)
{
    std::vector<BYTE> rom = rom_file("dos1541");
    if (rom.size() != 0x4000) {
        GTEST_SKIP() << "no dos1541 in " << ZUVO_REFDATA << "/roms";
    }
    auto d = drive_with_rom(DRIVE_TYPE_1541, rom, DRIVE_IDLE_TRAP_IDLE);
    driverom_initialize_traps(d.get());
    EXPECT_EQ(d->rom[0xec9b - 0x8000], 0x02);
    // 0xea is the 6502's NOP, so these four bytes no longer do anything.
    for (unsigned addr : {0xeae4u, 0xeae5u, 0xeae8u, 0xeae9u}) {
        EXPECT_EQ(d->rom[addr - 0x8000], 0xea) << std::hex << addr;
    }
    // What the idle-method setting writes back when the method leaves 2.
    d->rom[0xec9b - 0x8000] = d->rom_idle_orig[0];
    // The saved bytes are not contiguous: entry 0 belongs to the trap at 0xec9b, entries 4 to 7 to
    // the four NOPs in this order. With all five back, the sum must equal that of the unpatched
    // ROM below.
    const unsigned slots[] = {0xeae4, 0xeae5, 0xeae8, 0xeae9};
    for (int i = 0; i < 4; i++) {
        d->rom[slots[i] - 0x8000] = d->rom_idle_orig[4 + i];
    }
    EXPECT_EQ(upper_sum(d.get()), 1991711);

    auto plain = drive_with_rom(DRIVE_TYPE_1541, rom, DRIVE_IDLE_NO_IDLE);
    driverom_initialize_traps(plain.get());
    EXPECT_EQ(upper_sum(plain.get()), 1991711) << "method 0 patches nothing";
}

TEST(DriveRomTraps, The1581IsAlwaysPatched)
{
    std::vector<BYTE> rom = rom_file("dos1581");
    if (rom.size() != 0x8000) {
        GTEST_SKIP() << "no dos1581 in " << ZUVO_REFDATA << "/roms";
    }
    for (int method : {0, 1, 2}) {
        auto d = drive_with_rom(DRIVE_TYPE_1581, rom, method);
        driverom_initialize_traps(d.get());
        EXPECT_EQ(d->rom[0xdaee - 0x8000], 0x02);
        // The three bytes are a 6502 JMP with its target low byte first: 4c ca af jumps to 0xafca.
        EXPECT_EQ(d->rom[0xaf6f - 0x8000], 0x4c);
        EXPECT_EQ(d->rom[0xaf70 - 0x8000], 0xca);
        EXPECT_EQ(d->rom[0xaf71 - 0x8000], 0xaf);
    }
}

}  // namespace
