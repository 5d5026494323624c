// The interpreter on a bare CPU: bus access schedules, flag results of the awkward instructions,
// the undocumented opcodes, PC wrap, the trap and JAM hooks.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/bare6510.h"

namespace {

// One recorded bus access: kind 'R'/'W' through the page table, 'r'/'w' through the zero page;
// clock relative to the instruction start.
struct access_t {
    char kind;
    int clk;
    unsigned addr;
    int rmw; // RMW flag during a store
    bool operator==(const access_t &o) const
    {
        return kind == o.kind && clk == o.clk && addr == o.addr && rmw == o.rmw;
    }
};

// Shared by the recording hooks below. step_at empties it before running, so afterwards it holds
// the accesses of one instruction in the order they were made.
std::vector<access_t> trace;
// The recorders subtract this, so a schedule reads the same wherever the clock stands when the
// instruction begins.
CLOCK trace_start;
// Switched off for the indirect zero-page modes. It silences rec_zp_read alone; accesses through
// the page table and zero-page stores are still recorded.
bool trace_zp_reads = true;

// Traces are compared as text so that a failed expectation prints both schedules readably. A store
// to $D020 at clock 6 with the RMW flag set comes out as "W6:d020! ".
std::string show(const std::vector<access_t> &v)
{
    std::string s;
    char buf[40];
    for (const access_t &a : v) {
        std::snprintf(buf, sizeof buf, "%c%d:%04x%s ", a.kind, a.clk, a.addr, a.rmw ? "!" : "");
        s += buf;
    }
    return s;
}

// Answers from flat RAM at any address, so $D020 in these tests is a plain memory cell and not an
// I/O register.
uint8_t rec_read(uint16_t a)
{
    trace.push_back({'R', (int)(bare6510.clk - trace_start), a, 0});
    return bare6510.ram[a];
}
// A store sees the clock one cycle further on than a read made in the same cycle of an
// instruction. LDA abs and STA abs both take 4 cycles, yet the read is logged at 3 and the store
// at 4.
void rec_store(uint16_t a, uint8_t v)
{
    // The flag has to be taken here, during the store, because it is back to 0 by the time the
    // instruction has ended.
    trace.push_back({'W', (int)(bare6510.clk - trace_start), a, bare6510.rmw_flag});
    bare6510.ram[a] = v;
}
uint8_t rec_zp_read(uint16_t a)
{
    if (trace_zp_reads) {
        trace.push_back({'r', (int)(bare6510.clk - trace_start), a, 0});
    }
    return bare6510.ram[a];
}
void rec_zp_store(uint16_t a, uint8_t v)
{
    trace.push_back({'w', (int)(bare6510.clk - trace_start), a, bare6510.rmw_flag});
    bare6510.ram[a] = v;
}

class Cpu : public ::testing::Test {
protected:
    // bare6510 is one global machine shared by all tests, so registers, memory and hooks must not
    // carry over. Tests that loop over a table call the same initialisation again for each row.
    void SetUp() override { bare6510_init(); }

    // Writes straight to RAM and so leaves no trace entries, even after record(). The address
    // wraps at 64 KiB: two bytes put at $FFFF land at $FFFF and $0000.
    void put(unsigned addr, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes) {
            bare6510.ram[addr++ & 0xffff] = b;
        }
    }

    // Routes data accesses into the trace. Zero page has its own pair of hooks beside the page
    // table, and the upper or lower case of the kind letter tells which path the interpreter took.
    // Pushes and pulls use neither, which is why PHA and PLA are expected to leave an empty trace.
    void record()
    {
        // Runs over all table entries, including the one at index 256 that serves a PC beyond
        // $FFFF.
        for (int i = 0; i < MEM_PAGE_ENTRIES; i++) {
            bare6510.read_tab[i] = rec_read;
            bare6510.write_tab[i] = rec_store;
        }
        bare6510.zp_read = rec_zp_read;
        bare6510.zp_store = rec_zp_store;
        trace.clear();
    }

    // Runs one instruction at pc; returns its cycle count.
    int step_at(unsigned pc)
    {
        // The PC is set and the trace emptied before the start clock is taken, so both the
        // returned count and the recorded clocks cover the instruction alone.
        bare6510_set_pc(pc);
        trace.clear();
        trace_start = bare6510.clk;
        bare6510_step();
        return (int)(bare6510.clk - trace_start);
    }

    // Refers to the registers inside the global machine, so it stays valid when bare6510_init is
    // called again in the middle of a test.
    cpu_regs_t &r = bare6510.regs;
};

