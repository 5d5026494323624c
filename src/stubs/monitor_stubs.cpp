// Stand-ins for the parts of the monitor still to come: checkpoints, watchpoints, stepping, and
// the disk, file and machine commands. The commands that reach them print nothing.

#include "c64/c64hooks.h"
#include "core/maincpu.h"
#include "frame/lib.h"
#include "monitor/monitor.h"
#include "monitor/monops.h"

int monitor_breakpoint_check_checkpoint(int, unsigned int, struct break_list_s *)
{
    return 0;
}

void monitor_check_icount(WORD)
{
}

void monitor_check_icount_interrupt(void)
{
}

void monitor_check_watchpoints(WORD)
{
}

void monitor_watch_push_load_addr(WORD addr, int mem)
{
    (void)addr;
    (void)mem;
}

void monitor_watch_push_store_addr(WORD addr, int mem)
{
    (void)addr;
    (void)mem;
}

int mon_breakpoint_add_checkpoint(MON_ADDR, MON_ADDR, bool, bool, bool, bool)
{
    return 0;
}

void mon_delete_conditional(mon_cond_node_t *cnode)
{
    if (cnode != nullptr) {
        mon_delete_conditional(cnode->child1);
        mon_delete_conditional(cnode->child2);
        lib_free(cnode);
    }
}

void mon_breakpoint_print_checkpoints(void)
{
}

void mon_breakpoint_switch_checkpoint(int, int)
{
}

void mon_breakpoint_set_ignore_count(int, int)
{
}

void mon_breakpoint_delete_checkpoint(int)
{
}

void mon_breakpoint_set_checkpoint_condition(int, mon_cond_node_t *cnode)
{
    mon_delete_conditional(cnode);
}

void mon_breakpoint_set_checkpoint_command(int, char *cmd)
{
    lib_free(cmd);
}

void mon_instructions_step(int)
{
}

void mon_instructions_next(int)
{
}

void mon_instruction_return(void)
{
}

void mon_jump(MON_ADDR)
{
}

void mon_drive_execute_disk_cmd(const char *)
{
}

void mon_drive_block_cmd(int, int, int, MON_ADDR)
{
}

void mon_drive_list(int)
{
}

void mon_file_load(const char *, int, MON_ADDR, bool)
{
}

void mon_file_save(const char *, int, MON_ADDR, MON_ADDR, bool)
{
}

void mon_attach(const char *, int)
{
}

void mon_detach(int)
{
}

void mon_reset_machine(int)
{
}

void mon_tape_ctrl(int)
{
}

void mon_resource_get(const char *)
{
}

void mon_resource_set(const char *, const char *)
{
}

void mon_screenshot_save(const char *, int)
{
}

void mon_keyboard_feed(const char *)
{
}

void mon_cart_freeze(void)
{
}

void mon_export(void)
{
}

void mon_change_dir(const char *)
{
}

void mon_show_pwd(void)
{
}

void mon_show_dir(const char *)
{
}

void mon_write_snapshot(const char *)
{
}

void mon_read_snapshot(const char *)
{
}
