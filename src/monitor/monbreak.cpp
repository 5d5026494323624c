// Checkpoints and stepping. A memspace's monitor_mask bit is set while it has something to check,
// and its CPU's per-instruction check is on only while the mask is non-zero.

#include "monitor/monbreak.h"

#include "c64/c64hooks.h"
#include "core/interrupt.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "monitor/asm6502.h"
#include "monitor/monmem.h"
#include "monitor/monops.h"

// The lists hold nodes, not records: a checkpoint that watches both loads and stores is one record
// with a node on each list, so it must be unlinked from both before it is freed.
break_list_t *watchpoints_load[NUM_MEMSPACES];
break_list_t *watchpoints_store[NUM_MEMSPACES];

namespace {

// Addresses kept per memspace and direction between two checks; accesses beyond the ninth are
// dropped.
constexpr int MAX_WATCH = 9;

// Deleting a checkpoint does not lower this, so until init a number names the same checkpoint or
// nothing. Loops from 1 up to it must expect gaps.
int breakpoint_count = 1;   // the next number given out

// Data addresses touched since the last check, oldest first. The push functions fill it, and
// monitor_check_watchpoints reads and empties it between instructions.
struct watch_record_t {
    WORD load[MAX_WATCH];
    WORD store[MAX_WATCH];
    int load_count;
    int store_count;
};
watch_record_t watches[NUM_MEMSPACES];
// These flags cover all memspaces together, so a check with nothing recorded costs two tests
// instead of a walk over every memspace.
bool watch_load_occurred;
bool watch_store_occurred;

// Instruction counting.
int instruction_count;
// Non-zero while called routines and interrupts are run through as a whole; only then does
// monitor_check_icount look at opcodes.
int icount_is_next;
// Calls and interrupts still open during a next or return. While it is above zero
// instruction_count stands still; plain stepping leaves it at zero, so each instruction counts.
int wait_for_return_level;

void trap_on(int mem)
{
    if (mon_interfaces[mem] != nullptr && mon_interfaces[mem]->int_status != nullptr) {
        interrupt_monitor_trap_on(mon_interfaces[mem]->int_status);
    }
}

// Call this after clearing a mask bit: breakpoints, watchpoints and stepping share one trap per
// CPU, which may go off only when none of them is left in the mask.
void trap_off_if_idle(int mem)
{
    if (monitor_mask[mem] == 0 && mon_interfaces[mem] != nullptr && mon_interfaces[mem]->int_status != nullptr) {
        interrupt_monitor_trap_off(mon_interfaces[mem]->int_status);
    }
}

void toggle_watchpoints(int mem, int on)
{
    monitor_interface_t *mi = mon_interfaces[mem];
    if (mi != nullptr && mi->toggle_watchpoints_func != nullptr) {
        mi->toggle_watchpoints_func(on, mi->context);
    }
}

void list_insert(break_list_t **head, mon_checkpoint_t *cp)
{
    break_list_t *node = (break_list_t *)lib_malloc(sizeof(break_list_t));
    node->checkpt = cp;
    // head moves along the links themselves, so it ends at the one to patch, be it the list's own
    // slot or a node's next field, and inserting at the front needs no special case.
    while (*head != nullptr && addr_location((*head)->checkpt->start_addr) <= addr_location(cp->end_addr)) {
        head = &(*head)->next;
    }
    node->next = *head;
    *head = node;
}

// Unlinks and frees the node only. The record stays alive, which lets delete_one take it off a
// second list before freeing it.
bool list_remove(break_list_t **head, mon_checkpoint_t *cp)
{
    for (; *head != nullptr; head = &(*head)->next) {
        if ((*head)->checkpt == cp) {
            break_list_t *gone = *head;
            *head = gone->next;
            lib_free(gone);
            return true;
        }
    }
    return false;
}

mon_checkpoint_t *list_find(break_list_t *list, int num)
{
    for (; list != nullptr; list = list->next) {
        if (list->checkpt->checknum == num) {
            return list->checkpt;
        }
    }
    return nullptr;
}

// Numbers are unique across memspaces, so the first match is the only record; one on both watch
// lists is found through the load list. Callers also use the null result to learn that a number is
// no longer in use.
mon_checkpoint_t *find_checkpoint(int num, int *mem_out)
{
    for (int mem = FIRST_SPACE; mem <= LAST_SPACE; mem++) {
        mon_checkpoint_t *cp = list_find(breakpoints[mem], num);
        if (cp == nullptr) {
            cp = list_find(watchpoints_load[mem], num);
        }
        if (cp == nullptr) {
            cp = list_find(watchpoints_store[mem], num);
        }
        if (cp != nullptr) {
            if (mem_out != nullptr) {
                *mem_out = mem;
            }
            return cp;
        }
    }
    return nullptr;
}

mon_checkpoint_t *find_or_complain(int num)
{
    mon_checkpoint_t *cp = find_checkpoint(num, nullptr);
    if (cp == nullptr) {
        mon_out("#%d not a valid breakpoint\n", num);
    }
    return cp;
}

// The record owns its condition tree and its command string. No list may still hold a node for it,
// as nodes are plain pointers.
void free_checkpoint(mon_checkpoint_t *cp)
{
    mon_delete_conditional(cp->condition);
    lib_free(cp->command);
    lib_free(cp);
}

void checkpoint_print(const mon_checkpoint_t *cp)
{
    // The order decides the name: tracing wins over watching, and watching over temporary. BREAK
    // is what remains when no flag is set.
    const char *prefix = cp->trace                          ? "TRACE: "
                         : (cp->watch_load || cp->watch_store) ? "WATCH: "
                         : cp->temporary                    ? "UNTIL: "
                                                            : "BREAK: ";
    mon_out("%s%d %s:$%04x", prefix, cp->checknum, mon_memspace_string(addr_memspace(cp->start_addr)),
            addr_location(cp->start_addr));
    // A single address has either an invalid end or an end equal to its start, and prints without
    // a range in both cases.
    if (mon_is_valid_addr(cp->end_addr) && cp->start_addr != cp->end_addr) {
        mon_out("-$%04x", addr_location(cp->end_addr));
    }
    if (cp->watch_load) {
        mon_out(" load");
    }
    if (cp->watch_store) {
        mon_out(" store");
    }
    mon_out("   %s\n", cp->enabled ? "enabled" : "disabled");
    if (cp->condition != nullptr) {
        mon_out("\tCondition: ");
        mon_print_conditional(cp->condition);
        mon_out("\n");
    }
    if (cp->command != nullptr) {
        mon_out("\tCommand: %s\n", cp->command);
    }
}

void delete_one(int num)
{
    int mem = 0;
    mon_checkpoint_t *cp = find_checkpoint(num, &mem);
    if (cp == nullptr) {
        mon_out("#%d not a valid breakpoint\n", num);
        return;
    }
    // This mirrors the choice made in mon_breakpoint_add_checkpoint. The watch flags must not
    // change after insertion, or the record would be searched for on the wrong list.
    if (!cp->watch_load && !cp->watch_store) {
        if (!list_remove(&breakpoints[mem], cp)) {
            log_error(LOG_DEFAULT, "Invalid checkpoint entry!");
        }
        if (breakpoints[mem] == nullptr) {
            monitor_mask[mem] &= ~MI_BREAK;
            trap_off_if_idle(mem);
        }
    } else {
        if (cp->watch_load && !list_remove(&watchpoints_load[mem], cp)) {
            log_error(LOG_DEFAULT, "Invalid checkpoint entry!");
        }
        if (cp->watch_store && !list_remove(&watchpoints_store[mem], cp)) {
            log_error(LOG_DEFAULT, "Invalid checkpoint entry!");
        }
        // Loads and stores share MI_WATCH and one toggle, so removing the last load watch must
        // leave both on while a store watch remains.
        if (watchpoints_load[mem] == nullptr && watchpoints_store[mem] == nullptr) {
            monitor_mask[mem] &= ~MI_WATCH;
            toggle_watchpoints(mem, 0);
            trap_off_if_idle(mem);
        }
    }
    free_checkpoint(cp);
}

// The list the CPU handed over, as the slot it lives in, so it can be walked again after a hit's
// command changed it.
break_list_t **list_slot(int mem, break_list_t *list)
{
    // The list is recognised by its head pointer, so callers must pass the current head and not a
    // later node. Whatever is not the head of a watch list is taken for the breakpoint list.
    if (list == watchpoints_load[mem]) {
        return &watchpoints_load[mem];
    }
    if (list == watchpoints_store[mem]) {
        return &watchpoints_store[mem];
    }
    return &breakpoints[mem];
}

// With free_records false only the nodes go, for records that are freed elsewhere.
void free_list(break_list_t *list, bool free_records)
{
    while (list != nullptr) {
        break_list_t *next = list->next;
        if (free_records) {
            free_checkpoint(list->checkpt);
        }
        lib_free(list);
        list = next;
    }
}

// Takes the recorded addresses newest first, and empties the record even where the memspace has no
// list, so old accesses cannot match a watchpoint set later. A hit does not end the loop: the
// other addresses still get their own messages, commands and counts, and the caller opens the
// monitor once for them all.
bool check_recorded(int mem, WORD *addrs, int *count, break_list_t **lists)
{
    int n = *count;
    *count = 0;
    bool hit = false;
    for (int i = n - 1; i >= 0; i--) {
        if (lists[mem] != nullptr && monitor_breakpoint_check_checkpoint(mem, addrs[i], lists[mem])) {
            hit = true;
        }
    }
    return hit;
}

// Shared end of step, next and return. They set the counters first, because the trap armed here
// leads to monitor_check_icount, which reads them.
void stepping_start(void)
{
    exit_mon = 1;
    monitor_mask[caller_space] |= MI_STEP;
    trap_on(caller_space);
}

WORD caller_pc(void)
{
    monitor_cpu_type_t *t = monitor_cpu_for_memspace[caller_space];
    return t != nullptr && t->mon_register_get_val != nullptr ? (WORD)t->mon_register_get_val(caller_space, e_PC) : 0;
}

}  // namespace