// Data and dummy accesses per addressing mode (opcodes fetched directly, so not in the trace).
struct schedule_case {
    const char *name;
    std::vector<uint8_t> code; // at $0400
    uint8_t x, y;
    int cycles;
    // Must be listed in the order the accesses happen, since the comparison is between two
    // rendered strings.
    std::vector<access_t> accesses;
    bool zp_pointer_reads; // pointer reads have no defined count or order: leave them out
};

// Checks both the cycle total and the exact accesses of each instruction. The distinction matters
// for I/O registers, where a dummy read or a read one cycle early can have side effects that plain
// memory would hide.
TEST_F(Cpu, AccessSchedulePerAddressingMode)
{
    // Indexing adds to the low byte first. LDA $12F0,X with X = $20 gives $F0 + $20 = $110, so
    // cycle 3 reads $1210 with the carry still missing and cycle 4 reads the true $1310. With X =
    // $0F nothing carries and the first read is already the right one. Indexed stores make the
    // early read in both cases, so their length does not depend on the crossing.
    const schedule_case cases[] = {
        {"LDA abs,X no crossing", {0xbd, 0xf0, 0x12}, 0x0f, 0, 4, {{'R', 3, 0x12ff, 0}}, true},
        {"LDA abs,X crossing", {0xbd, 0xf0, 0x12}, 0x20, 0, 5, {{'R', 3, 0x1210, 0}, {'R', 4, 0x1310, 0}}, true},
        {"LDA abs,Y crossing", {0xb9, 0xff, 0x12}, 0, 0x01, 5, {{'R', 3, 0x1200, 0}, {'R', 4, 0x1300, 0}}, true},
        {"STA abs,X no crossing", {0x9d, 0xf0, 0x12}, 0x0f, 0, 5, {{'R', 3, 0x12ff, 0}, {'W', 5, 0x12ff, 0}}, true},
        {"STA abs,X crossing", {0x9d, 0xf0, 0x12}, 0x20, 0, 5, {{'R', 3, 0x1210, 0}, {'W', 5, 0x1310, 0}}, true},
        {"STA abs", {0x8d, 0x20, 0xd0}, 0, 0, 4, {{'W', 4, 0xd020, 0}}, true},
        {"INC abs", {0xee, 0x20, 0xd0}, 0, 0, 6, {{'R', 3, 0xd020, 0}, {'W', 6, 0xd020, 1}}, true},
        {"ASL abs,X", {0x1e, 0x00, 0x20}, 0x05, 0, 7,
         {{'R', 3, 0x2005, 0}, {'R', 4, 0x2005, 0}, {'W', 7, 0x2005, 1}}, true},
        {"SLO abs,Y crossing", {0x1b, 0xff, 0x20}, 0, 0x02, 7,
         {{'R', 3, 0x2001, 0}, {'R', 4, 0x2101, 0}, {'W', 7, 0x2101, 1}}, true},
        {"LDA zp", {0xa5, 0x42}, 0, 0, 3, {{'r', 2, 0x42, 0}}, true},
        {"LDA zp,X wraps in page 0", {0xb5, 0xf0}, 0x20, 0, 4, {{'r', 2, 0x10, 0}}, true},
        {"LDX zp,Y", {0xb6, 0x10}, 0, 0x01, 4, {{'r', 2, 0x11, 0}}, true},
        {"STA zp", {0x85, 0x42}, 0, 0, 3, {{'w', 3, 0x42, 0}}, true},
        {"STA zp,X", {0x95, 0x42}, 0x01, 0, 4, {{'w', 4, 0x43, 0}}, true},
        {"SAX zp,Y through the table", {0x97, 0x42}, 0, 0x01, 4, {{'W', 4, 0x43, 0}}, true},
        {"ASL zp stores through the table", {0x06, 0x42}, 0, 0, 5, {{'r', 2, 0x42, 0}, {'W', 5, 0x42, 1}}, true},
        {"INC zp,X", {0xf6, 0x42}, 0x01, 0, 6, {{'r', 2, 0x43, 0}, {'W', 6, 0x43, 1}}, true},
        {"DEC zp,X reads through the table", {0xd6, 0x42}, 0x01, 0, 6, {{'R', 2, 0x43, 0}, {'W', 6, 0x43, 1}}, true},
        {"DCP zp,X reads through the table", {0xd7, 0x42}, 0x01, 0, 6, {{'R', 2, 0x43, 0}, {'W', 6, 0x43, 1}}, true},
        {"LDA (zp,X)", {0xa1, 0x40}, 0x02, 0, 6, {{'R', 5, 0x3000, 0}}, false},
        {"STA (zp,X)", {0x81, 0x40}, 0x02, 0, 6, {{'W', 6, 0x3000, 0}}, false},
        {"SLO (zp,X)", {0x03, 0x40}, 0x02, 0, 8, {{'R', 5, 0x3000, 0}, {'W', 8, 0x3000, 1}}, false},
        {"LDA (zp),Y no crossing", {0xb1, 0x42}, 0, 0x10, 5, {{'R', 4, 0x3010, 0}}, false},
        {"LDA (zp),Y crossing", {0xb1, 0x44}, 0, 0x20, 6, {{'R', 4, 0x3010, 0}, {'R', 5, 0x3110, 0}}, false},
        {"STA (zp),Y", {0x91, 0x42}, 0, 0x10, 6, {{'R', 4, 0x3010, 0}, {'W', 6, 0x3010, 0}}, false},
        {"ISB (zp),Y", {0xf3, 0x42}, 0, 0x10, 8,
         {{'R', 4, 0x3010, 0}, {'R', 5, 0x3010, 0}, {'W', 8, 0x3010, 1}}, false},
        {"LDA #", {0xa9, 0x42}, 0, 0, 2, {}, true},
        {"NOP", {0xea}, 0, 0, 2, {}, true},
        {"ASL A", {0x0a}, 0, 0, 2, {}, true},
        {"NOOP zp makes no access", {0x04, 0x20}, 0, 0, 3, {}, true},
        {"NOOP zp,X makes no access", {0x14, 0x20}, 0x01, 0, 4, {}, true},
        {"NOOP abs reads", {0x0c, 0x20, 0xd0}, 0, 0, 4, {{'R', 3, 0xd020, 0}}, true},
        {"NOOP abs,X crossing", {0x1c, 0xff, 0xd0}, 0x01, 0, 5, {{'R', 3, 0xd000, 0}, {'R', 4, 0xd100, 0}}, true},
        {"JMP ($12FF) high byte from the same page", {0x6c, 0xff, 0x12}, 0, 0, 5,
         {{'R', 3, 0x12ff, 0}, {'R', 4, 0x1200, 0}}, true},
        {"BEQ not taken", {0xf0, 0x10}, 0, 0, 2, {}, true},
        {"BNE taken in page", {0xd0, 0x10}, 0, 0, 3, {{'R', 2, 0x0402, 0}}, true},
        {"BNE taken across a page", {0xd0, 0x80}, 0, 0, 4, {{'R', 2, 0x0402, 0}, {'R', 3, 0x0482, 0}}, true},
        {"PHA", {0x48}, 0, 0, 3, {}, true},
        {"PLA", {0x68}, 0, 0, 4, {}, true},
        {"RTI", {0x40}, 0, 0, 6, {}, true},
        {"BRK reads its vector high byte first", {0x00}, 0, 0, 7, {{'R', 7, 0xffff, 0}, {'R', 7, 0xfffe, 0}}, true},
    };
    for (const schedule_case &c : cases) {
        SCOPED_TRACE(c.name);
        bare6510_init();
        record();
        trace_zp_reads = c.zp_pointer_reads;
        for (size_t i = 0; i < c.code.size(); i++) {
            bare6510.ram[0x0400 + i] = c.code[i];
        }
        // With X = 2 the operand $40 selects the pointer at $42. Y = $10 on that pointer stays in
        // the page at $3010, while Y = $20 on the pointer at $44 crosses: a first read at $3010,
        // then the real one at $3110.
        put(0x42, {0x00, 0x30, 0xf0, 0x30}); // ($42) = $3000, ($44) = $30F0
        r.x = c.x;
        r.y = c.y;
        // The Z flag is kept as a byte that is zero when the flag is set, so 1 here makes BEQ fall
        // through and BNE branch.
        r.z = 1; // Z clear
        r.sp = 0xf0;
        int cycles = step_at(0x0400);
        // A global that bare6510_init does not know about; left off, it would drop zero-page reads
        // from later traces.
        trace_zp_reads = true;
        EXPECT_EQ(cycles, c.cycles);
        EXPECT_EQ(show(trace), show(c.accesses));
        // A flag left standing would mark the next plain store as part of a read-modify-write.
        EXPECT_EQ(bare6510.rmw_flag, 0);
    }
}

