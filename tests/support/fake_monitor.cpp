// The monitor's parts still to come, recording what reaches them: each operation call as a line
// of its name and arguments (addresses in hexadecimal, texts quoted, the data list of fill and
// hunt, conditions in prefix form), the watch addresses memory accesses report, and each
// instruction count check.
#include <cstdarg>
#include <cstring>

#include "core/maincpu.h"
#include "frame/lib.h"
#include "monitor/mondata.h"
#include "monitor/monitor.h"
#include "monitor/monops.h"
#include "support/fakes.h"

std::vector<std::string> fake_monitor_calls;
std::map<std::string, int> fake_monitor_labels;
void (*fake_monitor_icount_hook)(WORD pc);
std::vector<fake_watch_t> fake_monitor_watches;

namespace {

void record(const char *format, ...) __attribute__((format(printf, 1, 2)));
void record(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_mvsprintf(format, ap);
    va_end(ap);
    fake_monitor_calls.push_back(text);
    lib_free(text);
}

std::string data_text(void)
{
    std::string s;
    for (unsigned int i = 0; i < data_buf_len; i++) {
        char b[8];
        snprintf(b, sizeof b, data_mask_buf[i] ? "%02x" : "xx", data_buf[i]);
        if (i > 0) {
            s += ' ';
        }
        s += b;
    }
    return s;
}

}  // namespace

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

void monitor_check_watchpoints(WORD)
{
}

int mon_breakpoint_add_checkpoint(MON_ADDR start, MON_ADDR end, bool is_trace, bool is_load, bool is_store,
                                  bool is_temp)
{
    record("mon_breakpoint_add_checkpoint %x %x %d %d %d %d", start, end, (int)is_trace, (int)is_load,
           (int)is_store, (int)is_temp);
    return 7;
}

void mon_delete_conditional(mon_cond_node_t *cnode)
{
    if (cnode != nullptr) {
        mon_delete_conditional(cnode->child1);
        mon_delete_conditional(cnode->child2);
        lib_free(cnode);
    }
}

void asm6502_init(monitor_cpu_type_t *cpu_type)
{
    *cpu_type = {};
}

void mon_breakpoint_print_checkpoints(void)
{
    record("mon_breakpoint_print_checkpoints");
}

void mon_breakpoint_switch_checkpoint(int op, int cp_num)
{
    record("mon_breakpoint_switch_checkpoint %d %d", op, cp_num);
}

void mon_breakpoint_set_ignore_count(int cp_num, int count)
{
    record("mon_breakpoint_set_ignore_count %d %d", cp_num, count);
}

void mon_breakpoint_delete_checkpoint(int cp_num)
{
    record("mon_breakpoint_delete_checkpoint %d", cp_num);
}

void mon_breakpoint_set_checkpoint_condition(int cp_num, mon_cond_node_t *cnode)
{
    record("mon_breakpoint_set_checkpoint_condition %d %s", cp_num, fake_monitor_cond_text(cnode).c_str());
    mon_delete_conditional(cnode);
}

void mon_breakpoint_set_checkpoint_command(int cp_num, char *cmd)
{
    record("mon_breakpoint_set_checkpoint_command %d \"%s\"", cp_num, cmd != nullptr ? cmd : "(null)");
    lib_free(cmd);
}

void mon_instructions_step(int count)
{
    record("mon_instructions_step %d", count);
}

void mon_instructions_next(int count)
{
    record("mon_instructions_next %d", count);
}

void mon_instruction_return(void)
{
    record("mon_instruction_return");
}

void mon_jump(MON_ADDR addr)
{
    record("mon_jump %x", addr);
}

void mon_disassemble_lines(MON_ADDR start_addr, MON_ADDR end_addr)
{
    record("mon_disassemble_lines %x %x", start_addr, end_addr);
}

void monitor_cpu_type_set(const char *cpu_type)
{
    record("monitor_cpu_type_set \"%s\"", cpu_type != nullptr ? cpu_type : "(null)");
}

void mon_memory_display(int radix, MON_ADDR start_addr, MON_ADDR end_addr, int screen_codes)
{
    record("mon_memory_display %d %x %x %d", radix, start_addr, end_addr, screen_codes);
}

void mon_memory_display_data(MON_ADDR start_addr, MON_ADDR end_addr, unsigned int x, unsigned int y)
{
    record("mon_memory_display_data %x %x %u %u", start_addr, end_addr, x, y);
}

void mon_display_screen(void)
{
    record("mon_display_screen");
}

void mon_display_io_regs(MON_ADDR addr)
{
    record("mon_display_io_regs %x", addr);
}

void mon_bank(int mem, const char *bankname)
{
    record("mon_bank %d \"%s\"", mem, bankname != nullptr ? bankname : "(null)");
}

