#ifndef ZUVO_TESTS_SUPPORT_BARE6510_H
#define ZUVO_TESTS_SUPPORT_BARE6510_H

// A bare 6510 over 64 KiB of RAM for tests and the headless test tool: the shared interpreter
// bound to page tables of its own (257 entries, like the machine's), with direct fetch on every
// page. Tests may put other operations into the tables (to record bus accesses) or set a page's
// limit to -1 to see its fetches.

#include <cstdint>
#include <cstring>

#include "core/6510core.h"
#include "core/memaccess.h"

struct bare6510_t {
    uint8_t ram[0x10000 + 3]; // 3 spare bytes: a direct fetch at $FFFF may look past the end
    read_func_t read_tab[MEM_PAGE_ENTRIES];
    store_func_t write_tab[MEM_PAGE_ENTRIES];
    read_func_t zp_read;
    store_func_t zp_store;
    uint8_t *base_tab[MEM_PAGE_ENTRIES];
    int limit_tab[MEM_PAGE_ENTRIES];
    uint8_t *fetch_base;
    int fetch_limit;
    cpu_regs_t regs;
    CLOCK clk;
    int rmw_flag;
    unsigned last_opcode_info;
    int jammed;              // set by a JAM opcode; the CPU stays on it
    int trap_result;         // what the trap opcode hook answers (-1: JAM)
    cpu_regs_t trap_regs;    // registers the trap hook saw
    cpu_regs_t brk_regs;     // registers BRK exported
};

inline bare6510_t bare6510;

inline uint8_t bare6510_ram_read(uint16_t a) { return bare6510.ram[a]; }
inline void bare6510_ram_store(uint16_t a, uint8_t v) { bare6510.ram[a] = v; }

// Empty RAM, flat tables, registers zero (Z value 0), clock 0.
inline void bare6510_init(void)
{
    bare6510_t &m = bare6510;
    std::memset(&m, 0, sizeof m);
    for (int i = 0; i < MEM_PAGE_ENTRIES; i++) {
        m.read_tab[i] = bare6510_ram_read;
        m.write_tab[i] = bare6510_ram_store;
        m.base_tab[i] = m.ram + ((i & 0xff) << 8);
        m.limit_tab[i] = 0xfffd;
    }
    m.zp_read = bare6510_ram_read;
    m.zp_store = bare6510_ram_store;
    m.trap_result = -1;
}

struct bare6510_bind {
    bare6510_t &m = bare6510;
    MOS6510_INLINE uint8_t read(uint32_t a) { return m.read_tab[a >> 8]((uint16_t)a); }
    MOS6510_INLINE void store(uint16_t a, uint8_t v) { m.write_tab[a >> 8](a, v); }
    MOS6510_INLINE uint8_t zp_read(unsigned a) { return m.zp_read((uint16_t)(a & 0xff)); }
    MOS6510_INLINE void zp_store(unsigned a, uint8_t v) { m.zp_store((uint16_t)(a & 0xff), v); }
    MOS6510_INLINE uint8_t stack_read(uint8_t sp) { return m.ram[0x100 | sp]; }
    MOS6510_INLINE void stack_store(uint8_t sp, uint8_t v) { m.ram[0x100 | sp] = v; }
    MOS6510_INLINE uint8_t fetch_read(uint32_t a) { return read(a); }
    MOS6510_INLINE CLOCK &clk() { return m.clk; }
    MOS6510_INLINE int &rmw_flag() { return m.rmw_flag; }
    MOS6510_INLINE unsigned &opinfo() { return m.last_opcode_info; }
    MOS6510_INLINE uint8_t *fetch_base() { return m.fetch_base; }
    MOS6510_INLINE int fetch_limit() { return m.fetch_limit; }
    MOS6510_INLINE void jump(uint32_t a) { mos6510_jump_tables(m.base_tab, m.limit_tab, &m.fetch_base, &m.fetch_limit, a); }
    MOS6510_INLINE void brk_export(const cpu_regs_t &r) { m.brk_regs = r; }
    MOS6510_INLINE int trap_opcode(cpu_regs_t &r)
    {
        m.trap_regs = r;
        return m.trap_result;
    }
    MOS6510_INLINE void jam(cpu_regs_t &)
    {
        m.jammed = 1;
        m.clk += 1;
    }
    MOS6510_INLINE void so_sync(cpu_regs_t &) {}
    MOS6510_INLINE void so_clear() {}
    MOS6510_INLINE void end_of_instruction() {}
};

// Sets PC with a jump step, as a register import would.
inline void bare6510_set_pc(uint32_t pc)
{
    bare6510.regs.pc = pc;
    bare6510_bind b;
    b.jump(pc & 0xffff);
}

inline void bare6510_step(void)
{
    bare6510_bind b;
    mos6510_execute(b, bare6510.regs);
}

inline void bare6510_interrupt(unsigned vector)
{
    bare6510_bind b;
    mos6510_interrupt_entry(b, bare6510.regs, vector);
}

#endif