TEST_F(Cpu, SlowFetchReadsOperandBytesAtTheirCycles)
{
    record();
    // A limit of -1 leaves no address that may be fetched directly, so opcode and operand bytes
    // also go through the read table and appear in the trace.
    for (int &l : bare6510.limit_tab) {
        l = -1;
    }
    put(0x0400, {0xea, 0x11});
    EXPECT_EQ(step_at(0x0400), 2);
    // NOP has no operand but still reads the byte behind it, which accounts for its second cycle.
    EXPECT_EQ(show(trace), show({{'R', 0, 0x0400, 0}, {'R', 1, 0x0401, 0}}));

    put(0x0500, {0xad, 0x34, 0x12});
    EXPECT_EQ(step_at(0x0500), 4);
    EXPECT_EQ(show(trace), show({{'R', 0, 0x0500, 0}, {'R', 1, 0x0501, 0}, {'R', 2, 0x0502, 0}, {'R', 3, 0x1234, 0}}));

    // JSR takes its high operand byte itself, in its last cycle.
    put(0xc000, {0x20, 0x34, 0x12});
    r.sp = 0xff;
    EXPECT_EQ(step_at(0xc000), 6);
    EXPECT_EQ(show(trace), show({{'R', 0, 0xc000, 0}, {'R', 1, 0xc001, 0}, {'R', 5, 0xc002, 0}}));
}

