// The command language against a recording fake of the operations: every form of the table with
// the calls it makes or the exact output, caret included; the radix rules for guessed numbers;
// assembly operands; the error table; data lists at their limit; and the help table.
// links fake_monconsole in place of zuvo_ui
// links fake_monitor in place of zuvo_stub_monitor
// links fake_monmem in place of zuvo_monitor
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame/lib.h"
#include "monitor/mondata.h"
#include "monitor/monhelp.h"
#include "monitor/monitor.h"
#include "monitor/monparse.h"
#include "support/fakes.h"
#include "ui/uimon.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// These are file-wide because SetUp hands out their addresses through computer, monitor_init and
// console_log, and the tests use them after it returns.
cpu_regs_t regs;
monitor_interface_t computer;
monitor_console_t console = {40, 25, 0, 0};

// The operand packs the addressing mode above bit 15 and the value below it, so one hex number
// checks both: "lda #a" arrives as 2000a, mode 2 with value 000a, while "lda #$100" arrives as
// 120100, a separate mode for a wide immediate. An instruction without an operand, such as nop,
// gives 0.
int record_assemble(const char *mnemonic, unsigned int operand)
{
    char b[64];
    snprintf(b, sizeof b, "assemble %s %x", mnemonic, operand);
    fake_monitor_calls.push_back(b);
    return 1;
}

// Memory space and register are written in decimal and the value in hex, so "r a=12, x=34" gives
// "set_val 1 0 12" and then "set_val 1 1 34", in the order typed.
void record_set_val(int mem, int reg, WORD value)
{
    char b[64];
    snprintf(b, sizeof b, "set_val %d %d %x", mem, reg, value);
    fake_monitor_calls.push_back(b);
}

void record_print(int mem)
{
    fake_monitor_calls.push_back("register_print " + std::to_string(mem));
}

// Gives each test an initialised monitor with empty call and label records. Parser globals such as
// default_radix, asm_mode, sidefx, exit_mon and yydebug are not reset here, so a test that changes
// one has to put it back itself.
class MonParse : public testing::Test {
protected:
    void SetUp() override
    {
        computer = {};
        computer.cpu_regs = &regs;
        // Value initialisation leaves every operation null except the three recorders set below,
        // which are the processor operations whose calls the tests compare.
        monitor_cpu_type_t type{};
        type.mon_assemble_instr = record_assemble;
        type.mon_register_set_val = record_set_val;
        type.mon_register_print = record_print;
        // The null entry ends the list.
        monitor_cpu_type_t *types[] = {&type, nullptr};
        monitor_init(&computer, nullptr, types);
        console_log = &console;
        // Clearing comes after monitor_init so that a test sees only calls made by its own lines.
        fake_monitor_calls.clear();
        fake_monitor_labels.clear();
    }

    void TearDown() override
    {
        console_log = nullptr;
        monitor_shutdown();
    }

    // The output of the lines, one after the other.
    static std::string run(const std::vector<std::string> &lines)
    {
        // Both streams are captured, but only standard output is returned. What goes to standard
        // error is dropped at the end, so a test that needs it has to capture it itself.
        CaptureStdout();
        CaptureStderr();
        for (const std::string &l : lines) {
            // The parser takes a writable, zero-terminated buffer, so each line is copied with its
            // terminator added. State such as assembly mode carries over from one line to the next
            // within a call.
            std::vector<char> copy(l.begin(), l.end());
            copy.push_back('\0');
            parse_and_execute_line(copy.data());
        }
        GetCapturedStderr();
        return GetCapturedStdout();
    }
};

// An error's lines: the message, the line and the caret under column col.
std::string error(const std::string &message, const std::string &line, size_t col)
{
    // The two spaces before the caret match the indent of the echoed line, so col counts from 0
    // within the line itself. For "foo" with col 3 the caret stands just past the last letter.
    return "ERROR -- " + message + "\n  " + line + "\n" + std::string(col, ' ') + "  ^\n";
}

