// The RAM Expansion Unit on the whole machine: transfers, address wrap per size, its registers,
// the IRQ, the snapshot module, and the image file's write-back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "c64/c64.h"
#include "c64/c64export.h"
#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "cart/reu.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "core/snapshot.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "support/c64machine.h"

namespace {

// A fresh folder under /tmp, removed with what is in it.
struct test_dir_t {
    std::string path;
    test_dir_t()
    {
        // mkdtemp writes the final name into this array. If it fails, path becomes /tmp itself,
        // which the destructor must then leave alone.
        char tmpl[] = "/tmp/zuvo-reu-XXXXXX";
        path = mkdtemp(tmpl) != nullptr ? tmpl : "/tmp";
    }
    ~test_dir_t()
    {
        std::string cmd = "rm -rf '" + path + "'";
        // The comparison comes first, so the command is not run at all when path is the shared
        // /tmp.
        if (path != "/tmp" && system(cmd.c_str()) != 0) {
            fprintf(stderr, "cannot remove %s\n", path.c_str());
        }
    }
};

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
std::string log_path;
// Stays false when the boot fails. SetUp then fails the test and TearDown leaves the settings
// alone.
bool started = false;

// Stop condition for c64machine_run: non-zero once the BASIC prompt is on the screen.
int at_ready(void *)
{
    return c64machine_count_text("READY.") > 0;
}

// A file that cannot be opened gives an empty string and no error.
std::string read_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Reads as the CPU does, side effects included: reading offset 0 clears the end-of-transfer bit
// and drops the interrupt. Use reu_io_peek where that must not happen.
BYTE reg(int offset)
{
    return mem_read((WORD)(0xdf00 + offset));
}

void set_reg(int offset, BYTE value)
{
    mem_store((WORD)(0xdf00 + offset), value);
}

// Sets the addresses and the length (0 for 65536), then writes the command: returns the cycles
// the store took beyond the store itself.
CLOCK transfer(BYTE command, WORD c64, unsigned int reu, unsigned int len, BYTE control = 0x3f)
{
    // Addresses and length go in low byte first; REU address $1FFFF becomes $FF, $FF, $01. Length
    // bits above 16 are dropped, which is how 65536 turns into 0.
    set_reg(2, (BYTE)c64);
    set_reg(3, (BYTE)(c64 >> 8));
    set_reg(4, (BYTE)reu);
    set_reg(5, (BYTE)(reu >> 8));
    set_reg(6, (BYTE)(reu >> 16));
    set_reg(7, (BYTE)len);
    set_reg(8, (BYTE)(len >> 8));
    set_reg(10, control);
    // Sampled after the setup stores and just before the command, which must be written last
    // because it can start the transfer at once.
    CLOCK before = maincpu_clk;
    set_reg(1, command);
    return maincpu_clk - before;
}

// Looks the source up by name, since its number is given out at run time. Returns -1 if there is
// none.
int reu_irq_source(void)
{
    interrupt_cpu_status_t *cs = maincpu_int_status;
    for (unsigned int i = 0; i < cs->num_ints; i++) {
        if (strcmp(cs->int_name[i], "REU") == 0) {
            return (int)i;
        }
    }
    return -1;
}

// Gives IK_IRQ while the line is raised, 0 while it is not, and -1 without a source, so a missing
// source cannot pass for a quiet line.
int reu_irq_line(void)
{
    int i = reu_irq_source();
    return i < 0 ? -1 : maincpu_int_status->pending_int[i] & IK_IRQ;
}

// Counts entries instead of stopping at the first, so a double registration shows up as 2.
int registered_as_reu(void)
{
    int n = 0;
    for (export_list_t *e = c64export_query_list(nullptr); e != nullptr; e = c64export_query_list(e)) {
        n += e->device->cartid == CARTRIDGE_REU;
    }
    return n;
}

class Reu : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // ReuSnapshot inherits this function and googletest calls it for that suite too. The flag
        // keeps the machine from being started twice in one process.
        static bool tried = false;
        if (tried || access((roms + "/kernal").c_str(), R_OK) != 0) {
            return;
        }
        tried = true;
        // Static, so the folder with the log outlives this function and stays until the program
        // ends.
        static test_dir_t dir;
        log_path = dir.path + "/log.txt";
        setenv("ZUVO_TESTRUN_LOG", log_path.c_str(), 1);
        if (c64machine_start(roms.c_str()) == 0 && c64machine_run(10000000, at_ready, nullptr)) {
            // Blanked: no badline steals a cycle from a transfer.
            mem_store(0xd011, 0x0b);
            // The condition is never met, so the full 40000 cycles run. That is more than two
            // frames, and blanking takes hold only when a new frame begins.
            c64machine_run(40000, [](void *) { return 0; }, nullptr);
            started = true;
        }
    }

    void SetUp() override
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no ROMs in " << roms;
        }
        ASSERT_TRUE(started);
        ASSERT_EQ(resources_set_int("REUfirstUnusedRegister", 11), 0);
        ASSERT_EQ(resources_set_string("REUfilename", ""), 0);
        // Name and size are set before the unit is switched on, so each test begins with 128 KB
        // and no image file.
        ASSERT_EQ(resources_set_int("REUsize", 128), 0);
        ASSERT_EQ(resources_set_int("REU", 1), 0);
        reu_reset();
        // An empty mask allows no interrupt, and the status read after it clears an
        // end-of-transfer bit left by an earlier test.
        set_reg(9, 0);
        reg(0);
    }

    void TearDown() override
    {
        // googletest calls TearDown even after a skipped or failed SetUp, when the machine may
        // never have started.
        if (started) {
            resources_set_int("REU", 0);
            resources_set_int("REUImageWrite", 0);
        }
    }

    // The REU's bytes at a 24-bit address, by a kind-1 transfer into $7000.
    std::vector<BYTE> reu_bytes(unsigned int at, unsigned int len)
    {
        // This is a real transfer: it overwrites $7000 onwards and the REU's address, length and
        // status registers. Check those registers before calling it. A len of 0 would move 65536
        // bytes.
        transfer(0x91, 0x7000, at, len);
        std::vector<BYTE> v(len);
        for (unsigned int i = 0; i < len; i++) {
            v[i] = mem_read((WORD)(0x7000 + i));
        }
        return v;
    }

    // Neighbouring bytes differ by 3, so a shifted copy is noticed: seed $10 gives $10, $13, $16,
    // $19.
    void fill_c64(WORD at, unsigned int len, BYTE seed)
    {
        for (unsigned int i = 0; i < len; i++) {
            mem_store((WORD)(at + i), (BYTE)(seed + i * 3));
        }
    }
};

