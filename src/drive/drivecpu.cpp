// The drive CPUs. Each unit runs the shared interpreter on its own clock, page tables and
// interrupt record, only when the computer's side catches it up: elapsed computer cycles become
// drive cycles through a 16.16 fixed-point factor, so a 1 or 2 MHz drive keeps its rate against
// a PAL or NTSC computer. Checked by tests/drive/test_drivecpu*.cpp with the 1541 DOS ROM.

#include "drive/drivecpu.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "c64/c64fanout.h"
#include "core/6510core.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/monitor_interface.h"
#include "drive/drivemem.h"
#include "frame/lib.h"
#include "frame/log.h"

// Keeps the drives in step with the computer by turning a computer clock value into a stop clock
// and running instructions up to it. drivecpu_execute moves stop_clk forward, and run works
// towards it through drive_bind, which links the shared interpreter to a unit's page tables,
// stack, clock and byte-ready line. Interrupts, resets, traps and monitor requests arrive as flags
// in the interrupt record and are dealt with between instructions. A unit needs
// drivecpu_setup_context first, then drivecpu_early_init_all, which creates the clock guard that
// drive_overflow_init hooks into.
DWORD drivesync_factor_base = 0;

namespace {

constexpr unsigned NMI_VECTOR = 0xfffa;
constexpr unsigned RESET_VECTOR = 0xfffc;
constexpr unsigned IRQ_VECTOR = 0xfffe;

// Leaves 0x100000 cycles below the 32-bit wrap, so the guard can pull the drive clock back before
// it overflows.
constexpr CLOCK DRIVE_CLK_GUARD_LIMIT = 0xfff00000U;
constexpr CLOCK CATCHUP_CHUNK = 10000;
constexpr CLOCK SKIP_GAP = 0x1000000;
constexpr CLOCK SKIP_MIN_DRIVE_CLK = 934640;

// Only the first 2 KB of RAM is fetched directly; the RAM limit keeps the three bytes of an
// instruction inside it.
constexpr int RAM_FETCH_LIMIT = 0x07fd;
// The three bytes of an instruction at $FFFD end at $FFFF, the last byte of the ROM image.
constexpr int ROM_FETCH_LIMIT = 0xfffd;

constexpr unsigned JAM_CONTINUE_PC = 0xeaa0;

// Supplies the text for the %s in the message that drive_bind::jam shows; types not listed share
// the default name.
const char *jam_name(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541: return "  1541";
    case DRIVE_TYPE_1541II: return "1541-II";
    case DRIVE_TYPE_1551: return "  1551";
    case DRIVE_TYPE_1570: return "  1570";
    case DRIVE_TYPE_1571: return "  1571";
    case DRIVE_TYPE_1571CR: return "  1571CR";
    case DRIVE_TYPE_1581: return "  1581";
    case DRIVE_TYPE_2031: return "  2031";
    case DRIVE_TYPE_2040: return "  2040";
    case DRIVE_TYPE_3040: return "  3040";
    case DRIVE_TYPE_4040: return "  4040";
    case DRIVE_TYPE_1001: return "  1001";
    case DRIVE_TYPE_8050: return "  8050";
    case DRIVE_TYPE_8250: return "  8250";
    default: return "  Drive";
    }
}

// The dual drives and the 1001 keep RIOT RAM and the RIOTs below $0800, so their fetches there
// go through the tables.
bool ram_fetch_allowed(int type)
{
    switch (type) {
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return false;
    default:
        return true;
    }
}

// The direct ROM fetch starts above any RAM expansion mapped over the ROM, so code copied into
// expansion RAM runs its own bytes.
uint32_t rom_fetch_start(const drive_t *drive)
{
    uint32_t start = drive->rom_start < 0x8000 ? 0x8000 : drive->rom_start;
    if (drive->type == DRIVE_TYPE_1001) {
        // 0x20000 lies above any 16-bit address, so the ROM test in fetch_rule::apply fails and
        // fetches go through the page tables.
        return 0x20000;  // never
    }
    // The two expansion tests build on each other: with both enabled, a start of $8000 moves to
    // $A000 and then to $C000. With only the second enabled it goes straight to $C000, which also
    // sends $8000-$9FFF through the tables.
    if (drive_check_expansion8000(drive->type) && drive->drive_ram_expand_enabled[DRIVE_RAM_8000] && start < 0xa000) {
        start = 0xa000;
    }
    if (drive_check_expansionA000(drive->type) && drive->drive_ram_expand_enabled[DRIVE_RAM_A000] && start < 0xc000) {
        start = 0xc000;
    }
    return start;
}

