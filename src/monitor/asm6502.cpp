// The 6502 CPU type of the monitor, also serving the computer's 6510 and each drive's 6502.
#include "monitor/asm6502.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "frame/lib.h"
#include "frame/log.h"
#include "monitor/monmem.h"
#include "monitor/monops.h"
#include "ui/uimon.h"

namespace {

// Every opcode, the undocumented ones under these names.
const asm_opcode_info_t opcode_list[256] = {
    {"BRK", 0}, {"ORA", 10}, {"JAM", 0}, {"SLO", 10},   // 00
    {"NOOP", 3}, {"ORA", 3}, {"ASL", 3}, {"SLO", 3},   // 04
    {"PHP", 0}, {"ORA", 2}, {"ASL", 1}, {"ANC", 2},   // 08
    {"NOOP", 6}, {"ORA", 6}, {"ASL", 6}, {"SLO", 6},   // 0C
    {"BPL", 12}, {"ORA", 11}, {"JAM", 0}, {"SLO", 11},   // 10
    {"NOOP", 4}, {"ORA", 4}, {"ASL", 4}, {"SLO", 4},   // 14
    {"CLC", 0}, {"ORA", 8}, {"NOOP", 0}, {"SLO", 8},   // 18
    {"NOOP", 7}, {"ORA", 7}, {"ASL", 7}, {"SLO", 7},   // 1C
    {"JSR", 6}, {"AND", 10}, {"JAM", 0}, {"RLA", 10},   // 20
    {"BIT", 3}, {"AND", 3}, {"ROL", 3}, {"RLA", 3},   // 24
    {"PLP", 0}, {"AND", 2}, {"ROL", 1}, {"ANC", 2},   // 28
    {"BIT", 6}, {"AND", 6}, {"ROL", 6}, {"RLA", 6},   // 2C
    {"BMI", 12}, {"AND", 11}, {"JAM", 0}, {"RLA", 11},   // 30
    {"NOOP", 4}, {"AND", 4}, {"ROL", 4}, {"RLA", 4},   // 34
    {"SEC", 0}, {"AND", 8}, {"NOOP", 0}, {"RLA", 8},   // 38
    {"NOOP", 7}, {"AND", 7}, {"ROL", 7}, {"RLA", 7},   // 3C
    {"RTI", 0}, {"EOR", 10}, {"JAM", 0}, {"SRE", 10},   // 40
    {"NOOP", 3}, {"EOR", 3}, {"LSR", 3}, {"SRE", 3},   // 44
    {"PHA", 0}, {"EOR", 2}, {"LSR", 1}, {"ASR", 2},   // 48
    {"JMP", 6}, {"EOR", 6}, {"LSR", 6}, {"SRE", 6},   // 4C
    {"BVC", 12}, {"EOR", 11}, {"JAM", 0}, {"SRE", 11},   // 50
    {"NOOP", 4}, {"EOR", 4}, {"LSR", 4}, {"SRE", 4},   // 54
    {"CLI", 0}, {"EOR", 8}, {"NOOP", 0}, {"SRE", 8},   // 58
    {"NOOP", 7}, {"EOR", 7}, {"LSR", 7}, {"SRE", 7},   // 5C
    {"RTS", 0}, {"ADC", 10}, {"JAM", 0}, {"RRA", 10},   // 60
    {"NOOP", 3}, {"ADC", 3}, {"ROR", 3}, {"RRA", 3},   // 64
    {"PLA", 0}, {"ADC", 2}, {"ROR", 1}, {"ARR", 2},   // 68
    {"JMP", 9}, {"ADC", 6}, {"ROR", 6}, {"RRA", 6},   // 6C
    {"BVS", 12}, {"ADC", 11}, {"JAM", 0}, {"RRA", 11},   // 70
    {"NOOP", 4}, {"ADC", 4}, {"ROR", 4}, {"RRA", 4},   // 74
    {"SEI", 0}, {"ADC", 8}, {"NOOP", 0}, {"RRA", 8},   // 78
    {"NOOP", 7}, {"ADC", 7}, {"ROR", 7}, {"RRA", 7},   // 7C
    {"NOOP", 2}, {"STA", 10}, {"NOOP", 2}, {"SAX", 10},   // 80
    {"STY", 3}, {"STA", 3}, {"STX", 3}, {"SAX", 3},   // 84
    {"DEY", 0}, {"NOOP", 2}, {"TXA", 0}, {"ANE", 2},   // 88
    {"STY", 6}, {"STA", 6}, {"STX", 6}, {"SAX", 6},   // 8C
    {"BCC", 12}, {"STA", 11}, {"JAM", 0}, {"SHA", 11},   // 90
    {"STY", 4}, {"STA", 4}, {"STX", 5}, {"SAX", 5},   // 94
    {"TYA", 0}, {"STA", 8}, {"TXS", 0}, {"SHS", 8},   // 98
    {"SHY", 7}, {"STA", 7}, {"SHX", 8}, {"SHA", 8},   // 9C
    {"LDY", 2}, {"LDA", 10}, {"LDX", 2}, {"LAX", 10},   // A0
    {"LDY", 3}, {"LDA", 3}, {"LDX", 3}, {"LAX", 3},   // A4
    {"TAY", 0}, {"LDA", 2}, {"TAX", 0}, {"LXA", 2},   // A8
    {"LDY", 6}, {"LDA", 6}, {"LDX", 6}, {"LAX", 6},   // AC
    {"BCS", 12}, {"LDA", 11}, {"JAM", 0}, {"LAX", 11},   // B0
    {"LDY", 4}, {"LDA", 4}, {"LDX", 5}, {"LAX", 5},   // B4
    {"CLV", 0}, {"LDA", 8}, {"TSX", 0}, {"LAS", 8},   // B8
    {"LDY", 7}, {"LDA", 7}, {"LDX", 8}, {"LAX", 8},   // BC
    {"CPY", 2}, {"CMP", 10}, {"NOOP", 2}, {"DCP", 10},   // C0
    {"CPY", 3}, {"CMP", 3}, {"DEC", 3}, {"DCP", 3},   // C4
    {"INY", 0}, {"CMP", 2}, {"DEX", 0}, {"SBX", 2},   // C8
    {"CPY", 6}, {"CMP", 6}, {"DEC", 6}, {"DCP", 6},   // CC
    {"BNE", 12}, {"CMP", 11}, {"JAM", 0}, {"DCP", 11},   // D0
    {"NOOP", 4}, {"CMP", 4}, {"DEC", 4}, {"DCP", 4},   // D4
    {"CLD", 0}, {"CMP", 8}, {"NOOP", 0}, {"DCP", 8},   // D8
    {"NOOP", 7}, {"CMP", 7}, {"DEC", 7}, {"DCP", 7},   // DC
    {"CPX", 2}, {"SBC", 10}, {"NOOP", 2}, {"ISB", 10},   // E0
    {"CPX", 3}, {"SBC", 3}, {"INC", 3}, {"ISB", 3},   // E4
    {"INX", 0}, {"SBC", 2}, {"NOP", 0}, {"USBC", 2},   // E8
    {"CPX", 6}, {"SBC", 6}, {"INC", 6}, {"ISB", 6},   // EC
    {"BEQ", 12}, {"SBC", 11}, {"JAM", 0}, {"ISB", 11},   // F0
    {"NOOP", 4}, {"SBC", 4}, {"INC", 4}, {"ISB", 4},   // F4
    {"SED", 0}, {"SBC", 8}, {"NOOP", 0}, {"ISB", 8},   // F8
    {"NOOP", 7}, {"SBC", 7}, {"INC", 7}, {"ISB", 7},   // FC
};

// Instruction length in bytes, opcode included, indexed by addressing mode. The order must match
// the mode numbers in opcode_list: LDA with mode 6 takes 3 bytes, and a branch with mode 12 takes
// 2.
const unsigned int mode_sizes[] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2};