// One case: the lines run in order under the given default radix, and calls and output are what
// all of them produce together. Radix 1 is hex, 2 decimal, 3 octal and 4 binary. Digits that do
// not fit the default move the guess to a larger base: under binary, 10 is 2, 17 is read as octal
// 15, 19 as decimal 19 and 1f as hex 31.
struct row_t {
    int radix;
    std::vector<std::string> lines;
    std::vector<std::string> calls;
    std::string output;
};

// Addresses in the expected calls hold the memory space above bit 15: "8: 1000" becomes 21000 and
// "c:1000" becomes 11000, while 60000 stands for an address that was not given. Registers in
// conditions are packed the same way, so 8:.x is r20001 and .a is r10000.
TEST_F(MonParse, Table)
{
    // The list goes one value at a time past what the parser accepts. "> c000" has 6 characters
    // and each value 3, so the expected caret at 6 + 3 * 255 + 1 = 772 is on the 256th value: 255
    // fit. The row then sends a short list to show that nothing of the refused one is left over.
    const std::string list300 = [] {
        std::string s = "> c000";
        for (int i = 0; i < 300; i++) {
            s += " 01";
        }
        return s;
    }();
    // Signs can belong to a number: "+10" is decimal ten, so "print 2+3" is two numbers in a row
    // and fails at column 7, while "2 + 3" adds. Operators of equal rank group from the left:
    // under hex, "20 - 4 - 2" is 32 - 4 - 2 = 26. An error stops its line, but commands before it
    // on that line have already run, as "m 1000; foo" shows.
    const row_t rows[] = {
        {1, {"m 1000 1010"}, {"mon_memory_display 1 1000 1010 0"}, ""},
        {1, {"m c000c0ff"}, {"mon_memory_display 1 c000 c0ff 0"}, ""},
        {1, {"m 8: 1000, 1010"}, {"mon_memory_display 1 21000 1010 0"}, ""},
        {2, {"m 00001000"}, {"mon_memory_display 2 3e8 60000 0"}, ""},
        {2, {"m 12345678"}, {}, error("Address too large:", "m 12345678", 2)},
        {1, {"m B 1000 1007"}, {"mon_memory_display 4 1000 1007 0"}, ""},
        {1, {"m b000"}, {"mon_memory_display 1 b000 60000 0"}, ""},
        {1, {"m1000"}, {}, error("Wrong syntax:", "m1000", 5)},
        {1, {"m$1000"}, {"mon_memory_display 1 1000 60000 0"}, ""},
        {1, {"p 10", "p 17", "p 19", "p 1f", "p 123456789"}, {}, "\t16\n\t23\n\t25\n\t31\n\t591751049\n"},
        {2, {"p 10", "p 17", "p 19", "p 1f", "p 123456789"}, {}, "\t10\n\t17\n\t19\n\t31\n\t123456789\n"},
        {3, {"p 10", "p 17", "p 19", "p 1f", "p 123456789"}, {}, "\t8\n\t15\n\t19\n\t31\n\t123456789\n"},
        {4, {"p 10", "p 17", "p 19", "p 1f", "p 123456789"}, {}, "\t2\n\t15\n\t19\n\t31\n\t123456789\n"},
        {1, {"p $10 + +10 + &10 + %10"}, {}, "\t36\n"},
        {1, {"load \"x\" 10"}, {"mon_file_load \"x\" 16 60000 0"}, ""},
        {1, {"bload \"a \"b\" c\" 8 c:1000"}, {"mon_file_load \"a \"b\" c\" 8 11000 1"}, ""},
        {1, {"detach +32"}, {"mon_detach 32"}, ""},
        {1, {"ignore"}, {}, error("Checkpoint number expected:", "ignore", 6)},
        {1, {"ignore 3 , 10"}, {"mon_breakpoint_set_ignore_count 3 16"}, ""},
        {1, {"print 2+3"}, {}, error("Unexpected token:", "print 2+3", 7)},
        {1, {"print 2 + 3"}, {}, "\t5\n"},
        {1, {"p 10/0"}, {}, "\t1\n"},
        {1, {"p 2 + 3 * 4 - (a - 2) * 2"}, {}, "\t-2\n"},
        {1, {"p 20 - 4 - 2", "p 40 / 4 / 2"}, {}, "\t26\n\t8\n"},
        {1, {"foo"}, {}, error("Wrong syntax:", "foo", 3)},
        {1, {"foo = 1000 ; note"}, {"mon_add_name_to_symbol_table 1000 \".foo\""}, ""},
        {1, {"b"}, {}, error("Wrong syntax:", "b", 1)},
        {1, {"r 8:pc=1000"}, {}, error("Unexpected token:", "r 8:pc=1000", 2)},
        {1, {"r a=12, x=34"}, {"set_val 1 0 12", "set_val 1 1 34"}, ""},
        {1, {"r"}, {"register_print 1"}, ""},
        {1, {"a 1000", "lda #a"}, {"assemble lda 2000a"}, ""},
        {1, {"a 1000", "asl a"}, {"assemble asl 10000"}, ""},
        {1, {"a 1000", "lda (fb),y"}, {}, error("Wrong syntax:", "lda (fb),y", 5)},
        {1, {"a 1000", "lda ($fb),y"}, {"assemble lda b00fb"}, ""},
        {1, {"a 1000", "jmp ($1234)"}, {"assemble jmp 91234"}, ""},
        {1, {"a 1000", "lda $12,x"}, {"assemble lda 40012"}, ""},
        {1, {"a 1000", "lda $1234,x"}, {"assemble lda 71234"}, ""},
        {1, {"a 1000", "lda ($12,x)", "lda #$100", "ldx $12,y", "nop"},
         {"assemble lda a0012", "assemble lda 120100", "assemble ldx 50012", "assemble nop 0"}, ""},
        {1, {"a 1000 lda #$00 : sta $d020", "nop"}, {"assemble lda 20000", "assemble sta 6d020"},
         error("Wrong syntax:", "nop", 3)},
        {1, {"load_labels 8: \"f\""}, {}, error("Expecting a filename:", "load_labels 8: \"f\"", 12)},
        {1, {"load \"x\""}, {}, error("Expecting a device number.", "load \"x\"", 8)},
        {1, {"save \"x\" 0"}, {}, error("Expecting an address.", "save \"x\" 0", 10)},
        {1, {"command 3"}, {}, error("Expecting a string.", "command 3", 9)},
        {1, {"command 3 \"m 1000\""}, {"mon_breakpoint_set_checkpoint_command 3 \"m 1000\""}, ""},
        {1, {"break 1000 if .a =="}, {}, error("Compare operation missing an operand:", "break 1000 if .a ==", 19)},
        {1, {"break 1000 if 8:.x == .y && (.a != 1)"},
         {"mon_breakpoint_add_checkpoint 1000 60000 0 0 0 0",
          "mon_breakpoint_set_checkpoint_condition 7 (7 (1 r20001 r10002) ()(2 r10000 1))"}, ""},
        {1, {"p (2 + 3"}, {}, error("')' expected:", "p (2 + 3", 8)},
        {1, {"delete $10"}, {}, error("Unexpected token:", "delete $10", 7)},
        {1, {"delete 10", "delete"}, {"mon_breakpoint_delete_checkpoint 10", "mon_breakpoint_delete_checkpoint -1"}, ""},
        {1, {"watch store 1000 1010", "w"}, {"mon_breakpoint_add_checkpoint 1000 1010 0 0 1 0",
                                           "mon_breakpoint_print_checkpoints"}, ""},
        {1, {"m 1000; p 1 ; x"}, {"mon_memory_display 1 1000 60000 0"}, "\t1\n"},
        {1, {"m 1000; foo"}, {"mon_memory_display 1 1000 60000 0"}, error("Wrong syntax:", "m 1000; foo", 4)},
        {1, {"sfx on", "sfx"}, {}, "I/O side effects are enabled\n"},
        {1, {"radix o", "radix"}, {}, "Default radix is Octal\n"},
        {1, {"mmzap"}, {}, "Disabled. configure with --enable-memmap and recompile.\n"},
        {1, {"> c000 a9 00 \"AB\" , $1234"}, {"mon_memory_fill c000 60000 a9 00 41 42 34 12"}, ""},
        {1, {"h e000 ffff 20 xx ff"}, {"mon_memory_fill e000 ffff 20 xx ff"}, ""},
        {1, {list300, "> c000 01"}, {"mon_memory_fill c000 60000 01"},
         error("Unexpected token:", list300, 6 + 3 * 255 + 1)},
        {1, {"@ i0 ", "keybuf load\\n ", "help m  "}, {"mon_drive_execute_disk_cmd \"i0 \"", "mon_keyboard_feed \"load\\n \""},
         "Command `m  ' unknown.\n"},
        {1, {".$10"}, {}, error("Wrong syntax:", ".$10", 0)},
    };
    for (const row_t &r : rows) {
        SCOPED_TRACE(r.lines.front());
        // Set for every row, since a row may change it: "radix o" leaves octal behind.
        default_radix = r.radix;
        fake_monitor_calls.clear();
        std::string out = run(r.lines);
        // The hunt row records as a fill: both are faked by the same recorder of the data list.
        std::vector<std::string> calls = fake_monitor_calls;
        for (std::string &c : calls) {
            if (c.rfind("mon_memory_hunt", 0) == 0) {
                c.replace(0, 15, "mon_memory_fill");
            }
        }
        EXPECT_EQ(calls, r.calls);
        EXPECT_EQ(out, r.output);
        // Assembly mode must still be on after a row that starts with "a " and has further lines
        // without error. It must be off after a failed instruction, and also when the first
        // instruction stands on the same line as the address, which is why the later "nop" is a
        // syntax error there.
        EXPECT_EQ(asm_mode, r.lines.front().rfind("a ", 0) == 0 && r.output.empty() && r.lines.size() > 1) << "asm mode";
        // Without this the next row's command would be read as an instruction.
        asm_mode = 0;
        sidefx = 0;
    }
    // The global outlives the test, so hex is restored for the tests that follow.
    default_radix = 1;
}

