/*
 * Runs one CPU instruction per mos6510_execute call, against memory and a clock that belong to the
 * owner. fetch loads the opcode and operand word, then dispatch picks a case whose addressing
 * helper does the bus accesses and whose operation sets the registers and flags. The clock is a
 * reference, advanced between accesses, so the bindings see the cycle of the access in progress.
 * The program counter is a working copy: it goes back to r.pc at the end, or earlier before a hook
 * that needs it. Interrupt entry is a separate step for use between instructions.
 */
#ifndef ZUVO_CORE_6510CORE_H
#define ZUVO_CORE_6510CORE_H

// The NMOS 6502/6510 interpreter, written once and instantiated per CPU kind. An owner passes a
// bindings object whose member functions are inlined into the dispatch, so no access costs a
// virtual call. Every bus access a device can see is made at its cycle: the dummy reads of
// indexed modes, taken branches, JSR and RTS included; the undocumented opcodes have their NMOS
// results. Checked against Klaus Dormann's functional test, Bruce Clark's decimal test and the
// CPU instruction programs of Wolfgang Lorenz's suite.
//
// Bindings (b is the owner's object):
//   uint8_t b.read(uint32_t addr)        read through the page table row; addr >> 8 may be 256
//                                        (a PC past $FFFF), the operation gets addr & $FFFF
//   void b.store(uint16_t addr, uint8_t)  store through the page table row
//   uint8_t b.zp_read(unsigned addr), void b.zp_store(unsigned addr, uint8_t)  zero page
//   uint8_t b.stack_read(uint8_t sp), void b.stack_store(uint8_t sp, uint8_t)  page 1
//   uint8_t b.fetch_read(uint32_t addr)  an opcode or operand byte outside the direct area
//   CLOCK &b.clk(), int &b.rmw_flag(), unsigned &b.opinfo()
//   uint8_t *b.fetch_base(), int b.fetch_limit()   direct fetch while (int)PC < limit
//   void b.jump(uint32_t addr)           the owner's fetch-bank rule after a change of PC
//   void b.brk_export(const cpu_regs_t &) registers as BRK starts
//   int b.trap_opcode(cpu_regs_t &)      opcode $02: -1 JAM, 0 handled (registers imported),
//                                        >0 the three ROM bytes to execute in its place
//   void b.jam(cpu_regs_t &)             JAM: the clock is back at the opcode; the owner decides
//   void b.so_sync(cpu_regs_t &)         before V is tested or pushed (a drive's byte-ready line)
//   void b.so_clear()                    before an instruction clears V
//   void b.end_of_instruction()

#include <cstdint>

#include "core/mos6510.h"
#include "frame/types.h"

#define MOS6510_OPCODE_TRAP 0x02

namespace mos6510_detail {

// 1 where the third instruction byte is fetched with the opcode (JSR fetches its own).
constexpr bool operand_word_fetched(unsigned op)
{
    // Columns 0x0c to 0x0f take a 16-bit operand. Columns 9 and b do so only in odd rows: 0xB9 has
    // bit 4 set and gives true, while the immediate 0xA9 gives false. JSR, 0x20, falls in column 0
    // and gives false.
    unsigned col = op & 0x0f;
    if (col >= 0x0c) {
        return true;
    }
    return (col == 0x09 || col == 0x0b) && (op & 0x10);
}

// Built at compile time. fetch uses an entry both as a yes or no and as the number of extra fetch
// cycles, so the values must stay 0 and 1.
struct fetch_table {
    uint8_t v[256];
    constexpr fetch_table() : v()
    {
        for (unsigned i = 0; i < 256; i++) {
            v[i] = operand_word_fetched(i) ? 1 : 0;
        }
    }
};

} // namespace mos6510_detail

inline constexpr mos6510_detail::fetch_table operand_word_fetch_tab{};

#define MOS6510_INLINE __attribute__((always_inline)) inline

