#ifndef ZUVO_CORE_MOS6510_H
#define ZUVO_CORE_MOS6510_H

#include <cstdint>

// Status bits held in P. N and Z are kept apart (see cpu_regs_t) so a result byte can be stored
// into both without computing flags; bits 0x02 and 0x80 of P carry no meaning.
#define P_CARRY     0x01
#define P_ZERO      0x02
#define P_INTERRUPT 0x04
#define P_DECIMAL   0x08
#define P_BREAK     0x10
#define P_UNUSED    0x20
#define P_OVERFLOW  0x40
#define P_SIGN      0x80

// Flags ORed into last_opcode_info; the interrupt acceptance reads them between instructions.
#define OPINFO_DELAYS_INTERRUPT 0x100 // a branch taken without crossing a page
#define OPINFO_DISABLES_IRQ     0x200 // SEI or PLP set I while it was clear
#define OPINFO_ENABLES_IRQ      0x400 // CLI or PLP cleared I while it was set
#define OPINFO_BREAK            0x800 // BRK: an NMI seen by its vector fetch takes the vector over
#define OPINFO_NUMBER(info)     ((info) & 0xff)

// The register set as seen outside the running CPU. PC is not reduced after sequential advances:
// past $FFFF it is served by page-table entry 256.
typedef struct cpu_regs_s {
    uint32_t pc;
    uint8_t a;
    uint8_t x;
    uint8_t y;
    uint8_t sp;
    uint8_t p;
    uint8_t n; // the N flag is bit 7
    uint8_t z; // the Z flag is set when this is 0
} cpu_regs_t;

// The status byte software sees.
static inline uint8_t mos6510_get_status(const cpu_regs_t *r)
{
    return (uint8_t)(r->p | P_UNUSED | (r->n & 0x80) | (r->z == 0 ? P_ZERO : 0));
}

// PLP, RTI and snapshot readers load a status byte this way.
static inline void mos6510_set_status(cpu_regs_t *r, uint8_t status)
{
    r->p = status & 0x7d;
    r->n = status;
    r->z = (status & P_ZERO) ? 0 : 1;
}

static inline int mos6510_get_flag(const cpu_regs_t *r, uint8_t flag)
{
    switch (flag) {
    case P_SIGN:
        return (r->n & 0x80) != 0;
    case P_ZERO:
        return r->z == 0;
    default:
        return (r->p & flag) != 0;
    }
}

#endif
