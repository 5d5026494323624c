/*
 * Emulates an interface chip with three ports, the third of which can serve as an interrupt
 * controller for five inputs. In that mode the port C data and direction slots of c_tpi hold the
 * interrupt latch and mask. An input change enters through tpicore_set_int, is latched and, if the
 * mask lets it through, becomes active in the AIR slot and raises the owner's line. Reading AIR
 * acknowledges it; with priority on, writing AIR brings back the highest input still waiting in
 * irq_stack. Port A reads and port B writes also drive the handshake lines CA and CB.
 */
#include "core/chips/tpicore.h"

#include "core/snapshot.h"
#include "frame/lib.h"

namespace {

// Only the major number is compared on loading, so a changed field layout needs a new one.
constexpr BYTE TPI_DUMP_VER_MAJOR = 1;
constexpr BYTE TPI_DUMP_VER_MINOR = 0;

// Control register
constexpr BYTE CR_IRQ_MODE = 0x01;
constexpr BYTE CR_PRIORITY = 0x02;
// With this bit set, input 3 latches when its state returns to 0 instead of when it becomes 1; the
// next bit does the same for input 4.
constexpr BYTE CR_IRQ3_RISING = 0x04;
constexpr BYTE CR_IRQ4_RISING = 0x08;

// CA and CB modes (CR bits 5-4 and 7-6)
constexpr int MODE_IRQ = 0;
// Modes 2 and 3 need no constant here: they hold the line at a fixed level, which the control
// register write applies directly.
constexpr int MODE_PULSE = 1;

constexpr const char *mode_names[4] = {"irq", "pulse", "low", "high"};

inline BYTE creg(const tpi_context_t *tpi) { return tpi->c_tpi[TPI_CREG]; }
inline bool irq_mode(const tpi_context_t *tpi) { return (creg(tpi) & CR_IRQ_MODE) != 0; }
inline bool priority_on(const tpi_context_t *tpi) { return (creg(tpi) & CR_PRIORITY) != 0; }
inline int ca_mode(const tpi_context_t *tpi) { return (creg(tpi) >> 4) & 3; }
inline int cb_mode(const tpi_context_t *tpi) { return (creg(tpi) >> 6) & 3; }
// These return references into c_tpi, so writing the latch or mask changes the same bytes that
// port C uses in port mode, and the snapshot saves them with the registers.
inline BYTE &latch(tpi_context_t *tpi) { return tpi->c_tpi[TPI_PC]; }
inline BYTE &mask(tpi_context_t *tpi) { return tpi->c_tpi[TPI_DDPC]; }
inline BYTE &air(tpi_context_t *tpi) { return tpi->c_tpi[TPI_AIR]; }

void noop_port(tpi_context_t *, BYTE) {}
BYTE noop_read(tpi_context_t *) { return 0xff; }
void noop_reset(tpi_context_t *) {}
void noop_line(tpi_context_t *, int) {}
void noop_int(void *, int) {}

inline void set_int_state(tpi_context_t *tpi)
{
    // irq_line is the value the owner wants to receive for an active interrupt; 0 withdraws it.
    tpi->set_int(tpi->context, air(tpi) ? tpi->irq_line : 0);
}

// Steps after the latch bit is set: an unmasked input becomes active (with priority only when
// no higher input is latched, without it only when nothing is active) and waits on the stack.
void raise_latched(tpi_context_t *tpi, BYTE bit)
{
    // A set mask bit enables the input. A masked one stays in the latch, and a later mask write
    // can still raise it.
    if (!(mask(tpi) & bit)) {
        return;
    }
    if (priority_on(tpi)) {
        // Without its own bit the latch is below bit exactly when no higher input is latched. For
        // bit 0x04, latch 0x07 leaves 0x03 and the input becomes active; latch 0x0C leaves 0x08
        // and it only waits.
        if ((BYTE)(latch(tpi) & ~bit) < bit) {
            air(tpi) = bit;
            tpi->set_int(tpi->context, tpi->irq_line);
        }
    } else if (air(tpi) == 0) {
        air(tpi) = bit;
        tpi->set_int(tpi->context, tpi->irq_line);
    }
    // The active input goes on the stack as well, and stays there until a read of AIR takes it
    // off.
    tpi->irq_stack |= bit;
}

void latch_input(tpi_context_t *tpi, BYTE bit)
{
    latch(tpi) |= bit;
    raise_latched(tpi, bit);
}

// Inputs 3 and 4 also end a CA/CB handshake in "irq" mode.
void edge_input(tpi_context_t *tpi, int input, BYTE bit)
{
    latch_input(tpi, bit);
    // In this mode a port A read pulled CA low, or a port B write pulled CB low; the answering
    // edge on input 3 or 4 releases the line.
    if (input == 3 && ca_mode(tpi) == MODE_IRQ) {
        tpi->ca_state = 1;
        tpi->set_ca(tpi, 1);
    }
    if (input == 4 && cb_mode(tpi) == MODE_IRQ) {
        tpi->cb_state = 1;
        tpi->set_cb(tpi, 1);
    }
}

void store_port_a(tpi_context_t *tpi)
{
    // Input bits go out as 1: data 0x05 with direction 0x0F gives 0xF5. The old level is replaced
    // only after the callback, which can still compare the two.
    BYTE out = tpi->c_tpi[TPI_PA] | (BYTE)~tpi->c_tpi[TPI_DDPA];
    tpi->store_pa(tpi, out);
    tpi->oldpa = out;
}

void store_port_b(tpi_context_t *tpi)
{
    BYTE out = tpi->c_tpi[TPI_PB] | (BYTE)~tpi->c_tpi[TPI_DDPB];
    tpi->store_pb(tpi, out);
    tpi->oldpb = out;
}

void store_port_c(tpi_context_t *tpi)
{
    BYTE out = tpi->c_tpi[TPI_PC] | (BYTE)~tpi->c_tpi[TPI_DDPC];
    tpi->store_pc(tpi, out);
    tpi->oldpc = out;
}

inline BYTE irq_latch_view(tpi_context_t *tpi)
{
    // Bits 7 and 6 read as 1, bit 5 tells whether an interrupt is active, and the rest is the
    // latch: latch 0x05 reads as 0xE5 with one active and 0xC5 without.
    return (BYTE)(0xc0 | (air(tpi) ? 0x20 : 0) | (latch(tpi) & 0x1f));
}

void store_register(tpi_context_t *tpi, WORD addr, BYTE byte)
{
    switch (addr) {
        case TPI_PA:
        case TPI_DDPA:
            tpi->c_tpi[addr] = byte;
            store_port_a(tpi);
            break;
        case TPI_PB:
        case TPI_DDPB:
            tpi->c_tpi[addr] = byte;
            store_port_b(tpi);
            // Both modes pull CB low on a port B access. Pulse mode releases it within the same
            // call, while the other waits for input 4.
            if (cb_mode(tpi) == MODE_IRQ || cb_mode(tpi) == MODE_PULSE) {
                tpi->cb_state = 0;
                tpi->set_cb(tpi, 0);
                if (cb_mode(tpi) == MODE_PULSE) {
                    tpi->cb_state = 1;
                    tpi->set_cb(tpi, 1);
                }
            }
            break;
        case TPI_PC:
        case TPI_DDPC:
            // The current mode decides what these two addresses mean, so the mode bit must be set
            // before a mask is written.
            if (!irq_mode(tpi)) {
                tpi->c_tpi[addr] = byte;
                store_port_c(tpi);
            } else if (addr == TPI_PC) {
                // A 0 bit clears its latch and a 1 bit keeps it: latch 0x15 written with 0x1B
                // becomes 0x11. The active register and the stack are not touched.
                latch(tpi) &= byte;
            } else {
                mask(tpi) = byte;
                // Raises inputs that were latched while masked. Going from the highest bit down
                // matters without priority, where the first input raised becomes the active one
                // and the others wait.
                for (BYTE bit = 0x10; bit; bit >>= 1) {
                    if (latch(tpi) & bit) {
                        raise_latched(tpi, bit);
                    }
                }
            }
            break;
        case TPI_CREG:
            tpi->c_tpi[TPI_CREG] = byte;
            // With bit 5 set, bit 4 is the level of CA, passed on as 0 or 0x10, so callbacks must
            // test for nonzero rather than for 1. Pulse mode rests at 1, and "irq" mode leaves the
            // line as it was. CB follows the same pattern with bits 7 and 6.
            if (byte & 0x20) {
                tpi->ca_state = byte & 0x10;
                tpi->set_ca(tpi, byte & 0x10);
            } else if (byte & 0x10) {
                tpi->ca_state = 1;
                tpi->set_ca(tpi, 1);
            }
            if (byte & 0x80) {
                tpi->cb_state = byte & 0x40;
                tpi->set_cb(tpi, byte & 0x40);
            } else if (byte & 0x40) {
                tpi->cb_state = 1;
                tpi->set_cb(tpi, 1);
            }
            break;
        case TPI_AIR:
            // Ends an interrupt handler; the byte written is ignored. If 0x02 was active when 0x08
            // came in, the stack holds 0x0A. Reading AIR returns 0x08 and leaves 0x02 on the
            // stack, and this write makes 0x02 active again.
            if (priority_on(tpi) && tpi->irq_stack) {
                BYTE top = 0x80;
                // Terminates because the stack was just found to be nonzero.
                while (!(tpi->irq_stack & top)) {
                    top >>= 1;
                }
                air(tpi) = top;
            }
            set_int_state(tpi);
            break;
        default:
            break;
    }
}

} // namespace

