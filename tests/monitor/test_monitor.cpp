// The monitor's frame around fakes: prompts and memspace names, the empty and the null line,
// output waiting for a console, playback and recording of command files, entering through the
// CPU trap, leaving with x and quit, and the two options.
// links fake_monconsole in place of zuvo_ui
// links fake_monhost in place of zuvo_monitor
// links fake_monitor in place of zuvo_stub_monitor
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/interrupt.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "monitor/asm6502.h"
#include "monitor/monitor.h"
#include "support/fake_monconsole.h"
#include "support/fake_monhost.h"
#include "support/fakes.h"

// A test hands the fake console a script, runs one activation of the monitor over it and compares
// the captured text with the expected screen. When the script is used up the console answers x, so
// even an empty script ends. The fake host's maps stand in for files: playback sources go in
// before the run and recordings are read out after it. default_memspace and caller_space are
// globals that the fixture does not reset, so tests that change them must set them back.
extern interrupt_cpu_status_t *maincpu_int_status;

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

cpu_regs_t regs[NUM_MEMSPACES];
monitor_interface_t interfaces[NUM_MEMSPACES];

// Goes through mon_interfaces, so it sees the registers that monitor_init was given. This is where
// the address in the prompt comes from.
unsigned int get_pc(int mem, int reg)
{
    return reg == e_PC ? mon_interfaces[mem]->cpu_regs->pc & 0xffff : 0;
}

// A half of -1 leaves the header at two figures, "012 034".
void line_cycle(unsigned int *line, unsigned int *cycle, int *half)
{
    *line = 12;
    *cycle = 34;
    *half = -1;
}

class Monitor : public testing::Test {
protected:
    void SetUp() override
    {
        // The fakes keep their maps and call list between tests, so they are emptied before the
        // monitor starts.
        fake_monhost_files.clear();
        fake_monhost_sysfiles.clear();
        fake_monitor_calls.clear();
        for (int mem = FIRST_SPACE; mem <= LAST_SPACE; mem++) {
            regs[mem] = {};
            // Each memspace gets its own program counter, $1234 for the computer and $2234 to
            // $5234 for the drives, so a prompt shows whose registers it read.
            regs[mem].pc = 0x1000u * (unsigned)mem + 0x234;
            interfaces[mem] = {};
            interfaces[mem].cpu_regs = &regs[mem];
        }
        // Only the computer can tell a raster position; for the drives this stays null.
        interfaces[e_comp_space].get_line_cycle = line_cycle;
        init();
    }

    void TearDown() override
    {
        monitor_shutdown();
    }

    // Some tests call this again after SetUp, to start over with another CPU type or to have
    // parsed options take effect. The type is copied into the fixture because monitor_init gets a
    // pointer to it, which must outlive this call.
    void init(monitor_cpu_type_t t = make_type())
    {
        type = t;
        static monitor_interface_t *drives[4];
        for (int d = 0; d < 4; d++) {
            drives[d] = &interfaces[e_disk8_space + d];
        }
        monitor_cpu_type_t *types[] = {&type, nullptr};
        monitor_init(&interfaces[e_comp_space], drives, types);
    }

    static monitor_cpu_type_t make_type()
    {
        monitor_cpu_type_t t{};
        t.mon_register_get_val = get_pc;
        return t;
    }

    // One activation over the script; what the console showed.
    std::string run(std::vector<std::optional<std::string>> script)
    {
        fake_monconsole_set(std::move(script));
        CaptureStdout();
        monitor_startup();
        return GetCapturedStdout();
    }

    monitor_cpu_type_t type{};
};