// Here fetches are direct again, yet the high operand byte of JSR still shows up at clock 5: that
// read belongs to the execution of JSR and not to its fetch.
TEST_F(Cpu, JsrAndRts)
{
    record();
    put(0xc000, {0x20, 0x34, 0x12});
    put(0x1234, {0x60});
    r.sp = 0xff;
    EXPECT_EQ(step_at(0xc000), 6);
    EXPECT_EQ(r.pc, 0x1234u);
    // The pushed address is $C002, the last byte of the JSR and not the next instruction. RTS
    // makes up for it by adding 1, which gives $C003.
    EXPECT_EQ(bare6510.ram[0x1ff], 0xc0);
    EXPECT_EQ(bare6510.ram[0x1fe], 0x02);
    EXPECT_EQ(show(trace), show({{'R', 5, 0xc002, 0}}));
    EXPECT_EQ(step_at(0x1234), 6);
    EXPECT_EQ(r.pc, 0xc003u);
    // RTS reads at the pulled address before incrementing it, hence $C002 once more.
    EXPECT_EQ(show(trace), show({{'R', 5, 0xc002, 0}}));
}

TEST_F(Cpu, BranchFlagsAndJmpIndirect)
{
    // The offset counts from the instruction after the branch: $0402 + $10 = $0412, in the same
    // page. This 3-cycle form is the one that reports a delayed interrupt.
    put(0x0400, {0xd0, 0x10});
    r.z = 1;
    EXPECT_EQ(step_at(0x0400), 3);
    EXPECT_EQ(r.pc, 0x0412u);
    EXPECT_EQ(bare6510.last_opcode_info, 0xd0u | OPINFO_DELAYS_INTERRUPT);
    // $80 is -128, so the target is $0402 - $80 = $0382. The page changes, the branch takes a
    // fourth cycle and the delay mark must be absent.
    put(0x0400, {0xd0, 0x80});
    EXPECT_EQ(step_at(0x0400), 4);
    EXPECT_EQ(r.pc, 0x0382u);
    EXPECT_EQ(bare6510.last_opcode_info, 0xd0u);

    // The pointer's high byte comes from $1200, because the increment does not carry out of the
    // low byte. Had it been read from $1300, the PC would end up at $9934.
    put(0x0400, {0x6c, 0xff, 0x12});
    bare6510.ram[0x12ff] = 0x34;
    bare6510.ram[0x1200] = 0x56;
    bare6510.ram[0x1300] = 0x99;
    step_at(0x0400);
    EXPECT_EQ(r.pc, 0x5634u);
}

TEST_F(Cpu, BrkPushesAndKeepsB)
{
    put(0x1000, {0x00});
    put(0xfffe, {0x00, 0x20});
    put(0x2000, {0x08});
    r.p = 0x00;
    // N and Z live outside r.p, so clearing r.p alone would leave them undefined for the status
    // that is pushed.
    r.n = 0;
    r.z = 1;
    r.sp = 0xff;
    EXPECT_EQ(step_at(0x1000), 7);
    // The hook receives the registers while PC is still on the BRK itself.
    EXPECT_EQ(bare6510.brk_regs.pc, 0x1000u);
    EXPECT_EQ(bare6510.ram[0x1ff], 0x10);
    // The return address is $1002, two past the opcode: BRK skips the byte that follows it.
    EXPECT_EQ(bare6510.ram[0x1fe], 0x02);
    EXPECT_EQ(bare6510.ram[0x1fd], 0x30);
    EXPECT_EQ(r.pc, 0x2000u);
    // $14 is B plus I. B stays set in the stored register here, so the PHP in the handler pushes
    // $34, the same bits with bit 5 added.
    EXPECT_EQ(r.p, 0x14);
    step_at(0x2000); // PHP
    EXPECT_EQ(bare6510.ram[0x1fc], 0x34);
}