void tpicore_setup_context(tpi_context_t *tpi)
{
    tpi->last_read = 0;
    tpi->irq_previous = 0;
    tpi->irq_stack = 0;
    // The name, the clock and flag pointers and irq_line are not set here; the owner has to supply
    // them before the chip is used.
    tpi->log = LOG_ERR;

    tpi->store_pa = noop_port;
    tpi->store_pb = noop_port;
    tpi->store_pc = noop_port;
    tpi->read_pa = noop_read;
    tpi->read_pb = noop_read;
    tpi->read_pc = noop_read;
    tpi->undump_pa = noop_port;
    tpi->undump_pb = noop_port;
    tpi->undump_pc = noop_port;
    tpi->reset = noop_reset;
    tpi->set_ca = noop_line;
    tpi->set_cb = noop_line;
    tpi->set_int = noop_int;
    tpi->restore_int = noop_int;
}

void tpicore_reset(tpi_context_t *tpi)
{
    for (BYTE &r : tpi->c_tpi) {
        r = 0;
    }
    // A set bit means the input was last seen at state 0, so the first state 1 after a reset
    // counts as an edge.
    tpi->irq_previous = 0xff;
    tpi->irq_stack = 0;
    tpi->set_int(tpi->context, 0);

    tpi->oldpa = 0xff;
    tpi->oldpb = 0xff;
    tpi->oldpc = 0xff;

    tpi->set_ca(tpi, 0);
    tpi->set_cb(tpi, 0);
    // The owner's hook runs after the registers are cleared and the interrupt, CA and CB lines are
    // dropped. No store callback is called here, so the hook has to deal with port levels, which
    // are 0xff for cleared registers.
    tpi->reset(tpi);
    tpi->ca_state = 0;
    tpi->cb_state = 0;
}

