// The main CPU loop: due alarms, interrupt acceptance with the 6510's timing (NMI and IRQ two
// cycles after assertion, one more after a branch taken within its page, the CLI/SEI delay),
// CPU traps, resets and the monitor's checks between instructions; then one instruction of the
// shared interpreter bound to the C64 page tables.

#include "core/maincpu.h"

#include <algorithm>
#include <vector>

#include "core/6510core.h"
#include "core/machine.h"
#include "core/memaccess.h"
#include "core/monitor_interface.h"
#include "core/snapshot.h"
#include "core/traps.h"
#include "frame/lib.h"

CLOCK maincpu_clk = 0;
int maincpu_rmw_flag = 0;
unsigned int last_opcode_info = 0;
unsigned int reg_pc = 0;
cpu_regs_t maincpu_regs;
interrupt_cpu_status_t *maincpu_int_status = nullptr;
alarm_context_t *maincpu_alarm_context = nullptr;
clk_guard_t *maincpu_clk_guard = nullptr;
monitor_interface_t *maincpu_monitor_interface = nullptr;

namespace {

constexpr unsigned NMI_VECTOR = 0xfffa;
constexpr unsigned RESET_VECTOR = 0xfffc;
constexpr unsigned IRQ_VECTOR = 0xfffe;

// The fetch variables live outside the loop's frame: the memory map rewrites them through the
// pointers registered with mem_set_bank_pointer whenever the configuration changes.
uint8_t *fetch_base = nullptr;
int fetch_limit = 0;

constexpr int write_cycles(unsigned op)
{
    unsigned row = op >> 4, col = op & 0x0f;
    if (op == 0x00) {
        return 3;
    }
    if (op == 0x20) {
        return 2;
    }
    bool rmw_row = row == 0x0 || row == 0x2 || row == 0x4 || row == 0x6 || row == 0xc || row == 0xe;
    bool rmw_row_odd = row == 0x1 || row == 0x3 || row == 0x5 || row == 0x7 || row == 0xd || row == 0xf;
    if (rmw_row && (col == 0x3 || col == 0x6 || col == 0x7 || col == 0xe || col == 0xf)) {
        return 2;
    }
    if (rmw_row_odd && (col == 0x3 || col == 0x6 || col == 0x7 || col == 0xb || col == 0xe || col == 0xf)) {
        return 2;
    }
    if (op == 0x08 || op == 0x48 || op == 0x81 || (op >= 0x83 && op <= 0x87) || (op >= 0x8c && op <= 0x8f)
        || op == 0x91 || (op >= 0x93 && op <= 0x97) || op == 0x99 || (op >= 0x9b && op <= 0x9f)) {
        return 1;
    }
    return 0;
}

struct write_cycles_table {
    int v[256];
    constexpr write_cycles_table() : v()
    {
        for (unsigned i = 0; i < 256; i++) {
            v[i] = write_cycles(i);
        }
    }
};

constexpr write_cycles_table write_cycles_tab{};

void jump_step(uint32_t addr)
{
    mos6510_jump_tables(_mem_read_base_tab_ptr, mem_read_limit_tab_ptr, &fetch_base, &fetch_limit, addr);
    mem_old_reg_pc = addr;
}

void import_regs(cpu_regs_t &r)
{
    r = maincpu_regs;
    jump_step(r.pc);
}

void load_reset_vector(cpu_regs_t &r)
{
    unsigned hi = _mem_read_tab_ptr[(RESET_VECTOR + 1) >> 8](RESET_VECTOR + 1);
    unsigned lo = _mem_read_tab_ptr[RESET_VECTOR >> 8](RESET_VECTOR);
    r.pc = (hi << 8) | lo;
    jump_step(r.pc);
}

// Registers and the flags word survive; the interrupt state is cleared except a monitor request.
void maincpu_reset(void)
{
    int monitor = (maincpu_int_status->global_pending_int & IK_MONITOR) != 0;
    interrupt_cpu_status_reset(maincpu_int_status);
    if (monitor) {
        interrupt_monitor_trap_on(maincpu_int_status);
    }
    maincpu_clk = 6;
    machine_reset();
}

void do_reset(cpu_regs_t &r)
{
    interrupt_ack_reset(maincpu_int_status);
    maincpu_reset();
    load_reset_vector(r);
}

// The interpreter has taken the clock back to the JAM opcode and handed over the registers.
void jam(cpu_regs_t &r)
{
    maincpu_regs = r;
    switch (machine_jam("   Main CPU: JAM at $%04X   ", (unsigned)(r.pc & 0xffff))) {
    case JAM_RESET:
        do_reset(r);
        break;
    case JAM_POWER_UP:
        mem_powerup();
        do_reset(r);
        break;
    case JAM_MONITOR:
        caller_space = MEM_SPACE_COMPUTER;
        monitor_startup();
        import_regs(r);
        break;
    default:
        maincpu_clk += 1;
        break;
    }
}

int trap_opcode(cpu_regs_t &r)
{
    maincpu_regs = r;
    if (!mem_rom_trap_allowed((uint16_t)r.pc)) {
        return -1;
    }
    int result = traps_handler();
    if (result < 0) {
        return -1;
    }
    r = maincpu_regs;
    return result;
}

struct maincpu_bind {
    MOS6510_INLINE uint8_t read(uint32_t a) { return _mem_read_tab_ptr[a >> 8]((uint16_t)a); }
    MOS6510_INLINE void store(uint16_t a, uint8_t v) { _mem_write_tab_ptr[a >> 8](a, v); }
    MOS6510_INLINE uint8_t zp_read(unsigned a) { return zero_read((uint16_t)a); }
    MOS6510_INLINE void zp_store(unsigned a, uint8_t v) { zero_store((uint16_t)a, v); }
    MOS6510_INLINE uint8_t stack_read(uint8_t sp) { return mem_stack_page[sp]; }
    MOS6510_INLINE void stack_store(uint8_t sp, uint8_t v) { mem_stack_page[sp] = v; }
    MOS6510_INLINE uint8_t fetch_read(uint32_t a) { return read(a); }
    MOS6510_INLINE CLOCK &clk() { return maincpu_clk; }
    MOS6510_INLINE int &rmw_flag() { return maincpu_rmw_flag; }
    MOS6510_INLINE unsigned &opinfo() { return last_opcode_info; }
    MOS6510_INLINE uint8_t *fetch_base() { return ::fetch_base; }
    MOS6510_INLINE int fetch_limit() { return ::fetch_limit; }
    MOS6510_INLINE void jump(uint32_t a) { jump_step(a); }
    MOS6510_INLINE void brk_export(const cpu_regs_t &r) { maincpu_regs = r; }
    MOS6510_INLINE int trap_opcode(cpu_regs_t &r) { return ::trap_opcode(r); }
    MOS6510_INLINE void jam(cpu_regs_t &r) { ::jam(r); }
    MOS6510_INLINE void so_sync(cpu_regs_t &) {}
    MOS6510_INLINE void so_clear() {}
    MOS6510_INLINE void end_of_instruction() { maincpu_int_status->num_dma_per_opcode = 0; }
};

// While the monitor watches: page 0 and the stack report their accesses like the table rows do,
// and fetches bypass the watching rows, so a report never depends on where the code runs.
struct maincpu_watch_bind : maincpu_bind {
    MOS6510_INLINE uint8_t zp_read(unsigned a)
    {
        monitor_watch_push_load_addr((WORD)a, MEM_SPACE_COMPUTER);
        return zero_read((uint16_t)a);
    }
    MOS6510_INLINE void zp_store(unsigned a, uint8_t v)
    {
        monitor_watch_push_store_addr((WORD)a, MEM_SPACE_COMPUTER);
        zero_store((uint16_t)a, v);
    }
    MOS6510_INLINE uint8_t stack_read(uint8_t sp)
    {
        monitor_watch_push_load_addr((WORD)(0x100 | sp), MEM_SPACE_COMPUTER);
        return mem_stack_page[sp];
    }
    MOS6510_INLINE void stack_store(uint8_t sp, uint8_t v)
    {
        monitor_watch_push_store_addr((WORD)(0x100 | sp), MEM_SPACE_COMPUTER);
        mem_stack_page[sp] = v;
    }
    MOS6510_INLINE uint8_t fetch_read(uint32_t a) { return mem_read_nowatch((uint16_t)a); }
};

bool watching(void)
{
    return (monitor_mask[MEM_SPACE_COMPUTER] & MONITOR_MASK_WATCHPOINTS) != 0;
}

void interrupt_entry(cpu_regs_t &r, unsigned vector)
{
    if (watching()) {
        maincpu_watch_bind wb;
        mos6510_interrupt_entry(wb, r, vector);
    } else {
        maincpu_bind b;
        mos6510_interrupt_entry(b, r, vector);
    }
}

void take_nmi(interrupt_cpu_status_t *cs)
{
    if (monitor_mask[MEM_SPACE_COMPUTER] & MONITOR_MASK_STEP) {
        monitor_check_icount_interrupt();
    }
    cs->global_pending_int &= ~(unsigned)IK_NMI;
    if (cs->nmi_trap_func != nullptr) {
        cs->nmi_trap_func();
    }
}

// NMI, then IRQ when no NMI was taken; at most one per boundary.
void accept_interrupts(cpu_regs_t &r, unsigned pending)
{
    interrupt_cpu_status_t *cs = maincpu_int_status;
    maincpu_bind b;
    if (pending & IK_NMI) {
        unsigned info = *cs->last_opcode_info_ptr;
        if (info & OPINFO_BREAK) {
            // BRK chose its vector in its fifth cycle, three before this boundary: an NMI seen
            // by then finishes the BRK as an NMI, with the pushed bytes as they are (B stays set
            // on the stack). A later NMI is not polled at the end of BRK and waits for one more
            // instruction. The nmi program of the Lorenz suite checks both.
            if (maincpu_clk >= cs->nmi_clk + 4) {
                take_nmi(cs);
                unsigned hi = b.read(NMI_VECTOR + 1);
                unsigned lo = b.read(NMI_VECTOR);
                r.pc = (hi << 8) | lo;
                b.jump(r.pc);
                last_opcode_info = 0;
                return;
            }
        } else {
            CLOCK delay = (info & OPINFO_DELAYS_INTERRUPT) ? 3 : 2;
            if (maincpu_clk >= cs->nmi_clk + delay) {
                take_nmi(cs);
                interrupt_entry(r, NMI_VECTOR);
                return;
            }
        }
    }
    if (!(pending & (IK_IRQ | IK_IRQPEND))) {
        return;
    }
    if ((r.p & P_INTERRUPT) && !(last_opcode_info & OPINFO_DISABLES_IRQ)) {
        return;
    }
    CLOCK delay = (last_opcode_info & OPINFO_DELAYS_INTERRUPT) ? 3 : 2;
    if (maincpu_clk < cs->irq_clk + delay) {
        return;
    }
    if (last_opcode_info & OPINFO_ENABLES_IRQ) {
        // The instruction after CLI runs first; the latch keeps the IRQ seen until then.
        cs->global_pending_int |= IK_IRQPEND;
        return;
    }
    if (monitor_mask[MEM_SPACE_COMPUTER] & MONITOR_MASK_STEP) {
        monitor_check_icount_interrupt();
    }
    cs->global_pending_int &= ~(unsigned)IK_IRQPEND;
    cs->irq_pending_clk = CLOCK_MAX;
    interrupt_entry(r, IRQ_VECTOR);
}

void monitor_checks(cpu_regs_t &r)
{
    caller_space = MEM_SPACE_COMPUTER;
    if (monitor_force_import(MEM_SPACE_COMPUTER)) {
        import_regs(r);
    }
    if (monitor_mask[MEM_SPACE_COMPUTER] == 0) {
        return;
    }
    maincpu_regs = r;
    // A step typed at a breakpoint counts from the instruction the breakpoint stopped before.
    bool stopped = false;
    if (monitor_mask[MEM_SPACE_COMPUTER] & MONITOR_MASK_BREAKPOINTS) {
        if (monitor_breakpoint_check_checkpoint(MEM_SPACE_COMPUTER, r.pc & 0xffff, breakpoints[MEM_SPACE_COMPUTER])) {
            stopped = true;
            monitor_startup();
            import_regs(r);
        }
    }
    if (!stopped && (monitor_mask[MEM_SPACE_COMPUTER] & MONITOR_MASK_STEP)) {
        monitor_check_icount((WORD)r.pc);
        import_regs(r);
    }
    if (monitor_mask[MEM_SPACE_COMPUTER] & MONITOR_MASK_WATCHPOINTS) {
        monitor_check_watchpoints((WORD)r.pc);
        import_regs(r);
    }
}

// Everything a boundary with pending kinds does, in the loop's fixed order.
void handle_pending(cpu_regs_t &r, unsigned s)
{
    interrupt_cpu_status_t *cs = maincpu_int_status;
    if (s & (IK_NMI | IK_IRQ | IK_IRQPEND)) {
        accept_interrupts(r, s);
    }
    bool reset = (s & IK_RESET) != 0;
    if (s & IK_TRAP) {
        maincpu_regs = r;
        interrupt_do_trap(cs, (WORD)r.pc);
        import_regs(r);
        reset = reset || (cs->global_pending_int & IK_RESET);
    }
    if (reset) {
        do_reset(r);
    }
    if (s & IK_MONITOR) {
        monitor_checks(r);
    }
    if (s & IK_DMA) {
        maincpu_regs = r;
        interrupt_ack_dma(cs);
        import_regs(r);
    }
    if ((cs->global_pending_int & (IK_IRQPEND | IK_IRQ)) == IK_IRQPEND) {
        cs->global_pending_int &= ~(unsigned)IK_IRQPEND;
    }
    alarm_context_run_due(maincpu_alarm_context, &maincpu_clk);
}

// One pass per instruction; the usual pass (nothing pending) is due alarms, latch check, fetch.
template <class Stop> void run(cpu_regs_t &r, Stop stop)
{
    maincpu_bind b;
    interrupt_cpu_status_t *cs = maincpu_int_status;
    for (;;) {
        alarm_context_run_due(maincpu_alarm_context, &maincpu_clk);
        if ((cs->global_pending_int & (IK_IRQPEND | IK_IRQ)) == IK_IRQPEND && maincpu_clk >= cs->irq_pending_clk) {
            cs->global_pending_int &= ~(unsigned)IK_IRQPEND;
            cs->irq_pending_clk = CLOCK_MAX;
        }
        unsigned s = cs->global_pending_int;
        if (s != 0) {
            handle_pending(r, s);
            if (watching()) {
                reg_pc = r.pc;
                if (stop(r)) {
                    return;
                }
                maincpu_watch_bind wb;
                mos6510_execute(wb, r);
                continue;
            }
        }
        reg_pc = r.pc;
        if (stop(r)) {
            return;
        }
        mos6510_execute(b, r);
    }
}

void start(cpu_regs_t &r)
{
    mem_set_bank_pointer(&fetch_base, &fetch_limit);
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    r = cpu_regs_t{};
    fetch_base = nullptr;
    fetch_limit = 0;
}

} // namespace