TEST_F(Reu, LengthZeroMovesAWholeBankAndLeavesLengthOne)
{
    ASSERT_EQ(resources_set_int("REUsize", 512), 0);
    // One cycle per byte, so length 0 costs 65536. The transfer begins in bank 1 and ends at the
    // start of bank 2.
    EXPECT_EQ(transfer(0x90, 0x0000, 0x10000, 0), 65536u);
    EXPECT_EQ(reg(7), 1);
    EXPECT_EQ(reg(8), 0);
    EXPECT_EQ(reg(6), 0xf8 | 2);  // the bank moved on past the 64 KiB
    // Bit 6 reports the end of the transfer; bit 5 has to stay clear.
    EXPECT_EQ(reg(0) & 0x60, 0x40);
    EXPECT_EQ(transfer(0x90, 0x4000, 0, 1), 1u);
    EXPECT_EQ(reg(2) | reg(3) << 8, 0x4001);
    EXPECT_EQ(reg(4) | reg(5) << 8, 1);
}

TEST_F(Reu, FixedAddresses)
{
    mem_store(0x5000, 0x5a);
    transfer(0x90, 0x5000, 0x100, 16, 0xbf);  // the computer address stays
    EXPECT_EQ(reg(2) | reg(3) << 8, 0x5000);  // kept, not advanced
    // Read last, because reu_bytes changes the registers checked above.
    EXPECT_EQ(reu_bytes(0x100, 16), std::vector<BYTE>(16, 0x5a));
    // Plants a single $5A at REU $200 for the next transfer to repeat 16 times.
    transfer(0x90, 0x5000, 0x200, 1);
    transfer(0x91, 0x6000, 0x200, 16, 0x7f);  // the REU address stays
    EXPECT_EQ(reg(4) | reg(5) << 8, 0x200);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(mem_read((WORD)(0x6000 + i)), 0x5a);
    }
    // Both fixed: the one REU byte holds the last computer byte read.
    mem_store(0x5000, 0x77);
    // Bits 7 and 6 of the control register hold the computer and the REU address. The zero at $301
    // shows that the second one did not move.
    transfer(0x90, 0x5000, 0x300, 5, 0x3f | 0xc0);
    EXPECT_EQ(reu_bytes(0x300, 2), (std::vector<BYTE>{0x77, 0x00}));
}