void tpicore_shutdown(tpi_context_t *tpi)
{
    // The name and prv belong to the context and are freed before it, since their pointers live
    // inside it.
    lib_free(tpi->myname);
    lib_free(tpi->prv);
    lib_free(tpi);
}

void tpicore_store(tpi_context_t *tpi, WORD addr, BYTE byte)
{
    if (*tpi->rmw_flag) {
        // The dummy write of a read-modify-write instruction, one clock before the real one.
        *tpi->rmw_flag = 0;
        (*tpi->clk_ptr)--;
        // The old value goes out with the clock moved back, so that callbacks reading it through
        // clk_ptr see the dummy write one clock before the real one.
        store_register(tpi, addr & 7, tpi->last_read);
        (*tpi->clk_ptr)++;
    }
    store_register(tpi, addr & 7, byte);
}

BYTE tpicore_read(tpi_context_t *tpi, WORD addr)
{
    BYTE value;

    addr &= 7;
    switch (addr) {
        case TPI_PA:
            value = tpi->read_pa(tpi);
            // The handshake belongs to port A reads, as CB's belongs to port B writes. The port is
            // sampled first, before CA tells the other side that the data was taken.
            if (ca_mode(tpi) == MODE_IRQ || ca_mode(tpi) == MODE_PULSE) {
                tpi->ca_state = 0;
                tpi->set_ca(tpi, 0);
                if (ca_mode(tpi) == MODE_PULSE) {
                    tpi->ca_state = 1;
                    tpi->set_ca(tpi, 1);
                }
            }
            break;
        case TPI_PB:
            value = tpi->read_pb(tpi);
            break;
        case TPI_PC:
            value = irq_mode(tpi) ? irq_latch_view(tpi) : tpi->read_pc(tpi);
            break;
        case TPI_AIR:
            value = air(tpi);
            // The read acknowledges what it returns: those inputs leave both latch and stack, and
            // must see a new edge to be raised again.
            latch(tpi) &= (BYTE)~value;
            tpi->irq_stack &= (BYTE)~value;
            air(tpi) = 0;
            if (priority_on(tpi)) {
                tpi->set_int(tpi->context, 0);
            } else {
                // Without priority every input still waiting becomes active at once.
                air(tpi) = tpi->irq_stack;
                // If 0x01 is active while 0x04 and 0x08 wait, the first read returns 0x01 and
                // activates 0x0C with the line still raised; the second returns 0x0C and drops the
                // line.
                tpi->irq_stack = 0;
                set_int_state(tpi);
            }
            break;
        default:
            value = tpi->c_tpi[addr];
            break;
    }
    tpi->last_read = value;
    return value;
}