TEST_F(Monitor, PromptsNameTheDefaultMemspace)
{
    // The prompt has one character per memspace: the last digit of the unit number, so units 10
    // and 11 show as 0 and 1.
    struct {
        int mem;
        const char *prompt;
    } cases[] = {
        {e_comp_space, "(C:$1234) "}, {e_disk8_space, "(8:$2234) "}, {e_disk9_space, "(9:$3234) "},
        {e_disk10_space, "(0:$4234) "}, {e_disk11_space, "(1:$5234) "},
    };
    for (const auto &c : cases) {
        default_memspace = c.mem;
        EXPECT_EQ(run({"x"}), std::string("\n** Monitor 012 034\n") + c.prompt + "x\n") << c.mem;
    }
    default_memspace = e_comp_space;
    EXPECT_STREQ(mon_memspace_long_name(e_disk10_space), "Disk10");
    EXPECT_STREQ(mon_memspace_long_name(e_invalid_space), "<<Invalid>>");
}

TEST_F(Monitor, AddressHelpers)
{
    // The upper half of an address is the memspace and the lower 16 bits the location. $5FFFF is
    // the end of the last drive's memspace; 6 is the invalid memspace and is refused, while 7
    // passes.
    EXPECT_TRUE(mon_is_valid_addr(0x5ffff));
    EXPECT_FALSE(mon_is_valid_addr(BAD_ADDR));
    EXPECT_FALSE(mon_is_valid_addr(0x6ffff));
    EXPECT_TRUE(mon_is_valid_addr(0x70000));
    // Memspace 0 stands for the default one, so $FFFE becomes $3FFFE for unit 9. Adding 3 then
    // wraps within the 16-bit location and keeps the memspace: $FFFE + 3 gives $0001, thus $30001.
    MON_ADDR a = 0xfffe;
    default_memspace = e_disk9_space;
    EXPECT_EQ(mon_evaluate_default_addr(&a), e_disk9_space);
    EXPECT_EQ(a, 0x3fffeu);
    mon_inc_addr_location(&a, 3);
    EXPECT_EQ(a, 0x30001u);
    default_memspace = e_comp_space;
    // Drives 0 to 3 map to memspaces 2 to 5; the values on either side, -1 and 4, must give 0.
    for (int d = -1; d <= 4; d++) {
        EXPECT_EQ(monitor_diskspace_mem(d), d >= 0 && d <= 3 ? d + 2 : 0) << d;
    }
    EXPECT_EQ(monitor_diskspace_dnr(1), -1);
    EXPECT_EQ(monitor_diskspace_dnr(5), 3);
}

TEST_F(Monitor, RasterPositionOnlyForTheComputer)
{
    caller_space = e_disk8_space;
    // Thirteen characters reach just past the header's line end to the bracket of the prompt, so a
    // raster position after "Monitor" would fail the compare.
    EXPECT_EQ(run({}).substr(0, 13), "\n** Monitor\n(");
    caller_space = e_comp_space;
}

// Seven script lines give seven prompts and an eighth for the closing x. The null line shows one
// line end more than the empty line after it, and the sixth line is read at the assembler's prompt
// .1000.
TEST_F(Monitor, EmptyAndNullLines)
{
    // The empty line repeats "p 1"; after the null line nothing is left to repeat; in assembly
    // mode the empty line is executed and leaves the mode, and repeating it does nothing.
    EXPECT_EQ(run({"p 1", "", std::nullopt, "", "a 1000", "", ""}),
              "\n** Monitor 012 034\n(C:$1234) p 1\n\t1\n(C:$1234) \n\t1\n(C:$1234) \n\n(C:$1234) \n"
              "(C:$1234) a 1000\n.1000  \n(C:$1234) \n(C:$1234) x\n");
}

TEST_F(Monitor, OutputBeforeTheConsoleOpensComesFirst)
{
    mon_out("early %d\n", 1);
    mon_out("%s", std::string(10001, 'y').c_str());   // alone too long: dropped
    EXPECT_EQ(run({}), "early 1\n\n** Monitor 012 034\n(C:$1234) x\n");
}