// True only for the drive spaces. The range test comes first, so mon_interfaces is not indexed
// with a value outside that range; the computer's space gives false even when its interface is
// null.
bool drive_without_interface(int mem)
{
    return mem >= e_disk8_space && mem <= e_disk11_space && mon_interfaces[mem] == nullptr;
}

// Rule a first: an exact mode, so "asl a" stays ASL A although ASL $0A comes earlier in the
// table; then the forms another mode can stand for, in table order.
int find_opcode(const char *name, int *mode, unsigned int *value, WORD loc, bool *too_far)
{
    // The table index is the opcode itself, so the lowest opcode wins when a mnemonic has several
    // rows with the same mode: "anc" with an immediate operand gives 0x0B, not 0x2B.
    for (int i = 0; i < 256; i++) {
        if (strcasecmp(opcode_list[i].mnemonic, name) == 0 && opcode_list[i].addr_mode == *mode) {
            return i;
        }
    }
    for (int i = 0; i < 256; i++) {
        const asm_opcode_info_t &row = opcode_list[i];
        if (strcasecmp(row.mnemonic, name) != 0) {
            continue;
        }
        // A bare "asl" arrives as implied and becomes ASL A, opcode 0x0A. The mode is rewritten
        // here and in the cases below because the caller takes the instruction length from it.
        if (*mode == ASM_ADDR_MODE_IMPLIED && row.addr_mode == ASM_ADDR_MODE_ACCUMULATOR) {
            *mode = row.addr_mode;
            return i;
        }
        if ((*mode == ASM_ADDR_MODE_ZERO_PAGE || *mode == ASM_ADDR_MODE_ABSOLUTE)
            && row.addr_mode == ASM_ADDR_MODE_RELATIVE) {
            // The distance counts from the byte after the two-byte branch and is cut to 16 bits,
            // so it may wrap round the address space. At $1000 a target of $1005 gives 3 and $0FF0
            // gives -18, stored as $EE; at $FFF0 a target of $0005 gives 19.
            int offset = (int)(int16_t)(WORD)(*value - (unsigned int)(loc + 2));
            // The separate flag lets the caller tell a known branch out of reach from an unknown
            // instruction, since both return -1.
            if (offset < -128 || offset > 127) {
                *too_far = true;
                return -1;
            }
            *value = (unsigned int)offset & 0xff;
            *mode = row.addr_mode;
            return i;
        }
        // With no accumulator form, "a" is read as the hex number $0A. Table order decides the
        // width: "lda a" meets the zero page row first and becomes A5 0A, while "jsr a" has just
        // an absolute row and becomes 20 0A 00.
        if (*mode == ASM_ADDR_MODE_ACCUMULATOR
            && (row.addr_mode == ASM_ADDR_MODE_ZERO_PAGE || row.addr_mode == ASM_ADDR_MODE_ABSOLUTE)) {
            *value = 0x0a;
            *mode = row.addr_mode;
            return i;
        }
        // A small address is widened when the mnemonic has no zero page form: "jmp $10" becomes 4C
        // 10 00. This runs after the exact pass, so "lda $10" keeps its two-byte form. Just the
        // plain mode is widened, not the indexed ones.
        if (*mode == ASM_ADDR_MODE_ZERO_PAGE && row.addr_mode == ASM_ADDR_MODE_ABSOLUTE) {
            *mode = row.addr_mode;
            return i;
        }
    }
    return -1;
}