// The fetch-bank rule, with its inputs worked out once per catch-up.
struct fetch_rule {
    // Copies taken when the rule is built. A change of drive type or RAM expansion during a run
    // reaches the fetches only when a new rule is built, at the next run or through refresh_bank.
    BYTE *ram_base;
    int ram_limit;
    BYTE *rom_base;
    uint32_t rom_from;

    explicit fetch_rule(drive_context_t *drv)
    {
        drive_t *drive = drv->drive;
        bool ram = ram_fetch_allowed(drive->type);
        ram_base = ram ? drv->cpud->drive_ram : nullptr;
        ram_limit = ram ? RAM_FETCH_LIMIT : -1;
        // Indexed by drive address ($8000 up); formed as an address, not as an index below the array.
        rom_base = reinterpret_cast<BYTE *>(reinterpret_cast<uintptr_t>(drive->rom) - 0x8000);
        rom_from = rom_fetch_start(drive);
    }

    // Picks the memory that instruction bytes come from for a new program counter. A null base
    // with limit -1 means no direct fetch, so the bytes are read through the page tables instead.
    MOS6510_INLINE void apply(drivecpu_context_t *cpu, uint32_t addr) const
    {
        // A program counter that ran past the top wraps for this choice: $10005 is treated as
        // $0005 and selects RAM.
        if (addr > 0xffff) {
            addr &= 0xffff;
        }
        // Covers all of $0000-$1FFF, but the limit of $07FD still sends code from $07FE upwards
        // through the tables.
        if (addr < 0x2000) {
            cpu->d_bank_base = ram_base;
            cpu->d_bank_limit = ram_limit;
        } else if (addr >= rom_from) {
            cpu->d_bank_base = rom_base;
            cpu->d_bank_limit = ROM_FETCH_LIMIT;
        } else {
            cpu->d_bank_base = nullptr;
            cpu->d_bank_limit = -1;
        }
    }
};

// Builds a rule for one use, for callers outside a run that have no drive_bind at hand.
void refresh_bank(drive_context_t *drv, uint32_t pc)
{
    fetch_rule(drv).apply(drv->cpu, pc);
}

// What the interpreter sees of one drive. It holds pointers and the fetch rule but no CPU state of
// its own, so a second bind made for the same unit works on the same clock, stack and interrupt
// record.
struct drive_bind {
    drive_context_t *drv;
    drivecpu_context_t *cpu;
    drivecpu_memory_t *mem;
    drive_t *drive;
    CLOCK *clkp;
    fetch_rule rule;

    explicit drive_bind(drive_context_t *d)
        : drv(d), cpu(d->cpu), mem(d->cpud), drive(d->drive), clkp(d->clk_ptr), rule(d)
    {
    }

    MOS6510_INLINE uint8_t read(uint32_t a) { return mem->read_func[a >> 8](drv, (WORD)a); }
    MOS6510_INLINE void store(uint16_t a, uint8_t v) { mem->store_func[a >> 8](drv, a, v); }
    MOS6510_INLINE uint8_t zp_read(unsigned a) { return mem->read_func[0](drv, (WORD)a); }
    MOS6510_INLINE void zp_store(unsigned a, uint8_t v) { mem->store_func[0](drv, (WORD)a, v); }
    // Stack accesses go straight to the stack page and skip the page tables, so watching table
    // rows would miss them; drive_watch_bind reports them itself.
    MOS6510_INLINE uint8_t stack_read(uint8_t sp) { return cpu->stack_page[sp]; }
    MOS6510_INLINE void stack_store(uint8_t sp, uint8_t v) { cpu->stack_page[sp] = v; }
    MOS6510_INLINE uint8_t fetch_read(uint32_t a) { return read(a); }
    MOS6510_INLINE CLOCK &clk() { return *clkp; }
    MOS6510_INLINE int &rmw_flag() { return cpu->rmw_flag; }
    MOS6510_INLINE unsigned &opinfo() { return cpu->last_opcode_info; }
    MOS6510_INLINE uint8_t *fetch_base() { return cpu->d_bank_base; }
    MOS6510_INLINE int fetch_limit() { return cpu->d_bank_limit; }
    // Has to follow any change of the program counter made outside the interpreter, or the next
    // fetch would use the bank of the old address.
    MOS6510_INLINE void jump(uint32_t a) { rule.apply(cpu, a); }
    MOS6510_INLINE void brk_export(const cpu_regs_t &r) { cpu->cpu_regs = r; }
    int trap_opcode(cpu_regs_t &r);
    void jam(cpu_regs_t &r);
    // V follows the byte-ready line: it is set while a completed byte waits, and an instruction
    // that clears V also takes the waiting byte.
    MOS6510_INLINE void so_sync(cpu_regs_t &r)
    {
        // The disk is turned up to the present first, so a byte completed since the last look is
        // counted before the edge is tested.
        rotation_rotate_disk(drive);
        if (drive->byte_ready_edge) {
            r.p |= P_OVERFLOW;
        }
    }
    MOS6510_INLINE void so_clear()
    {
        // Turning the disk before clearing means a byte that completed up to this moment is taken
        // too and does not show up as a new edge afterwards.
        rotation_rotate_disk(drive);
        drive->byte_ready_edge = 0;
    }
    MOS6510_INLINE void end_of_instruction() { cpu->int_status->num_dma_per_opcode = 0; }