TEST_F(Reu, AddressesWrapBySize)
{
    fill_c64(0x4000, 4, 0x10);
    transfer(0x90, 0x4000, 0x1ffff, 2);  // 128 KB: 1:$FFFF then 0:$0000
    // Bank 0 again; the upper five bits of this register read as ones at this size.
    EXPECT_EQ(reg(6), 0xf8);
    EXPECT_EQ(reg(4) | reg(5) << 8, 1);
    EXPECT_EQ(reu_bytes(0x1ffff, 1)[0], 0x10);
    EXPECT_EQ(reu_bytes(0, 1)[0], 0x13);
    EXPECT_EQ(reu_bytes(0x20000, 1)[0], 0x13);  // bank 2 is bank 0 of a 128 KB unit

    ASSERT_EQ(resources_set_int("REUsize", 256), 0);
    EXPECT_EQ(reg(0) & 0x10, 0x10);
    fill_c64(0x4000, 4, 0x20);
    // $20 lands in the last byte of the 256 KB and $23 falls at $40000, where nothing keeps it, so
    // it reads back as $FF.
    transfer(0x90, 0x4000, 0x3ffff, 2);
    EXPECT_EQ(reu_bytes(0x3ffff, 2), (std::vector<BYTE>{0x20, 0xff}));  // $40000-$7FFFF: no RAM
    transfer(0x90, 0x4000, 0x7ffff, 2);
    EXPECT_EQ(reg(4) | reg(5) << 8, 1);  // the counter wrapped at $80000
    EXPECT_EQ(reg(6), 0xf8);
    // From $7FFFF the first byte, $20, is lost and the second, $23, arrives at address 0 after the
    // wrap.
    EXPECT_EQ(reu_bytes(0, 1)[0], 0x23);
}

TEST_F(Reu, ItsOwnRegistersAreOutOfReachOfATransfer)
{
    for (int i = 0; i < 0x20; i++) {
        mem_store((WORD)(0x4000 + i), 0xaa);
    }
    transfer(0x90, 0x4000, 0x100, 0x20);
    // Stores of $AA into $DF00-$DF1F would show in the mask and the control register.
    transfer(0x91, 0xdf00, 0x100, 0x20);
    // The mask, control and command registers keep their values although the transfer passed over
    // their addresses, while the computer address still advances by 32 to $DF20.
    EXPECT_EQ(reg(9), 0x1f);
    EXPECT_EQ(reg(10), 0x3f);
    EXPECT_EQ(reg(1), 0x11);
    EXPECT_EQ(reg(2) | reg(3) << 8, 0xdf20);
    // Its reads there are not answered by the REU: the length register reads 1 now, the
    // status $50, and neither arrives.
    transfer(0x90, 0xdf00, 0x200, 0x20);
    std::vector<BYTE> got = reu_bytes(0x200, 0x20);
    EXPECT_FALSE(got[0] == 0x50 && got[7] == 0x20 && got[9] == 0x1f) << "the REU answered its own reads";
    EXPECT_EQ(reg(0) & 0x40, 0x40);
}