TEST_F(Cpu, InterruptEntryClearsBAndPushesStatusWithoutIt)
{
    put(0xfffa, {0x00, 0x30});
    r.pc = 0x1234;
    // B is set beforehand so that the test can tell whether the entry drops it.
    r.p = P_BREAK | P_CARRY;
    r.n = 0x80;
    r.z = 0;
    r.sp = 0xff;
    // Preset to a nonzero value, so that the 0 expected at the end proves the entry clears it.
    bare6510.last_opcode_info = 0x58;
    bare6510_interrupt(0xfffa);
    EXPECT_EQ(r.pc, 0x3000u);
    EXPECT_EQ(bare6510.clk, 7u);
    EXPECT_EQ(bare6510.ram[0x1ff], 0x12);
    EXPECT_EQ(bare6510.ram[0x1fe], 0x34);
    // $A3 is N ($80), bit 5 ($20), Z ($02) and C ($01). With B it would have been $B3, which a
    // handler would take for a BRK.
    EXPECT_EQ(bare6510.ram[0x1fd], 0xa3);
    EXPECT_EQ(r.p, P_CARRY | P_INTERRUPT);
    EXPECT_EQ(bare6510.last_opcode_info, 0u);
}

TEST_F(Cpu, PlpAndInterruptFlagChanges)
{
    struct {
        uint8_t p_before;
        std::initializer_list<uint8_t> code;
        uint8_t pulled;
        unsigned info;
    } cases[] = {
        {0x00, {0x78}, 0, 0x78 | OPINFO_DISABLES_IRQ},   // SEI with I clear
        {0x04, {0x78}, 0, 0x78},                          // SEI with I set
        {0x04, {0x58}, 0, 0x58 | OPINFO_ENABLES_IRQ},    // CLI with I set
        {0x00, {0x58}, 0, 0x58},
        {0x00, {0x28}, 0x04, 0x28 | OPINFO_DISABLES_IRQ}, // PLP setting I
        {0x04, {0x28}, 0x00, 0x28 | OPINFO_ENABLES_IRQ},  // PLP clearing I
        {0x00, {0x00}, 0, 0x00 | OPINFO_BREAK},           // BRK, for the NMI that may take its vector
    };
    for (auto &c : cases) {
        bare6510_init();
        put(0x0400, c.code);
        r.p = c.p_before;
        r.sp = 0xfe;
        // With SP at $FE the next pull comes from $01FF, so this is the status PLP receives. The
        // other instructions ignore it.
        bare6510.ram[0x1ff] = c.pulled;
        step_at(0x0400);
        EXPECT_EQ(bare6510.last_opcode_info, c.info) << std::hex << c.info;
    }

    bare6510_init();
    put(0x0400, {0x28, 0x08});
    r.sp = 0xfe;
    bare6510.ram[0x1ff] = 0xff;
    step_at(0x0400);
    // $7D is $FF without $80 and $02: N and Z have moved to their own fields. Both are set at once
    // here, which no single result byte could express, so the two fields must stay separate.
    EXPECT_EQ(r.p, 0x7d);
    EXPECT_TRUE(mos6510_get_flag(&r, P_SIGN));
    EXPECT_TRUE(mos6510_get_flag(&r, P_ZERO));
    step_at(0x0401);
    EXPECT_EQ(bare6510.ram[0x1ff], 0xff);
}

// Results of one instruction from given registers and operand.
struct alu_case {
    const char *name;
    std::vector<uint8_t> code;
    uint8_t a, x, y, p, mem; // mem at $2000 for memory forms
    uint8_t exp_a, exp_status; // status folded with bit 5 set
    int exp_x;                 // -1: not checked
};

