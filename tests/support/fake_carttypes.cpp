// replaces src/cart/cartridge.cpp in zuvo_cart
// replaces src/cart/c64cartmem.cpp in zuvo_cart
// The cartridge framework over the fake types of tests/cart/fake_types.def.
#include "support/fake_carttypes.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "c64/c64export.h"
#include "c64/c64io.h"
#include "core/maincpu.h"
#include "cart/c64cartmem.h"

std::vector<std::string> fake_types_calls;
CLOCK fake_types_freeze_clk;
cart_export_lines_t fake_types_slot0_adds;
long fake_types_phi_reads[2];
int fake_types_undriven_offset = -1;

namespace {

// The framework is given the addresses of record and io while a type is attached, so both must
// stay in place until detach. A null node means that no I/O source is registered.
struct fake_type_t {
    export_t record;
    io_source_t io;
    io_source_list_t *node;
    bool on;
};

// A std::map never moves its entries, so addresses inside them hold as other ids are added.
// Looking up a new id creates an entry that is off, with a null node.
std::map<int, fake_type_t> &fakes(void)
{
    static std::map<int, fake_type_t> all;
    return all;
}

void record(const char *op, int id)
{
    fake_types_calls.push_back(std::string(op) + " " + std::to_string(id));
}

bool is_main(int id)
{
    return id == 5 || id == 1;
}

// The address arrives as an offset in the I/O page, hence the mask: $DE00 becomes 0. Ids are
// walked in ascending order, so with 1 and 5 both registered, 1 answers with 0xa1.
BYTE fake_io_read(WORD addr)
{
    for (auto &[id, f] : fakes()) {
        if (f.node != nullptr && (WORD)(f.io.first_address & 0xff) == addr) {
            f.io.answered = 1;
            return (BYTE)(0xa0 + id);
        }
    }
    return 0;
}

}  // namespace

template <int ID> int fake_bin_attach(const char *name, BYTE *)
{
    record("attach", ID);
    // Refusing before anything is registered means a failed attach leaves nothing to undo except
    // its entry in the call list.
    if (std::strstr(name, "refuse") != nullptr) {
        return -1;
    }
    fake_type_t &f = fakes()[ID];
    f.record = {"fake", 0, 0, nullptr, nullptr, ID};
    c64export_add(&f.record);
    if (is_main(ID)) {
        f.io = {"fake", IO_DETACH_CART, nullptr, 0xde00, 0xde00, 0xff, 0, nullptr, fake_io_read, nullptr, nullptr,
                ID, 0};
        f.node = c64io_register(&f.io);
    }
    f.on = true;
    return 0;
}

template <int ID> int fake_crt_attach(FILE *, BYTE *rawcart)
{
    // The fixed name never holds "refuse", so an attach from a CRT file succeeds.
    return fake_bin_attach<ID>("crt", rawcart);
}

template <int ID> void fake_config_setup(BYTE *)
{
    record("setup", ID);
}

template <int ID> void fake_config_init(void)
{
    record("init", ID);
}

template <int ID> void fake_detach(void)
{
    record("detach", ID);
    fake_type_t &f = fakes()[ID];
    // The call is recorded even for a type that is off, but a record that was never added must not
    // be removed.
    if (!f.on) {
        return;
    }
    c64export_remove(&f.record);
    if (f.node != nullptr) {
        c64io_unregister(f.node);
        f.node = nullptr;
    }
    f.on = false;
}

template <int ID> int fake_enabled(void)
{
    return fakes()[ID].on;
}

template <int ID> void fake_freeze(void)
{
    record("freeze", ID);
    fake_types_freeze_clk = maincpu_clk;
}

template <int ID> void fake_reset(void)
{
    record("reset", ID);
}

template <int ID> int fake_bin_save(const char *)
{
    record("bin_save", ID);
    return 0;
}

template <int ID> int fake_crt_save(const char *)
{
    record("crt_save", ID);
    return 0;
}

// The lines are ORed, so a slot-0 type can assert a line on top of those behind it but cannot
// release one.
template <int ID> void fake_passthrough_changed(cart_export_lines_t *lines)
{
    cart_export.exrom = lines->exrom | fake_types_slot0_adds.exrom;
    cart_export.game = lines->game | fake_types_slot0_adds.game;
    cart_export.ultimax_phi1 = lines->ultimax_phi1 | fake_types_slot0_adds.ultimax_phi1;
    cart_export.ultimax_phi2 = lines->ultimax_phi2 | fake_types_slot0_adds.ultimax_phi2;
}

// Type 5's memory handlers: reads answer 0x50 + kind, stores record "store KIND".
template <int KIND> BYTE fake_read(WORD)
{
    return (BYTE)(0x50 + KIND);
}

template <int KIND> void fake_store(WORD, BYTE)
{
    record("store", KIND);
}

int fake_claim(WORD, BYTE)
{
    record("claim", 5);
    return 1;
}

int fake_peek(cart_export_lines_t *, WORD, BYTE *value)
{
    *value = 0x5f;
    return 1;
}

template <int PHASE> int fake_phi(WORD addr, BYTE *value)
{
    // Counted before the test below, so reads at the undriven offset are included.
    fake_types_phi_reads[PHASE - 1]++;
    // The default of -1 becomes the largest unsigned value, which no 12-bit offset can equal, so
    // by default every offset is driven. At the undriven offset *value stays untouched.
    if ((addr & 0xfff) == (unsigned)fake_types_undriven_offset) {
        return -1;
    }
    *value = romh_banks[(romh_bank << 13) + (addr & 0x1fff)];
    return 1;
}

// Must be defined before cartridge.cpp is included, and the templates above must come before both,
// since the framework is compiled into this same unit.
#define CART_TYPES_DEF "cart/fake_types.def"
#include "cart/cartridge.cpp"
#include "cart/c64cartmem.cpp"