    // Idling method 2: nothing happens in the idle loop until the next alarm or the end of this
    // catch-up, so the clock goes straight there.
    void idle_skip()
    {
        if (drive->idling_method != DRIVE_IDLE_TRAP_IDLE) {
            return;
        }
        CLOCK next = alarm_context_next_pending_clk(cpu->alarm_context);
        // Takes the nearer of the two: at clock 1000 with an alarm at 1200 and the stop clock at
        // 1500 the drive goes to 1200, and run then serves the alarm before the next instruction.
        // The clock is never moved backwards.
        CLOCK target = next < cpu->stop_clk ? next : cpu->stop_clk;
        if (target > *clkp) {
            *clkp = target;
        }
    }
};

// While the monitor watches: the stack reports its accesses like the watching page rows, and
// fetches bypass those rows, so a report never depends on where the code runs.
struct drive_watch_bind : drive_bind {
    using drive_bind::drive_bind;
    // These members hide those of drive_bind and are not virtual, so they work only where the
    // interpreter is handed a drive_watch_bind itself; through a drive_bind reference the plain
    // versions would run.
    MOS6510_INLINE uint8_t stack_read(uint8_t sp)
    {
        monitor_watch_push_load_addr((WORD)(0x100 | sp), cpu->monspace);
        return cpu->stack_page[sp];
    }
    MOS6510_INLINE void stack_store(uint8_t sp, uint8_t v)
    {
        monitor_watch_push_store_addr((WORD)(0x100 | sp), cpu->monspace);
        cpu->stack_page[sp] = v;
    }
    MOS6510_INLINE uint8_t fetch_read(uint32_t a) { return mem->read_func_nowatch[a >> 8](drv, (WORD)a); }
};

// Tests the watchpoint bit of this drive's own monitor space, so watching one drive does not slow
// the others.
bool watching(const drive_bind &b)
{
    return (monitor_mask[b.cpu->monspace] & MONITOR_MASK_WATCHPOINTS) != 0;
}

// Makes a watching bind for the entry when needed, so that the pushes of an interrupt are reported
// like other stack accesses.
void interrupt_entry(drive_bind &b, cpu_regs_t &r, unsigned vector)
{
    if (watching(b)) {
        drive_watch_bind wb(b.drv);
        mos6510_interrupt_entry(wb, r, vector);
    } else {
        mos6510_interrupt_entry(b, r, vector);
    }
}

// Handles the opcodes patched into the idle loops. Returns 0 when the address and drive type match
// a known patch, with the program counter moved on, and -1 when the opcode is a genuine one for
// the interpreter to deal with.
int drive_bind::trap_opcode(cpu_regs_t &r)
{
    unsigned pc = r.pc & 0xffff;
    int type = drive->type;
    // The jump to $EBFF is made for every idling method; idle_skip alone decides whether time is
    // skipped as well.
    if (pc == 0xec9b && (type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II)) {
        r.pc = 0xebff;
        idle_skip();
        return 0;
    }
    if (pc == 0xead9 && type == DRIVE_TYPE_1551) {
        r.pc = 0xeabd;
        idle_skip();
        return 0;
    }
    if (pc == 0xdaee && type == DRIVE_TYPE_1581) {
        r.pc = 0xdaf6;
        return 0;
    }
    return -1;
}