TEST_F(Reu, ResetValuesStatusReadsAndUnusedOffsets)
{
    // Peeked, so that the check itself does not clear anything.
    EXPECT_EQ(reu_io_peek(0), 0x00);  // 128 KB
    EXPECT_EQ(reg(1), 0x10);
    EXPECT_EQ(reg(6), 0xf8);
    EXPECT_EQ(reg(7) | reg(8) << 8, 0xffff);
    EXPECT_EQ(reg(9), 0x1f);
    EXPECT_EQ(reg(10), 0x3f);
    ASSERT_EQ(resources_set_int("REUsize", 512), 0);
    reu_reset();
    EXPECT_EQ(reg(0), 0x10);
    ASSERT_EQ(resources_set_int("REUsize", 1024), 0);
    reu_reset();
    // At 512 KB and below this register resets to $F8. Here the upper bank bits no longer read as
    // ones.
    EXPECT_EQ(reg(6), 0x00);

    transfer(0x90, 0x4000, 0, 1);
    EXPECT_EQ(reu_io_peek(0), 0x50);
    EXPECT_EQ(reu_io_peek(0), 0x50);  // a peek clears nothing
    // $50 is the end bit $40 plus the size bit $10. The first real read returns both and clears
    // the end bit, so the second gives $10.
    EXPECT_EQ(reg(0), 0x50);
    EXPECT_EQ(reg(0), 0x10);
    // Offsets from 11 up must read $FF for both the lowest and the highest setting tried.
    for (int first : {11, 16}) {
        ASSERT_EQ(resources_set_int("REUfirstUnusedRegister", first), 0);
        for (int o = 0x0b; o <= 0x1f; o++) {
            EXPECT_EQ(reg(o), 0xff) << first << " " << o;
            // $E0 is seven times 32, so this is the last mirror of the same offset, up to $DFFF.
            EXPECT_EQ(reg(o + 0xe0), 0xff);
        }
        EXPECT_EQ(reg(0x21), reg(1));  // mirrored every 32 bytes
        EXPECT_EQ(reg(0xe9), 0x1f);
    }
}

TEST_F(Reu, RefusedSettings)
{
    std::string before = read_text(log_path);
    EXPECT_LT(resources_set_int("REUsize", 300), 0);
    int size = 0;
    resources_get_int("REUsize", &size);
    EXPECT_EQ(size, 128);
    // Offset 10 is the control register, so 11 is the first value that can count as unused. The
    // log prints the refused value in hex.
    EXPECT_LT(resources_set_int("REUfirstUnusedRegister", 10), 0);
    std::string log = read_text(log_path).substr(before.size());
    EXPECT_NE(log.find("Unknown REU size 300."), std::string::npos) << log;
    EXPECT_NE(log.find("Invalid first unused REU address 0a."), std::string::npos) << log;
}

TEST_F(Reu, AutoloadReloadsTheRegistersAsWritten)
{
    // Command bit 5 asks for the reload. Without it the registers would end at $4100, $1334 and
    // length 1.
    transfer(0xb0, 0x4000, 0x1234, 0x100);
    EXPECT_EQ(reg(2) | reg(3) << 8, 0x4000);
    EXPECT_EQ(reg(4) | reg(5) << 8, 0x1234);
    EXPECT_EQ(reg(7) | reg(8) << 8, 0x100);
    EXPECT_EQ(reg(1), 0x30);  // execute cleared, $FF00 bit set
}