// Shared result buffer of mon_disassemble_to_string_internal. Each call overwrites the text of the
// one before, so a caller must use or copy it before disassembling again.
char disassembly[64];

}  // namespace

// Gives 0 for a mode outside the table, which callers treat as an error or replace with a step of
// one byte.
unsigned int asm6502_addr_mode_get_size(unsigned int mode)
{
    return mode < sizeof mode_sizes / sizeof mode_sizes[0] ? mode_sizes[mode] : 0;
}

// The mask keeps the index within the 256 rows, so the result is never null. It points into a
// constant table and must not be freed.
const asm_opcode_info_t *asm6502_opcode_info_get(unsigned int opcode)
{
    return &opcode_list[opcode & 0xff];
}

// Assembles one instruction at asm_mode_addr and returns its length, or -1 after a message when it
// can't be encoded. The operand packs the mode above bit 15 and the value in the low 16 bits:
// 0x6D020 is mode 6 with value $D020.
int mon_assemble6502_instr(const char *opcode_name, unsigned int operand)
{
    int mode = (int)(operand >> 16);
    unsigned int value = operand & 0xffff;
    mon_memspace_t mem = addr_memspace(asm_mode_addr);
    WORD loc = addr_location(asm_mode_addr);
    bool too_far = false;
    int opcode = find_opcode(opcode_name, &mode, &value, loc, &too_far);
    // Has to be tested before the opcode, which is also -1 here; otherwise the user would get the
    // general message instead.
    if (too_far) {
        mon_out("Branch offset too large.\n");
        return -1;
    }
    if (opcode < 0) {
        mon_out("Instruction not valid.\n");
        return -1;
    }
    // Uses the mode as find_opcode left it, which can differ from the one passed in: "jmp $10"
    // comes in as zero page and is three bytes long.
    int len = (int)asm6502_addr_mode_get_size((unsigned int)mode);
    if (len <= 0) {
        mon_out("Assemble error: %d\n", len);
        return len;
    }
    // Nothing is written before this point, so a rejected instruction leaves both memory and the
    // current address as they were.
    mon_set_mem_val(mem, loc, (BYTE)opcode);
    if (len >= 2) {
        // The low byte comes first, as the 6502 expects: $D020 is stored as 20 D0. The cast to
        // WORD wraps an operand that runs past $FFFF round to $0000.
        mon_set_mem_val(mem, (WORD)(loc + 1), (BYTE)(value & 0xff));
    }
    if (len >= 3) {
        mon_set_mem_val(mem, (WORD)(loc + 2), (BYTE)(value >> 8));
    }
    // Moves on by the full length so that the next instruction lands right behind this one. The
    // dot address of the space follows, keeping both positions in step.
    mon_inc_addr_location(&asm_mode_addr, (unsigned int)len);
    dot_addr[mem] = asm_mode_addr;
    return len;
}

