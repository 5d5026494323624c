#ifndef ZUVO_MONITOR_MONOPS_H
#define ZUVO_MONITOR_MONOPS_H

// What the command language calls: checkpoints and stepping, the CPU type's assembler,
// disassembler and registers, memory and labels, and the disk, file and machine commands.
// Texts handed over as char * are taken over by the operation; const ones stay the caller's.

#include "monitor/moncond.h"
#include "monitor/monitor.h"

// Checkpoints and stepping.
void mon_breakpoint_print_checkpoints(void);
void mon_breakpoint_switch_checkpoint(int op, int cp_num);   // op 1 enable, 0 disable
void mon_breakpoint_set_ignore_count(int cp_num, int count);
void mon_breakpoint_delete_checkpoint(int cp_num);           // -1: all
void mon_breakpoint_set_checkpoint_condition(int cp_num, mon_cond_node_t *cnode);
void mon_breakpoint_set_checkpoint_command(int cp_num, char *cmd);
void mon_instructions_step(int count);
void mon_instructions_next(int count);
void mon_instruction_return(void);
void mon_jump(MON_ADDR addr);

// Assembler, disassembler, CPU types.
void mon_disassemble_lines(MON_ADDR start_addr, MON_ADDR end_addr);
void monitor_cpu_type_set(const char *cpu_type);

// Memory and labels.
void mon_memory_display(int radix, MON_ADDR start_addr, MON_ADDR end_addr, int screen_codes);
void mon_memory_display_data(MON_ADDR start_addr, MON_ADDR end_addr, unsigned int x, unsigned int y);
void mon_display_screen(void);
void mon_display_io_regs(MON_ADDR addr);
void mon_bank(int mem, const char *bankname);
void mon_memory_fill(MON_ADDR start_addr, MON_ADDR end_addr);
void mon_memory_hunt(MON_ADDR start_addr, MON_ADDR end_addr);
void mon_memory_compare(MON_ADDR start_addr, MON_ADDR end_addr, MON_ADDR dest);
void mon_memory_move(MON_ADDR start_addr, MON_ADDR end_addr, MON_ADDR dest);
void mon_print_convert(int value);
void mon_backtrace(void);
void monitor_change_device(int mem);
int mon_add_name_to_symbol_table(MON_ADDR addr, char *name);
int mon_remove_name_from_symbol_table(int mem, char *name);   // name null: all of the memspace
// Address of the label in the memspace (0: the default one), -1 when it has none.
int mon_symbol_table_lookup_addr(int mem, const char *name);
void mon_print_symbol_table(int mem);
void mon_save_symbols(int mem, const char *filename);

// Disk, file and machine commands.
void mon_drive_execute_disk_cmd(const char *cmd);
void mon_drive_block_cmd(int op, int track, int sector, MON_ADDR addr);
void mon_drive_list(int drive_number);
void mon_file_load(const char *filename, int device, MON_ADDR start_addr, bool is_bload);
void mon_file_save(const char *filename, int device, MON_ADDR start_addr, MON_ADDR end_addr, bool is_bsave);
void mon_attach(const char *filename, int device);
void mon_detach(int device);
void mon_reset_machine(int type);
void mon_tape_ctrl(int command);
void mon_resource_get(const char *name);
void mon_resource_set(const char *name, const char *value);
void mon_screenshot_save(const char *filename, int format);
void mon_keyboard_feed(const char *text);
void mon_cart_freeze(void);
void mon_export(void);
void mon_change_dir(const char *path);
void mon_show_pwd(void);
void mon_show_dir(const char *path);
void mon_write_snapshot(const char *filename);
void mon_read_snapshot(const char *filename);

#endif