TEST_F(MonParse, LeavingAndLabels)
{
    // Leaving with "x" or "exit" gives 1 and "quit" gives 2, also as a later command on a line.
    // "quit 1" has an argument too many, so it is refused and exit_mon stays 0.
    struct {
        const char *line;
        int exit;
    } cases[] = {{"x", 1}, {"exit", 1}, {"quit", 2}, {"m 1000 ; quit", 2}, {"quit 1", 0}};
    for (const auto &c : cases) {
        exit_mon = 0;
        run({c.line});
        EXPECT_EQ(exit_mon, c.exit) << c.line;
    }
    exit_mon = 0;
    fake_monitor_labels[".loop"] = 0x1234;
    EXPECT_EQ(run({"d .loop", "d .nothere"}), error("Found an undefined label.", "d .nothere", 2));
    // The failed lookup is the last call recorded, so the second line stopped before any
    // disassembly.
    EXPECT_EQ(fake_monitor_calls.back(), "mon_symbol_table_lookup_addr 0 \".nothere\"");
    EXPECT_NE(std::find(fake_monitor_calls.begin(), fake_monitor_calls.end(), "mon_disassemble_lines 1234 60000"),
              fake_monitor_calls.end());
}

TEST_F(MonParse, DeepNestingIsRefused)
{
    // The two lines reach nesting by different routes, a printed expression and a checkpoint
    // condition, and each must be refused with a message.
    std::string deep = "p " + std::string(20000, '(') + "1";
    std::string out = run({deep, "break 1000 if " + std::string(20000, '(') + ".a"});
    EXPECT_EQ(out.rfind("ERROR -- Bad first address in range:\n", 0), 0u);
    // Searching from position 10 skips the message at the start, so this match has to come from
    // the second line.
    EXPECT_NE(out.find("ERROR -- Bad first address in range:\n", 10), std::string::npos);
}