// One instruction's working state. The members are promoted to registers once everything is
// inlined into the owner's loop.
template <class B> struct mos6510_exec {
    B &b;
    cpu_regs_t &r;
    CLOCK &clk;
    // Wider than 16 bits because the +1, +2 and +3 steps are not masked: an instruction that runs
    // past $FFFF leaves $10000 or more here.
    uint32_t pc;
    unsigned w; // operand word: second byte low, third byte high

    MOS6510_INLINE mos6510_exec(B &bind, cpu_regs_t &regs) : b(bind), r(regs), clk(bind.clk()), pc(regs.pc), w(0) {}

    // Addresses derived from PC can reach past page 256 only after an unbroken run through it;
    // they are folded back so the table index stays in range.
    static MOS6510_INLINE uint32_t pc_addr(uint32_t a) { return a > 0x100ff ? (a & 0xffff) : a; }

    MOS6510_INLINE uint8_t rd(uint32_t a) { return b.read(a); }
    MOS6510_INLINE void st(uint32_t a, uint8_t v) { b.store((uint16_t)a, v); }
    // The core issues a single store where the real CPU writes the old value and then the new one.
    // The flag, up only during this store, is how a device can tell the two cases apart.
    MOS6510_INLINE void rmw_st(uint32_t a, uint8_t v)
    {
        b.rmw_flag() = 1;
        b.store((uint16_t)a, v);
        b.rmw_flag() = 0;
    }
    // The stack pointer names the next free byte: a push stores and then decrements, a pull
    // increments and then reads. Neither touches the clock; the callers add those cycles.
    MOS6510_INLINE void push(uint8_t v)
    {
        b.stack_store(r.sp, v);
        r.sp--;
    }
    MOS6510_INLINE uint8_t pull()
    {
        r.sp++;
        return b.stack_read(r.sp);
    }
    // Setting pc alone would leave the direct fetch window of the old bank in force, so the owner
    // is told as well.
    MOS6510_INLINE void jump(uint32_t a)
    {
        pc = a;
        b.jump(a);
    }
    // The flags are kept as values: N is bit 7 of r.n, and Z is set when r.z is 0. So 0x80 means N
    // set and Z clear. Having two fields lets BIT and decimal ADC take them from different
    // results.
    MOS6510_INLINE void nz(uint8_t v) { r.n = r.z = v; }
    MOS6510_INLINE uint8_t status() const { return mos6510_get_status(&r); }
    MOS6510_INLINE void set_c(bool c) { r.p = (uint8_t)((r.p & ~P_CARRY) | (c ? P_CARRY : 0)); }
    MOS6510_INLINE void set_v(bool v)
    {
        if (v) {
            r.p |= P_OVERFLOW;
        } else {
            // Told on each clear, even if V was clear already, and before the bit changes.
            b.so_clear();
            r.p &= (uint8_t)~P_OVERFLOW;
        }
    }
    MOS6510_INLINE unsigned carry() const { return r.p & P_CARRY; }

    // Fetch: opcode and operand bytes, straight from memory when the limit allows.
    MOS6510_INLINE unsigned fetch()
    {
        unsigned op;
        int limit = b.fetch_limit();
        // Three bytes are read whatever the opcode's length, so the owner's limit must leave two
        // readable bytes after any pc below it. A limit of 0 turns the direct path off.
        if ((int)pc < limit) {
            const uint8_t *p = b.fetch_base() + pc;
            op = p[0];
            // For a two-byte instruction the high half of w holds the byte after it here, but 0 on
            // the slow path. Such cases must therefore use lo(), not w.
            w = p[1] | ((unsigned)p[2] << 8);
            clk += 2 + operand_word_fetch_tab.v[op];
        } else {
            // Here each byte is a separate access with its own cycle, for areas where the owner
            // must see the fetches. The clock ends up the same as on the direct path.
            if (pc > 0x100ff) {
                pc &= 0xffff;
            }
            op = b.fetch_read(pc);
            clk++;
            w = b.fetch_read(pc_addr(pc + 1));
            clk++;
            if (operand_word_fetch_tab.v[op]) {
                w |= (unsigned)b.fetch_read(pc_addr(pc + 2)) << 8;
                clk++;
            }
        }
        return op;
    }

    // --- effective addresses and operand reads (clock as the access schedules place them) ---

    MOS6510_INLINE unsigned lo() const { return w & 0xff; }

    // The load helpers read first and then count the cycle of that read; the store helpers count
    // first and then write. Fetching has already added 2 or 3 cycles, so a zero page load takes 3
    // in all.
    MOS6510_INLINE uint8_t rd_zp()
    {
        uint8_t v = b.zp_read(lo());
        clk += 1;
        return v;
    }
    MOS6510_INLINE uint8_t rd_zpi(uint8_t idx)
    {
        // The sum wraps within page zero: operand $F0 with index $20 reads $10, not $110. The
        // extra indexing cycle is counted without a bus access.
        uint8_t v = b.zp_read((lo() + idx) & 0xff);
        clk += 2;
        return v;
    }
    MOS6510_INLINE uint8_t rd_abs()
    {
        uint8_t v = rd(w);
        clk += 1;
        return v;
    }
    MOS6510_INLINE uint8_t rd_absi(uint8_t idx)
    {
        unsigned ea = w + idx;
        // On a page crossing the CPU first reads with the high byte not yet corrected. Operand
        // $12F0 with index $20 reads $1210, then $1310, and costs one cycle more.
        if (lo() + idx > 0xff) {
            rd((w & 0xff00) | (ea & 0xff));
            clk += 1;
        }
        uint8_t v = rd(ea & 0xffff);
        clk += 1;
        return v;
    }
    // Both addresses are masked, so a pointer at $FF takes its high byte from $00. The caller may
    // pass an unmasked sum, as ea_indx does.
    MOS6510_INLINE unsigned ptr_zp(unsigned z) { return b.zp_read(z & 0xff) | ((unsigned)b.zp_read((z + 1) & 0xff) << 8); }
    MOS6510_INLINE unsigned ea_indx() { return ptr_zp(lo() + r.x); }
    // Two fetch cycles, three for indexing and the pointer, and one for the data make 6. The
    // pointer bytes are read together, before their cycles are counted.
    MOS6510_INLINE uint8_t rd_indx()
    {
        unsigned ea = ea_indx();
        clk += 3;
        uint8_t v = rd(ea);
        clk += 1;
        return v;
    }
    MOS6510_INLINE uint8_t rd_indy()
    {
        unsigned base = ptr_zp(lo());
        unsigned ea = base + r.y;
        clk += 2;
        // Takes 5 cycles, or 6 when adding Y carries into the high byte. That is the one case in
        // which the read from the uncorrected address happens.
        if ((base & 0xff) + r.y > 0xff) {
            rd((base & 0xff00) | (ea & 0xff));
            clk += 1;
        }
        uint8_t v = rd(ea & 0xffff);
        clk += 1;
        return v;
    }

    // --- stores ---

    MOS6510_INLINE void st_zp(uint8_t v)
    {
        clk += 1;
        b.zp_store(lo(), v);
    }
    MOS6510_INLINE void st_zpi(uint8_t idx, uint8_t v)
    {
        clk += 2;
        b.zp_store((lo() + idx) & 0xff, v);
    }
    MOS6510_INLINE void st_abs(uint8_t v)
    {
        clk += 1;
        st(w, v);
    }
    MOS6510_INLINE void st_absi(uint8_t idx, uint8_t v)
    {
        unsigned ea = (w + idx) & 0xffff;
        // Unlike a load, an indexed store makes this read whether or not a page is crossed, so it
        // takes a fixed 5 cycles. Devices with read side effects depend on it.
        rd((w & 0xff00) | (ea & 0xff));
        clk += 2;
        st(ea, v);
    }
    MOS6510_INLINE void st_indx(uint8_t v)
    {
        unsigned ea = ea_indx();
        clk += 4;
        st(ea, v);
    }
    MOS6510_INLINE void st_indy(uint8_t v)
    {
        unsigned base = ptr_zp(lo());
        unsigned ea = (base + r.y) & 0xffff;
        clk += 2;
        // Made without testing for a crossing, as in st_absi; the total is a fixed 6 cycles.
        rd((base & 0xff00) | (ea & 0xff));
        clk += 2;
        st(ea, v);
    }

    // SHA/SHX/SHY/SHS: the value is ANDed with the high byte + 1; on a page crossing it also
    // replaces the high byte of the address.
    MOS6510_INLINE void st_sh_absi(uint8_t idx, uint8_t reg)
    {
        unsigned ea = (w + idx) & 0xffff;
        rd((w & 0xff00) | (ea & 0xff));
        clk += 2;
        uint8_t v = (uint8_t)(reg & (((ea >> 8) + 1) & 0xff));
        if (lo() + idx > 0xff) {
            ea = ((unsigned)v << 8) | (ea & 0xff);
        }
        st(ea, v);
    }

    // --- read-modify-write: op(value) gives the new value; one store with the RMW flag ---

    template <class F> MOS6510_INLINE void rmw_zp(F op)
    {
        // The value is read right after the fetch and stored three cycles later, 5 in all. The
        // store goes through the page table row, not zp_store.
        unsigned a = lo();
        uint8_t v = b.zp_read(a);
        clk += 3;
        rmw_st(a, op(v));
    }
    // DEC zp,X and DCP zp,X read through the page table; the others through the zero page.
    template <bool TABLE_READ, class F> MOS6510_INLINE void rmw_zpx(F op)
    {
        unsigned a = (lo() + r.x) & 0xff;
        uint8_t v = TABLE_READ ? rd(a) : b.zp_read(a);
        clk += 4;
        rmw_st(a, op(v));
    }
    template <class F> MOS6510_INLINE void rmw_abs(F op)
    {
        uint8_t v = rd(w);
        clk += 3;
        rmw_st(w, op(v));
    }
    template <class F> MOS6510_INLINE void rmw_absi(uint8_t idx, F op)
    {
        unsigned ea = (w + idx) & 0xffff;
        // The uncorrected read is unconditional here too, so the instruction takes 7 cycles with
        // or without a page crossing.
        rd((w & 0xff00) | (ea & 0xff));
        clk += 1;
        uint8_t v = rd(ea);
        clk += 3;
        rmw_st(ea, op(v));
    }
    template <class F> MOS6510_INLINE void rmw_indx(F op)
    {
        unsigned ea = ea_indx();
        clk += 3;
        uint8_t v = rd(ea);
        clk += 3;
        rmw_st(ea, op(v));
    }
    template <class F> MOS6510_INLINE void rmw_indy(F op)
    {
        unsigned base = ptr_zp(lo());
        unsigned ea = (base + r.y) & 0xffff;
        clk += 2;
        // This read, the data read and the store bring the count to 8 cycles, the same as the
        // (zp,X) form.
        rd((base & 0xff00) | (ea & 0xff));
        clk += 1;
        uint8_t v = rd(ea);
        clk += 3;
        rmw_st(ea, op(v));
    }

    // --- operations ---

    MOS6510_INLINE void adc(uint8_t v)
    {
        unsigned a = r.a, c = carry();
        if (r.p & P_DECIMAL) {
            // The low digit is adjusted first. For $58 + $46 with carry clear, l is 14, which
            // becomes $14, and t is $A4. Adding $60 gives $104, so A is $04 and carry is set: 58 +
            // 46 = 104.
            unsigned l = (a & 0x0f) + (v & 0x0f) + c;
            unsigned t = (a & 0xf0) + (v & 0xf0) + (l <= 9 ? l : ((l + 6) & 0x0f) + 0x10);
            // Z comes from the plain binary sum, N and V from t before the high digit is adjusted.
            // These lines must stay ahead of the += 0x60.
            r.z = (uint8_t)(a + v + c);
            r.n = (uint8_t)(t & 0x80);
            set_v(((a ^ t) & 0x80) && !((a ^ v) & 0x80));
            if ((t & 0x1f0) > 0x90) {
                t += 0x60;
            }
            // Tested after the adjustment, because adding $60 is what carries a decimal sum past
            // $FF.
            set_c((t & 0xff0) > 0xf0);
            r.a = (uint8_t)t;
        } else {
            unsigned t = a + v + c;
            // Overflow means operands of equal sign and a result of the other sign: $50 + $50 =
            // $A0 sets V.
            set_v(!((a ^ v) & 0x80) && ((a ^ t) & 0x80));
            set_c(t > 0xff);
            r.a = (uint8_t)t;
            nz(r.a);
        }
    }
    MOS6510_INLINE void sbc(uint8_t v)
    {
        // The old carry is copied first, because set_c overwrites it and the decimal branch still
        // needs it.
        unsigned a = r.a, c = carry();
        // Carry is an inverted borrow. $10 - $20 with carry set gives $FFF0 after the mask, which
        // is not below $100, so carry ends up clear.
        unsigned d = (a - v - (1 - c)) & 0xffff;
        set_c(d < 0x100);
        set_v(((a ^ d) & 0x80) && ((a ^ v) & 0x80));
        nz((uint8_t)d);
        // Decimal mode changes only A; the flags above stay those of the binary subtraction. $42 -
        // $17 with carry set: l is -5, bit 4 shows the borrow, the low digit becomes 5 and the
        // high part $20, giving $25.
        if (r.p & P_DECIMAL) {
            int l = (int)(a & 0x0f) - (int)(v & 0x0f) - (int)(1 - c);
            int hi = (int)(a & 0xf0) - (int)(v & 0xf0);
            int t = (l & 0x10) ? (((l - 6) & 0x0f) | (hi - 0x10)) : ((l & 0x0f) | hi);
            if (t & 0x100) {
                t -= 0x60;
            }
            r.a = (uint8_t)t;
        } else {
            r.a = (uint8_t)d;
        }
    }
    MOS6510_INLINE void cmp(uint8_t reg, uint8_t v)
    {
        set_c(reg >= v);
        nz((uint8_t)(reg - v));
    }
    // N and V are bits 7 and 6 of the operand, while Z tests it against A. With A = $01 and
    // operand $C0, all three are set.
    MOS6510_INLINE void bit(uint8_t v)
    {
        set_v(v & 0x40);
        r.n = v & 0x80;
        r.z = r.a & v;
    }
    MOS6510_INLINE uint8_t asl(uint8_t v)
    {
        set_c(v & 0x80);
        uint8_t t = (uint8_t)(v << 1);
        nz(t);
        return t;
    }
    MOS6510_INLINE uint8_t lsr(uint8_t v)
    {
        set_c(v & 0x01);
        uint8_t t = v >> 1;
        nz(t);
        return t;
    }
    MOS6510_INLINE uint8_t rol(uint8_t v)
    {
        // The old carry enters at bit 0, so it has to be used before set_c replaces it; ror has
        // the same order.
        uint8_t t = (uint8_t)((v << 1) | carry());
        set_c(v & 0x80);
        nz(t);
        return t;
    }
    MOS6510_INLINE uint8_t ror(uint8_t v)
    {
        uint8_t t = (uint8_t)((v >> 1) | (carry() << 7));
        set_c(v & 0x01);
        nz(t);
        return t;
    }
    MOS6510_INLINE uint8_t inc(uint8_t v)
    {
        uint8_t t = (uint8_t)(v + 1);
        nz(t);
        return t;
    }
    MOS6510_INLINE uint8_t dec(uint8_t v)
    {
        uint8_t t = (uint8_t)(v - 1);
        nz(t);
        return t;
    }
    MOS6510_INLINE uint8_t slo(uint8_t v)
    {
        // asl leaves the flags of the shifted value, and the second nz replaces N and Z with those
        // of A. The carry from the shift stays. The return value is what goes to memory, not A.
        // rla and sre work the same way.
        uint8_t t = asl(v);
        r.a |= t;
        nz(r.a);
        return t;
    }
    MOS6510_INLINE uint8_t rla(uint8_t v)
    {
        uint8_t t = rol(v);
        r.a &= t;
        nz(r.a);
        return t;
    }
    MOS6510_INLINE uint8_t sre(uint8_t v)
    {
        uint8_t t = lsr(v);
        r.a ^= t;
        nz(r.a);
        return t;
    }
    MOS6510_INLINE uint8_t rra(uint8_t v)
    {
        uint8_t t = ror(v);
        // The bit that ror shifts out is the carry into this addition, so the order matters. The
        // final flags are those of adc, including its decimal mode.
        adc(t);
        return t;
    }
    MOS6510_INLINE uint8_t dcp(uint8_t v)
    {
        // Does not go through dec, because all the flags come from the compare with A.
        uint8_t t = (uint8_t)(v - 1);
        cmp(r.a, t);
        return t;
    }
    MOS6510_INLINE uint8_t isb(uint8_t v)
    {
        uint8_t t = (uint8_t)(v + 1);
        sbc(t);
        return t;
    }
    MOS6510_INLINE void arr(uint8_t v)
    {
        unsigned t0 = r.a & v;
        unsigned t = (t0 >> 1) | (carry() << 7);
        // In binary mode carry is bit 6 of the result, and V is bit 6 XOR bit 5. With A & v = $C0
        // and carry clear, the result is $60: carry set, V clear.
        if (!(r.p & P_DECIMAL)) {
            r.a = (uint8_t)t;
            nz(r.a);
            set_c(t & 0x40);
            set_v(((t >> 6) ^ (t >> 5)) & 1);
            return;
        }
        // N is the old carry, Z comes from the rotated value before adjustment, and V shows
        // whether bit 6 changed. The digit tests below look at t0, the value before rotation, and
        // neither adjustment carries into the other digit.
        r.n = (uint8_t)(carry() << 7);
        r.z = (uint8_t)t;
        set_v((t ^ t0) & 0x40);
        if ((t0 & 0x0f) + (t0 & 0x01) > 5) {
            t = ((t + 6) & 0x0f) | (t & 0xf0);
        }
        if ((t0 & 0xf0) + (t0 & 0x10) > 0x50) {
            t = ((t + 0x60) & 0xf0) | (t & 0x0f);
            set_c(true);
        } else {
            set_c(false);
        }
        r.a = (uint8_t)t;
    }

    MOS6510_INLINE void branch(bool cond)
    {
        uint32_t n = pc + 2;
        // A branch not taken costs just the 2 fetch cycles and runs on in sequence, so the owner's
        // jump rule is not needed.
        if (!cond) {
            pc = n;
            return;
        }
        // Both extra cycles read the instruction stream: fetches, not data reads.
        b.fetch_read(pc_addr(n));
        // The offset is signed and counts from the next instruction. With n = $12F2 and offset $20
        // the target is $1312; the page differs, so a fetch at $1212 and a fourth cycle follow.
        uint32_t target = n + (uint32_t)(int32_t)(int8_t)lo();
        clk += 1;
        if ((target ^ n) & 0xff00) {
            b.fetch_read(pc_addr((n & 0xff00) | (target & 0xff)));
            clk += 1;
        } else {
            // Marks a branch taken within its page, the 3-cycle case, for the owner's interrupt
            // timing.
            b.opinfo() |= OPINFO_DELAYS_INTERRUPT;
        }
        jump(target & 0xffff);
    }

    MOS6510_INLINE void brk()
    {
        // The hook gets the registers with pc still at the BRK and the B flag not yet set.
        r.pc = pc;
        b.brk_export(r);
        r.p |= P_BREAK;
        // The pushed address skips the byte after the opcode: a BRK at $1000 pushes $1002. With
        // the 2 fetch cycles the whole sequence takes 7.
        uint32_t ret = pc + 2;
        push((uint8_t)(ret >> 8));
        push((uint8_t)ret);
        push(status());
        clk += 5;
        pc = ret;
        unsigned hi = rd(0xffff);
        unsigned lo8 = rd(0xfffe);
        jump((hi << 8) | lo8);
        r.p |= P_INTERRUPT;
        b.opinfo() |= OPINFO_BREAK;
    }

    MOS6510_INLINE void jam()
    {
        // Takes back the 2 cycles that fetch added. The owner may move r.pc in its hook, so it is
        // read back afterwards.
        clk -= 2;
        r.pc = pc;
        b.jam(r);
        pc = r.pc;
    }

    // Returns true when the opcode in `op` must be dispatched again (a declined ROM trap).
    MOS6510_INLINE bool trap(unsigned &op)
    {
        r.pc = pc;
        int res = b.trap_opcode(r);
        if (res < 0) {
            jam();
            return false;
        }
        // The handler may have changed r.pc, so the working copy and the fetch window are brought
        // up to date.
        jump(r.pc);
        if (res == 0) {
            return false;
        }
        clk -= 2;
        // The low byte is the opcode and the next two are the operand word: $0801AD gives opcode
        // $AD with w = $0801. opinfo is rewritten so that it names the opcode really executed.
        op = (unsigned)res & 0xff;
        w = ((unsigned)res >> 8) & 0xffff;
        b.opinfo() = op;
        return true;
    }

    MOS6510_INLINE void execute();
    MOS6510_INLINE bool dispatch(unsigned &op);
};

