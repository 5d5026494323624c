// The monitor's checkpoints and its parts still to come, recording what reaches them: each
// operation call as a line of its name and arguments (addresses in hexadecimal, texts quoted,
// conditions in prefix form), the watch addresses memory accesses report, and each instruction
// count check. Tests linking it take a zuvo_monitor without src/monitor/monbreak.cpp.
#include <cstdarg>
#include <cstring>

#include "core/maincpu.h"
#include "frame/lib.h"
#include "monitor/monitor.h"
#include "monitor/monops.h"
#include "support/fakes.h"

// Turns the monitor's checkpoint and stepping operations into lines of text that a test can
// compare; nothing is armed, stepped or jumped to. The operations format their arguments through
// fake_monitor_record, which appends to fake_monitor_calls, so that list keeps the order of the
// calls. Watch addresses go to a list of their own and count checks to the hook, so neither mixes
// with the lines. The lists only grow here, so a test that needs a fresh start empties them
// itself.
std::vector<std::string> fake_monitor_calls;
void (*fake_monitor_icount_hook)(WORD pc);
std::vector<fake_watch_t> fake_monitor_watches;

void fake_monitor_record(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    // lib_mvsprintf allocates the text; push_back copies it into a std::string, so the buffer must
    // be freed here.
    char *text = lib_mvsprintf(format, ap);
    va_end(ap);
    fake_monitor_calls.push_back(text);
    lib_free(text);
}

// Recurses in prefix order, showing operations by their number. Operation 3 over register 1 and
// the value 10 gives "(3 r1 10)", or "()(3 r1 10)" if that node is marked as parenthesized; a
// missing child shows as "null".
std::string fake_monitor_cond_text(const mon_cond_node_t *n)
{
    if (n == nullptr) {
        return "null";
    }
    std::string p = n->is_parenthesized ? "()" : "";
    if (n->operation == 0) {
        char b[32];
        if (n->is_reg) {
            snprintf(b, sizeof b, "r%x", (unsigned)n->reg_num);
        } else {
            snprintf(b, sizeof b, "%d", n->value);
        }
        return p + b;
    }
    return p + "(" + std::to_string(n->operation) + " " + fake_monitor_cond_text(n->child1) + " "
           + fake_monitor_cond_text(n->child2) + ")";
}

void monitor_check_icount(WORD pc)
{
    if (fake_monitor_icount_hook != nullptr) {
        fake_monitor_icount_hook(pc);
    }
}

void monitor_watch_push_load_addr(WORD addr, int mem)
{
    fake_monitor_watches.push_back({addr, mem, false});
}

void monitor_watch_push_store_addr(WORD addr, int mem)
{
    fake_monitor_watches.push_back({addr, mem, true});
}

int monitor_breakpoint_check_checkpoint(int, unsigned int, struct break_list_s *)
{
    return 0;
}

void monitor_check_icount_interrupt(void)
{
}

void mon_breakpoint_init(void)
{
}

void mon_breakpoint_shutdown(void)
{
}

void monitor_check_watchpoints(WORD)
{
}

int mon_breakpoint_add_checkpoint(MON_ADDR start, MON_ADDR end, bool is_trace, bool is_load, bool is_store,
                                  bool is_temp)
{
    fake_monitor_record("mon_breakpoint_add_checkpoint %x %x %d %d %d %d", start, end, (int)is_trace, (int)is_load,
           (int)is_store, (int)is_temp);
    // The same number answers every request, so a later line naming checkpoint 7 can show that the
    // caller passed the result on.
    return 7;
}

void mon_delete_conditional(mon_cond_node_t *cnode)
{
    if (cnode != nullptr) {
        // The children go first because their pointers are read from the node; null ends the
        // recursion.
        mon_delete_conditional(cnode->child1);
        mon_delete_conditional(cnode->child2);
        lib_free(cnode);
    }
}

void mon_breakpoint_print_checkpoints(void)
{
    fake_monitor_record("mon_breakpoint_print_checkpoints");
}

void mon_breakpoint_switch_checkpoint(int op, int cp_num)
{
    fake_monitor_record("mon_breakpoint_switch_checkpoint %d %d", op, cp_num);
}

void mon_breakpoint_set_ignore_count(int cp_num, int count)
{
    fake_monitor_record("mon_breakpoint_set_ignore_count %d %d", cp_num, count);
}

void mon_breakpoint_delete_checkpoint(int cp_num)
{
    fake_monitor_record("mon_breakpoint_delete_checkpoint %d", cp_num);
}

void mon_breakpoint_set_checkpoint_condition(int cp_num, mon_cond_node_t *cnode)
{
    fake_monitor_record("mon_breakpoint_set_checkpoint_condition %d %s", cp_num, fake_monitor_cond_text(cnode).c_str());
    // The tree is handed over with the call, so it is freed here, but only after its text has been
    // recorded.
    mon_delete_conditional(cnode);
}

void mon_breakpoint_set_checkpoint_command(int cp_num, char *cmd)
{
    fake_monitor_record("mon_breakpoint_set_checkpoint_command %d \"%s\"", cp_num, cmd != nullptr ? cmd : "(null)");
    // The caller gives up cmd too and must not use or free it afterwards.
    lib_free(cmd);
}

void mon_instructions_step(int count)
{
    fake_monitor_record("mon_instructions_step %d", count);
}

void mon_instructions_next(int count)
{
    fake_monitor_record("mon_instructions_next %d", count);
}

void mon_instruction_return(void)
{
    fake_monitor_record("mon_instruction_return");
}

void mon_jump(MON_ADDR addr)
{
    fake_monitor_record("mon_jump %x", addr);
}
