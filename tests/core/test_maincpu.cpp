// The main CPU loop over the C64 memory map: interrupt acceptance timing (an assembled program
// whose IRQ and NMI lines are raised at chosen cycles), resets, CPU traps, JAM answers and the
// MAINCPU snapshot module.
// links fake_ui in place of zuvo_ui

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "c64/c64memrom.h"
#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "core/snapshot.h"
#include "frame/log.h"
#include "support/test_files.h"

extern int ui_jam_dialog_answer;
extern char ui_jam_dialog_text[];

namespace {

struct boundary_t {
    unsigned pc;
    CLOCK clk;
};

std::vector<boundary_t> seen;
unsigned stop_pc;
CLOCK clk_limit;
size_t max_boundaries;

int record_boundary(void *)
{
    unsigned pc = maincpu_regs.pc & 0xffff;
    seen.push_back({ pc, maincpu_clk });
    return pc == stop_pc || maincpu_clk >= clk_limit || seen.size() >= max_boundaries;
}

int irq_source = -1;
int nmi_source = -1;

// The test's device at $DE00 (the expansion port's I/O page): a store there releases the IRQ
// line, at $DE01 the NMI line.
void device_store(uint16_t addr, uint8_t)
{
    if (addr == 0x00) {
        interrupt_set_irq(maincpu_int_status, irq_source, 0, maincpu_clk);
    } else if (addr == 0x01) {
        interrupt_set_nmi(maincpu_int_status, nmi_source, 0, maincpu_clk);
    }
}

enum line_t { LINE_IRQ, LINE_NMI };

struct line_event_t {
    CLOCK clk;
    line_t line;
    int value;
    alarm_t *alarm;
};

// Lines change at the event's own cycle even though alarms run at instruction boundaries.
void line_event(CLOCK offset, void *data)
{
    line_event_t *e = static_cast<line_event_t *>(data);
    CLOCK at = maincpu_clk - offset;
    if (e->line == LINE_IRQ) {
        interrupt_set_irq(maincpu_int_status, irq_source, e->value, at);
    } else {
        interrupt_set_nmi(maincpu_int_status, nmi_source, e->value, at);
    }
    alarm_unset(e->alarm);
}

class MainCpu : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (maincpu_int_status == nullptr) {
            maincpu_early_init();
            machine_early_init();
            maincpu_init();
            irq_source = interrupt_cpu_status_int_new(maincpu_int_status, "TESTIRQ");
            nmi_source = interrupt_cpu_status_int_new(maincpu_int_status, "TESTNMI");
        }
        mem_initialize_memory();
        static io_source_t device = {"Test device", IO_DETACH_NONE, nullptr, 0xde00, 0xde01, 0xff, 0,
                                     device_store, nullptr, nullptr, nullptr, -1, 0};
        static io_source_list_t *device_node = c64io_register(&device);
        (void)device_node;
    }

    void SetUp() override
    {
        std::memset(mem_ram, 0, sizeof(uint8_t) * 0x10000);
        interrupt_cpu_status_reset(maincpu_int_status); // no line left held by an earlier case
        seen.clear();
        stop_pc = 0x10000; // never
        clk_limit = 2000;
        max_boundaries = 100000;
        maincpu_clk = 0;
        ui_jam_dialog_answer = UI_JAM_CONT;
        ui_jam_dialog_text[0] = '\0';
    }

    void TearDown() override
    {
        for (line_event_t &e : events) {
            alarm_destroy(e.alarm);
        }
        events.clear();
    }

    void at(CLOCK clk, line_t line, int value)
    {
        events.push_back({ clk, line, value, nullptr });
    }

    void arm()
    {
        for (line_event_t &e : events) {
            e.alarm = alarm_new(maincpu_alarm_context, "TestLine", line_event, &e);
        }
        for (line_event_t &e : events) {
            alarm_set(e.alarm, e.clk);
        }
    }

    bool load_program()
    {
        std::FILE *f = std::fopen(ZUVO_BINARY_DIR "/asm/irqtiming.bin", "rb");
        if (f == nullptr) {
            return false;
        }
        size_t n = std::fread(mem_ram, 1, 0x10000, f);
        std::fclose(f);
        return n == 0x10000;
    }

    void put(unsigned addr, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes) {
            mem_ram[addr++ & 0xffff] = b;
        }
    }

    void vectors(unsigned nmi, unsigned reset, unsigned irq)
    {
        put(0xfffa, { (uint8_t)nmi, (uint8_t)(nmi >> 8), (uint8_t)reset, (uint8_t)(reset >> 8), (uint8_t)irq,
                      (uint8_t)(irq >> 8) });
    }

    // First boundary at which PC is addr, or -1.
    long first_at(unsigned addr)
    {
        for (const boundary_t &b : seen) {
            if (b.pc == addr) {
                return (long)b.clk;
            }
        }
        return -1;
    }

    // After the reset the Kernal and BASIC ROMs are mapped: they show what was put into RAM there.
    static void mirror_roms()
    {
        std::memcpy(c64memrom_basic64_rom, mem_ram + 0xa000, 0x2000);
        std::memcpy(c64memrom_kernal64_rom, mem_ram + 0xe000, 0x2000);
        std::memcpy(c64memrom_kernal64_trap_rom, mem_ram + 0xe000, 0x2000);
    }

    void run()
    {
        mirror_roms();
        maincpu_mainloop_run(record_boundary, nullptr);
    }

    std::vector<line_event_t> events; // reserved up front: alarms keep pointers into it
};