// Decimal ADC takes its flags from different stages. For $99 + $01 the low digit gives $A, is
// corrected and carries, leaving $A0 as the intermediate: N is set from that. The high digit is
// then corrected too, giving $00 with C set. Z stays clear although A is zero, because it follows
// the binary sum $9A.
TEST_F(Cpu, ArithmeticAndUndocumentedResults)
{
    const uint8_t C = P_CARRY, Z = P_ZERO, D = P_DECIMAL, V = P_OVERFLOW, N = P_SIGN, U = P_UNUSED;
    // ARR in decimal mode is the longest derivation. $99 AND $FF rotated right with C clear is
    // $4C, and V is set because bit 6 differs between $99 and $4C. The low digit of $99 calls for
    // a correction, turning $4C into $42; the high digit does too, adding $60 for $A2 and setting
    // C. N stays clear although bit 7 of the result is set, since it follows the incoming carry.
    const alu_case cases[] = {
        {"ADC binary overflow", {0x69, 0x50}, 0x50, 0, 0, 0, 0, 0xa0, U | N | V, -1},
        {"ADC binary carry", {0x69, 0x01}, 0xff, 0, 0, 0, 0, 0x00, U | Z | C, -1},
        {"SBC binary", {0xe9, 0x01}, 0x00, 0, 0, C, 0, 0xff, U | N, -1},
        {"SBC binary overflow", {0xe9, 0x01}, 0x80, 0, 0, C, 0, 0x7f, U | V | C, -1},
        {"ADC decimal $99+$01", {0x69, 0x01}, 0x99, 0, 0, D, 0, 0x00, U | D | N | C, -1},
        {"ADC decimal $58+$46+1", {0x69, 0x46}, 0x58, 0, 0, D | C, 0, 0x05, U | D | N | V | C, -1},
        {"ADC decimal $12+$34", {0x69, 0x34}, 0x12, 0, 0, D, 0, 0x46, U | D, -1},
        {"SBC decimal $00-$01", {0xe9, 0x01}, 0x00, 0, 0, D | C, 0, 0x99, U | D | N, -1},
        {"SBC decimal $12-$21", {0xe9, 0x21}, 0x12, 0, 0, D | C, 0, 0x91, U | D | N, -1},
        {"SBC decimal $46-$12", {0xe9, 0x12}, 0x46, 0, 0, D | C, 0, 0x34, U | D | C, -1},
        {"USBC is SBC", {0xeb, 0x12}, 0x46, 0, 0, D | C, 0, 0x34, U | D | C, -1},
        {"CMP equal", {0xc9, 0x42}, 0x42, 0, 0, 0, 0, 0x42, U | Z | C, -1},
        {"BIT", {0x2c, 0x00, 0x20}, 0x01, 0, 0, 0, 0xc0, 0x01, U | N | V | Z, -1},
        {"ANE", {0x8b, 0xff}, 0x00, 0xff, 0, 0, 0, 0xee, U | N, 0xff},
        {"LXA", {0xab, 0x0f}, 0x00, 0x55, 0, 0, 0, 0x0e, U, 0x0e},
        {"SBX", {0xcb, 0x01}, 0xf0, 0x0f, 0, 0, 0, 0xf0, U | N, 0xff},
        {"SBX carry", {0xcb, 0x01}, 0xff, 0x0f, 0, V, 0, 0xff, U | V | C, 0x0e},
        {"ANC", {0x0b, 0x80}, 0xff, 0, 0, 0, 0, 0x80, U | N | C, -1},
        {"ASR", {0x4b, 0x03}, 0xff, 0, 0, 0, 0, 0x01, U | C, -1},
        {"ARR C set", {0x6b, 0xff}, 0xff, 0, 0, C, 0, 0xff, U | N | C, -1},
        {"ARR overflow", {0x6b, 0x80}, 0xff, 0, 0, 0, 0, 0x40, U | V | C, -1},
        {"ARR decimal", {0x6b, 0xff}, 0x99, 0, 0, D, 0, 0xa2, U | D | V | C, -1},
        {"LAX abs", {0xaf, 0x00, 0x20}, 0, 0, 0, 0, 0x81, 0x81, U | N, 0x81},
        {"SLO", {0x0f, 0x00, 0x20}, 0x01, 0, 0, 0, 0x81, 0x03, U | C, -1},
        {"RLA", {0x2f, 0x00, 0x20}, 0xff, 0, 0, C, 0x80, 0x01, U | C, -1},
        {"SRE", {0x4f, 0x00, 0x20}, 0xff, 0, 0, 0, 0x03, 0xfe, U | N | C, -1},
        {"RRA binary", {0x6f, 0x00, 0x20}, 0x10, 0, 0, 0, 0x03, 0x12, U, -1},
        {"RRA decimal", {0x6f, 0x00, 0x20}, 0x19, 0, 0, D, 0x02, 0x20, U | D, -1},
        {"DCP", {0xcf, 0x00, 0x20}, 0x41, 0, 0, V, 0x42, 0x41, U | V | Z | C, -1},
        {"ISB of $FF", {0xef, 0x00, 0x20}, 0x10, 0, 0, C, 0xff, 0x10, U | C, -1},
        {"LAS", {0xbb, 0x00, 0x20}, 0, 0, 0, 0, 0x8f, 0x8c, U | N, 0x8c},
    };
    for (const alu_case &c : cases) {
        SCOPED_TRACE(c.name);
        bare6510_init();
        for (size_t i = 0; i < c.code.size(); i++) {
            bare6510.ram[0x0400 + i] = c.code[i];
        }
        bare6510.ram[0x2000] = c.mem;
        r.a = c.a;
        r.x = c.x;
        r.y = c.y;
        // Has to go through the helper: writing the byte to r.p would not reach the separate N and
        // Z fields.
        mos6510_set_status(&r, c.p);
        r.sp = 0xfc; // LAS: $8F AND $FC = $8C
        // One step runs both halves of a combined opcode, and the carry passes between them. RRA
        // of $03 rotates it to $01 and shifts out a carry, so A becomes $10 + $01 + 1 = $12.
        step_at(0x0400);
        EXPECT_EQ(r.a, c.exp_a);
        EXPECT_EQ(mos6510_get_status(&r), c.exp_status);
        if (c.exp_x >= 0) {
            EXPECT_EQ(r.x, c.exp_x);
        }
    }
}