// Exports the registers before asking, because the monitor works on cpu_regs and not on the
// interpreter's copy.
void drive_bind::jam(cpu_regs_t &r)
{
    cpu->cpu_regs = r;
    switch (machine_jam("%s CPU: JAM at $%04X  ", jam_name(drive->type), (unsigned)(r.pc & 0xffff))) {
    case JAM_RESET:
        // The program counter leaves the jamming opcode at once, so the CPU does not jam again
        // before the requested reset is served.
        r.pc = JAM_CONTINUE_PC;
        jump(r.pc);
        machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
        break;
    case JAM_POWER_UP:
        r.pc = JAM_CONTINUE_PC;
        jump(r.pc);
        machine_trigger_reset(MACHINE_RESET_MODE_HARD);
        break;
    case JAM_MONITOR:
        caller_space = cpu->monspace;
        monitor_startup();
        // The user may have changed registers in the monitor, so they are read back and the fetch
        // bank is chosen again.
        r = cpu->cpu_regs;
        jump(r.pc);
        break;
    default:
        *clkp += 1;
        break;
    }
}

// Takes the exported registers back after a trap or the monitor and selects the bank for their
// program counter, which may have moved to other memory.
void import_regs(drive_bind &b, cpu_regs_t &r)
{
    r = b.cpu->cpu_regs;
    b.jump(r.pc);
}

// Takes at most one interrupt per call, NMI before IRQ. An IRQ passed over for an NMI stays
// pending and is looked at again before a later instruction.
void accept_interrupts(drive_bind &b, cpu_regs_t &r, unsigned pending)
{
    interrupt_cpu_status_t *cs = b.cpu->int_status;
    CLOCK clk = *b.clkp;
    unsigned info = b.cpu->last_opcode_info;
    // An interrupt must have been raised for two cycles before it is taken, or three after an
    // opcode that delays it: raised at clock 1000, it is accepted from 1002 or 1003.
    CLOCK delay = (info & OPINFO_DELAYS_INTERRUPT) ? 3 : 2;
    int monspace = b.cpu->monspace;
    if ((pending & IK_NMI) && clk >= cs->nmi_clk + delay) {
        if (monitor_mask[monspace] & MONITOR_MASK_STEP) {
            monitor_check_icount_interrupt();
        }
        // The NMI is an edge, so its flag is used up on entry; otherwise the same edge would enter
        // the handler again.
        cs->global_pending_int &= ~(unsigned)IK_NMI;
        if (cs->nmi_trap_func != nullptr) {
            cs->nmi_trap_func();
        }
        interrupt_entry(b, r, NMI_VECTOR);
        return;
    }
    if (!(pending & (IK_IRQ | IK_IRQPEND))) {
        return;
    }
    if ((r.p & P_INTERRUPT) && !(info & OPINFO_DISABLES_IRQ)) {
        return;
    }
    if (clk < cs->irq_clk + delay) {
        return;
    }
    if (info & OPINFO_ENABLES_IRQ) {
        cs->global_pending_int |= IK_IRQPEND;
        return;
    }
    if (monitor_mask[monspace] & MONITOR_MASK_STEP) {
        monitor_check_icount_interrupt();
    }
    cs->global_pending_int &= ~(unsigned)IK_IRQPEND;
    cs->irq_pending_clk = CLOCK_MAX;
    interrupt_entry(b, r, IRQ_VECTOR);
}

// Carries out a reset that was requested earlier through the interrupt record. The chips and the
// rotation are reset before the start address is read from the vector through the page tables.
void do_reset(drive_bind &b, cpu_regs_t &r)
{
    interrupt_cpu_status_t *cs = b.cpu->int_status;
    interrupt_ack_reset(cs);
    log_message(b.drive->log, "RESET.");
    // Resetting the interrupt record clears its pending flags, so the monitor request is noted
    // first and raised again below; otherwise a reset would silently switch off breakpoints.
    int monitor = (cs->global_pending_int & IK_MONITOR) != 0;
    interrupt_cpu_status_reset(cs);
    *b.clkp = 6;
    rotation_reset(b.drive);
    machine_drive_reset(b.drv);
    if (monitor) {
        interrupt_monitor_trap_on(cs);
    }
    unsigned hi = b.read(RESET_VECTOR + 1);
    unsigned lo = b.read(RESET_VECTOR);
    r.pc = (hi << 8) | lo;
    b.jump(r.pc);
}

