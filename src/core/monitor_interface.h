#ifndef ZUVO_CORE_MONITOR_INTERFACE_H
#define ZUVO_CORE_MONITOR_INTERFACE_H

// What a CPU's owner hands to the machine-language monitor: its registers, interrupt state and
// clock, and its memory access by bank. The monitor reads it; the owner fills it.

#include "core/interrupt.h"
#include "core/mos6510.h"
#include "frame/types.h"

struct mem_ioreg_list_s;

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

#endif