// Looks at registers without side effects: it acknowledges no interrupt, moves no handshake line
// and leaves last_read alone. Ports A and B give the stored data register, not the pin levels.
BYTE tpicore_peek(tpi_context_t *tpi, WORD addr)
{
    addr &= 7;
    if (addr == TPI_PC && irq_mode(tpi)) {
        return irq_latch_view(tpi);
    }
    return tpi->c_tpi[addr];
}

void tpicore_set_int(tpi_context_t *tpi, int bit, int state)
{
    if (bit < 0 || bit > 4) {
        return;
    }
    BYTE b = (BYTE)(1 << bit);

    // irq_previous holds the inverse of the last state, so a repeated call with the same state
    // falls through both branches and latches nothing.
    if (state && (tpi->irq_previous & b)) {
        // Inputs 0 to 2 have no edge selection and latch only on the change to state 1.
        if (bit <= 2) {
            latch_input(tpi, b);
        } else if (bit == 3 && !(creg(tpi) & CR_IRQ3_RISING)) {
            edge_input(tpi, 3, b);
        } else if (bit == 4 && !(creg(tpi) & CR_IRQ4_RISING)) {
            edge_input(tpi, 4, b);
        }
        tpi->irq_previous &= (BYTE)~b;
    } else if (!state && !(tpi->irq_previous & b)) {
        if (bit == 3 && (creg(tpi) & CR_IRQ3_RISING)) {
            edge_input(tpi, 3, b);
        } else if (bit == 4 && (creg(tpi) & CR_IRQ4_RISING)) {
            edge_input(tpi, 4, b);
        }
        tpi->irq_previous |= b;
    }
}

