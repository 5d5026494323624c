// The parallel cable between the userport and the drives on the booted machine: the level on the
// cable, which drive accesses strobe the computer's FLAG, the strobe into the drives, the MC6821
// of the Dolphin DOS 3 cable and the Professional DOS ROM with its address latch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "c64/c64.h"
#include "c64/c64hooks.h"
#include "core/chips/ciacore.h"
#include "core/chips/viacore.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/iec/c64exp/c64exp.h"
#include "drive/iec/iec.h"
#include "frame/resources.h"
#include "support/c64machine.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
// Stays false when the ROMs are missing or the start fails, and SetUp then skips every test.
bool started;
std::string dir;

// Run callback that never asks to stop, so a run lasts for its whole cycle count.
int never(void *)
{
    return 0;
}

// Goes through the drive CPU's table, one entry per 256-byte page, so 0x1801 uses entry 0x18. The
// access therefore has its usual side effects, such as strobes and cleared flags, which these
// tests rely on.
BYTE peek(WORD addr)
{
    drive_context_t *drv = drive_context[0];
    return drv->cpud->read_func[addr >> 8](drv, addr);
}

void poke(WORD addr, BYTE value)
{
    drive_context_t *drv = drive_context[0];
    drv->cpud->store_func[addr >> 8](drv, addr, value);
}

// Looks at the stored flags directly, because reading the CIA's interrupt register would clear
// them.
bool computer_flag()
{
    return (machine_context.cia2->irq_flags & CIA_IM_FLAG) != 0;
}

void clear_computer_flag()
{
    machine_context.cia2->irq_flags &= ~(DWORD)CIA_IM_FLAG;
}

class ParallelCable : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (access((roms + "/dos1541").c_str(), R_OK) != 0 || access((roms + "/dos1571").c_str(), R_OK) != 0) {
            return;
        }
        char tmpl[] = "/tmp/zuvo-cable-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        const char *argv[] = { "+virtualdev" };
        ASSERT_EQ(c64machine_start(roms.c_str(), 1, (char **)argv), 0);
        // Gives the computer and the drive time to finish starting up before the tests touch their
        // registers.
        c64machine_run(3000000, never, nullptr);
        started = true;
    }

    static void TearDownTestSuite()
    {
        // The name is empty when the suite was skipped before the folder was made.
        if (!dir.empty()) {
            (void)!system(("rm -rf '" + dir + "'").c_str());
        }
    }

    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "needs dos1541 and dos1571 in " << roms;
        }
        ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1541), 0);
        ASSERT_EQ(resources_set_int("Drive8ParallelCable", 1), 0);
        ASSERT_EQ(resources_set_int("Drive9ParallelCable", 0), 0);
        // 0xff from the computer and all four drives releases the cable. The flag is cleared last,
        // so each test begins without a pending strobe.
        parallel_cable_cpu_write(0xff);
        for (unsigned int dnr = 0; dnr < 4; dnr++) {
            parallel_cable_drive_write(0xff, 0, dnr);
        }
        clear_computer_flag();
    }
};

// The third argument of the drive write is the unit index, the second the mode: 0 sets the byte, 1
// sets it and strobes, 2 strobes and ignores the byte.
TEST_F(ParallelCable, TheLevelIsTheAndOfTheComputerAndTheCabledDrives)
{
    parallel_cable_cpu_write(0xf0);
    parallel_cable_drive_write(0x3c, 0, 0);
    EXPECT_EQ(parallel_cable_cpu_read(), 0x30);
    EXPECT_EQ(parallel_cable_drive_read(0), 0x30);

    // Unit 9 has a cable but no drive: its byte stays out.
    ASSERT_EQ(resources_set_int("Drive9ParallelCable", 1), 0);
    // Had this byte counted, the level would be 0x30 & 0x0f = 0x00.
    parallel_cable_drive_write(0x0f, 0, 1);
    EXPECT_EQ(parallel_cable_cpu_read(), 0x30);

    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 0), 0);
    EXPECT_EQ(parallel_cable_cpu_read(), 0xf0) << "no cabled drive: the computer reads its own byte";
    EXPECT_FALSE(computer_flag());

    // The cable setting is 0 at this point, so the strobe does not depend on it.
    parallel_cable_drive_write(0x55, 1, 0);
    EXPECT_TRUE(computer_flag()) << "mode 1 strobes";
    clear_computer_flag();
    parallel_cable_drive_write(0x00, 2, 0);
    EXPECT_TRUE(computer_flag());
    EXPECT_EQ(parallel_cable_drive_value(0), 0x55) << "mode 2 only strobes";
}