void mon_memory_fill(MON_ADDR start_addr, MON_ADDR end_addr)
{
    record("mon_memory_fill %x %x %s", start_addr, end_addr, data_text().c_str());
    mon_clear_buffer();
}

void mon_memory_hunt(MON_ADDR start_addr, MON_ADDR end_addr)
{
    record("mon_memory_hunt %x %x %s", start_addr, end_addr, data_text().c_str());
    mon_clear_buffer();
}

void mon_memory_compare(MON_ADDR start_addr, MON_ADDR end_addr, MON_ADDR dest)
{
    record("mon_memory_compare %x %x %x", start_addr, end_addr, dest);
}

void mon_memory_move(MON_ADDR start_addr, MON_ADDR end_addr, MON_ADDR dest)
{
    record("mon_memory_move %x %x %x", start_addr, end_addr, dest);
}

void mon_print_convert(int value)
{
    record("mon_print_convert %d", value);
}

void mon_backtrace(void)
{
    record("mon_backtrace");
}

void monitor_change_device(int mem)
{
    record("monitor_change_device %d", mem);
}

int mon_add_name_to_symbol_table(MON_ADDR addr, char *name)
{
    record("mon_add_name_to_symbol_table %x \"%s\"", addr, name != nullptr ? name : "(null)");
    lib_free(name);
    return 0;
}

int mon_remove_name_from_symbol_table(int mem, char *name)
{
    record("mon_remove_name_from_symbol_table %d \"%s\"", mem, name != nullptr ? name : "(null)");
    lib_free(name);
    return 0;
}

int mon_symbol_table_lookup_addr(int mem, const char *name)
{
    record("mon_symbol_table_lookup_addr %d \"%s\"", mem, name != nullptr ? name : "(null)");
    auto it = fake_monitor_labels.find(name);
    return it != fake_monitor_labels.end() ? it->second : -1;
}

void mon_print_symbol_table(int mem)
{
    record("mon_print_symbol_table %d", mem);
}

void mon_save_symbols(int mem, const char *filename)
{
    record("mon_save_symbols %d \"%s\"", mem, filename != nullptr ? filename : "(null)");
}

void mon_drive_execute_disk_cmd(const char *cmd)
{
    record("mon_drive_execute_disk_cmd \"%s\"", cmd != nullptr ? cmd : "(null)");
}

void mon_drive_block_cmd(int op, int track, int sector, MON_ADDR addr)
{
    record("mon_drive_block_cmd %d %d %d %x", op, track, sector, addr);
}

void mon_drive_list(int drive_number)
{
    record("mon_drive_list %d", drive_number);
}

void mon_file_load(const char *filename, int device, MON_ADDR start_addr, bool is_bload)
{
    record("mon_file_load \"%s\" %d %x %d", filename != nullptr ? filename : "(null)", device, start_addr, (int)is_bload);
}

void mon_file_save(const char *filename, int device, MON_ADDR start_addr, MON_ADDR end_addr, bool is_bsave)
{
    record("mon_file_save \"%s\" %d %x %x %d", filename != nullptr ? filename : "(null)", device, start_addr, end_addr, (int)is_bsave);
}

void mon_attach(const char *filename, int device)
{
    record("mon_attach \"%s\" %d", filename != nullptr ? filename : "(null)", device);
}

void mon_detach(int device)
{
    record("mon_detach %d", device);
}

void mon_reset_machine(int type)
{
    record("mon_reset_machine %d", type);
}

void mon_tape_ctrl(int command)
{
    record("mon_tape_ctrl %d", command);
}

void mon_resource_get(const char *name)
{
    record("mon_resource_get \"%s\"", name != nullptr ? name : "(null)");
}

void mon_resource_set(const char *name, const char *value)
{
    record("mon_resource_set \"%s\" \"%s\"", name != nullptr ? name : "(null)", value != nullptr ? value : "(null)");
}

void mon_screenshot_save(const char *filename, int format)
{
    record("mon_screenshot_save \"%s\" %d", filename != nullptr ? filename : "(null)", format);
}

void mon_keyboard_feed(const char *text)
{
    record("mon_keyboard_feed \"%s\"", text != nullptr ? text : "(null)");
}

void mon_cart_freeze(void)
{
    record("mon_cart_freeze");
}

void mon_export(void)
{
    record("mon_export");
}

void mon_change_dir(const char *path)
{
    record("mon_change_dir \"%s\"", path != nullptr ? path : "(null)");
}

void mon_show_pwd(void)
{
    record("mon_show_pwd");
}

void mon_show_dir(const char *path)
{
    record("mon_show_dir \"%s\"", path != nullptr ? path : "(null)");
}

void mon_write_snapshot(const char *filename)
{
    record("mon_write_snapshot \"%s\"", filename != nullptr ? filename : "(null)");
}

void mon_read_snapshot(const char *filename)
{
    record("mon_read_snapshot \"%s\"", filename != nullptr ? filename : "(null)");
}