const int maincpu_opcode_write_cycles[256] = {
#define ROW(n) write_cycles_tab.v[n], write_cycles_tab.v[n + 1], write_cycles_tab.v[n + 2], write_cycles_tab.v[n + 3]
    ROW(0x00), ROW(0x04), ROW(0x08), ROW(0x0c), ROW(0x10), ROW(0x14), ROW(0x18), ROW(0x1c),
    ROW(0x20), ROW(0x24), ROW(0x28), ROW(0x2c), ROW(0x30), ROW(0x34), ROW(0x38), ROW(0x3c),
    ROW(0x40), ROW(0x44), ROW(0x48), ROW(0x4c), ROW(0x50), ROW(0x54), ROW(0x58), ROW(0x5c),
    ROW(0x60), ROW(0x64), ROW(0x68), ROW(0x6c), ROW(0x70), ROW(0x74), ROW(0x78), ROW(0x7c),
    ROW(0x80), ROW(0x84), ROW(0x88), ROW(0x8c), ROW(0x90), ROW(0x94), ROW(0x98), ROW(0x9c),
    ROW(0xa0), ROW(0xa4), ROW(0xa8), ROW(0xac), ROW(0xb0), ROW(0xb4), ROW(0xb8), ROW(0xbc),
    ROW(0xc0), ROW(0xc4), ROW(0xc8), ROW(0xcc), ROW(0xd0), ROW(0xd4), ROW(0xd8), ROW(0xdc),
    ROW(0xe0), ROW(0xe4), ROW(0xe8), ROW(0xec), ROW(0xf0), ROW(0xf4), ROW(0xf8), ROW(0xfc),
#undef ROW
};