// Builds the bytes, mnemonic and operand of one instruction in the shared buffer, where x is the
// opcode and p1 to p3 the bytes after it. The address matters just for branch targets. The length
// goes to opc_size unless that is null.
const char *mon_disassemble_to_string_internal(int mem, WORD addr, BYTE x, BYTE p1, BYTE p2, BYTE p3,
                                               int hex_mode, unsigned int *opc_size)
{
    (void)hex_mode;
    const asm_opcode_info_t *info = asm6502_opcode_info_get(x);
    int mode = info->addr_mode;
    unsigned int len = asm6502_addr_mode_get_size((unsigned int)mode);
    char *s = disassembly;
    size_t room = sizeof disassembly;
    // Lengths one to three are padded so that their mnemonics line up in a listing.
    switch (len) {
    case 1:
        snprintf(s, room, "%02X         %s", x, info->mnemonic);
        break;
    case 2:
        snprintf(s, room, "%02X %02X      %s", x, p1, info->mnemonic);
        break;
    case 3:
        snprintf(s, room, "%02X %02X %02X   %s", x, p1, p2, info->mnemonic);
        break;
    case 4:
        snprintf(s, room, "%02X %02X %02X %02X %s", x, p1, p2, p3, info->mnemonic);
        break;
    default:
        mon_out("Invalid opcode length: %d\n", (int)len);
        snprintf(s, room, "            %s", info->mnemonic);
        break;
    }
    // The operand is appended behind the mnemonic. Pointer and remaining room must move together,
    // or the later snprintf calls could write past the buffer. Taking the length with strlen
    // counts what is really stored, even if the text was cut.
    size_t n = strlen(s);
    s += n;
    room -= n;
    // Zero page is never labelled; a branch shows its target.
    static const struct {
        // Null means that no symbol is looked up for this mode. The rows are indexed by addressing
        // mode and must stay in the same order as mode_sizes.
        const char *with_label;
        // Used when no label fits. The implied and accumulator rows have no conversion, so the
        // value passed along with them is ignored.
        const char *without;
        // True when the operand takes two bytes, false when p1 alone holds it.
        bool word;
    } forms[] = {
        {nullptr, "", false},           {nullptr, " A", false},          {nullptr, " #$%02X", false},
        {nullptr, " $%02X", false},     {" %s,X", " $%02X,X", false},    {" %s,Y", " $%02X,Y", false},
        {" %s", " $%04X", true},        {" %s,X", " $%04X,X", true},     {" %s,Y", " $%04X,Y", true},
        {" (%s)", " ($%04X)", true},    {" (%s,X)", " ($%02X,X)", false}, {" (%s),Y", " ($%02X),Y", false},
        {" %s", " $%04X", true},
    };
    if (mode >= 0 && mode < (int)(sizeof forms / sizeof forms[0])) {
        // Joins the operand low byte first: p1 = $20 and p2 = $D0 give $D020.
        WORD value = forms[mode].word ? (WORD)(p2 << 8 | p1) : p1;
        if (mode == ASM_ADDR_MODE_RELATIVE) {
            // Reverses the calculation in find_opcode: at $1000 an operand of $EE is -18, so the
            // target is $1002 - 18 = $0FF0. The signed cast is what makes backward branches work,
            // and the cast to WORD wraps the target at 64K.
            value = (WORD)(addr + 2 + (signed char)p1);
        }
        const char *label = forms[mode].with_label != nullptr ? mon_symbol_table_lookup_name(mem, value) : nullptr;
        if (label != nullptr) {
            snprintf(s, room, forms[mode].with_label, label);
        } else if (mode == ASM_ADDR_MODE_ABSOLUTE
                   && (label = mon_symbol_table_lookup_name(mem, (WORD)(value - 1))) != nullptr) {
            // An absolute address one past a label is shown relative to it, which suits the high
            // byte of a two-byte variable: with "ptr" at $1000, a store to $1001 reads "STA
            // ptr+1". An exact label has priority.
            snprintf(s, room, " %s+1", label);
        } else {
            snprintf(s, room, forms[mode].without, value);
        }
    }
    if (opc_size != nullptr) {
        *opc_size = len;
    }
    return disassembly;
}