void mon_breakpoint_init(void)
{
    // Shutdown clears the lists, watch records and step state but leaves the numbering, which
    // restarts here.
    mon_breakpoint_shutdown();
    breakpoint_count = 1;
}

void mon_breakpoint_shutdown(void)
{
    for (int mem = 0; mem < NUM_MEMSPACES; mem++) {
        // A record on both watch lists is freed with the load list only.
        free_list(breakpoints[mem], true);
        free_list(watchpoints_load[mem], true);
        for (break_list_t *n = watchpoints_store[mem]; n != nullptr; n = n->next) {
            if (!n->checkpt->watch_load) {
                free_checkpoint(n->checkpt);
            }
        }
        free_list(watchpoints_store[mem], false);
        breakpoints[mem] = watchpoints_load[mem] = watchpoints_store[mem] = nullptr;
        watches[mem] = watch_record_t{};
    }
    watch_load_occurred = watch_store_occurred = false;
    // A pending step is dropped too: at 0, monitor_check_icount returns at once.
    instruction_count = 0;
    icount_is_next = 0;
    wait_for_return_level = 0;
}

bool mon_is_in_range(MON_ADDR start_addr, MON_ADDR end_addr, unsigned int loc)
{
    unsigned int start = addr_location(start_addr);
    // An end in the invalid memspace marks a single address.
    if (addr_memspace(end_addr) == e_invalid_space) {
        return loc == start;
    }
    unsigned int end = addr_location(end_addr);
    // An end below the start wraps past $ffff: for $fff0 to $000f, both $fff8 and $0005 match and
    // $8000 does not.
    if (end < start) {
        return loc >= start || loc <= end;
    }
    return loc >= start && loc <= end;
}