unsigned word_at(unsigned addr) { return mem_ram[addr] | (mem_ram[addr + 1] << 8); }

struct timing_case {
    const char *name;
    unsigned entry; // index into the program's table at $1000
    std::vector<line_event_t> lines;
    std::string log;  // handlers in the order they ran
    long irq_start;   // clock at the IRQ handler's first boundary, -1 not reached
    long nmi_start;
};

// Boundaries: the reset ends at 6, the table's JMP at 9. The plain sled then has boundaries at
// 11, 13, 15 ...; the four-cycle sled at 11, 15, 19, 23 ...
TEST_F(MainCpu, InterruptAcceptanceTiming)
{
    const timing_case cases[] = {
        { "IRQ taken two cycles after it rose", 0x1000, { { 20, LINE_IRQ, 1, nullptr } }, "I", 30, -1 },
        { "IRQ rising one cycle later, same boundary", 0x1000, { { 21, LINE_IRQ, 1, nullptr } }, "I", 30, -1 },
        { "IRQ rising one cycle before a boundary waits for the next", 0x1000, { { 22, LINE_IRQ, 1, nullptr } }, "I", 32, -1 },
        { "NMI taken two cycles after it rose", 0x1000, { { 20, LINE_NMI, 1, nullptr } }, "N", -1, 30 },
        // CLV 9-11, BVC taken in page 11-14, NOP 14-16: at 14 the branch delays it by a cycle.
        { "NMI after a branch taken within its page", 0x1006, { { 12, LINE_NMI, 1, nullptr } }, "N", -1, 23 },
        { "IRQ after a branch taken within its page", 0x1006, { { 12, LINE_IRQ, 1, nullptr } }, "I", 23, -1 },
        // SEI 9-11, ten NOPs to 31, CLI 31-33, NOP 33-35: the instruction after CLI runs first.
        { "IRQ held off by SEI until after CLI", 0x1003, { { 15, LINE_IRQ, 1, nullptr } }, "I", 42, -1 },
        // Five NOPs to 19, SEI 19-21: the IRQ the chip had seen is still taken after SEI.
        { "IRQ due at SEI still taken", 0x1009, { { 18, LINE_IRQ, 1, nullptr } }, "I", 28, -1 },
        // IRQ entry 23-30. An NMI rising during it reaches the loop in the second alarm run of that
        // boundary, so the IRQ handler's first instruction (PHA, 30-33) runs before it is taken.
        { "NMI during the IRQ entry", 0x1000, { { 20, LINE_IRQ, 1, nullptr }, { 25, LINE_NMI, 1, nullptr } }, "NI",
          30, 40 },
        // LDA abs sled: due at 23; the line drops at 21 (2 before): still taken.
        { "IRQ released two cycles before due", 0x100c,
          { { 18, LINE_IRQ, 1, nullptr }, { 21, LINE_IRQ, 0, nullptr } }, "I", 30, -1 },
        { "IRQ released three cycles before due", 0x100c,
          { { 18, LINE_IRQ, 1, nullptr }, { 20, LINE_IRQ, 0, nullptr } }, "", -1, -1 },
    };
    for (const timing_case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (!load_program()) {
            GTEST_SKIP() << "irqtiming.bin not built";
        }
        vectors(word_at(0xfffa), c.entry, word_at(0xfffe));
        unsigned irq = word_at(0xfffe), nmi = word_at(0xfffa);
        events.reserve(4);
        for (const line_event_t &e : c.lines) {
            at(e.clk, e.line, e.value);
        }
        arm();
        maincpu_mainloop_start();
        maincpu_regs.sp = 0xff;
        clk_limit = 400;
        run();
        EXPECT_EQ(std::string((const char *)mem_ram + 0x300, mem_ram[0x10]), c.log);
        EXPECT_EQ(first_at(irq), c.irq_start);
        EXPECT_EQ(first_at(nmi), c.nmi_start);
        if (std::string(c.name) == "IRQ held off by SEI until after CLI") {
            EXPECT_EQ(mem_ram[0x1fd] & P_INTERRUPT, 0) << "the pushed status has I clear";
        }
        if (std::string(c.name) == "IRQ due at SEI still taken") {
            EXPECT_NE(mem_ram[0x1fd] & P_INTERRUPT, 0) << "the pushed status has I set";
        }
        TearDown();
    }
}