// Serves the monitor before an instruction. Registers are exported before each call and imported
// after it, and the mask is read afresh for each kind of check, because the user may change both
// while the monitor is open.
void monitor_checks(drive_bind &b, cpu_regs_t &r)
{
    int space = b.cpu->monspace;
    caller_space = space;
    b.cpu->cpu_regs = r;
    if (monitor_force_import(space)) {
        import_regs(b, r);
    }
    if (monitor_mask[space] == 0) {
        return;
    }
    // A step typed at a breakpoint counts from the instruction the breakpoint stopped before.
    bool stopped = false;
    if (monitor_mask[space] & MONITOR_MASK_BREAKPOINTS) {
        if (monitor_breakpoint_check_checkpoint(space, r.pc & 0xffff, breakpoints[space])) {
            stopped = true;
            monitor_startup();
            import_regs(b, r);
        }
    }
    if (!stopped && (monitor_mask[space] & MONITOR_MASK_STEP)) {
        b.cpu->cpu_regs = r;
        monitor_check_icount((WORD)r.pc);
        import_regs(b, r);
    }
    if (monitor_mask[space] & MONITOR_MASK_WATCHPOINTS) {
        b.cpu->cpu_regs = r;
        monitor_check_watchpoints((WORD)r.pc);
        import_regs(b, r);
    }
}

// Serves the flags seen at the start of the pass in a fixed order: interrupts, trap, reset,
// monitor, DMA. The monitor comes after interrupt entry and reset, so a breakpoint on the first
// instruction of a handler or of the reset code is seen.
void handle_pending(drive_bind &b, cpu_regs_t &r, unsigned s)
{
    interrupt_cpu_status_t *cs = b.cpu->int_status;
    if (s & (IK_NMI | IK_IRQ | IK_IRQPEND)) {
        accept_interrupts(b, r, s);
    }
    bool reset = (s & IK_RESET) != 0;
    if (s & IK_TRAP) {
        b.cpu->cpu_regs = r;
        interrupt_do_trap(cs, (WORD)r.pc);
        import_regs(b, r);
        // A trap may itself ask for a reset, which is then served in this same pass, so the live
        // flags are checked as well as the earlier copy.
        reset = reset || (cs->global_pending_int & IK_RESET);
    }
    if (reset) {
        do_reset(b, r);
    }
    // Reads the live flags because do_reset clears and restores the monitor request.
    if (cs->global_pending_int & IK_MONITOR) {
        monitor_checks(b, r);
    }
    if (cs->global_pending_int & IK_DMA) {
        interrupt_ack_dma(cs);
        b.jump(r.pc);
    }
    // The line was released and the remembered request has had its chance above, so it is dropped
    // here.
    if ((cs->global_pending_int & (IK_IRQPEND | IK_IRQ)) == IK_IRQPEND) {
        cs->global_pending_int &= ~(unsigned)IK_IRQPEND;
    }
    // Interrupt entry takes cycles, so alarms that fell due meanwhile run before the next
    // instruction.
    alarm_context_run_due(b.cpu->alarm_context, b.clkp);
}

// Instructions until the drive clock reaches the stop clock.
void run(drive_context_t *drv)
{
    drive_bind b(drv);
    drivecpu_context_t *cpu = drv->cpu;
    interrupt_cpu_status_t *cs = cpu->int_status;
    alarm_context_t *alarms = cpu->alarm_context;
    CLOCK *clk = drv->clk_ptr;
    cpu_regs_t r = cpu->cpu_regs;
    // The signed difference gives the right order even across a wrap, as long as the clocks are
    // less than 2^31 apart. The last instruction may overshoot; stop_clk is an absolute time, so
    // the next catch-up runs that much less.
    while ((int32_t)(*clk - cpu->stop_clk) < 0) {
        alarm_context_run_due(alarms, clk);
        // With the line already released, a remembered IRQ lasts only until irq_pending_clk and is
        // then forgotten.
        if ((cs->global_pending_int & (IK_IRQPEND | IK_IRQ)) == IK_IRQPEND && *clk >= cs->irq_pending_clk) {
            cs->global_pending_int &= ~(unsigned)IK_IRQPEND;
            cs->irq_pending_clk = CLOCK_MAX;
        }
        unsigned s = cs->global_pending_int;
        if (s != 0) {
            handle_pending(b, r, s);
            // Checked only when some flag is pending, so the watchpoint mask alone does not select
            // the watching interpreter; the monitor request in the interrupt record must be set
            // too.
            if (watching(b)) {
                drive_watch_bind wb(drv);
                mos6510_execute(wb, r);
                continue;
            }
        }
        mos6510_execute(b, r);
    }
    // During the run the registers live in a local copy; code outside sees them only after this or
    // one of the exports above.
    cpu->cpu_regs = r;
}