TEST_F(Reu, IrqAtTheClockAfterTheLastByte)
{
    // Bit 7 enables interrupts as a whole and bit 6 selects the end of a transfer; both are
    // needed.
    set_reg(9, 0xc0);
    ASSERT_EQ(reu_irq_line(), 0);
    CLOCK before = maincpu_clk;
    transfer(0x90, 0x4000, 0, 10);
    EXPECT_EQ(reu_irq_line(), IK_IRQ);
    EXPECT_EQ(maincpu_int_status->irq_clk, maincpu_clk);
    // Only a lower bound, since the span also covers the setup stores.
    EXPECT_GE(maincpu_clk - before, 10u);
    // Bit 7 reports the interrupt and bit 6 the end. This read also acknowledges it, so the line
    // must be down in the next check.
    EXPECT_EQ(reg(0), 0xc0);
    EXPECT_EQ(reu_irq_line(), 0);
    // No interrupt without bit 6 in the mask; enabling it afterwards raises the pending end.
    set_reg(9, 0x80);
    transfer(0x90, 0x4000, 0, 10);
    EXPECT_EQ(reu_irq_line(), 0);
    set_reg(9, 0xc0);
    EXPECT_EQ(reu_irq_line(), IK_IRQ);
    // Acknowledges the interrupt, so that it does not carry over into the next test.
    reg(0);
}

TEST_F(Reu, ArmedTransferRunsAtTheNextRamStoreAtFF00)
{
    fill_c64(0x4000, 8, 0x40);
    set_reg(1, 0x00);
    // Command $80 lacks bit 4, so the transfer waits for a store to $FF00 instead of starting at
    // once.
    transfer(0x80, 0x4000, 0x500, 8);
    EXPECT_EQ(reg(0) & 0x40, 0);  // only armed
    CLOCK before = maincpu_clk;
    mem_store(0xff00, 0x12);
    EXPECT_EQ(maincpu_clk - before, 8u);
    EXPECT_EQ(reu_bytes(0x500, 2), (std::vector<BYTE>{0x40, 0x43}));
    // A second store must cost nothing: the transfer is armed for one run only.
    before = maincpu_clk;
    mem_store(0xff00, 0x12);
    EXPECT_EQ(maincpu_clk, before);
}

TEST_F(Reu, SixteenMegabytesKeepTheWholeBank)
{
    ASSERT_EQ(resources_set_int("REUsize", 16384), 0);
    // The length works out as $14100, of which the registers keep $4100. $13FF00 + $4100 =
    // $144000, which is bank $14, or 20, at offset $4000.
    transfer(0x90, 0x4000, 0x13ff00, 0x14000 - 0xff00 + 0x10000);  // ends in bank 20
    EXPECT_EQ(reg(6), 20);
    EXPECT_EQ(reg(4) | reg(5) << 8, 0x4000);
}

// Adds in-memory snapshots to the fixture. Both helpers return one already reopened for reading,
// which the test must close.
class ReuSnapshot : public Reu {
protected:
    snapshot_t *written = nullptr;

    snapshot_t *write(void)
    {
        snapshot_t *s = snapshot_memory_create(1, 1, "C64");
        EXPECT_EQ(reu_write_snapshot_module(s, CARTRIDGE_REU), 0);
        return snapshot_memory_open(s);
    }

    // A module of our own making: size, registers, ram_len bytes of RAM.
    snapshot_t *forged(BYTE major, DWORD size_kb, size_t ram_len)
    {
        snapshot_t *s = snapshot_memory_create(1, 1, "C64");
        snapshot_module_t *m = snapshot_module_create(s, "REU1764", major, 0);
        snapshot_module_write_dword(m, size_kb);
        BYTE regs[16] = {0x50, 0x10};
        snapshot_module_write_byte_array(m, regs, 16);
        // The $AA filling differs from the bytes the refusal test keeps in the unit, so a partly
        // loaded module would be noticed.
        std::vector<BYTE> ram(ram_len, 0xaa);
        if (ram_len > 0) {
            snapshot_module_write_byte_array(m, ram.data(), (unsigned int)ram_len);
        }
        snapshot_module_close(m);
        return snapshot_memory_open(s);
    }
};