// Returns the new number. Load and store together give one record on two lists; with neither, the
// record goes on the breakpoint list, where only its flags tell a trace or temporary one from a
// plain breakpoint.
int mon_breakpoint_add_checkpoint(MON_ADDR start_addr, MON_ADDR end_addr, bool is_trace, bool is_load,
                                  bool is_store, bool is_temp)
{
    mon_evaluate_address_range(&start_addr, &end_addr, false, 0);
    int mem = addr_memspace(start_addr);
    if (mem < FIRST_SPACE || mem > LAST_SPACE) {
        mem = default_memspace;
        start_addr = new_addr(mem, start_addr);
    }

    // Zeroed memory gives the record no hits, no ignore count, no condition and no command.
    mon_checkpoint_t *cp = (mon_checkpoint_t *)lib_calloc(1, sizeof(mon_checkpoint_t));
    cp->checknum = breakpoint_count++;
    cp->start_addr = start_addr;
    cp->end_addr = end_addr;
    cp->trace = is_trace;
    cp->enabled = 1;
    cp->watch_load = is_load;
    cp->watch_store = is_store;
    cp->temporary = is_temp;

    if (is_load || is_store) {
        // Only a memspace's first watchpoint switches checking on, as only the last one's removal
        // switches it off. The test has to come before the insertion, which makes a list
        // non-empty.
        if (watchpoints_load[mem] == nullptr && watchpoints_store[mem] == nullptr) {
            monitor_mask[mem] |= MI_WATCH;
            toggle_watchpoints(mem, 1);
            trap_on(mem);
        }
        if (is_load) {
            list_insert(&watchpoints_load[mem], cp);
        }
        if (is_store) {
            list_insert(&watchpoints_store[mem], cp);
        }
    } else {
        if (breakpoints[mem] == nullptr) {
            monitor_mask[mem] |= MI_BREAK;
            trap_on(mem);
        }
        list_insert(&breakpoints[mem], cp);
    }
    // A temporary checkpoint is there to be run up to, so the monitor is left at once.
    if (is_temp) {
        exit_mon = 1;
    }
    checkpoint_print(cp);
    return cp->checknum;
}