// Prints one instruction, with a line of its own before it when its address has a label, and
// returns the length so that the caller can step to the next one.
unsigned int mon_disassemble_instr(MON_ADDR addr)
{
    // Takes the address by pointer and may fill it in, so the location is read only afterwards.
    mon_memspace_t mem = mon_evaluate_default_addr(&addr);
    WORD loc = addr_location(addr);
    BYTE b[4];
    // Four bytes are fetched before the length is known, because the formatter takes an opcode and
    // three more. The addresses wrap from $FFFF to $0000.
    for (int i = 0; i < 4; i++) {
        b[i] = mon_get_mem_val(mem, (WORD)(loc + i));
    }
    const char *label = mon_symbol_table_lookup_name(mem, loc);
    if (label != nullptr) {
        mon_out(".%s:%04x   %s:\n", mon_memspace_string(mem), loc, label);
    }
    unsigned int size = 0;
    const char *text = mon_disassemble_to_string_internal(mem, loc, b[0], b[1], b[2], b[3], 1, &size);
    mon_out(".%s:%04x   %s\n", mon_memspace_string(mem), loc, text);
    return size;
}

// Lists the instructions that start within the range and leaves the dot address behind the last
// one shown, so a later listing can carry on from there.
void mon_disassemble_lines(MON_ADDR start_addr, MON_ADDR end_addr)
{
    long len = mon_evaluate_address_range(&start_addr, &end_addr, false, 40);
    if (len < 0) {
        mon_out("Invalid range.\n");
        return;
    }
    mon_memspace_t mem = addr_memspace(start_addr);
    dot_addr[mem] = start_addr;
    long shown = 0;
    // The length is the offset of the last address, hence the "<=": a length of 0 still shows one
    // instruction. With a length of 4 and three-byte instructions, the count goes 0, 3, 6 and two
    // are printed; the second is shown whole although it ends past the range.
    while (shown <= len && !mon_stop_output) {
        unsigned int size = mon_disassemble_instr(dot_addr[mem]);
        // Without a step of at least one byte the loop would stay at the same address for good.
        if (size == 0) {
            size = 1;
        }
        shown += size;
        mon_inc_addr_location(&dot_addr[mem], size);
    }
}