template <class B> MOS6510_INLINE void mos6510_exec<B>::execute()
{
    unsigned op = fetch();
    // Starts as the bare opcode; the cases only OR flags into it, so it must be set before
    // dispatch.
    b.opinfo() = op;
    // Goes round again only when a trap has put a replacement opcode in op.
    while (dispatch(op)) {
    }
    // Written back before the hook, so the owner sees the address of the next instruction.
    r.pc = pc;
    b.end_of_instruction();
}

// One case per opcode; the addressing helpers above carry the access schedules.
template <class B> MOS6510_INLINE bool mos6510_exec<B>::dispatch(unsigned &op)
{
    // Wraps the member functions as callables, which lets the rmw templates inline each operation
    // into its addressing mode.
    auto f_asl = [this](uint8_t v) { return asl(v); };
    auto f_lsr = [this](uint8_t v) { return lsr(v); };
    auto f_rol = [this](uint8_t v) { return rol(v); };
    auto f_ror = [this](uint8_t v) { return ror(v); };
    auto f_inc = [this](uint8_t v) { return inc(v); };
    auto f_dec = [this](uint8_t v) { return dec(v); };
    auto f_slo = [this](uint8_t v) { return slo(v); };
    auto f_rla = [this](uint8_t v) { return rla(v); };
    auto f_sre = [this](uint8_t v) { return sre(v); };
    auto f_rra = [this](uint8_t v) { return rra(v); };
    auto f_dcp = [this](uint8_t v) { return dcp(v); };
    auto f_isb = [this](uint8_t v) { return isb(v); };

// The eight addressing modes sit at fixed offsets from a group's base, so 0x20 + 0x09 is the
// immediate AND. In these macros pc moves on after the operand has been used.
#define LOGIC_OPS(base, OPER)                                                                      \
    case base + 0x01: r.a OPER rd_indx(); nz(r.a); pc += 2; break;                                 \
    case base + 0x05: r.a OPER rd_zp(); nz(r.a); pc += 2; break;                                   \
    case base + 0x09: r.a OPER (uint8_t)lo(); nz(r.a); pc += 2; break;                             \
    case base + 0x0d: r.a OPER rd_abs(); nz(r.a); pc += 3; break;                                  \
    case base + 0x11: r.a OPER rd_indy(); nz(r.a); pc += 2; break;                                 \
    case base + 0x15: r.a OPER rd_zpi(r.x); nz(r.a); pc += 2; break;                               \
    case base + 0x19: r.a OPER rd_absi(r.y); nz(r.a); pc += 3; break;                              \
    case base + 0x1d: r.a OPER rd_absi(r.x); nz(r.a); pc += 3; break;

// Same columns as LOGIC_OPS, but FN takes the operand and sets the registers and flags itself.
#define READ_OPS(base, FN)                                                                         \
    case base + 0x01: FN(rd_indx()); pc += 2; break;                                               \
    case base + 0x05: FN(rd_zp()); pc += 2; break;                                                 \
    case base + 0x09: FN((uint8_t)lo()); pc += 2; break;                                           \
    case base + 0x0d: FN(rd_abs()); pc += 3; break;                                                \
    case base + 0x11: FN(rd_indy()); pc += 2; break;                                               \
    case base + 0x15: FN(rd_zpi(r.x)); pc += 2; break;                                             \
    case base + 0x19: FN(rd_absi(r.y)); pc += 3; break;                                            \
    case base + 0x1d: FN(rd_absi(r.x)); pc += 3; break;

// Covers the memory forms. The accumulator forms have their own cases below, since they make no
// data access.
#define SHIFT_OPS(base, F, ZPX_TABLE)                                                              \
    case base + 0x06: rmw_zp(F); pc += 2; break;                                                   \
    case base + 0x0e: rmw_abs(F); pc += 3; break;                                                  \
    case base + 0x16: rmw_zpx<ZPX_TABLE>(F); pc += 2; break;                                       \
    case base + 0x1e: rmw_absi(r.x, F); pc += 3; break;

// The undocumented groups use the same rmw helpers and add abs,Y and both indirect modes.
#define COMBO_OPS(base, F, ZPX_TABLE)                                                              \
    case base + 0x03: rmw_indx(F); pc += 2; break;                                                 \
    case base + 0x07: rmw_zp(F); pc += 2; break;                                                   \
    case base + 0x0f: rmw_abs(F); pc += 3; break;                                                  \
    case base + 0x13: rmw_indy(F); pc += 2; break;                                                 \
    case base + 0x17: rmw_zpx<ZPX_TABLE>(F); pc += 2; break;                                       \
    case base + 0x1b: rmw_absi(r.y, F); pc += 3; break;                                            \
    case base + 0x1f: rmw_absi(r.x, F); pc += 3; break;

    auto do_adc = [this](uint8_t v) { adc(v); };
    auto do_sbc = [this](uint8_t v) { sbc(v); };
    auto do_cmp = [this](uint8_t v) { cmp(r.a, v); };
    auto do_lda = [this](uint8_t v) { r.a = v; nz(v); };

    switch (op) {
        // Base 0x80 is absent because that row holds stores, and 0xa0 is absent from the two
        // read-modify-write lists because that row holds loads. Both are written out below.
        LOGIC_OPS(0x00, |=)
        LOGIC_OPS(0x20, &=)
        LOGIC_OPS(0x40, ^=)
        READ_OPS(0x60, do_adc)
        READ_OPS(0xa0, do_lda)
        READ_OPS(0xc0, do_cmp)
        READ_OPS(0xe0, do_sbc)
        SHIFT_OPS(0x00, f_asl, false)
        SHIFT_OPS(0x20, f_rol, false)
        SHIFT_OPS(0x40, f_lsr, false)
        SHIFT_OPS(0x60, f_ror, false)
        SHIFT_OPS(0xc0, f_dec, true)
        SHIFT_OPS(0xe0, f_inc, false)
        COMBO_OPS(0x00, f_slo, false)
        COMBO_OPS(0x20, f_rla, false)
        COMBO_OPS(0x40, f_sre, false)
        COMBO_OPS(0x60, f_rra, false)
        COMBO_OPS(0xc0, f_dcp, true)
        COMBO_OPS(0xe0, f_isb, false)

    // STA
    case 0x81: st_indx(r.a); pc += 2; break;
    case 0x85: st_zp(r.a); pc += 2; break;
    case 0x8d: st_abs(r.a); pc += 3; break;
    case 0x91: st_indy(r.a); pc += 2; break;
    case 0x95: st_zpi(r.x, r.a); pc += 2; break;
    case 0x99: st_absi(r.y, r.a); pc += 3; break;
    case 0x9d: st_absi(r.x, r.a); pc += 3; break;
    // STX, STY
    case 0x86: st_zp(r.x); pc += 2; break;
    case 0x8e: st_abs(r.x); pc += 3; break;
    case 0x96: st_zpi(r.y, r.x); pc += 2; break;
    case 0x84: st_zp(r.y); pc += 2; break;
    case 0x8c: st_abs(r.y); pc += 3; break;
    case 0x94: st_zpi(r.x, r.y); pc += 2; break;
    // SAX; its zp,Y form stores through the page table
    case 0x83: st_indx(r.a & r.x); pc += 2; break;
    case 0x87: st_zp(r.a & r.x); pc += 2; break;
    case 0x8f: st_abs(r.a & r.x); pc += 3; break;
    case 0x97: clk += 2; st((lo() + r.y) & 0xff, r.a & r.x); pc += 2; break;
    // SH family
    case 0x93: {
        unsigned base = ptr_zp(lo());
        unsigned ea = (base + r.y) & 0xffff;
        clk += 2;
        rd((base & 0xff00) | (ea & 0xff));
        clk += 2;
        // The mask comes from the pointer's high byte before Y is added. Pointer $12F0, Y = $20
        // and A & X = $FF store $13 at $1310.
        uint8_t v = (uint8_t)(r.a & r.x & (((base >> 8) + 1) & 0xff));
        if ((base & 0xff) + r.y > 0xff) {
            ea = ((unsigned)v << 8) | (ea & 0xff);
        }
        st(ea, v);
        pc += 2;
        break;
    }
    case 0x9f: st_sh_absi(r.y, r.a & r.x); pc += 3; break;
    case 0x9e: st_sh_absi(r.y, r.x); pc += 3; break;
    case 0x9c: st_sh_absi(r.x, r.y); pc += 3; break;
    // The stack pointer receives A & X first, and the same value is then passed on for the store.
    case 0x9b: r.sp = r.a & r.x; st_sh_absi(r.y, r.sp); pc += 3; break;

    // LDX, LDY
    case 0xa2: r.x = (uint8_t)lo(); nz(r.x); pc += 2; break;
    case 0xa6: r.x = rd_zp(); nz(r.x); pc += 2; break;
    case 0xae: r.x = rd_abs(); nz(r.x); pc += 3; break;
    case 0xb6: r.x = rd_zpi(r.y); nz(r.x); pc += 2; break;
    case 0xbe: r.x = rd_absi(r.y); nz(r.x); pc += 3; break;
    case 0xa0: r.y = (uint8_t)lo(); nz(r.y); pc += 2; break;
    case 0xa4: r.y = rd_zp(); nz(r.y); pc += 2; break;
    case 0xac: r.y = rd_abs(); nz(r.y); pc += 3; break;
    case 0xb4: r.y = rd_zpi(r.x); nz(r.y); pc += 2; break;
    case 0xbc: r.y = rd_absi(r.x); nz(r.y); pc += 3; break;
    // LAX, LAS
    case 0xa3: r.a = r.x = rd_indx(); nz(r.a); pc += 2; break;
    case 0xa7: r.a = r.x = rd_zp(); nz(r.a); pc += 2; break;
    case 0xaf: r.a = r.x = rd_abs(); nz(r.a); pc += 3; break;
    case 0xb3: r.a = r.x = rd_indy(); nz(r.a); pc += 2; break;
    case 0xb7: r.a = r.x = rd_zpi(r.y); nz(r.a); pc += 2; break;
    case 0xbf: r.a = r.x = rd_absi(r.y); nz(r.a); pc += 3; break;
    case 0xbb: r.a = r.x = r.sp = rd_absi(r.y) & r.sp; nz(r.a); pc += 3; break;

    // CPX, CPY
    case 0xe0: cmp(r.x, (uint8_t)lo()); pc += 2; break;
    case 0xe4: cmp(r.x, rd_zp()); pc += 2; break;
    case 0xec: cmp(r.x, rd_abs()); pc += 3; break;
    case 0xc0: cmp(r.y, (uint8_t)lo()); pc += 2; break;
    case 0xc4: cmp(r.y, rd_zp()); pc += 2; break;
    case 0xcc: cmp(r.y, rd_abs()); pc += 3; break;
    // BIT
    case 0x24: bit(rd_zp()); pc += 2; break;
    case 0x2c: bit(rd_abs()); pc += 3; break;

    // accumulator shifts
    case 0x0a: r.a = asl(r.a); pc += 1; break;
    case 0x2a: r.a = rol(r.a); pc += 1; break;
    case 0x4a: r.a = lsr(r.a); pc += 1; break;
    case 0x6a: r.a = ror(r.a); pc += 1; break;

    // immediate undocumented
    case 0x0b:
    case 0x2b: r.a &= (uint8_t)lo(); nz(r.a); set_c(r.a & 0x80); pc += 2; break;
    case 0x4b: {
        uint8_t t = r.a & (uint8_t)lo();
        // Carry is the bit about to be shifted out, so it is taken before the shift.
        set_c(t & 1);
        r.a = t >> 1;
        nz(r.a);
        pc += 2;
        break;
    }
    case 0x6b: arr((uint8_t)lo()); pc += 2; break;
    case 0x8b: r.a = (uint8_t)((r.a | 0xee) & r.x & lo()); nz(r.a); pc += 2; break;
    case 0xab: r.a = r.x = (uint8_t)((r.a | 0xee) & lo()); nz(r.a); pc += 2; break;
    // Subtracts without a borrow input and ignores decimal mode; carry is set as by a compare. A &
    // X = $0F with operand $05 gives X = $0A and carry set.
    case 0xcb: {
        uint8_t t = r.a & r.x;
        set_c(t >= lo());
        r.x = (uint8_t)(t - lo());
        nz(r.x);
        pc += 2;
        break;
    }
    case 0xeb: sbc((uint8_t)lo()); pc += 2; break;

    // register transfers and counters
    case 0xaa: r.x = r.a; nz(r.x); pc += 1; break;
    case 0xa8: r.y = r.a; nz(r.y); pc += 1; break;
    case 0x8a: r.a = r.x; nz(r.a); pc += 1; break;
    case 0x98: r.a = r.y; nz(r.a); pc += 1; break;
    case 0xba: r.x = r.sp; nz(r.x); pc += 1; break;
    // The one transfer in this group that leaves N and Z alone.
    case 0x9a: r.sp = r.x; pc += 1; break;
    case 0xe8: r.x++; nz(r.x); pc += 1; break;
    case 0xc8: r.y++; nz(r.y); pc += 1; break;
    case 0xca: r.x--; nz(r.x); pc += 1; break;
    case 0x88: r.y--; nz(r.y); pc += 1; break;

    // flags
    case 0x18: r.p &= (uint8_t)~P_CARRY; pc += 1; break;
    case 0x38: r.p |= P_CARRY; pc += 1; break;
    case 0xd8: r.p &= (uint8_t)~P_DECIMAL; pc += 1; break;
    case 0xf8: r.p |= P_DECIMAL; pc += 1; break;
    case 0xb8: set_v(false); pc += 1; break;
    case 0x58:
        if (r.p & P_INTERRUPT) {
            b.opinfo() |= OPINFO_ENABLES_IRQ;
        }
        r.p &= (uint8_t)~P_INTERRUPT;
        pc += 1;
        break;
    case 0x78:
        if (!(r.p & P_INTERRUPT)) {
            b.opinfo() |= OPINFO_DISABLES_IRQ;
        }
        r.p |= P_INTERRUPT;
        pc += 1;
        break;

    // no operation
    case 0xea:
    case 0x1a:
    case 0x3a:
    case 0x5a:
    case 0x7a:
    case 0xda:
    case 0xfa: pc += 1; break;
    case 0x80:
    case 0x82:
    case 0x89:
    case 0xc2:
    case 0xe2: pc += 2; break;
    // The zero page forms just count their cycles, without a bus access. The absolute forms below
    // do read, because a device could be at that address.
    case 0x04:
    case 0x44:
    case 0x64: clk += 1; pc += 2; break;
    case 0x14:
    case 0x34:
    case 0x54:
    case 0x74:
    case 0xd4:
    case 0xf4: clk += 2; pc += 2; break;
    case 0x0c: rd_abs(); pc += 3; break;
    case 0x1c:
    case 0x3c:
    case 0x5c:
    case 0x7c:
    case 0xdc:
    case 0xfc: rd_absi(r.x); pc += 3; break;

    // branches
    case 0x10: branch(!(r.n & 0x80)); break;
    case 0x30: branch(r.n & 0x80); break;
    case 0x50: b.so_sync(r); branch(!(r.p & P_OVERFLOW)); break;
    case 0x70: b.so_sync(r); branch(r.p & P_OVERFLOW); break;
    case 0x90: branch(!(r.p & P_CARRY)); break;
    case 0xb0: branch(r.p & P_CARRY); break;
    case 0xd0: branch(r.z != 0); break;
    case 0xf0: branch(r.z == 0); break;

    // stack
    case 0x48: push(r.a); clk += 1; pc += 1; break;
    case 0x08: b.so_sync(r); push(status() | P_BREAK | P_UNUSED); clk += 1; pc += 1; break;
    case 0x68: r.a = pull(); nz(r.a); clk += 2; pc += 1; break;
    case 0x28: {
        uint8_t s = pull();
        if ((s & P_INTERRUPT) && !(r.p & P_INTERRUPT)) {
            b.opinfo() |= OPINFO_DISABLES_IRQ;
        } else if (!(s & P_INTERRUPT) && (r.p & P_INTERRUPT)) {
            b.opinfo() |= OPINFO_ENABLES_IRQ;
        }
        mos6510_set_status(&r, s);
        clk += 2;
        pc += 1;
        break;
    }

    // control
    case 0x20: {
        // Pushes the address of the last byte of the instruction, $1002 for a JSR at $1000; RTS
        // adds the missing 1.
        uint32_t ret = pc + 2;
        push((uint8_t)(ret >> 8));
        push((uint8_t)ret);
        pc = ret;
        clk += 3;
        // The target's high byte is fetched after the pushes, as on the real CPU, so code running
        // in page 1 can see it changed by them.
        unsigned hi = b.fetch_read(pc_addr(pc));
        clk += 1;
        jump((hi << 8) | lo());
        break;
    }
    case 0x60: {
        unsigned a = pull();
        a |= (unsigned)pull() << 8;
        clk += 3;
        // A discarded fetch at the pulled address, before the 1 is added. It brings RTS to 6
        // cycles.
        b.fetch_read(a);
        clk += 1;
        jump((a + 1) & 0xffff);
        break;
    }
    case 0x40: {
        mos6510_set_status(&r, pull());
        unsigned a = pull();
        a |= (unsigned)pull() << 8;
        clk += 4;
        // The stack holds the exact return address, so nothing is added here, unlike in RTS.
        jump(a);
        break;
    }
    case 0x4c: jump(w); break;
    case 0x6c: {
        unsigned l = rd(w);
        clk += 1;
        // The pointer's high byte is read without a carry into the page: JMP ($10FF) takes it from
        // $1000.
        unsigned h = rd((w & 0xff00) | ((w + 1) & 0xff));
        clk += 1;
        jump((h << 8) | l);
        break;
    }
    case 0x00: brk(); break;

    case MOS6510_OPCODE_TRAP: return trap(op);

    // JAM
    case 0x12:
    case 0x22:
    case 0x32:
    case 0x42:
    case 0x52:
    case 0x62:
    case 0x72:
    case 0x92:
    case 0xb2:
    case 0xd2:
    case 0xf2: jam(); break;
    }
    return false;

#undef LOGIC_OPS
#undef READ_OPS
#undef SHIFT_OPS
#undef COMBO_OPS
}