TEST_F(ReuSnapshot, RoundTripsAtBothEnds)
{
    for (int kb : {128, 16384}) {
        ASSERT_EQ(resources_set_int("REUsize", kb), 0);
        fill_c64(0x4000, 0x100, (BYTE)kb);
        // Starts $80 below the end, so half of the 256 bytes fill the top of the RAM and the rest
        // wrap. For 128 KB the start is $1FF80.
        transfer(0x90, 0x4000, ((unsigned int)kb << 10) - 0x80, 0x100);
        // Enabling the interrupt after the transfer raises it for the end already reported, so the
        // snapshot is taken with the line up.
        set_reg(9, 0xc0);
        ASSERT_EQ(reu_irq_line(), IK_IRQ);
        BYTE regs[16];
        for (int i = 0; i < 16; i++) {
            // Peeking keeps the pending interrupt, which a normal read of register 0 would clear
            // before the module is written.
            regs[i] = reu_io_peek((WORD)i);
        }
        snapshot_t *s = write();
        ASSERT_NE(s, nullptr);
        resources_set_int("REU", 0);
        // The line is dropped by hand and the size changed, so that finding both back later proves
        // that the module restored them.
        interrupt_restore_irq(maincpu_int_status, reu_irq_source(), 0);
        ASSERT_EQ(reu_irq_line(), 0);
        ASSERT_EQ(resources_set_int("REUsize", kb == 128 ? 512 : 128), 0);
        EXPECT_EQ(reu_read_snapshot_module(s, CARTRIDGE_REU, 1), 0);
        snapshot_close(s);
        int size = 0;
        resources_get_int("REUsize", &size);
        EXPECT_EQ(size, kb);
        EXPECT_TRUE(reu_cart_enabled());
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(reu_io_peek((WORD)i), regs[i]) << kb << " " << i;
        }
        EXPECT_EQ(reu_irq_line(), IK_IRQ);
        // Comes after the register comparison because this transfer overwrites the registers.
        std::vector<BYTE> back = reu_bytes(((unsigned int)kb << 10) - 0x80, 0x80);
        EXPECT_EQ(back[0], (BYTE)kb);
        // $7F * 3 = $17D. Added to the seed and cut to a byte, it gives $FD for 128 KB and $7D for
        // 16 MB.
        EXPECT_EQ(back[0x7f], (BYTE)(kb + 0x7f * 3));
        reg(0);
    }
}

TEST_F(ReuSnapshot, RefusedModulesLeaveTheUnitAsItWas)
{
    // A null message means that no particular log text is expected for that case.
    struct refused_t {
        const char *what;
        BYTE major;
        DWORD size;
        size_t ram;
        const char *message;
    };
    const refused_t cases[] = {
        {"major 1", 1, 128, 128 << 10, "Major version 1 not valid; should be 0."},
        {"too big", 0, 20000, 0, "Size 20000 in snapshot not supported."},
        {"unknown size", 0, 300, 300 << 10, "Unknown REU size 300."},
        {"cut RAM", 0, 128, (128 << 10) - 1, nullptr},
    };
    fill_c64(0x4000, 4, 0x31);
    transfer(0x90, 0x4000, 0x10, 4);
    // The unit is first on and then off: a refusal must neither switch it off nor bring it up, and
    // the port must hold one entry or none to match.
    for (bool on : {true, false}) {
        if (!on) {
            resources_set_int("REU", 0);
        }
        for (const refused_t &c : cases) {
            snapshot_t *s = forged(c.major, c.size, c.ram);
            ASSERT_NE(s, nullptr);
            std::string before = read_text(log_path);
            EXPECT_EQ(reu_read_snapshot_module(s, CARTRIDGE_REU, 1), -1) << c.what;
            snapshot_close(s);
            std::string log = read_text(log_path).substr(before.size());
            if (c.message != nullptr) {
                EXPECT_NE(log.find(c.message), std::string::npos) << c.what << ": " << log;
            }
            int size = 0;
            resources_get_int("REUsize", &size);
            EXPECT_EQ(size, 128) << c.what;
            EXPECT_EQ(reu_cart_enabled(), on ? 1 : 0) << c.what;
            EXPECT_EQ(registered_as_reu(), on ? 1 : 0) << c.what;
            if (on) {
                // The bytes stored before the loop must survive each refused module.
                EXPECT_EQ(reu_bytes(0x10, 2), (std::vector<BYTE>{0x31, 0x34})) << c.what;
                EXPECT_EQ(reu_io_peek(6), 0xf8);
            }
        }
    }
}