void mon_breakpoint_print_checkpoints(void)
{
    bool any = false;
    // Going by number rather than by list gives the order of creation and shows a load and store
    // watch once, though it is on two lists.
    for (int num = 1; num < breakpoint_count; num++) {
        mon_checkpoint_t *cp = find_checkpoint(num, nullptr);
        if (cp != nullptr) {
            checkpoint_print(cp);
            any = true;
        }
    }
    if (!any) {
        mon_out("No breakpoints are set\n");
    }
}

void mon_breakpoint_switch_checkpoint(int op, int cp_num)
{
    mon_checkpoint_t *cp = find_or_complain(cp_num);
    if (cp != nullptr) {
        cp->enabled = op;
        mon_out("Set breakpoint #%d to state: %s\n", cp_num, op ? "enabled" : "disabled");
    }
}

void mon_breakpoint_set_ignore_count(int cp_num, int count)
{
    mon_checkpoint_t *cp = find_or_complain(cp_num);
    if (cp != nullptr) {
        // Without a count the next crossing is ignored, as the command's help says.
        if (count < 0) {
            // A count of -1 becomes 1, while 0 is kept and cancels an earlier count.
            count = 1;
        }
        cp->ignore_count = count;
        mon_out("Ignoring the next %d crossings of breakpoint #%d\n", count, cp_num);
    }
}

void mon_breakpoint_delete_checkpoint(int cp_num)
{
    if (cp_num == -1) {
        mon_out("Deleting all breakpoints\n");
        for (int num = 1; num < breakpoint_count; num++) {
            // Looked up first so that gaps left by earlier deletions do not each print a
            // complaint.
            if (find_checkpoint(num, nullptr) != nullptr) {
                delete_one(num);
            }
        }
        return;
    }
    delete_one(cp_num);
}

// Takes over cnode in either case: it is stored or freed here. A null cnode makes the checkpoint
// unconditional again, since the check treats a missing condition as true.
void mon_breakpoint_set_checkpoint_condition(int cp_num, mon_cond_node_t *cnode)
{
    mon_checkpoint_t *cp = find_or_complain(cp_num);
    if (cp == nullptr) {
        mon_delete_conditional(cnode);
        return;
    }
    mon_delete_conditional(cp->condition);
    cp->condition = cnode;
    mon_out("Setting breakpoint %d condition to: ", cp_num);
    mon_print_conditional(cnode);
    mon_out("\n");
}