void tpicore_dump(tpi_context_t *tpi)
{
    BYTE cr = creg(tpi);
    mon_out("Mode:               %d\n", cr & CR_IRQ_MODE);
    mon_out("Interrupt Priority: %s\n", (cr & CR_PRIORITY) ? "enabled" : "disabled");
    mon_out("IRQ 3 Edge Select:  %s\n", (cr & CR_IRQ3_RISING) ? "enabled" : "disabled");
    mon_out("IRQ 4 Edge Select:  %s\n", (cr & CR_IRQ4_RISING) ? "enabled" : "disabled");
    mon_out("CA Control Mode:    %s\n", mode_names[ca_mode(tpi)]);
    mon_out("CB Control Mode:    %s\n", mode_names[cb_mode(tpi)]);
    // In interrupt mode the port C slots are the latch and mask, so they are not shown as port
    // registers.
    if (!(cr & CR_IRQ_MODE)) {
        mon_out("Port Register A:    %02x\n", tpi->c_tpi[TPI_PA]);
        mon_out("Port Register B:    %02x\n", tpi->c_tpi[TPI_PB]);
        mon_out("Port Register C:    %02x\n", tpi->c_tpi[TPI_PC]);
        mon_out("Port Direction A:   %02x\n", tpi->c_tpi[TPI_DDPA]);
        mon_out("Port Direction B:   %02x\n", tpi->c_tpi[TPI_DDPB]);
        mon_out("Port Direction C:   %02x\n", tpi->c_tpi[TPI_DDPC]);
    } else {
        mon_out("Port A:             %02x\n", tpi->c_tpi[TPI_PA]);
        mon_out("Port B:             %02x\n", tpi->c_tpi[TPI_PB]);
        mon_out("Port Direction A:   %02x\n", tpi->c_tpi[TPI_DDPA]);
        mon_out("Port Direction B:   %02x\n", tpi->c_tpi[TPI_DDPB]);
        mon_out("Interrupt latch:    %02x\n", latch(tpi) & 0x1f);
        mon_out("Interrupt active:   %s\n", air(tpi) ? "yes" : "no");
    }
    mon_out("Active Interrupt:   %02x\n", air(tpi));
}

int tpicore_snapshot_write_module(tpi_context_t *tpi, snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, tpi->myname, TPI_DUMP_VER_MAJOR, TPI_DUMP_VER_MINOR);
    if (m == nullptr) {
        return -1;
    }
    int err = 0;
    err |= snapshot_module_write_byte_array(m, tpi->c_tpi, 8);
    err |= snapshot_module_write_byte(m, tpi->irq_stack);
    // ca_state and cb_state can hold 1, 0x10, 0x40 or 0x80 for an active level, so they are
    // reduced to one bit each.
    err |= snapshot_module_write_byte(m, (BYTE)((tpi->ca_state ? 0x80 : 0) | (tpi->cb_state ? 0x40 : 0)));
    if (snapshot_module_close(m) < 0 || err) {
        return -1;
    }
    return 0;
}

int tpicore_snapshot_read_module(tpi_context_t *tpi, snapshot_t *s)
{
    BYTE vmajor = 0, vminor = 0;
    snapshot_module_t *m = snapshot_module_open(s, tpi->myname, &vmajor, &vminor);
    if (m == nullptr) {
        return -1;
    }
    if (vmajor != TPI_DUMP_VER_MAJOR) {
        snapshot_module_close(m);
        return -1;
    }

    // Read into locals first, so that a truncated module is refused before any register is
    // overwritten.
    BYTE regs[8], stack, lines;
    if (snapshot_module_read_byte_array(m, regs, 8) < 0 || snapshot_module_read_byte(m, &stack) < 0
        || snapshot_module_read_byte(m, &lines) < 0) {
        snapshot_module_close(m);
        return -1;
    }

    // The line is dropped only once the module is known to load, so a refused one changes nothing.
    tpi->restore_int(tpi->context, 0);

    for (int i = 0; i < 8; i++) {
        tpi->c_tpi[i] = regs[i];
    }
    tpi->irq_stack = stack;
    tpi->ca_state = lines & 0x80;
    tpi->cb_state = lines & 0x40;

    tpi->oldpa = regs[TPI_PA] | (BYTE)~regs[TPI_DDPA];
    tpi->undump_pa(tpi, tpi->oldpa);
    tpi->oldpb = regs[TPI_PB] | (BYTE)~regs[TPI_DDPB];
    tpi->undump_pb(tpi, tpi->oldpb);
    // Tests the control register just loaded. In interrupt mode the two port C bytes are latch and
    // mask, and combining them would give the owner a meaningless port level.
    if (!irq_mode(tpi)) {
        tpi->oldpc = regs[TPI_PC] | (BYTE)~regs[TPI_DDPC];
        tpi->undump_pc(tpi, tpi->oldpc);
    }

    tpi->set_ca(tpi, tpi->ca_state);
    tpi->set_cb(tpi, tpi->cb_state);
    // The line level is not stored in the module but follows from the restored active register.
    tpi->restore_int(tpi->context, air(tpi) ? tpi->irq_line : 0);

    return snapshot_module_close(m) < 0 ? -1 : 0;
}
