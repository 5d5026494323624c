// VIA1 of the 2031: the whole IEEE-488 port. Port A carries the data lines, port B the
// handshake: in talk mode (PB4 set) the drive drives the data, EOI and DAV and reads NRFD and
// NDAC; in listen mode it reads data, EOI and DAV and drives NRFD and NDAC. ATN comes in on CA1
// and on PB7; with CA2 low, PB1..PB0 read the device-number switches.

#include "drive/drivevia.h"
#include "drive/ieee/ieeechips.h"
#include "drive/ieee/memieee.h"
#include "drive/ieee/parallel.h"
#include "frame/lib.h"

namespace {

struct via1_private_t {
    int number;
    drive_t *drive;
    int talk;  // PB4 of the last port B output
};

constexpr BYTE PB_ATNA = 0x01;
constexpr BYTE PB_NRFD = 0x02;
constexpr BYTE PB_NDAC = 0x04;
constexpr BYTE PB_EOI = 0x08;
constexpr BYTE PB_TALK = 0x10;
constexpr BYTE PB_DAV = 0x40;

drive_context_t *ctx(via_context_t *via)
{
    return static_cast<drive_context_t *>(via->context);
}

via1_private_t *prv(via_context_t *via)
{
    return static_cast<via1_private_t *>(via->prv);
}

// A listener holds the line by its port bit (0 = pulled); either role holds NRFD and NDAC while
// the DOS has not acknowledged the present state of ATN.
bool pulled_by(via_context_t *via, BYTE v, BYTE bit)
{
    if (!prv(via)->talk && !(v & bit)) {
        return true;
    }
    return parallel_atn ? !(v & PB_ATNA) : (v & PB_ATNA) != 0;
}

void listener_lines(via_context_t *via, BYTE v)
{
    const ieee_line_ops_t *ops = ctx(via)->func;
    ops->set_nrfd(pulled_by(via, v, PB_NRFD));
    ops->set_ndac(pulled_by(via, v, PB_NDAC));
}

void store_pra(via_context_t *via, BYTE byte, BYTE, WORD)
{
    ctx(via)->func->set_bus(prv(via)->talk ? byte : 0xff);
}

void undump_pra(via_context_t *via, BYTE byte)
{
    store_pra(via, byte, 0, 0);
}

void update_prb(via_context_t *via, BYTE v)
{
    const ieee_line_ops_t *ops = ctx(via)->func;
    int talk = v & PB_TALK;
    prv(via)->talk = talk;
    ops->set_bus(talk ? via->oldpa : 0xff);
    ops->set_eoi(talk && !(v & PB_EOI));
    ops->set_dav(talk && !(v & PB_DAV));
    listener_lines(via, v);
}

void store_prb(via_context_t *via, BYTE v, BYTE old, WORD)
{
    if (v != old) {
        update_prb(via, v);
    }
}

void undump_prb(via_context_t *via, BYTE v)
{
    update_prb(via, v);
}

BYTE store_pcr(via_context_t *, BYTE pcr, WORD)
{
    return pcr;
}

BYTE read_pra(via_context_t *via, WORD)
{
    BYTE ddra = via->via[VIA_DDRA];
    BYTE out = via->via[VIA_PRA] & ddra;
    if (prv(via)->talk) {
        return static_cast<BYTE>(~ddra | out);
    }
    return static_cast<BYTE>(out | (~ddra & parallel_bus));
}

BYTE read_prb(via_context_t *via)
{
    BYTE in = 0xff;
    if (prv(via)->talk) {
        if (parallel_nrfd) {
            in &= static_cast<BYTE>(~PB_NRFD);
        }
        if (parallel_ndac) {
            in &= static_cast<BYTE>(~PB_NDAC);
        }
    } else {
        if (parallel_eoi) {
            in &= static_cast<BYTE>(~PB_EOI);
        }
        if (parallel_dav) {
            in &= static_cast<BYTE>(~PB_DAV);
        }
    }
    if (!parallel_atn) {
        in &= 0x7f;
    }
    BYTE ddrb = via->via[VIA_DDRB];
    BYTE r = static_cast<BYTE>((in & ~ddrb) | (ddrb & via->via[VIA_PRB]));
    if (!via->ca2_state) {
        r &= static_cast<BYTE>(0xfc | (prv(via)->number & 1));
    }
    return r;
}

void reset(via_context_t *via)
{
    const ieee_line_ops_t *ops = ctx(via)->func;
    ops->set_ndac(0);
    ops->set_nrfd(0);
    ops->set_dav(0);
    ops->set_eoi(0);
    ops->set_bus(0xff);
    prv(via)->talk = 1;
}

}  // namespace

void via1d2031_setup_context(drive_context_t *drv)
{
    auto *p = static_cast<via1_private_t *>(lib_calloc(1, sizeof(via1_private_t)));
    p->number = drv->mynumber;
    p->drive = drv->drive;
    p->talk = 1;
    via_context_t *via = drivevia_setup_context(drv, p, lib_msprintf("2031Drive%dVia1", drv->mynumber),
                                                lib_msprintf("2031VIA1D%d", drv->mynumber));
    drv->via1d2031 = via;
    via->my_module_name_alt1 = lib_msprintf("VIA1D%d", drv->mynumber);
    via->undump_pra = undump_pra;
    via->undump_prb = undump_prb;
    via->store_pra = store_pra;
    via->store_prb = store_prb;
    via->store_pcr = store_pcr;
    via->read_pra = read_pra;
    via->read_prb = read_prb;
    via->reset = reset;
}

void via1d2031_init(drive_context_t *drv)
{
    drivevia_init(drv, drv->via1d2031);
}

void via1d2031_set_atn(drive_context_t *drv, int state)
{
    via_context_t *via = drv->via1d2031;
    if (via == nullptr || drv->drive->type != DRIVE_TYPE_2031) {
        return;
    }
    viacore_signal(via, VIA_SIG_CA1, state ? 1 : 0);
    listener_lines(via, via->oldpb);
}

BYTE via1d2031_read(drive_context_t *drv, WORD addr)
{
    return viacore_read(drv->via1d2031, addr);
}

void via1d2031_store(drive_context_t *drv, WORD addr, BYTE value)
{
    viacore_store(drv->via1d2031, addr, value);
}