// ---- Registers ----------------------------------------------------------------------------

unsigned int mon_register6502_get_val(int mem, int reg_id)
{
    // Checked ahead of the general test below so that the user learns why a drive has no
    // registers; the other unusable spaces give 0 without a message.
    if (drive_without_interface(mem)) {
        mon_out("True drive emulation not supported for this machine.\n");
        return 0;
    }
    // The order matters: the range is checked before the array is indexed, and the interface
    // before its registers are read.
    if (mem < FIRST_SPACE || mem > LAST_SPACE || mon_interfaces[mem] == nullptr
        || mon_interfaces[mem]->cpu_regs == nullptr) {
        return 0;
    }
    const cpu_regs_t *r = mon_interfaces[mem]->cpu_regs;
    switch (reg_id) {
    case e_A:
        return r->a;
    case e_X:
        return r->x;
    case e_Y:
        return r->y;
    case e_PC:
        return r->pc & 0xffff;
    case e_SP:
        return r->sp;
    case e_FLAGS:
        // The flags are kept in three parts: bit 7 of n is the negative flag, z is zero when the
        // zero flag is set, and p holds the others. For n = $80, p = $01 and z = 0 the result is
        // $83.
        return (unsigned int)((r->n & 0x80) | r->p | (r->z == 0 ? 0x02 : 0));
    default:
        log_error(LOG_DEFAULT, "Unknown register!");
        return 0;
    }
}

void mon_register6502_set_val(int mem, int reg_id, WORD val)
{
    if (drive_without_interface(mem)) {
        mon_out("True drive emulation not supported for this machine.\n");
        return;
    }
    if (mem < FIRST_SPACE || mem > LAST_SPACE || mon_interfaces[mem] == nullptr
        || mon_interfaces[mem]->cpu_regs == nullptr) {
        return;
    }
    monitor_interface_t *mi = mon_interfaces[mem];
    cpu_regs_t *r = mi->cpu_regs;
    switch (reg_id) {
    case e_A:
        r->a = (BYTE)val;
        break;
    case e_X:
        r->x = (BYTE)val;
        break;
    case e_Y:
        r->y = (BYTE)val;
        break;
    case e_PC:
        r->pc = val;
        // Runs after the new PC is stored, and just for spaces other than the computer's whose
        // interface has this hook.
        if (mem != e_comp_space && mi->set_bank_base != nullptr) {
            mi->set_bank_base(mi->context);
        }
        break;
    case e_SP:
        r->sp = (BYTE)val;
        break;
    case e_FLAGS:
        // Splits the status byte the way the getter joins it. The mask $7D keeps bits 7 and 1 out
        // of p, since they live in n and z; left in p, they would show as set even after n or z
        // had changed. $83 becomes n = $83, p = $01, z = 0 and reads back as $83.
        r->n = (BYTE)val;
        r->p = (BYTE)(val & 0x7d);
        r->z = (val & 0x02) ? 0 : 1;
        break;
    default:
        log_error(LOG_DEFAULT, "Unknown register!");
        return;
    }
    // Reached only when a register was really changed; an unknown register returns before it.
    monitor_force_export(mem);
}