TEST_F(MonParse, Trace)
{
    // The run helper would discard the trace, so the streams are captured by hand here. The first
    // line switches tracing on and the second is the one traced.
    CaptureStderr();
    char line1[] = "yydebug";
    char line2[] = "p 1";
    CaptureStdout();
    parse_and_execute_line(line1);
    parse_and_execute_line(line2);
    GetCapturedStdout();
    std::string trace = GetCapturedStderr();
    // The switch is global and would go on tracing the lines of later tests.
    yydebug = 0;
    EXPECT_NE(trace.find("Next token is number guess (1)"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Reducing command p"), std::string::npos) << trace;
}

// Calls the help printer directly, without the parser; a null name asks for the full listing.
std::string help(const char *name)
{
    CaptureStdout();
    mon_command_print_help(name);
    return GetCapturedStdout();
}

TEST_F(MonParse, HelpForOneCommand)
{
    std::string m = help("m");
    // The abbreviation, the full name and upper case must all find the same entry.
    EXPECT_EQ(m, help("mem"));
    EXPECT_EQ(m, help("MEM"));
    EXPECT_EQ(m.rfind("\nSyntax: mem [<data_type>] [<address_opt_range>]\nAbbreviation: m\n\nDisplay the contents", 0), 0u);
    // The parser accepts this command, but help does not admit to it.
    EXPECT_EQ(help("yydebug"), "Command `yydebug' unknown.\n");
    EXPECT_NE(help("device").find("Syntax: device [c:|8:|9:|10:|11:]\n"), std::string::npos);
    EXPECT_EQ(help("quit"), "\nSyntax: quit \n\nExit the emulator immediately.\n\n");
}

TEST_F(MonParse, HelpListing)
{
    // The order matters: the names are compared as one sequence running through all the headings.
    const std::vector<std::string> names = {
        "bank", "backtrace", "cpu", "cpuhistory", "dump", "export", "goto", "io", "next", "registers",
        "reset", "return", "screen", "step", "undump", "add_label", "delete_label", "load_labels",
        "save_labels", "show_labels", ">", "a", "compare", "delete", "disass", "fill", "hunt", "i", "ii",
        "mem", "memchar", "memmapsave", "memmapshow", "memmapzap", "memsprite", "move", "break", "command",
        "condition", "disable", "enable", "ignore", "until", "watch", "trace", "device", "exit", "quit",
        "radix", "sidefx", "@", "attach", "bload", "block_read", "bsave", "block_write", "cd", "detach",
        "dir", "list", "load", "pwd", "save", "~", "cartfreeze", "help", "keybuf", "playback", "print",
        "record", "resourceget", "resourceset", "stop", "screenshot", "tapectrl"
    };
    std::string out = help(nullptr);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
    std::vector<std::string> listed;
    std::vector<std::string> headings;
    size_t start = 0;
    while (start < out.size()) {
        size_t nl = out.find('\n', start);
        std::string line = out.substr(start, nl - start);
        start = nl + 1;
        if (line.empty()) {
            continue;
        }
        if (line.back() == ':') {
            headings.push_back(line);
            continue;
        }
        int entries = 0;
        // Entries sit in cells 22 characters wide, and the last one on a line has no padding.
        // Cutting at the first space drops padding and abbreviation alike: "backtrace (bt)" is
        // listed as "backtrace". When there is no space, find gives npos and the whole cell is
        // kept.
        for (size_t col = 0; col < line.size(); col += 22, entries++) {
            std::string entry = line.substr(col, 22);
            listed.push_back(entry.substr(0, entry.find(' ')));
        }
        EXPECT_LE(entries, 3) << line;
    }
    EXPECT_EQ(listed, names);
    // This has to stop the test on failure, because the next checks index into headings.
    ASSERT_EQ(headings.size(), 8u);
    EXPECT_EQ(headings[0], "Available commands are:");
    EXPECT_EQ(headings[1], "Machine state commands:");
    EXPECT_NE(out.find("\nbank                  backtrace (bt)        cpu\n"), std::string::npos) << out;
}

}  // namespace