TEST_F(MainCpu, NmiDuringIrqEntryInterruptsTheHandlerAfterItsFirstInstruction)
{
    if (!load_program()) {
        GTEST_SKIP() << "irqtiming.bin not built";
    }
    unsigned irq = word_at(0xfffe), nmi = word_at(0xfffa);
    events.reserve(2);
    at(20, LINE_IRQ, 1);
    at(25, LINE_NMI, 1);
    arm();
    maincpu_mainloop_start();
    maincpu_regs.sp = 0xff;
    stop_pc = nmi;
    run();
    EXPECT_EQ(seen.back().clk, 40u);
    // IRQ frame at $1FF-$1FD, the handler's PHA at $1FC, then the NMI's return address.
    EXPECT_EQ(word_at(0x1fa), irq + 1);
    EXPECT_EQ(word_at(0x1fe), 0x1019u) << "the IRQ came in the sled";
}

// NOPs 6-10, BRK at $1002 10-17; the IRQ handler at $2000 and the NMI handler at $3000 are NOPs
// (the first NOP of the IRQ handler 17-19, an NMI entry there 19-26).
// An NMI seen up to the BRK's fifth cycle takes its vector; a later one waits for the handler's
// first instruction, even where two cycles before the boundary would otherwise be enough.
TEST_F(MainCpu, NmiDuringBrk)
{
    struct {
        const char *name;
        CLOCK nmi_at;
        long nmi_start, irq_start;
        unsigned nmi_return; // the return address the NMI pushed
        uint8_t nmi_status;  // the status it pushed, B and I
    } cases[] = {
        { "rising in the instruction before", 9, 17, -1, 0x1004, P_BREAK },
        { "rising in the BRK's fourth cycle", 13, 17, -1, 0x1004, P_BREAK },
        { "rising in its fifth", 14, 26, 17, 0x2001, P_INTERRUPT },
        { "rising in its last", 16, 26, 17, 0x2001, P_INTERRUPT },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        vectors(0x3000, 0x1000, 0x2000);
        put(0x1000, { 0xea, 0xea, 0x00, 0xea });
        for (unsigned a = 0; a < 16; a++) {
            put(0x2000 + a, { 0xea });
            put(0x3000 + a, { 0xea });
        }
        events.reserve(1);
        at(c.nmi_at, LINE_NMI, 1);
        arm();
        maincpu_mainloop_start();
        maincpu_regs.sp = 0xff;
        clk_limit = 30;
        run();
        EXPECT_EQ(first_at(0x3000), c.nmi_start);
        EXPECT_EQ(first_at(0x2000), c.irq_start);
        EXPECT_EQ(word_at(0x1fe), 0x1004u) << "BRK's own frame";
        uint8_t sp = c.irq_start < 0 ? 0xfc : 0xf9; // below the frame the NMI pushed
        EXPECT_EQ(word_at(0x100 + sp + 2), c.nmi_return);
        EXPECT_EQ(mem_ram[0x100 + sp + 1] & (P_BREAK | P_INTERRUPT), c.nmi_status);
        EXPECT_NE(maincpu_regs.p & P_INTERRUPT, 0);
        TearDown();
    }
}