void mon_register6502_print(int mem)
{
    if (drive_without_interface(mem)) {
        mon_out("True drive emulation not supported for this machine.\n");
        return;
    }
    if (mem < FIRST_SPACE || mem > LAST_SPACE) {
        log_error(LOG_DEFAULT, "Unknown memory space!");
        return;
    }
    monitor_interface_t *mi = mon_interfaces[mem];
    // The raster columns need the computer's space and an interface that can report its position.
    // The header and the values below both depend on this flag, so they stay aligned.
    bool raster = mem == e_comp_space && mi != nullptr && mi->get_line_cycle != nullptr;
    mon_out("  ADDR AC XR YR SP 00 01 NV-BDIZC%s", raster ? " LIN CYC\n" : "\n");
    unsigned int fl = mon_register6502_get_val(mem, e_FLAGS);
    // The flags are printed from bit 7 down to bit 0, matching the NV-BDIZC header. Bit 5 is a
    // fixed '1', as it is no real flag on this CPU.
    mon_out(".;%04x %02x %02x %02x %02x %02x %02x %d%d%c%d%d%d%d%d", mon_register6502_get_val(mem, e_PC),
            mon_register6502_get_val(mem, e_A), mon_register6502_get_val(mem, e_X),
            mon_register6502_get_val(mem, e_Y), mon_register6502_get_val(mem, e_SP), mon_get_mem_val(mem, 0),
            mon_get_mem_val(mem, 1), (fl >> 7) & 1, (fl >> 6) & 1, '1', (fl >> 4) & 1, (fl >> 3) & 1,
            (fl >> 2) & 1, (fl >> 1) & 1, fl & 1);
    if (raster) {
        unsigned int line = 0, cycle = 0;
        // Preset to -1 so that the third number is left out unless the hook supplies a half cycle.
        int half = -1;
        mi->get_line_cycle(&line, &cycle, &half);
        if (half == -1) {
            mon_out(" %03i %03i\n", line, cycle);
        } else {
            mon_out(" %03i %03i %i\n", line, cycle, half);
        }
    } else {
        mon_out("\n");
    }
}

// Returns a newly allocated list in a fixed order, which the caller has to release. The names in
// it are string literals and must not be freed.
mon_reg_list_t *mon_register6502_get_list(int mem)
{
    // The values are read before the list is built. The status byte appears twice, as "FL" and as
    // "NV-BDIZC", with bit 5 forced on in both; only the latter has a non-zero flags field.
    struct {
        const char *name;
        int val;
        int size;
        int flags;
    } entries[] = {
        {"PC", (int)mon_register6502_get_val(mem, e_PC), 16, 0},
        {"AC", (int)mon_register6502_get_val(mem, e_A), 8, 0},
        {"XR", (int)mon_register6502_get_val(mem, e_X), 8, 0},
        {"YR", (int)mon_register6502_get_val(mem, e_Y), 8, 0},
        {"SP", (int)mon_register6502_get_val(mem, e_SP), 8, 0},
        {"00", mon_get_mem_val(mem, 0), 8, 0},
        {"01", mon_get_mem_val(mem, 1), 8, 0},
        {"FL", (int)(mon_register6502_get_val(mem, e_FLAGS) | 0x20), 8, 0},
        {"NV-BDIZC", (int)(mon_register6502_get_val(mem, e_FLAGS) | 0x20), 8, 1},
    };
    mon_reg_list_t *head = nullptr;
    // Points at the link to fill next, so the first node needs no special case and the order of
    // the table is kept.
    mon_reg_list_t **tail = &head;
    for (const auto &e : entries) {
        // Drops "00" and "01" for drives, as those stand for the 6510's port registers at
        // addresses 0 and 1, found only in the computer's CPU.
        if (mem != e_comp_space && e.name[0] == '0') {
            continue;
        }
        // The zeroed memory leaves next null, which ends the list at whichever node comes last.
        mon_reg_list_t *n = (mon_reg_list_t *)lib_calloc(1, sizeof(mon_reg_list_t));
        n->name = e.name;
        n->val = e.val;
        n->size = e.size;
        n->flags = e.flags;
        *tail = n;
        tail = &n->next;
    }
    return head;
}