TEST_F(ParallelCable, WhichDriveAccessesStrobeTheComputer)
{
    // 1541: VIA1 port A, a handshake only through register 1 with CA2 pulsing (PCR bits 3..1 = 101).
    struct Case {
        BYTE pcr;
        WORD reg;
        bool strobes;
    } cases[] = {
        { 0x0a, 0x1801, true }, { 0x0a, 0x180f, false }, { 0x0c, 0x1801, false }, { 0x0e, 0x1801, false },
        { 0x00, 0x180f, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "PCR " << (int)c.pcr << " reg " << c.reg);
        poke(0x180c, c.pcr);
        // Cleared again between the read and the store, so that each access is judged alone.
        clear_computer_flag();
        (void)peek(c.reg);
        EXPECT_EQ(computer_flag(), c.strobes) << "read";
        clear_computer_flag();
        poke(c.reg, 0x12);
        EXPECT_EQ(computer_flag(), c.strobes) << "store";
    }
    poke(0x180c, 0x00);

    // 1571: every CIA port B read strobes with the standard cable; others read open inputs as 1.
    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1571), 0);
    // The new drive type runs its own start-up code first, which could otherwise overwrite the
    // registers set below.
    c64machine_run(200000, never, nullptr);
    // Port B has its low four bits as outputs holding 5 and its high four as inputs. With the
    // standard cable the inputs take 0xa from the computer's 0xa5; with the others they read as 1,
    // giving 0xf5.
    poke(0x4003, 0x0f);
    poke(0x4001, 0x05);
    parallel_cable_cpu_write(0xa5);
    // Takes back what the port B stores put on the cable, leaving the computer's byte as the
    // level.
    parallel_cable_drive_write(0xff, 0, 0);
    for (int cable : { 1, 0, 2 }) {
        SCOPED_TRACE(cable);
        ASSERT_EQ(resources_set_int("Drive8ParallelCable", cable), 0);
        clear_computer_flag();
        BYTE v = peek(0x4001);
        EXPECT_EQ(computer_flag(), cable == 1);
        EXPECT_EQ(v, cable == 1 ? 0xa5 : 0xf5);
    }
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 1), 0);
    poke(0x4003, 0xff);
    poke(0x4001, 0x3c);
    EXPECT_EQ(parallel_cable_drive_value(0), 0x3c) << "port B drives the cable";

    // The computer's strobe: the 1571's CIA FLAG, the 1541's VIA1 CB1.
    drive_context[0]->cia1571->irq_flags = 0;
    parallel_cable_cpu_pulse();
    EXPECT_NE(drive_context[0]->cia1571->irq_flags & CIA_IM_FLAG, 0u);
    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1541), 0);
    c64machine_run(200000, never, nullptr);
    drive_context[0]->via1d1541->ifr &= ~0x10;
    parallel_cable_cpu_pulse();
    EXPECT_NE(drive_context[0]->via1d1541->ifr & 0x10, 0) << "CB1";
}