// The real chip writes the unmodified value back one cycle before the new one. The interpreter
// makes just the final store and raises the RMW flag during it, so a store hook that cares about
// the first write has to act on the flag.
TEST_F(Cpu, ReadModifyWriteStoresOnce)
{
    record();
    put(0x0400, {0xef, 0x00, 0x20});
    bare6510.ram[0x2000] = 0xff;
    r.a = 0x10;
    r.p = P_CARRY;
    step_at(0x0400);
    EXPECT_EQ(bare6510.ram[0x2000], 0x00);
    EXPECT_EQ(show(trace), show({{'R', 3, 0x2000, 0}, {'W', 6, 0x2000, 1}}));
}

struct sh_case {
    const char *name;
    std::vector<uint8_t> code;
    uint8_t a, x, y;
    // Where the store lands, which for these opcodes need not be the plain sum of base and index.
    unsigned addr;
    uint8_t value;
    int sp; // -1: not checked
};

// The stored value is the register ANDed with the address high byte plus 1: SHY $1200,X with Y =
// $FF writes $FF AND $13 = $13. SHA uses A AND X, giving $FF AND $0F AND $13 = $03. SHS also puts
// A AND X in SP, $F7 AND $3F = $37. In the three rows that cross a page, the stored value is also
// the high byte of the address written, as in $14 at $1410.
TEST_F(Cpu, ShFamilyValueAndAddress)
{
    const sh_case cases[] = {
        {"SHY crossing", {0x9c, 0xf0, 0x12}, 0, 0x20, 0xff, 0x1410, 0x14, -1},
        {"SHY no crossing", {0x9c, 0x00, 0x12}, 0, 0x10, 0xff, 0x1210, 0x13, -1},
        {"SHX crossing", {0x9e, 0xf0, 0x12}, 0, 0xff, 0x20, 0x1410, 0x14, -1},
        {"SHA abs,Y", {0x9f, 0x00, 0x12}, 0xff, 0x0f, 0x10, 0x1210, 0x03, -1},
        {"SHA (zp),Y crossing", {0x93, 0xfb}, 0xff, 0xff, 0x20, 0x1310, 0x13, -1},
        {"SHS", {0x9b, 0x00, 0x12}, 0xf7, 0x3f, 0x00, 0x1200, 0x13, 0x37},
    };
    for (const sh_case &c : cases) {
        SCOPED_TRACE(c.name);
        bare6510_init();
        for (size_t i = 0; i < c.code.size(); i++) {
            bare6510.ram[0x0400 + i] = c.code[i];
        }
        // The pointer for the SHA (zp),Y row, $12F0; Y = $20 carries it over the page.
        put(0xfb, {0xf0, 0x12});
        r.a = c.a;
        r.x = c.x;
        r.y = c.y;
        record();
        int cycles = step_at(0x0400);
        // A two-byte instruction in this table is the (zp),Y form, which spends one cycle more
        // than the absolute ones.
        EXPECT_EQ(cycles, c.code.size() == 2 ? 6 : 5);
        // Stops the test before back() is called on an empty vector, which would be undefined.
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back().kind, 'W');
        EXPECT_EQ(trace.back().addr, c.addr);
        EXPECT_EQ(bare6510.ram[c.addr], c.value);
        if (c.sp >= 0) {
            EXPECT_EQ(r.sp, c.sp);
        }
    }
}

// The letter P sets these reads apart from those of the ordinary recorder. The address arrives cut
// to 16 bits, so a fetch at $10000 is seen as $0000.
uint8_t page256_read(uint16_t a)
{
    trace.push_back({'P', 0, a, 0});
    return bare6510.ram[a];
}