// The main CPU's own bindings (zero page, stack, page tables of the memory map) over the whole
// functional test.
TEST_F(MainCpu, FunctionalTestThroughTheLoop)
{
    std::FILE *f = std::fopen(ZUVO_REFDATA "/klaus-6502/6502_functional_test.bin", "rb");
    if (f == nullptr) {
        GTEST_SKIP() << "functional test image absent";
    }
    size_t n = std::fread(mem_ram, 1, 0x10000, f);
    std::fclose(f);
    ASSERT_EQ(n, 0x10000u);
    put(0xfffc, { 0x00, 0x04 });
    mirror_roms();
    maincpu_mainloop_start();
    stop_pc = 0x3469;
    clk_limit = 100000000;
    maincpu_mainloop_run([](void *) { return (int)((maincpu_regs.pc & 0xffff) == 0x3469 || maincpu_clk >= clk_limit); },
                         nullptr);
    EXPECT_EQ(maincpu_regs.pc & 0xffff, 0x3469u);
    EXPECT_EQ(maincpu_clk - 6, 96241364u) << "the same cycles as the bare CPU";
}

TEST_F(MainCpu, ResetKeepsRegistersAndRestartsTheClock)
{
    vectors(0x3000, 0x1000, 0x3000);
    put(0x1000, { 0x4c, 0x00, 0x10 });
    maincpu_mainloop_start();
    maincpu_regs.a = 0x12;
    maincpu_regs.sp = 0x80;
    maincpu_clk = 12345;
    clk_limit = 30;
    run();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].pc, 0x1000u);
    EXPECT_EQ(seen[0].clk, 6u);
    EXPECT_EQ(maincpu_regs.a, 0x12);
    EXPECT_EQ(maincpu_regs.sp, 0x80);
}

int trap_calls;
unsigned trap_pc;
void trap_resetting(WORD addr, void *)
{
    trap_calls++;
    trap_pc = addr;
    maincpu_regs.a = 0x55;
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
}

void request_trap(CLOCK, void *data)
{
    interrupt_maincpu_trigger_trap(trap_resetting, nullptr);
    alarm_unset(*static_cast<alarm_t **>(data));
}

