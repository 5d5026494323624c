#ifndef ZUVO_CORE_MONITOR_INTERFACE_H
#define ZUVO_CORE_MONITOR_INTERFACE_H

// What a CPU's owner hands to the machine-language monitor: its registers, interrupt state and
// clock, and its memory access by bank. The monitor reads it; the owner fills it.

#include "core/interrupt.h"
#include "core/mos6510.h"
#include "frame/types.h"


typedef struct monitor_interface_s {
    cpu_regs_t *cpu_regs;
    void *cpu_regs_2;  // further register sets of other CPU kinds; null for a 6502
    void *cpu_regs_3;
    interrupt_cpu_status_t *int_status;
    CLOCK *clk;
    int current_bank;
    const char **(*mem_bank_list)(void);
    int (*mem_bank_from_name)(const char *name);
    BYTE (*mem_bank_read)(int bank, WORD addr, void *context);
    BYTE (*mem_bank_peek)(int bank, WORD addr, void *context);
    void (*mem_bank_write)(int bank, WORD addr, BYTE byte, void *context);
    struct mem_ioreg_list_s *(*mem_ioreg_list_get)(void *context);
    void (*toggle_watchpoints_func)(int value, void *context);
    void (*set_bank_base)(void *context);
    void (*get_line_cycle)(unsigned int *line, unsigned int *cycle, int *half_cycle);
    void *context;
} monitor_interface_t;

// The cartridge port's hooks for the monitor; any may be null ("Unsupported.").
typedef struct mon_cart_cmd_s {
    int (*cartridge_attach_image)(int type, const char *filename);
    void (*cartridge_detach_image)(int type);
    void (*cartridge_trigger_freeze)(void);
    void (*cartridge_trigger_freeze_nmi_only)(void);
    int (*export_dump)(void);
} mon_cart_cmd_t;

extern mon_cart_cmd_t mon_cart_cmd;

// One I/O-register area for the io command; an array ends at the first entry whose more is 0.
typedef struct mem_ioreg_list_s {
    const char *name;
    WORD start;
    WORD end;
    int more;
    int (*dump)(WORD addr);   // negative: nothing to show
} mon_ioreg_list_t;

// Appends an area, growing the array (lib_realloc) by one entry.
void mon_ioreg_add_list(mon_ioreg_list_t **list, const char *name, int start, int end, int (*dump)(WORD addr));

struct asm_opcode_info_s;
struct mon_reg_list_s;

// One CPU type's assembler, disassembler and register access, filled by its init (asm6502_init).
typedef struct monitor_cpu_type_s {
    int cpu_type;   // 0 6502, 1 Z80, 2 6502DTV
    unsigned int (*asm_addr_mode_get_size)(unsigned int mode);
    const struct asm_opcode_info_s *(*asm_opcode_info_get)(unsigned int opcode);
    int (*mon_assemble_instr)(const char *opcode_name, unsigned int operand);
    unsigned int (*mon_register_get_val)(int mem, int reg_id);
    void (*mon_register_set_val)(int mem, int reg_id, WORD value);
    void (*mon_register_print)(int mem);
    struct mon_reg_list_s *(*mon_register_get_list)(int mem);
    void (*mon_register_set_list)(struct mon_reg_list_s *list, int mem);
} monitor_cpu_type_t;

// A zeroed record for a CPU owner to fill, and its release.
monitor_interface_t *monitor_interface_new(void);
void monitor_interface_destroy(monitor_interface_t *mi);

// The monitor's console output; chip and cartridge dumps print through it.
void mon_out(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