// Takes over cmd in the same way, so it must come from the allocator that lib_free belongs to.
void mon_breakpoint_set_checkpoint_command(int cp_num, char *cmd)
{
    mon_checkpoint_t *cp = find_or_complain(cp_num);
    if (cp == nullptr) {
        lib_free(cmd);
        return;
    }
    lib_free(cp->command);
    cp->command = cmd;
    mon_out("Setting breakpoint %d command to: %s\n", cp_num, cmd != nullptr ? cmd : "");
}

// Returns 1 when the monitor should open for addr. It is 0 when nothing matched, or when the
// matches were disabled, failed their condition, were being ignored or only trace.
int monitor_breakpoint_check_checkpoint(int mem, unsigned int addr, struct break_list_s *list)
{
    if (mem < FIRST_SPACE || mem > LAST_SPACE) {
        return 0;
    }
    break_list_t **slot = list_slot(mem, list);
    break_list_t *ptr = list;
    while (ptr != nullptr && !mon_is_in_range(ptr->checkpt->start_addr, ptr->checkpt->end_addr, addr)) {
        ptr = ptr->next;
    }
    int result = 0;
    while (ptr != nullptr && mon_is_in_range(ptr->checkpt->start_addr, ptr->checkpt->end_addr, addr)) {
        mon_checkpoint_t *cp = ptr->checkpt;
        // A hit's command or a temporary's deletion may change the list: continue from the next
        // record by its number, if it is still there.
        int next_num = ptr->next != nullptr ? ptr->next->checkpt->checknum : 0;
        bool acted = false;
        if (cp->enabled && (cp->condition == nullptr || mon_evaluate_conditional(cp->condition))) {
            // Only crossings that pass the enabled and condition tests use up the count. With
            // ignore_count 2, the first two lower it to 1 and 0 silently; the third acts and is
            // the first to raise hit_count.
            if (cp->ignore_count > 0) {
                cp->ignore_count--;
            } else {
                acted = true;
                cp->hit_count++;
                const char *kind = cp->trace ? "Trace" : cp->watch_load ? "Watch-load" : cp->watch_store ? "Watch-store" : "Break";
                mon_out("#%d (%s) ", cp->checknum, kind);
                monitor_cpu_type_t *t = monitor_cpu_for_memspace[mem];
                // For a watchpoint addr is the data touched, so the instruction shown comes from
                // the PC; addr stands in only when the CPU type cannot report registers.
                WORD pc = t != nullptr && t->mon_register_get_val != nullptr ? (WORD)t->mon_register_get_val(mem, e_PC) : (WORD)addr;
                mon_disassemble_instr(new_addr(mem, pc));
                if (!cp->trace) {
                    result = 1;
                }
                if (cp->command != nullptr) {
                    mon_out("Executing: %s\n", cp->command);
                    // The parser works on a copy, because the command may itself replace or delete
                    // the checkpoint's command string.
                    char *line = lib_stralloc(cp->command);
                    parse_and_execute_line(line);
                    lib_free(line);
                }
                if (find_checkpoint(cp->checknum, nullptr) == cp && cp->temporary) {
                    mon_breakpoint_delete_checkpoint(cp->checknum);
                }
            }
        }
        if (!acted) {
            ptr = ptr->next;
            continue;
        }
        // The walk restarts from the slot because the node behind ptr may be gone. If the record
        // numbered next_num was removed meanwhile, the search runs off the end and the walk stops.
        ptr = *slot;
        while (next_num != 0 && ptr != nullptr && ptr->checkpt->checknum != next_num) {
            ptr = ptr->next;
        }
        if (next_num == 0) {
            ptr = nullptr;
        }
    }
    return result;
}

void monitor_watch_push_load_addr(WORD addr, int mem)
{
    // Nothing is recorded while the monitor is open, so its own memory reads do not trip
    // watchpoints.
    if (monitor_is_inside() || mem < FIRST_SPACE || mem > LAST_SPACE || watches[mem].load_count >= MAX_WATCH) {
        return;
    }
    watches[mem].load[watches[mem].load_count++] = addr;
    watch_load_occurred = true;
}