TEST_F(Monitor, OverflowingBufferKeepsTheNewText)
{
    mon_out("%s", std::string(6000, 'a').c_str());
    mon_out("%s", std::string(6000, 'b').c_str());
    std::string out = run({});
    // The two texts do not fit together, so the waiting a's are given up for the b's. The last of
    // the 6001 characters is the line end that starts the header.
    EXPECT_EQ(out.substr(0, 6001), std::string(6000, 'b') + "\n");
}

TEST_F(Monitor, Playback)
{
    // Grows in steps of 4 from 3 to 303 characters. If the line were cut in pieces, it would not
    // give the single result 0 followed by a prompt.
    std::string sum = "p 0";
    while (sum.size() < 300) {
        sum += " + 0";
    }
    fake_monhost_files["f.txt"] = "p 1\nstop\np 2\n";
    fake_monhost_files["tail.txt"] = "p 3\np 4";
    fake_monhost_files["self.txt"] = "playback \"self.txt\"\n";
    fake_monhost_files["long.txt"] = sum + "\n";
    fake_monhost_sysfiles["sys.txt"] = "p 5\n";
    std::string out = run({"playback \"f.txt\"", "playback \"tail.txt\"", "playback \"self.txt\"",
                           "playback \"nofile\"", "playback \"sys.txt\"", "playback \"long.txt\""});
    EXPECT_NE(out.find("\t1\n(C:"), std::string::npos) << out;
    EXPECT_EQ(out.find("\t2"), std::string::npos) << "stop ends the file";
    EXPECT_NE(out.find("\t3\n\t4\n(C:"), std::string::npos) << "a last line without line end runs";
    // The innermost call reports the failure and the outer levels end quietly: one message, then
    // the prompt.
    EXPECT_NE(out.find(") playback \"self.txt\"\nPlayback for `self.txt' failed (recursion > 8).\n(C:"),
              std::string::npos);
    EXPECT_NE(out.find("Playback for `nofile' failed.\n"), std::string::npos);
    EXPECT_NE(out.find("\t5\n"), std::string::npos) << "found on the system-file path";
    EXPECT_NE(out.find(") playback \"long.txt\"\n\t0\n(C:"), std::string::npos) << "a long line arrives whole";
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(Monitor, Recording)
{
    fake_monhost_files["p.txt"] = "p 9\n";
    std::string out = run({"record \"r.txt\"", "record \"other.txt\"", "p 1", "playback \"p.txt\"", "",
                           "stop", "stop", "record \"/nonexistent/r.txt\""});
    EXPECT_NE(out.find("Recording already in progress. Use 'stop' to end recording.\n"), std::string::npos);
    EXPECT_NE(out.find("Closed file r.txt.\n"), std::string::npos);
    EXPECT_NE(out.find("No file is currently being recorded.\n"), std::string::npos);
    EXPECT_NE(out.find("Cannot create `/nonexistent/r.txt'.\n"), std::string::npos);
    // The first record command is missing because no file was open when it was read. The refused
    // second one is kept, the empty line is stored as the command it repeats, and the played "p 9"
    // is left out. The closing stop is written too, and ends a later playback.
    EXPECT_EQ(fake_monhost_files["r.txt"],
              "record \"other.txt\"\np 1\nplayback \"p.txt\"\nplayback \"p.txt\"\nstop\n");
}

TEST_F(Monitor, TrapGivesOneActivation)
{
    // The trap request is placed in this status, so it must exist before monitor_startup_trap is
    // called.
    maincpu_int_status = interrupt_cpu_status_new();
    interrupt_cpu_status_init(maincpu_int_status, nullptr);
    int opened = fake_monconsole_opened;
    int closed = fake_monconsole_closed;
    monitor_startup_trap();
    monitor_startup_trap();
    fake_monconsole_set({"p 1"});
    CaptureStdout();
    // Plays the CPU reaching its trap: the handler runs the script, and the two requests above
    // must open the console only once.
    interrupt_do_trap(maincpu_int_status, 0x1234);
    GetCapturedStdout();
    EXPECT_EQ(fake_monconsole_opened, opened + 1);
    EXPECT_EQ(fake_monconsole_closed, closed + 1) << "x closes the console";
    EXPECT_EQ(maincpu_int_status->global_pending_int & IK_TRAP, 0u);
    // Once it has run, a request is taken again.
    monitor_startup_trap();
    EXPECT_NE(maincpu_int_status->global_pending_int & IK_TRAP, 0u);
    interrupt_cpu_status_destroy(maincpu_int_status);
    // Cleared so that later code does not find the freed status.
    maincpu_int_status = nullptr;
}

TEST_F(Monitor, NullOperationsAreSkipped)
{
    // With no register read function the prompt falls back to $0000, though the program counter is
    // $1234.
    monitor_cpu_type_t none{};
    init(none);
    EXPECT_EQ(run({}), "\n** Monitor 012 034\n(C:$0000) x\n");
}

TEST_F(Monitor, DriveWithoutInterface)
{
    // The real 6502 operations are needed here, and the null in place of the drive array leaves
    // unit 9 without an interface. Showing memory, showing registers and writing memory must each
    // report this once.
    asm6502_init(&type);
    monitor_cpu_type_t *types[] = {&type, nullptr};
    monitor_init(&interfaces[e_comp_space], nullptr, types);
    default_memspace = e_disk9_space;
    std::string out = run({"m 1000 1000", "r", "> 1000 01"});
    default_memspace = e_comp_space;
    size_t n = 0;
    for (size_t at = out.find("True drive emulation not supported for this machine.\n"); at != std::string::npos;
         at = out.find("True drive emulation not supported for this machine.\n", at + 1)) {
        n++;
    }
    EXPECT_EQ(n, 3u) << out;
}

// EXPECT_EXIT matches its text against the child's stderr, so this message proves that quit ends
// through exit() and runs the atexit handlers.
void quit_handler()
{
    fputs("shut down\n", stderr);
}

TEST_F(Monitor, QuitEndsTheProgram)
{
    EXPECT_EXIT(
        {
            atexit(quit_handler);
            fake_monconsole_set({"quit"});
            monitor_startup();
        },
        testing::ExitedWithCode(0), "shut down");
}

TEST_F(Monitor, Options)
{
    ASSERT_EQ(cmdline_init(), 0);
    ASSERT_EQ(monitor_cmdline_options_init(), 0);
    fake_monhost_files["m.txt"] = "p 7\n";
    // The first three are one address in hex, decimal and octal: $FF48 = 65352 = 0177510. $10000
    // is past 16 bits and junk is no number, so neither may set a checkpoint.
    const char *values[] = {"0xff48", "65352", "0177510", "0x10000", "junk"};
    for (const char *v : values) {
        fake_monitor_calls.clear();
        char prog[] = "zuvo", opt[] = "-initbreak", cmds[] = "-moncommands", one[] = "m.txt", two[] = "nofile";
        char *argv[] = {prog, opt, const_cast<char *>(v), cmds, one, cmds, two, nullptr};
        int argc = 7;
        ASSERT_EQ(cmdline_parse(&argc, argv), 0);
        // The options act when the monitor starts, so it is started again after parsing. The call
        // list was emptied before that and holds only this round's calls.
        init();
        std::string out = run({});
        if (std::string(v) == "0x10000" || std::string(v) == "junk") {
            EXPECT_TRUE(fake_monitor_calls.empty()) << v;
        } else {
            // 1ff48 is $FF48 in the computer's memspace 1; 60000 lies in the invalid memspace 6
            // and means there is no end address. The four zeros make it a plain break.
            EXPECT_EQ(fake_monitor_calls, std::vector<std::string>{"mon_breakpoint_add_checkpoint 1ff48 60000 0 0 0 0"})
                << v;
        }
        // The first -moncommands plays before the first prompt; the second is ignored.
        EXPECT_EQ(out.rfind("\t7\n\n** Monitor", 0), 0u) << out;
    }
    cmdline_shutdown();
}

}  // namespace