// The bank number is ignored: the monitor sees the drive's memory as the page tables map it now,
// chip registers included.
BYTE monitor_bank_read(int bank, WORD addr, void *context)
{
    (void)bank;
    drive_context_t *drv = (drive_context_t *)context;
    return drv->cpud->read_func[addr >> 8](drv, addr);
}

void monitor_bank_write(int bank, WORD addr, BYTE byte, void *context)
{
    (void)bank;
    drive_context_t *drv = (drive_context_t *)context;
    drv->cpud->store_func[addr >> 8](drv, addr, byte);
}

// Shifts this unit's stored drive times down by the amount taken off its clock. last_clk is left
// alone because it counts computer cycles; drivecpu_prevent_clk_overflow_all adjusts that one.
void clk_overflow_callback(CLOCK sub, void *data)
{
    unsigned int dnr = (unsigned int)(uintptr_t)data;
    drive_context_t *drv = drive_context[dnr];
    drive_t *drive = drv->drive;
    // The disk is brought up to date before the rotation's own stored times are shifted.
    rotation_rotate_disk(drive);
    rotation_overflow_callback(sub, dnr);
    for (CLOCK *c : { &drive->attach_clk, &drive->detach_clk, &drive->attach_detach_clk, &drive->led_last_change_clk,
                      &drive->led_last_uiupdate_clk }) {
        // Zero marks a time that is not set; subtracting from it would wrap to a huge clock value.
        if (*c != 0) {
            *c -= sub;
        }
    }
    drv->cpu->stop_clk -= sub;
    alarm_context_time_warp(drv->cpu->alarm_context, sub, -1);
    interrupt_cpu_status_time_warp(drv->cpu->int_status, sub, -1);
}

}  // namespace

// Allocates the CPU record, the memory tables and the line operations for one unit. The alarm
// context and clock guard stay null from the zeroed allocation until drivecpu_early_init_all, so
// the drive must not run before then.
void drivecpu_setup_context(drive_context_t *drv)
{
    drivecpu_context_t *cpu = (drivecpu_context_t *)lib_calloc(1, sizeof(drivecpu_context_t));
    drv->cpu = cpu;
    drv->cpud = (drivecpu_memory_t *)lib_calloc(1, sizeof(drivecpu_memory_t));
    drv->func = (ieee_line_ops_t *)lib_calloc(1, sizeof(ieee_line_ops_t));

    cpu->int_status = interrupt_cpu_status_new();
    // The interrupt record keeps a pointer to last_opcode_info, so the CPU record must stay at
    // this address as long as the record is in use.
    interrupt_cpu_status_init(cpu->int_status, &cpu->last_opcode_info);
    cpu->d_bank_base = nullptr;
    cpu->d_bank_limit = -1;
    cpu->rmw_flag = 0;
    cpu->stack_page = nullptr;
    cpu->snap_module_name = lib_msprintf("DRIVECPU%d", drv->mynumber);
    cpu->identification_string = lib_msprintf("DRIVE#%d", drv->mynumber + 8);
    cpu->monspace = monitor_diskspace_mem(drv->mynumber);

    monitor_interface_t *mi = monitor_interface_new();
    cpu->monitor_interface = mi;
    mi->cpu_regs = &cpu->cpu_regs;
    mi->cpu_regs_2 = nullptr;
    mi->cpu_regs_3 = nullptr;
    mi->int_status = cpu->int_status;
    mi->clk = drv->clk_ptr;
    mi->current_bank = 0;
    mi->mem_bank_list = nullptr;
    mi->mem_bank_from_name = nullptr;
    mi->mem_bank_read = monitor_bank_read;
    mi->mem_bank_peek = monitor_bank_read;  // a peek has a read's side effects
    mi->mem_bank_write = monitor_bank_write;
    mi->mem_ioreg_list_get = drivemem_ioreg_list_get;
    mi->toggle_watchpoints_func = drivemem_toggle_watchpoints;
    mi->set_bank_base = drivecpu_set_bank_base;
    mi->get_line_cycle = nullptr;
    mi->context = drv;
}