TEST_F(MainCpu, TrapThatRequestsAResetResetsInTheSamePass)
{
    vectors(0x3000, 0x1000, 0x3000);
    put(0x1000, { 0xea, 0xea, 0xea, 0xea, 0x4c, 0x00, 0x10 });
    alarm_t *a = nullptr;
    a = alarm_new(maincpu_alarm_context, "TestTrap", request_trap, &a);
    alarm_set(a, 10);
    trap_calls = 0;
    maincpu_mainloop_start();
    clk_limit = 40;
    run();
    alarm_destroy(a);
    // Boundaries 6, 8, 10: the trap runs at 10 (PC $1002) and the reset follows at once.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(trap_calls, 1);
    EXPECT_EQ(trap_pc, 0x1002u);
    EXPECT_EQ(seen[2].pc, 0x1000u);
    EXPECT_EQ(seen[2].clk, 6u);
    EXPECT_EQ(maincpu_regs.a, 0x55) << "the trap's registers are imported, then kept by the reset";
}

TEST_F(MainCpu, JamContinueStaysOnTheOpcodeAndTakesNmi)
{
    vectors(0x3000, 0x1000, 0x3000);
    put(0x1000, { 0x4c, 0x00, 0x20 });
    put(0x2000, { 0x12 });
    put(0x3000, { 0x40 });
    events.reserve(2);
    at(20, LINE_NMI, 1);
    arm();
    maincpu_mainloop_start();
    maincpu_regs.sp = 0xff;
    clk_limit = 16;
    run();
    EXPECT_STREQ(ui_jam_dialog_text, "   Main CPU: JAM at $2000   ");
    // One cycle per attempt from 9.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[2].pc, 0x2000u);
    EXPECT_EQ(seen[2].clk, 10u);
    EXPECT_EQ(seen[3].clk, 11u);

    ui_jam_dialog_text[0] = '\0';
    clk_limit = 40;
    run();
    EXPECT_STREQ(ui_jam_dialog_text, "") << "after continue, no further dialog";
    EXPECT_EQ(first_at(0x3000), 29) << "NMI due at 22, entry 22-29";
    EXPECT_EQ(word_at(0x1fe), 0x2000u) << "the stacked PC is the JAM opcode";

    // A reset request clears the ignore flag: the next JAM asks again.
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    clk_limit = 30;
    run();
    EXPECT_STREQ(ui_jam_dialog_text, "   Main CPU: JAM at $2000   ");
}

TEST_F(MainCpu, JamAnswerReset)
{
    vectors(0x3000, 0x1000, 0x3000);
    put(0x1000, { 0x4c, 0x00, 0x20 });
    put(0x2000, { 0x02 }); // below $E000 no trap may sit: a JAM
    maincpu_mainloop_start();
    ui_jam_dialog_answer = 0;
    max_boundaries = 3;
    run();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].pc, 0x2000u);
    EXPECT_EQ(seen[2].pc, 0x1000u);
    EXPECT_EQ(seen[2].clk, 6u);
    EXPECT_STREQ(ui_jam_dialog_text, "   Main CPU: JAM at $2000   ");
}

TEST(MachineJam, AnswersMapToActionsAndContinueSilencesFurtherDialogs)
{
    struct {
        int ui;
        int action;
    } cases[] = { { 0, JAM_RESET }, { 1, JAM_POWER_UP }, { 2, JAM_MONITOR }, { UI_JAM_CONT, JAM_NONE } };
    for (auto c : cases) {
        if (maincpu_int_status == nullptr) {
            maincpu_early_init();
            maincpu_init();
        }
        machine_trigger_reset(2); // clears the ignore flag only
        EXPECT_EQ(maincpu_int_status->global_pending_int & IK_RESET, 0u);
        ui_jam_dialog_answer = c.ui;
        ui_jam_dialog_text[0] = '\0';
        EXPECT_EQ(machine_jam("JAM at $%04X", 0x1234u), c.action);
        EXPECT_STREQ(ui_jam_dialog_text, "JAM at $1234");
    }
    ui_jam_dialog_text[0] = '\0';
    EXPECT_EQ(machine_jam("again"), JAM_NONE);
    EXPECT_STREQ(ui_jam_dialog_text, "");
    interrupt_cpu_status_reset(maincpu_int_status);
}