// Reports 0 items written, so a save fails before it changes the disk.
size_t failing_writer(const void *, size_t, size_t, FILE *)
{
    return 0;
}

TEST_F(Reu, FailedWriteBackKeepsTheOldFileAndFreesTheRam)
{
    test_dir_t dir;
    std::string path = dir.path + "/old.reu";
    // Exactly 128 KB, to match the size SetUp selects.
    std::string old(128 << 10, '\x42');
    {
        std::ofstream f(path, std::ios::binary);
        f << old;
    }
    ASSERT_EQ(resources_set_int("REUImageWrite", 1), 0);
    ASSERT_EQ(resources_set_string("REUfilename", path.c_str()), 0);
    // Setting the name while the unit is on has loaded the file, as this byte shows.
    EXPECT_EQ(reu_bytes(0, 1)[0], 0x42);
    mem_store(0x4000, 0x99);
    // Changes one byte of the RAM, so the old file can be told from a completed write-back.
    transfer(0x90, 0x4000, 0, 1);
    std::string before = read_text(log_path);
    // In place only while the unit goes off, so the later write-back uses the real writer.
    util_set_save_writer(failing_writer);
    resources_set_int("REU", 0);
    util_set_save_writer(nullptr);
    std::string log = read_text(log_path).substr(before.size());
    EXPECT_NE(log.find("Writing REU image " + path + " failed."), std::string::npos) << log;
    EXPECT_EQ(read_text(path), old);
    EXPECT_FALSE(reu_cart_enabled());
    EXPECT_EQ(reu_bin_save((dir.path + "/x.reu").c_str()), -1);  // no RAM left to save
    // Written back for real once the write succeeds.
    ASSERT_EQ(resources_set_int("REU", 1), 0);
    // Switching the unit on again starts from the old file, so the changed byte has to be stored
    // once more.
    transfer(0x90, 0x4000, 0, 1);
    resources_set_int("REU", 0);
    EXPECT_EQ(read_text(path)[0], '\x99');
    // Cleared at the end, so the setting does not go on naming a file in a folder about to be
    // removed.
    resources_set_string("REUfilename", "");
}

}  // namespace

namespace {

// Through the port's own module: the machine's snapshot brings the unit back with its RAM.
TEST_F(Reu, MachineSnapshotKeepsTheUnit)
{
    test_dir_t dir;
    std::string path = dir.path + "/m.zsf";
    fill_c64(0x4000, 8, 0x61);
    // Fills the last eight bytes of the 128 KB, so a RAM block restored too short would be
    // noticed.
    transfer(0x90, 0x4000, 0x1fff8, 8);
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
    resources_set_int("REU", 0);
    // Confirms that the unit has left the port, so the single entry found after the read comes
    // from the snapshot.
    ASSERT_EQ(registered_as_reu(), 0);
    ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0);
    EXPECT_TRUE(reu_cart_enabled());
    EXPECT_EQ(registered_as_reu(), 1);
    EXPECT_EQ(reu_bytes(0x1fff8, 2), (std::vector<BYTE>{0x61, 0x64}));
}

}  // namespace