void drivecpu_early_init_all(void)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        if (drv == nullptr) {
            continue;
        }
        drivecpu_context_t *cpu = drv->cpu;
        // The null tests keep an existing guard and alarm context when this is called again, along
        // with whatever is registered in them.
        if (cpu->clk_guard == nullptr) {
            cpu->clk_guard = clk_guard_new(drv->clk_ptr, DRIVE_CLK_GUARD_LIMIT);
        }
        if (cpu->alarm_context == nullptr) {
            cpu->alarm_context = alarm_context_new(cpu->identification_string);
        }
        machine_drive_init(drv);
    }
}

void drivecpu_init(drive_context_t *drv, int type)
{
    drivemem_init(drv, (unsigned int)type);
    drivecpu_reset(drv);
}

// Sets the clocks back and only requests the reset; do_reset carries it out at the start of the
// next run.
void drivecpu_reset(drive_context_t *drv)
{
    drivecpu_context_t *cpu = drv->cpu;
    *drv->clk_ptr = 0;
    // Starting from the present computer time means that the drive owes no cycles from before the
    // reset.
    cpu->last_clk = maincpu_clk;
    cpu->last_exc_cycles = 0;
    cpu->stop_clk = 0;
    int monitor = (cpu->int_status->global_pending_int & IK_MONITOR) != 0;
    interrupt_cpu_status_reset(cpu->int_status);
    if (monitor) {
        interrupt_monitor_trap_on(cpu->int_status);
    }
    interrupt_trigger_reset(cpu->int_status, 0);
}

void drivecpu_trigger_reset(unsigned int dnr)
{
    if (dnr >= DRIVE_NUM || drive_context[dnr] == nullptr) {
        return;
    }
    // Requested for the cycle after the unit's present clock; numbers out of range and units
    // without a context are ignored.
    interrupt_trigger_reset(drive_context[dnr]->cpu->int_status, drive_clk[dnr] + 1);
}

void drivecpu_reset_clk(drive_context_t *drv)
{
    drv->cpu->last_clk = maincpu_clk;
    drv->cpu->stop_clk = 0;
    drv->cpu->last_exc_cycles = 0;
}

// A drive that fell far behind gives up the missed time instead of running it.
void drivecpu_wake_up(drive_context_t *drv)
{
    drivecpu_context_t *cpu = drv->cpu;
    // Both conditions must hold: at least 16,777,216 computer cycles behind, about 17 seconds on a
    // PAL machine, and a drive clock of 934640 or more. A drive that was reset recently therefore
    // still runs all its cycles.
    if (maincpu_clk - cpu->last_clk >= SKIP_GAP && *drv->clk_ptr >= SKIP_MIN_DRIVE_CLK) {
        log_message(drv->drive->log, "Skipping cycles.");
        cpu->last_clk = maincpu_clk;
    }
}

void drivecpu_sleep(drive_context_t *drv)
{
    (void)drv;
}

// Can be called again, since a null cpu pointer returns at once. The guard and the alarm context
// may be missing if drivecpu_early_init_all never ran.
void drivecpu_shutdown(drive_context_t *drv)
{
    drivecpu_context_t *cpu = drv->cpu;
    if (cpu == nullptr) {
        return;
    }
    if (cpu->alarm_context != nullptr) {
        alarm_context_destroy(cpu->alarm_context);
    }
    if (cpu->clk_guard != nullptr) {
        clk_guard_destroy(cpu->clk_guard);
    }
    monitor_interface_destroy(cpu->monitor_interface);
    interrupt_cpu_status_destroy(cpu->int_status);
    lib_free(cpu->snap_module_name);
    lib_free(cpu->identification_string);
    // The chips are shut down while drv->cpu and drv->func still point to live records.
    machine_drive_shutdown(drv);
    lib_free(drv->func);
    lib_free(drv->cpud);
    lib_free(cpu);
    drv->func = nullptr;
    drv->cpud = nullptr;
    drv->cpu = nullptr;
}