// The folders go, with whatever the tests left in them, when the program ends.
std::string temp_path(const char *name)
{
    static struct made_dirs {
        std::vector<std::string> list;
        ~made_dirs()
        {
            for (const std::string &d : list) {
                std::filesystem::remove_all(d);
            }
        }
    } dirs;
    char tmpl[] = "/tmp/zuvo-maincpu-XXXXXX";
    EXPECT_NE(mkdtemp(tmpl), nullptr);
    dirs.list.emplace_back(tmpl);
    return std::string(tmpl) + "/" + name;
}

int write_snapshot(const std::string &path)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
    if (s == nullptr) {
        return -1;
    }
    int r = maincpu_snapshot_write_module(s);
    return snapshot_close(s) < 0 ? -1 : r;
}

int read_snapshot(const std::string &path)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        return -1;
    }
    int r = maincpu_snapshot_read_module(s);
    snapshot_close(s);
    return r;
}

TEST_F(MainCpu, SnapshotModuleLayoutAndRoundTrip)
{
    maincpu_regs = cpu_regs_t{};
    maincpu_regs.pc = 0x1234;
    maincpu_regs.a = 0x11;
    maincpu_regs.x = 0x22;
    maincpu_regs.y = 0x33;
    maincpu_regs.sp = 0x44;
    maincpu_regs.p = 0x04;
    maincpu_regs.n = 0x80;
    maincpu_regs.z = 0;
    maincpu_clk = 0x01020304;
    last_opcode_info = 0x1ea;
    std::string a = temp_path("a.zsf"), b = temp_path("b.zsf");
    ASSERT_EQ(write_snapshot(a), 0);
    std::vector<uint8_t> bytes = read_bytes<uint8_t>(a);
    const size_t body = 19 + 2 + 16 + 22;
    ASSERT_EQ(bytes.size(), body + 47);
    EXPECT_EQ(std::string((const char *)&bytes[37], 7), "MAINCPU");
    EXPECT_EQ(bytes[37 + 18] | bytes[37 + 19] << 8, 22 + 47) << "module size with its header";
    const uint8_t head[] = { 0x04, 0x03, 0x02, 0x01, 0x11, 0x22, 0x33, 0x44, 0x34, 0x12, 0xa6, 0xea, 0x01, 0, 0 };
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + body, bytes.begin() + body + 15),
              std::vector<uint8_t>(head, head + 15));

    maincpu_regs = cpu_regs_t{};
    maincpu_clk = 0;
    last_opcode_info = 0;
    maincpu_rmw_flag = 1;
    ASSERT_EQ(read_snapshot(a), 0);
    EXPECT_EQ(maincpu_rmw_flag, 0);
    EXPECT_EQ(maincpu_clk, 0x01020304u);
    EXPECT_EQ(maincpu_regs.pc, 0x1234u);
    EXPECT_EQ(mos6510_get_status(&maincpu_regs), 0xa6);
    ASSERT_EQ(write_snapshot(b), 0);
    EXPECT_EQ(read_bytes<uint8_t>(b), bytes) << "read and written again: the same bytes";

    // A status byte of $FF loads P = $7D, N = $FF, Z = 0.
    bytes[body + 10] = 0xff;
    std::FILE *f = std::fopen(a.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ASSERT_EQ(read_snapshot(a), 0);
    EXPECT_EQ(maincpu_regs.p, 0x7d);
    EXPECT_EQ(maincpu_regs.n, 0xff);
    EXPECT_EQ(maincpu_regs.z, 0);

    // Cut inside the registers and inside the interrupt state: refused, the CPU and its
    // interrupt lines untouched.
    const std::vector<uint8_t> whole = bytes;
    for (size_t keep : { 10, 20, 40 }) {
        bytes.assign(whole.begin(), whole.begin() + (long)(body + keep));
        bytes[37 + 18] = (uint8_t)(22 + keep);
        f = std::fopen(a.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        maincpu_regs.a = 0x99;
        maincpu_clk = 0x55;
        maincpu_int_status->irq_clk = 0x77;
        EXPECT_EQ(read_snapshot(a), -1) << keep;
        EXPECT_EQ(maincpu_regs.a, 0x99) << keep;
        EXPECT_EQ(maincpu_clk, 0x55u) << keep;
        EXPECT_EQ(maincpu_int_status->irq_clk, 0x77u) << keep;
    }
    std::remove(a.c_str());
    std::remove(b.c_str());
}

std::string snapshot_for_trap;
void trap_read_snapshot(WORD, void *)
{
    EXPECT_EQ(read_snapshot(snapshot_for_trap), 0);
}

void request_snapshot_trap(CLOCK, void *data)
{
    interrupt_maincpu_trigger_trap(trap_read_snapshot, nullptr);
    alarm_unset(*static_cast<alarm_t **>(data));
}

TEST_F(MainCpu, SnapshotReadInATrapTakesEffectWhenTheTrapReturns)
{
    maincpu_regs = cpu_regs_t{};
    maincpu_regs.pc = 0x2000;
    maincpu_regs.a = 0x77;
    maincpu_clk = 100;
    snapshot_for_trap = temp_path("c.zsf");
    ASSERT_EQ(write_snapshot(snapshot_for_trap), 0);
    maincpu_clk = 0;

    vectors(0x3000, 0x1000, 0x3000);
    put(0x1000, { 0xea, 0xea, 0x4c, 0x00, 0x10 });
    put(0x2000, { 0x4c, 0x00, 0x20 });
    alarm_t *a = alarm_new(maincpu_alarm_context, "TestTrap", request_snapshot_trap, &a);
    alarm_set(a, 8);
    maincpu_mainloop_start();
    stop_pc = 0x2000;
    run();
    alarm_destroy(a);
    EXPECT_EQ(seen.back().pc, 0x2000u);
    EXPECT_EQ(seen.back().clk, 100u);
    EXPECT_EQ(maincpu_regs.a, 0x77);
    std::remove(snapshot_for_trap.c_str());
}

TEST(MachineReset, ModesRequestResetAndHardResetFillsRam)
{
    if (maincpu_int_status == nullptr) {
        maincpu_early_init();
        maincpu_init();
    }
    struct {
        int mode;
        bool reset_requested;
        bool ram_filled;
    } cases[] = { { MACHINE_RESET_MODE_SOFT, true, false }, { MACHINE_RESET_MODE_HARD, true, true }, { 2, false, false } };
    for (auto c : cases) {
        interrupt_cpu_status_reset(maincpu_int_status);
        std::memset(mem_ram, 0x5a, 0x10000);
        machine_trigger_reset(c.mode);
        EXPECT_EQ((maincpu_int_status->global_pending_int & IK_RESET) != 0, c.reset_requested) << c.mode;
        // The factory pattern starts with 64 bytes of $00, then 64 of $FF.
        EXPECT_EQ(mem_ram[0] == 0x00 && mem_ram[64] == 0xff, c.ram_filled) << c.mode;
    }
    interrupt_cpu_status_reset(maincpu_int_status);
}

TEST(MainCpuTables, OpcodeWriteCycles)
{
    struct {
        unsigned op;
        int cycles;
    } cases[] = { { 0x00, 3 }, { 0x20, 2 }, { 0xee, 2 }, { 0x1b, 2 }, { 0xdb, 2 }, { 0x0b, 0 }, { 0x0a, 0 },
                  { 0x08, 1 }, { 0x48, 1 }, { 0x8d, 1 }, { 0x9b, 1 }, { 0x9f, 1 }, { 0x60, 0 }, { 0x68, 0 },
                  { 0x40, 0 }, { 0xa9, 0 }, { 0x89, 0 }, { 0x9a, 0 } };
    for (auto c : cases) {
        EXPECT_EQ(maincpu_opcode_write_cycles[c.op], c.cycles) << std::hex << c.op;
    }
}

} // namespace