// Fetch, dispatch and execute one instruction, then the owner's end-of-instruction step.
template <class B> MOS6510_INLINE void mos6510_execute(B &b, cpu_regs_t &r)
{
    mos6510_exec<B> e(b, r);
    e.execute();
}

// NMI and IRQ entry, called by the owner between instructions with the vector address.
template <class B> MOS6510_INLINE void mos6510_interrupt_entry(B &b, cpu_regs_t &r, unsigned vector)
{
    b.stack_store(r.sp--, (uint8_t)(r.pc >> 8));
    b.stack_store(r.sp--, (uint8_t)r.pc);
    b.stack_store(r.sp--, (uint8_t)((mos6510_get_status(&r) & ~P_BREAK) | P_UNUSED));
    unsigned hi = b.read(vector + 1);
    unsigned lo = b.read(vector);
    r.pc = (hi << 8) | lo;
    b.jump(r.pc);
    b.clk() += 7;
    r.p = (uint8_t)((r.p & ~P_BREAK) | P_INTERRUPT);
    // Drops the notes of the interrupted instruction, so its delay flags do not affect the next
    // interrupt check.
    b.opinfo() = 0;
}

// The jump step of owners whose fetch area follows per-page base and limit tables.
static inline void mos6510_jump_tables(uint8_t *const *base_tab, const int *limit_tab, uint8_t **fetch_base,
                                       int *fetch_limit, uint32_t addr)
{
    // Addresses up to $100FF stay as they are and select entry 256, so both tables need 257
    // entries.
    if (addr > 0x100ff) {
        addr &= 0xffff; // an imported PC beyond the extra page entry
    }
    // The page pointer is moved back by the page's address, so that base + pc hits the right byte:
    // for $1234 the base is p - $1200, and base + $1234 is p + $34. A null page needs a limit that
    // rules out direct fetches.
    uint8_t *p = base_tab[addr >> 8];
    *fetch_base = p ? p - (addr & 0xff00) : nullptr;
    *fetch_limit = limit_tab[addr >> 8];
}

#endif