void drivecpu_execute(drive_context_t *drv, CLOCK clk_value)
{
    drivecpu_context_t *cpu = drv->cpu;
    drivecpu_wake_up(drv);

    // Chunks keep c x factor + fraction within 32 bits (a 2 MHz factor is about 2^17).
    if (cpu->last_clk < clk_value) {
        CLOCK n = clk_value - cpu->last_clk;
        DWORD factor = drv->cpud->sync_factor;
        while (n > 0) {
            CLOCK c = n > CATCHUP_CHUNK ? CATCHUP_CHUNK : n;
            // The upper 16 bits are whole drive cycles and the rest is carried over. With factor
            // 66517 and nothing carried, 63 computer cycles give 4190571, which is 63 drive cycles
            // and 61803 left; the next 63 give 64 cycles. Without the carry the drive would slowly
            // fall behind.
            DWORD t = c * factor + cpu->cycle_accum;
            cpu->stop_clk += t >> 16;
            cpu->cycle_accum = t & 0xffff;
            n -= c;
        }
    }

    run(drv);
    cpu->last_clk = clk_value;
}

// Disabled units are passed over and their last_clk stands still.
void drivecpu_execute_all(CLOCK clk_value)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        if (drv != nullptr && drv->drive->enable) {
            drivecpu_execute(drv, clk_value);
        }
    }
}

void drivecpu_prevent_clk_overflow_all(CLOCK sub)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        if (drv == nullptr) {
            continue;
        }
        drivecpu_context_t *cpu = drv->cpu;
        if (sub != 0) {
            if (drv->drive->enable) {
                // With last_clk below sub the subtraction would wrap, so the drives are first run
                // up to the computer's time. maincpu_clk has already been reduced here, so sub is
                // added back to get the old time.
                if (cpu->last_clk < sub) {
                    drivecpu_execute_all(maincpu_clk + sub);
                }
                cpu->last_clk -= sub;
            } else {
                // A disabled drive has nothing to catch up on, so it simply takes over the new
                // time.
                cpu->last_clk = maincpu_clk;
            }
        }
        if (cpu->clk_guard != nullptr) {
            clk_guard_prevent_overflow(cpu->clk_guard);
        }
    }
}

// Called by the monitor when the memory behind the program counter may have changed. It uses the
// exported registers, so these must be current.
void drivecpu_set_bank_base(void *context)
{
    drive_context_t *drv = (drive_context_t *)context;
    refresh_bank(drv, drv->cpu->cpu_regs.pc);
}

struct monitor_interface_s *drivecpu_monitor_interface_get(unsigned int dnr)
{
    if (dnr >= DRIVE_NUM || drive_context[dnr] == nullptr) {
        return nullptr;
    }
    return drive_context[dnr]->cpu->monitor_interface;
}

// Units without a guard are skipped, so this has to come after drivecpu_early_init_all.
void drive_overflow_init(void)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        if (drv != nullptr && drv->cpu->clk_guard != nullptr) {
            clk_guard_add_callback(drv->cpu->clk_guard, clk_overflow_callback, (void *)(uintptr_t)dnr);
        }
    }
}

void drive_set_machine_parameter(long cycles_per_sec)
{
    if (cycles_per_sec <= 0) {
        return;
    }
    // Drive cycles per computer cycle for a 1 MHz drive, in 16.16 fixed point: at 985248 cycles
    // per second this gives 66517, or about 1.015.
    drivesync_factor_base = (DWORD)std::floor(1000000.0 / (double)cycles_per_sec * 65536.0);
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        if (drive_context[dnr] != nullptr) {
            drivesync_factor(drive_context[dnr]);
        }
    }
}

// Stores only the frequency; drivesync_factor must follow before the drive's speed changes.
void drivesync_clock_frequency(int type, drive_t *drive)
{
    drive->clock_frequency = (type == DRIVE_TYPE_1551 || type == DRIVE_TYPE_1581) ? 2 : 1;
}

// A 2 MHz drive gets twice the base factor, for example 133034 instead of 66517.
void drivesync_factor(drive_context_t *drv)
{
    drv->cpud->sync_factor = drivesync_factor_base * (DWORD)drv->drive->clock_frequency;
}

void drivesync_set_1571(int new_sync, drive_context_t *drv)
{
    if (!rom_loaded) {
        return;
    }
    drive_t *drive = drv->drive;
    // The time up to now passes at the old speed, so the disk is turned before the rate changes.
    rotation_rotate_disk(drive);
    // The rotation counts its rates from 0, while clock_frequency holds 1 or 2.
    rotation_init(new_sync ? 1 : 0, (unsigned int)drv->mynumber);
    drive->clock_frequency = new_sync ? 2 : 1;
    drivesync_factor(drv);
}