void monitor_watch_push_store_addr(WORD addr, int mem)
{
    if (monitor_is_inside() || mem < FIRST_SPACE || mem > LAST_SPACE || watches[mem].store_count >= MAX_WATCH) {
        return;
    }
    // A read-modify-write stores twice to one address: one store.
    if (watches[mem].store_count > 0 && watches[mem].store[watches[mem].store_count - 1] == addr) {
        return;
    }
    watches[mem].store[watches[mem].store_count++] = addr;
    watch_store_occurred = true;
}

// Loads are handled before stores. caller_space is set before monitor_startup so that the monitor
// opens on the memspace whose access hit; hits in two memspaces open it once for each.
void monitor_check_watchpoints(WORD)
{
    if (watch_load_occurred) {
        watch_load_occurred = false;
        for (int mem = FIRST_SPACE; mem <= LAST_SPACE; mem++) {
            if (check_recorded(mem, watches[mem].load, &watches[mem].load_count, watchpoints_load)) {
                caller_space = mem;
                monitor_startup();
            }
        }
    }
    if (watch_store_occurred) {
        watch_store_occurred = false;
        for (int mem = FIRST_SPACE; mem <= LAST_SPACE; mem++) {
            if (check_recorded(mem, watches[mem].store, &watches[mem].store_count, watchpoints_store)) {
                caller_space = mem;
                monitor_startup();
            }
        }
    }
}

void mon_instructions_step(int count)
{
    if (count >= 0) {
        mon_out("Stepping through the next %d instruction(s).\n", count);
    }
    // A negative count means none was given: one instruction is run and no message printed.
    instruction_count = count >= 0 ? count : 1;
    wait_for_return_level = 0;
    icount_is_next = 0;
    stepping_start();
}

void mon_instructions_next(int count)
{
    if (count >= 0) {
        mon_out("Nexting through the next %d instruction(s).\n", count);
    }
    instruction_count = count >= 0 ? count : 1;
    // A JSR at the PC has already run by the first check, which would see only the routine's first
    // opcode, so its level is opened here.
    wait_for_return_level = mon_get_mem_val(caller_space, caller_pc()) == 0x20 ? 1 : 0;
    icount_is_next = 1;
    stepping_start();
}

void mon_instruction_return(void)
{
    instruction_count = 1;
    BYTE op = mon_get_mem_val(caller_space, caller_pc());
    // Counts the RTS instructions still to pass before the caller is reached. On an RTS the next
    // instruction is already the caller's, so 0; inside the routine 1; on a JSR 2, one for the
    // call about to be made and one for the routine itself.
    wait_for_return_level = op == 0x60 ? 0 : op == 0x20 ? 2 : 1;
    icount_is_next = 1;
    stepping_start();
}

void monitor_check_icount(WORD pc)
{
    if (instruction_count == 0) {
        return;
    }
    // The count concerns the instruction just finished, so it comes before the look at the one at
    // pc. A next over a JSR starts with count 1 and level 1: nothing is counted inside the
    // routine, its RTS lowers the level to 0, and the check after that RTS takes the count to 0
    // and opens the monitor.
    if (wait_for_return_level == 0) {
        instruction_count--;
    }
    if (icount_is_next) {
        BYTE op = mon_get_mem_val(caller_space, pc);
        if (op == 0x20) {
            wait_for_return_level++;
        } else if (op == 0x60 || op == 0x40) {
            wait_for_return_level--;
        }
        // A return with no level open would leave the routine being stepped, so a next with
        // instructions still to go stops in front of it.
        if (wait_for_return_level < 0) {
            wait_for_return_level = 0;
            instruction_count = 0;
        }
    }
    if (instruction_count != 0) {
        return;
    }
    // The step bit has to go before trap_off_if_idle reads the mask; the trap then stays on only
    // if breakpoints or watchpoints need it.
    monitor_mask[caller_space] &= ~MI_STEP;
    monitor_set_disassemble_on_entry();
    trap_off_if_idle(caller_space);
    monitor_startup();
}