interrupt_cpu_status_t *maincpu_early_init(void)
{
    maincpu_int_status = interrupt_cpu_status_new();
    return maincpu_int_status;
}

void maincpu_init(void)
{
    if (maincpu_int_status == nullptr) {
        maincpu_early_init(); // a start-up that skipped the early step still gets a record
    }
    interrupt_cpu_status_init(maincpu_int_status, &last_opcode_info);
}

void maincpu_shutdown(void)
{
    interrupt_cpu_status_destroy(maincpu_int_status);
    maincpu_int_status = nullptr;
}

monitor_interface_t *maincpu_monitor_interface_get(void)
{
    monitor_interface_t *m = maincpu_monitor_interface;
    m->cpu_regs = &maincpu_regs;
    m->cpu_regs_2 = nullptr;
    m->cpu_regs_3 = nullptr;
    m->int_status = maincpu_int_status;
    m->clk = &maincpu_clk;
    m->current_bank = 0;
    m->mem_bank_list = mem_bank_list;
    m->mem_bank_from_name = mem_bank_from_name;
    m->mem_bank_read = mem_bank_read;
    m->mem_bank_peek = mem_bank_peek;
    m->mem_bank_write = mem_bank_write;
    m->mem_ioreg_list_get = mem_ioreg_list_get;
    m->toggle_watchpoints_func = mem_toggle_watchpoints;
    m->set_bank_base = nullptr;
    m->get_line_cycle = machine_get_line_cycle;
    return m;
}