// The interpreter lets PC grow past $FFFF instead of masking it, and the page table has an extra
// entry for that range. Code that inspects PC therefore has to mask it first.
TEST_F(Cpu, PcRunsPastFfffThroughPage256)
{
    put(0xfffe, {0xa9, 0x42});
    put(0x0000, {0xea});
    EXPECT_EQ(step_at(0xfffe), 2);
    EXPECT_EQ(r.a, 0x42);
    EXPECT_EQ(r.pc, 0x10000u);
    // Hooked at index 256 and not at 0, so a P entry proves that the fetch used the unmasked PC.
    bare6510.read_tab[256] = page256_read;
    trace.clear();
    // Called directly because step_at would set PC again and lose the $10000 under test.
    bare6510_step();
    ASSERT_GE(trace.size(), 1u);
    EXPECT_EQ(trace[0].kind, 'P');
    EXPECT_EQ(trace[0].addr, 0x0000u);
    EXPECT_EQ(r.pc, 0x10001u);

    // A three-byte instruction whose operand straddles the wrap takes it from page 0.
    bare6510_init();
    put(0xffff, {0xad});
    put(0x0000, {0x34, 0x12});
    bare6510.ram[0x1234] = 0x77;
    step_at(0xffff);
    EXPECT_EQ(r.a, 0x77);
    EXPECT_EQ(r.pc, 0x10002u);
}

TEST_F(Cpu, JamStaysOnTheOpcodeOneCyclePerAttempt)
{
    const uint8_t jams[] = {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xb2, 0xd2, 0xf2};
    for (uint8_t op : jams) {
        // A fresh machine for each opcode, so that the jammed flag checked below was raised by
        // this opcode and not by the one before.
        bare6510_init();
        put(0x0400, {op});
        EXPECT_EQ(step_at(0x0400), 1) << std::hex << (int)op;
        EXPECT_EQ(bare6510.jammed, 1);
        // PC must not move, so a further attempt meets the same opcode again.
        EXPECT_EQ(r.pc, 0x0400u);
    }
}

TEST_F(Cpu, DeclinedTrapRunsTheRomBytesWithoutTheirFetch)
{
    put(0xe000, {0x02, 0x34, 0x12});
    bare6510.ram[0x1234] = 0x99;
    // The hook's answer is an instruction packed with the opcode in the lowest byte: $AD, then $34
    // and $12. It runs in place of the trap opcode, and 0 means the hook has dealt with the trap
    // itself.
    bare6510.trap_result = 0x1234ad; // LDA $1234
    int cycles = step_at(0xe000);
    EXPECT_EQ(bare6510.trap_regs.pc, 0xe000u);
    EXPECT_EQ(r.a, 0x99);
    EXPECT_EQ(r.pc, 0xe003u);
    EXPECT_EQ(cycles, 1); // LDA abs takes 4; its fetch (3) is not counted
    EXPECT_EQ(bare6510.last_opcode_info, 0xadu);

    // Handled: the hook has moved PC; the trap opcode's own fetch is all it costs.
    bare6510.trap_result = 0;
    bare6510.regs.pc = 0xe000;
    cycles = step_at(0xe000);
    EXPECT_EQ(cycles, 2);
    EXPECT_EQ(r.pc, 0xe000u); // the bare hook leaves PC where the trap was
}

} // namespace

namespace {

TEST(CpuPrograms, DecimalModeTest)
{
    const char *path = ZUVO_BINARY_DIR "/asm/6502_decimal_test.bin";
    std::FILE *f = std::fopen(path, "rb");
    // The image is a build product, so its absence skips the test instead of failing it.
    if (f == nullptr) {
        GTEST_SKIP() << path << " not built (reference source absent)";
    }
    bare6510_init();
    // The file is a full 64 KiB memory image loaded from address 0, zero page and stack included.
    // A short read means a truncated build and is refused below.
    size_t n = std::fread(bare6510.ram, 1, 0x10000, f);
    std::fclose(f);
    ASSERT_EQ(n, 0x10000u);
    // These addresses belong to the assembled program: done is where it ends and error is its
    // zero-page result. A change to its layout needs new values here.
    const unsigned done = 0x024b, error = 0x000b;
    bare6510_set_pc(0x0200);
    uint64_t cycles = 0;
    // The cycle limit ends a run that never reaches the final address, for instance one caught in
    // a loop.
    while ((bare6510.regs.pc & 0xffff) != done && cycles < 200000000u) {
        CLOCK before = bare6510.clk;
        bare6510_step();
        // Summing the unsigned difference of each step keeps the total right even if the clock
        // wraps.
        cycles += (CLOCK)(bare6510.clk - before);
    }
    // Must hold before the result byte is looked at, because a run cut off by the limit could
    // still have 0 there.
    ASSERT_EQ(bare6510.regs.pc & 0xffff, done) << "cycles: " << cycles;
    EXPECT_EQ(bare6510.ram[error], 0);
    std::printf("decimal test: %llu cycles\n", (unsigned long long)cycles);
}

} // namespace