// An interrupt taken during a next or return opens a level that the handler's RTI closes, so the
// handler's instructions are not counted.
void monitor_check_icount_interrupt(void)
{
    if (icount_is_next && instruction_count != 0) {
        wait_for_return_level++;
    }
}

void mon_jump(MON_ADDR addr)
{
    mon_memspace_t mem = mon_evaluate_default_addr(&addr);
    monitor_cpu_type_t *t = monitor_cpu_for_memspace[mem];
    if (t != nullptr && t->mon_register_set_val != nullptr) {
        t->mon_register_set_val(mem, e_PC, addr_location(addr));
    }
    exit_mon = 1;
}

// ---- Conditions ---------------------------------------------------------------------------

int mon_evaluate_conditional(mon_cond_node_t *cnode)
{
    if (cnode == nullptr) {
        return 0;
    }
    // e_INV marks a leaf, a register or a constant; any other operation needs both children.
    if (cnode->operation != e_INV) {
        if (cnode->child1 == nullptr || cnode->child2 == nullptr) {
            log_error(LOG_DEFAULT, "No conditional!");
            return 0;
        }
        // Both sides are evaluated even when the first already settles an AND or OR, so every
        // register leaf below gets a fresh value.
        int a = mon_evaluate_conditional(cnode->child1);
        int b = mon_evaluate_conditional(cnode->child2);
        switch (cnode->operation) {
        case e_EQU: cnode->value = a == b; break;
        case e_NEQ: cnode->value = a != b; break;
        case e_GT: cnode->value = a > b; break;
        case e_LT: cnode->value = a < b; break;
        case e_GTE: cnode->value = a >= b; break;
        case e_LTE: cnode->value = a <= b; break;
        case e_AND: cnode->value = a != 0 && b != 0; break;
        case e_OR: cnode->value = a != 0 || b != 0; break;
        default:
            log_error(LOG_DEFAULT, "Unexpected conditional operator: %d\n", cnode->operation);
            return 0;
        }
    } else if (cnode->is_reg) {
        // The upper half of reg_num is the memspace and the lower half the register: 0x10003 is
        // register 3 of memspace 1. A memspace out of range means the default one.
        int mem = cnode->reg_num >> 16;
        if (mem < FIRST_SPACE || mem > LAST_SPACE) {
            mem = default_memspace;
        }
        monitor_cpu_type_t *t = monitor_cpu_for_memspace[mem];
        cnode->value = t != nullptr && t->mon_register_get_val != nullptr ? (int)t->mon_register_get_val(mem, cnode->reg_num & 0xffff) : 0;
    }
    // For a constant leaf, value is the input and comes back unchanged; the other nodes have just
    // stored their result in it.
    return cnode->value;
}

void mon_print_conditional(mon_cond_node_t *cnode)
{
    // Both tables are indexed by number, operators by cnode->operation and registers by register
    // id, so their order must follow those numberings.
    static const char *const ops[] = {"", "==", "!=", ">", "<", ">=", "<=", "&&", "||"};
    static const char *const regs[] = {"A", "X", "Y", "PC", "SP"};
    if (cnode == nullptr) {
        return;
    }
    if (cnode->is_parenthesized) {
        mon_out("( ");
    }
    if (cnode->operation != e_INV) {
        if (cnode->child1 == nullptr || cnode->child2 == nullptr) {
            log_error(LOG_DEFAULT, "No conditional!");
        } else {
            mon_print_conditional(cnode->child1);
            mon_out(" %s ", cnode->operation > 0 && cnode->operation <= e_OR ? ops[cnode->operation] : "?");
            mon_print_conditional(cnode->child2);
        }
    } else if (cnode->is_reg) {
        int reg = cnode->reg_num & 0xffff;
        mon_out(".%s", reg >= 0 && reg < 5 ? regs[reg] : "?");
    } else {
        mon_out("%d", cnode->value);
    }
    if (cnode->is_parenthesized) {
        mon_out(" )");
    }
}

void mon_delete_conditional(mon_cond_node_t *cnode)
{
    if (cnode != nullptr) {
        mon_delete_conditional(cnode->child1);
        mon_delete_conditional(cnode->child2);
        lib_free(cnode);
    }
}