void maincpu_mainloop(void)
{
    cpu_regs_t r;
    start(r);
    run(r, [](const cpu_regs_t &) { return false; });
}

void maincpu_mainloop_start(void)
{
    cpu_regs_t r;
    start(r);
    maincpu_regs = r;
}

void maincpu_mainloop_run(int (*stop)(void *data), void *data)
{
    cpu_regs_t r;
    import_regs(r);
    run(r, [stop, data](const cpu_regs_t &regs) {
        maincpu_regs = regs;
        return stop(data) != 0;
    });
    maincpu_regs = r;
}

// "MAINCPU" 1.1: clock, registers, folded status, flags word, then the interrupt state.
int maincpu_snapshot_write_module(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, "MAINCPU", 1, 1);
    if (m == nullptr) {
        return -1;
    }
    const cpu_regs_t &r = maincpu_regs;
    if (snapshot_module_write_dword(m, maincpu_clk) < 0 || snapshot_module_write_byte(m, r.a) < 0
        || snapshot_module_write_byte(m, r.x) < 0 || snapshot_module_write_byte(m, r.y) < 0
        || snapshot_module_write_byte(m, r.sp) < 0 || snapshot_module_write_word(m, (WORD)r.pc) < 0
        || snapshot_module_write_byte(m, mos6510_get_status(&r)) < 0
        || snapshot_module_write_dword(m, last_opcode_info) < 0
        || interrupt_write_snapshot(maincpu_int_status, m) < 0
        || interrupt_write_new_snapshot(maincpu_int_status, m) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

// The CPU's fields are applied only once all of them were read.
int maincpu_snapshot_read_module(snapshot_t *s)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, "MAINCPU", &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    DWORD clk, info;
    BYTE a, x, y, sp, status;
    WORD pc;
    if (snapshot_module_read_dword(m, &clk) < 0 || snapshot_module_read_byte(m, &a) < 0
        || snapshot_module_read_byte(m, &x) < 0 || snapshot_module_read_byte(m, &y) < 0
        || snapshot_module_read_byte(m, &sp) < 0 || snapshot_module_read_word(m, &pc) < 0
        || snapshot_module_read_byte(m, &status) < 0 || snapshot_module_read_dword(m, &info) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // The interrupt state is read into a copy with its own source table, so that a short module
    // leaves the CPU and its interrupt lines as they were.
    interrupt_cpu_status_t ints = *maincpu_int_status;
    std::vector<int> pending(ints.num_ints);
    ints.pending_int = pending.data();
    if (interrupt_read_snapshot(&ints, m) < 0 || interrupt_read_new_snapshot(&ints, m) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    std::copy(pending.begin(), pending.end(), maincpu_int_status->pending_int);
    ints.pending_int = maincpu_int_status->pending_int;
    *maincpu_int_status = ints;

    maincpu_rmw_flag = 0;
    maincpu_clk = clk;
    maincpu_regs.a = a;
    maincpu_regs.x = x;
    maincpu_regs.y = y;
    maincpu_regs.sp = sp;
    maincpu_regs.pc = pc;
    mos6510_set_status(&maincpu_regs, status);
    last_opcode_info = info;
    return snapshot_module_close(m);
}