void mon_register6502_set_list(mon_reg_list_t *list, int mem)
{
    // Applies the entries in list order and ignores names it doesn't know. "FL" is one of those,
    // so a list from mon_register6502_get_list writes the status byte once, from "NV-BDIZC". The
    // list is only read and stays with the caller.
    for (mon_reg_list_t *p = list; p != nullptr; p = p->next) {
        static const struct {
            const char *name;
            int reg;
        } regs[] = {{"PC", e_PC}, {"AC", e_A}, {"XR", e_X}, {"YR", e_Y}, {"SP", e_SP}, {"NV-BDIZC", e_FLAGS}};
        for (const auto &r : regs) {
            if (strcmp(p->name, r.name) == 0) {
                mon_register6502_set_val(mem, r.reg, (WORD)p->val);
            }
        }
        // These two are memory locations rather than CPU registers, so they are written through
        // the memory interface.
        if (strcmp(p->name, "00") == 0) {
            mon_set_mem_val(mem, 0, (BYTE)p->val);
        } else if (strcmp(p->name, "01") == 0) {
            mon_set_mem_val(mem, 1, (BYTE)p->val);
        }
    }
}

// ---- CPU types ----------------------------------------------------------------------------

int mon_cpu_type_from_name(const char *name)
{
    // Several names share a type: 6502 and 6510 are both 0, the number asm6502_init stores. The
    // numbers must also agree with the switch in monitor_cpu_type_set. Case is ignored, so "Z80"
    // matches too.
    static const struct {
        const char *name;
        int type;
    } names[] = {{"6502", 0}, {"6510", 0}, {"z80", 1}, {"6502dtv", 2}, {"6510dtv", 2}};
    for (const auto &n : names) {
        if (strcasecmp(n.name, name) == 0) {
            return n.type;
        }
    }
    return -1;
}

// Selects the CPU type for the default memory space, or lists the supported types when the name
// doesn't lead to one.
void monitor_cpu_type_set(const char *cpu_type)
{
    int type = mon_cpu_type_from_name(cpu_type);
    // An unknown name gives -1 and skips the search altogether. A known name whose type isn't in
    // this space's list ends up in the same place, with the message below.
    for (monitor_cpu_type_list_t *p = monitor_cpu_type_list[default_memspace]; type >= 0 && p != nullptr;
         p = p->next_monitor_cpu_type) {
        if (p->monitor_cpu_type.cpu_type == type) {
            // Stores a pointer into the list node, not a copy, so the node has to live as long as
            // the type is selected.
            monitor_cpu_for_memspace[default_memspace] = &p->monitor_cpu_type;
            uimon_notify_change();
            return;
        }
    }
    // An empty name just asks for the list of types and gets no error message.
    if (*cpu_type != '\0') {
        mon_out("Unknown CPU type `%s'\n", cpu_type);
    }
    mon_out("This device (%s) supports the following CPU types:", mon_memspace_long_name(default_memspace));
    for (monitor_cpu_type_list_t *p = monitor_cpu_type_list[default_memspace]; p != nullptr;
         p = p->next_monitor_cpu_type) {
        switch (p->monitor_cpu_type.cpu_type) {
        case 0:
            mon_out(" 6502");
            break;
        case 1:
            mon_out(" Z80");
            break;
        case 2:
            mon_out(" 6502DTV");
            break;
        default:
            mon_out(" unknown(%d)", p->monitor_cpu_type.cpu_type);
            break;
        }
    }
    mon_out("\n");
}

// Fills in the caller's structure with type 0 and the functions above. The register functions take
// the memory space as an argument and keep no state of their own, so the same set serves the
// computer and the drives.
void asm6502_init(monitor_cpu_type_t *cpu_type)
{
    cpu_type->cpu_type = 0;
    cpu_type->asm_addr_mode_get_size = asm6502_addr_mode_get_size;
    cpu_type->asm_opcode_info_get = asm6502_opcode_info_get;
    cpu_type->mon_assemble_instr = mon_assemble6502_instr;
    cpu_type->mon_register_get_val = mon_register6502_get_val;
    cpu_type->mon_register_set_val = mon_register6502_set_val;
    cpu_type->mon_register_print = mon_register6502_print;
    cpu_type->mon_register_get_list = mon_register6502_get_list;
    cpu_type->mon_register_set_list = mon_register6502_set_list;
}