TEST_F(ParallelCable, TheMc6821OfTheDolphinCable)
{
    // Cable type 2 maps the chip at 0x5000: port A and its control register, then port B and its
    // control register. Bit 2 of a control register chooses between data direction (0) and port
    // data (1) at the port's address.
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 2), 0);
    EXPECT_EQ(peek(0x5000), 0x00) << "mapped, reset to 0";
    poke(0x5000, 0xf0);  // control A bit 2 clear: DDRA
    EXPECT_EQ(peek(0x5000), 0xf0);
    EXPECT_EQ(parallel_cable_drive_value(0), 0x0f) << "input bits released";
    poke(0x5001, 0x04);
    EXPECT_EQ(peek(0x5005), 0x04) << "registers repeat every 4 bytes";
    EXPECT_EQ(peek(0x5ff9), 0x04);
    poke(0x5000, 0x5a);  // port A
    // A port store hands over the whole byte, including the low four bits that DDRA marks as
    // inputs.
    EXPECT_EQ(parallel_cable_drive_value(0), 0x5a);
    parallel_cable_cpu_write(0xc3);
    parallel_cable_drive_write(0xff, 0, 0);
    poke(0x5000, 0x5a);
    // The level is 0xc3 & 0x5a = 0x42. Input bits come from it (0x02) and output bits from the
    // port register (0x50), so the read gives 0x52.
    EXPECT_EQ(peek(0x5000), (0xc3 & 0x5a & 0x0f) | (0xf0 & 0x5a));

    // CA1 from the computer's strobe; a port A read clears it; with CA2 a strobe output
    // (bits 5 and 3) the read acknowledges.
    parallel_cable_cpu_pulse();
    EXPECT_EQ(peek(0x5001) & 0x80, 0x80);
    clear_computer_flag();
    (void)peek(0x5000);
    EXPECT_EQ(peek(0x5001) & 0x80, 0);
    EXPECT_FALSE(computer_flag());
    // 0x2c sets bits 5 and 3 for the CA2 strobe and keeps bit 2, so that 0x5000 still reaches the
    // port and not DDRA.
    poke(0x5001, 0x2c);
    (void)peek(0x5000);
    EXPECT_TRUE(computer_flag());

    struct Signal {
        int line;
        WORD reg;
        BYTE bit;
    } signals[] = { { 0, 0x5001, 0x80 }, { 1, 0x5001, 0x40 }, { 2, 0x5003, 0x80 }, { 3, 0x5003, 0x40 } };
    for (const Signal &s : signals) {
        // The reset drops the previous line's flag, which lets the comparison demand exactly one
        // bit.
        mc6821_reset(drive_context[0]);
        mc6821_set_signal(drive_context[0], s.line);
        EXPECT_EQ(peek(s.reg), s.bit) << s.line;
    }

    // Port B: DDRB, then the data register reading its inputs as 1.
    mc6821_reset(drive_context[0]);
    poke(0x5002, 0x0f);
    EXPECT_EQ(peek(0x5002), 0x0f);
    poke(0x5003, 0x04);
    poke(0x5002, 0x05);
    mc6821_set_signal(drive_context[0], 2);
    EXPECT_EQ(peek(0x5002), 0xf5);
    EXPECT_EQ(peek(0x5003), 0x04) << "CB1 flag cleared by the read";

    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 1), 0);
    // The value is the high byte of the address, which is what an unmapped read returns here.
    EXPECT_EQ(peek(0x5000), 0x50) << "no PIA without its cable";
}

TEST_F(ParallelCable, ProfessionalDosReadsThroughItsLatch)
{
    // Two bytes of load address, 0x6000 with the low byte first, then 8192 bytes of ROM.
    std::vector<char> rom(8194);
    rom[0] = 0x00;
    rom[1] = 0x60;
    for (size_t i = 0; i < 8192; i++) {
        // 256 * 7 is a multiple of 256, so without the second term every page would hold the same
        // bytes and a wrong page would go unnoticed.
        rom[2 + i] = (char)(i * 7 + (i >> 8) * 3);
    }
    auto byte = [](unsigned int i) { return (BYTE)(i * 7 + (i >> 8) * 3); };
    std::ofstream(dir + "/prof.bin", std::ios::binary).write(rom.data(), (std::streamsize)rom.size());
    std::vector<char> odd(rom.begin(), rom.end() - 1);
    std::ofstream(dir + "/odd.bin", std::ios::binary).write(odd.data(), (std::streamsize)odd.size());
    EXPECT_EQ(resources_set_string("DriveProfDOS1571Name", (dir + "/odd.bin").c_str()), -1) << "8193 bytes";
    ASSERT_EQ(resources_set_string("DriveProfDOS1571Name", (dir + "/prof.bin").c_str()), 0);

    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1571), 0);
    ASSERT_EQ(resources_set_int("Drive8ProfDOS", 1), 0);
    EXPECT_EQ(peek(0x6123), byte(0x0123));
    (void)peek(0x7005);
    EXPECT_EQ(profdos_latch(0), 5);
    // The latch fills bits 7 to 4 of the ROM offset: page 0x11, latch 5 and the address's low
    // digit 3 give 0x1153. That digit 3 then becomes the new latch, so each of these reads depends
    // on the one before.
    EXPECT_EQ(peek(0x7123), byte(0x1153));
    EXPECT_EQ(profdos_latch(0), 3);
    // Here the new digit is taken from address bits 7 to 4: 0x1800, latch 3 and digit 0xa give
    // 0x183a, and the latch becomes 10.
    EXPECT_EQ(peek(0x78a0), byte(0x183a));
    EXPECT_EQ(profdos_latch(0), 10);
    poke(0x7000, 0x99);
    EXPECT_EQ(peek(0x6000), byte(0)) << "stores are ignored";

    ASSERT_EQ(resources_set_int("Drive8ProfDOS", 0), 0);
    (void)peek(0x7123);
    // With the ROM switched off the read no longer loads the latch, which would otherwise have
    // become 3.
    EXPECT_EQ(profdos_latch(0), 10) << "the CIA's pages again";
    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1541), 0);
}

}  // namespace
