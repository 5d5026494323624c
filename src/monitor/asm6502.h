#ifndef ZUVO_MONITOR_ASM6502_H
#define ZUVO_MONITOR_ASM6502_H

// The 6502 CPU type: its opcode table, the one-line assembler, instruction formatting for the
// disassembler, and the registers of a memspace.

#include "monitor/monitor.h"

typedef struct asm_opcode_info_s {
    const char *mnemonic;
    int addr_mode;
} asm_opcode_info_t;

// Addressing modes; 13 and above belong to other CPU families.
enum {
    ASM_ADDR_MODE_IMPLIED = 0,
    ASM_ADDR_MODE_ACCUMULATOR = 1,
    ASM_ADDR_MODE_IMMEDIATE = 2,
    ASM_ADDR_MODE_ZERO_PAGE = 3,
    ASM_ADDR_MODE_ZERO_PAGE_X = 4,
    ASM_ADDR_MODE_ZERO_PAGE_Y = 5,
    ASM_ADDR_MODE_ABSOLUTE = 6,
    ASM_ADDR_MODE_ABSOLUTE_X = 7,
    ASM_ADDR_MODE_ABSOLUTE_Y = 8,
    ASM_ADDR_MODE_ABS_INDIRECT = 9,
    ASM_ADDR_MODE_INDIRECT_X = 10,
    ASM_ADDR_MODE_INDIRECT_Y = 11,
    ASM_ADDR_MODE_RELATIVE = 12
};

// A register as a list entry, for consoles that edit registers as a list.
typedef struct mon_reg_list_s {
    const char *name;
    int val;
    int size;    // in bits
    int flags;   // 1: shown as flag bits
    struct mon_reg_list_s *next;
} mon_reg_list_t;

void asm6502_init(monitor_cpu_type_t *cpu_type);
unsigned int asm6502_addr_mode_get_size(unsigned int mode);
const asm_opcode_info_t *asm6502_opcode_info_get(unsigned int opcode);
int mon_assemble6502_instr(const char *opcode_name, unsigned int operand);
// The instruction's text, in a buffer the next call overwrites.
const char *mon_disassemble_to_string_internal(int mem, WORD addr, BYTE x, BYTE p1, BYTE p2, BYTE p3,
                                               int hex_mode, unsigned int *opc_size);
unsigned int mon_disassemble_instr(MON_ADDR addr);
unsigned int mon_register6502_get_val(int mem, int reg_id);
void mon_register6502_set_val(int mem, int reg_id, WORD val);
void mon_register6502_print(int mem);
mon_reg_list_t *mon_register6502_get_list(int mem);
void mon_register6502_set_list(mon_reg_list_t *list, int mem);
// 0 6502, 1 Z80, 2 6502DTV, -1 unknown.
int mon_cpu_type_from_name(const char *name);

#endif
