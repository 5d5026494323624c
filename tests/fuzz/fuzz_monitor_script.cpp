// Runs arbitrary bytes as a monitor command file (playback, which is also how a labels file is
// read) against a machine of 64 KB of RAM and two drives with RAM of their own. Host files are in
// memory and the console prints nothing, so no command reaches the host; no command may read or
// write out of bounds, leak, block or leave the process.
// links fake_monhost in place of zuvo_monitor
// links fake_monconsole in place of zuvo_ui
// links fake_monitor in place of zuvo_stub_monitor

#include <cstdint>
#include <cstring>
#include <string>

#include "c64/c64.h"
#include "c64/c64cia.h"
#include "c64/c64hooks.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "monitor/monitor.h"
#include "monitor/monops.h"
#include "support/fake_monhost.h"
#include "support/fuzz_seeds.h"

namespace {

struct fake_cpu_t {
    cpu_regs_t regs;
    BYTE ram[0x10000];
    monitor_interface_t mi;
};
fake_cpu_t cpus[3];

BYTE bank_read(int, WORD addr, void *context)
{
    return static_cast<fake_cpu_t *>(context)->ram[addr];
}

void bank_write(int, WORD addr, BYTE value, void *context)
{
    static_cast<fake_cpu_t *>(context)->ram[addr] = value;
}

const char *computer_banks[] = {"cpu", "ram", "io", nullptr};

const char **bank_list(void)
{
    return computer_banks;
}

int bank_from_name(const char *name)
{
    for (int i = 0; computer_banks[i] != nullptr; i++) {
        if (strcmp(computer_banks[i], name) == 0) {
            return i;
        }
    }
    return -1;
}

int io_dump(WORD)
{
    return 0;
}

mon_ioreg_list_t *ioreg_list(void *)
{
    mon_ioreg_list_t *list = nullptr;
    mon_ioreg_add_list(&list, "CIA1", 0xdc00, 0xdc0f, io_dump);
    mon_ioreg_add_list(&list, "VIA", 0x1800, 0x180f, nullptr);
    return list;
}

void line_cycle(unsigned int *line, unsigned int *cycle, int *half)
{
    *line = 1;
    *cycle = 2;
    *half = -1;
}

void setup_machine(void)
{
    // The screen display finds the screen through CIA2's VIC bank, as on the real machine.
    static const bool cia2_ready = [] {
        maincpu_early_init();
        machine_early_init();
        maincpu_init();
        cia2_setup_context(&machine_context);
        cia2_init(machine_context.cia2);
        return true;
    }();
    (void)cia2_ready;
    static monitor_cpu_type_t asm6502;
    asm6502_init(&asm6502);
    for (fake_cpu_t &c : cpus) {
        c.mi = {};
        c.mi.cpu_regs = &c.regs;
        c.mi.mem_bank_read = bank_read;
        c.mi.mem_bank_write = bank_write;
        c.mi.mem_ioreg_list_get = ioreg_list;
        c.mi.context = &c;
    }
    cpus[0].mi.mem_bank_list = bank_list;
    cpus[0].mi.mem_bank_from_name = bank_from_name;
    cpus[0].mi.mem_bank_peek = bank_read;
    cpus[0].mi.get_line_cycle = line_cycle;
    monitor_interface_t *drives[4] = {&cpus[1].mi, &cpus[2].mi, nullptr, nullptr};
    monitor_cpu_type_t *types[] = {&asm6502, nullptr};
    monitor_init(&cpus[0].mi, drives, types);
}

// Lines of the command table and of the tests' scripts.
const char *const seed_lines[] = {
    "m 1000 1010", "m c000c0ff", "radix d", "m 00001000", "m 12345678", "radix h", "p 10", "p 1f", "p 123456789",
    "load \"x\" 10", "detach +32", "ignore", "print 2+3", "print 2 + 3", "p 10/0", "foo", "foo = 1000 ; note", "b",
    "r 8:pc=1000", "r a=12, x=34", "a 1000", "lda #a", "asl a", "lda (fb),y", "lda ($fb),y", "jmp ($1234)",
    "lda $12,x", "lda $1234,x", "", "load_labels 8: \"f\"", "load \"x\"", "save \"x\" 0", "command 3",
    "break 1000 if .a ==", "p (2 + 3", "delete $10", "> c000 01", "help m", "help", "mmzap", "sfx on", "m dc0d dc0d",
    "f c000 c007 01 02 03", "> c000 a9 00 \"AB\"", "> c010 $1234", "t c000 c0ff c001", "h e000 ffff 20 d2 ff",
    "ii 0400", "m 1000", "m B 1000 1007", "~ 4660", "bank", "io dc00", "io 1", "r", "r fl=ff", "r pc=c000",
    "cpu z80", "dev 8:", "dev 10:", "al c000 .start", "d c000 c000", "sl \"l.txt\"", "ll \"l.txt\"",
    "record \"r.txt\"", "stop", "playback \"in.txt\"", "break 1000 if 8:.x == .y && (.a != 1)", "until 1000",
    "watch store 1000 1010", "trace c000", "enable 1", "disable 1", "condition 1 if .x == 0", "command 1 \"m 0\"",
    "a 1000 lda #$00 : sta $d020", "x", "quit",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup_machine();
    fake_monhost_files.clear();
    fake_monhost_files["in.txt"].assign(reinterpret_cast<const char *>(data), size);
    mon_playback_init("in.txt");
    mon_playback_run(1);
    monitor_shutdown();
    exit_mon = 0;
    asm_mode = 0;
    return 0;
}

int fuzz_write_seeds(const char *dir)
{
    // A labels file as save_labels writes it, for load_labels.
    setup_machine();
    fake_monhost_files.clear();
    fake_monhost_files["def.txt"] = "al c000 .start\nal 1000 .loop\nal 8:0300 .drive\nal ffd2 .chrout\n";
    mon_playback_init("def.txt");
    mon_playback_run(1);
    mon_save_symbols(e_comp_space, "labels.txt");
    mon_save_symbols(e_disk8_space, "drive.txt");
    std::string labels = fake_monhost_files["labels.txt"] + fake_monhost_files["drive.txt"];
    monitor_shutdown();
    std::string all;
    bool ok = !labels.empty() && fuzz_seed(dir, "labels", labels);
    int n = 0;
    for (const char *line : seed_lines) {
        all += line;
        all += "\n";
        ok = ok && fuzz_seed(dir, ("line" + std::to_string(n++)).c_str(), std::string(line) + "\n");
    }
    return ok && fuzz_seed(dir, "all", all) ? 0 : -1;
}
