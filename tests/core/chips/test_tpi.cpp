// links fake_monout in place of zuvo_monitor
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/chips/chip_snapshot.h"
#include "core/chips/tpicore.h"
#include "frame/lib.h"

namespace {

constexpr BYTE CR_IRQ = 0x01;
constexpr BYTE CR_PRIORITY = 0x02;
// Higher bits appear below as plain numbers: 0x08 selects the edge of input 4, 0x10 and 0x20 the
// CA mode, 0x40 and 0x80 the CB mode.
constexpr BYTE CR_IRQ3_RISING = 0x04;

// Holds one TPI core and logs its callbacks. The chip keeps the addresses of clk, rmw and the rig,
// so a rig cannot be copied.
struct TpiRig {
    CLOCK clk = 500;
    int rmw = 0;
    tpi_context_t *tpi;
    std::vector<int> ints;  // values given to set_int
    std::vector<int> restored_ints;
    std::vector<int> ca, cb;
    std::vector<BYTE> pa_stores, pb_stores, pc_stores, undumped;
    int resets = 0;

    static TpiRig *of(tpi_context_t *t) { return static_cast<TpiRig *>(t->context); }

    TpiRig()
    {
        tpi = static_cast<tpi_context_t *>(lib_calloc(1, sizeof(tpi_context_t)));
        tpicore_setup_context(tpi);
        tpi->myname = lib_stralloc("TPI");
        tpi->clk_ptr = &clk;
        tpi->rmw_flag = &rmw;
        // The chip passes this value to set_int while its interrupt is active and 0 when it is
        // not, so ints holds 2s and 0s.
        tpi->irq_line = 2;
        tpi->context = this;
        tpi->set_int = [](void *o, int v) { static_cast<TpiRig *>(o)->ints.push_back(v); };
        tpi->restore_int = [](void *o, int v) { static_cast<TpiRig *>(o)->restored_ints.push_back(v); };
        tpi->set_ca = [](tpi_context_t *t, int l) { of(t)->ca.push_back(l); };
        tpi->set_cb = [](tpi_context_t *t, int l) { of(t)->cb.push_back(l); };
        tpi->store_pa = [](tpi_context_t *t, BYTE v) { of(t)->pa_stores.push_back(v); };
        tpi->store_pb = [](tpi_context_t *t, BYTE v) { of(t)->pb_stores.push_back(v); };
        tpi->store_pc = [](tpi_context_t *t, BYTE v) { of(t)->pc_stores.push_back(v); };
        tpi->read_pa = [](tpi_context_t *) -> BYTE { return 0x3c; };
        tpi->undump_pa = [](tpi_context_t *t, BYTE v) { of(t)->undumped.push_back(v); };
        tpi->undump_pb = [](tpi_context_t *t, BYTE v) { of(t)->undumped.push_back(v); };
        tpi->undump_pc = [](tpi_context_t *t, BYTE v) { of(t)->undumped.push_back(v); };
        tpi->reset = [](tpi_context_t *t) { of(t)->resets++; };
        tpicore_reset(tpi);
        clear();
    }
    ~TpiRig() { tpicore_shutdown(tpi); }
    TpiRig(const TpiRig &) = delete;
    TpiRig &operator=(const TpiRig &) = delete;

    void clear()
    {
        ints.clear();
        ca.clear();
        cb.clear();
    }
    BYTE rd(WORD a) { return tpicore_read(tpi, a); }
    void wr(WORD a, BYTE v) { tpicore_store(tpi, a, v); }
    // Gives both edges, so an input latches once whichever of the two its edge select picks.
    void pulse(int input)
    {
        tpicore_set_int(tpi, input, 1);
        tpicore_set_int(tpi, input, 0);
    }
};

TEST(Tpi, InterruptPriority)
{
    // Priority off: the first input keeps AIR; reading AIR hands over the rest at once.
    {
        TpiRig r;
        r.wr(TPI_CREG, CR_IRQ);
        // In interrupt mode DDPC is the mask and PC the latches; 0x1f lets all five inputs
        // through.
        r.wr(TPI_DDPC, 0x1f);
        r.pulse(0);
        r.pulse(2);
        // Taken from the field, because rd(TPI_AIR) is the acknowledge and would end the active
        // interrupt.
        EXPECT_EQ(r.tpi->c_tpi[TPI_AIR], 0x01);
        EXPECT_EQ(r.rd(TPI_AIR), 0x01);
        EXPECT_EQ(r.tpi->c_tpi[TPI_AIR], 0x04);
        EXPECT_EQ(r.ints, (std::vector<int>{2, 2}));  // raised once, still active after the read
        EXPECT_EQ(r.rd(TPI_AIR), 0x04);
        EXPECT_EQ(r.ints.back(), 0);
    }
    // Priority on: a higher input takes over; the read releases; an AIR write brings up the rest.
    {
        TpiRig r;
        r.wr(TPI_CREG, CR_IRQ | CR_PRIORITY);
        r.wr(TPI_DDPC, 0x1f);
        r.pulse(0);
        r.pulse(2);
        EXPECT_EQ(r.tpi->c_tpi[TPI_AIR], 0x04);
        // The line drops although input 0 is still waiting. The AIR write below ends the service
        // of input 2, and that brings input 0 into AIR and raises the line again.
        EXPECT_EQ(r.rd(TPI_AIR), 0x04);
        EXPECT_EQ(r.ints, (std::vector<int>{2, 2, 0}));
        r.wr(TPI_AIR, 0x00);
        EXPECT_EQ(r.tpi->c_tpi[TPI_AIR], 0x01);
        EXPECT_EQ(r.ints.back(), 2);
        // A lower input latched while a higher one is active does not take AIR.
        r.pulse(4);
        // Input 4 has just displaced input 0 in AIR, since 0x10 outranks 0x01; input 1 now latches
        // without changing that.
        r.pulse(1);
        EXPECT_EQ(r.tpi->c_tpi[TPI_AIR], 0x10);
    }
}

TEST(Tpi, MaskedInputRaisedByMaskWrite)
{
    TpiRig r;
    r.wr(TPI_CREG, CR_IRQ);
    r.wr(TPI_DDPC, 0x00);
    r.pulse(1);
    EXPECT_TRUE(r.ints.empty());
    // The top two bits read as 1, so 0xc2 is 0xc0 plus the latch of input 1. Opening the mask
    // makes that old latch active with no new edge, and 0x20 joins in: 0xe2.
    EXPECT_EQ(r.rd(TPI_PC), 0xc2);  // latched, not active
    r.wr(TPI_DDPC, 0x02);
    EXPECT_EQ(r.ints, (std::vector<int>{2}));
    EXPECT_EQ(r.rd(TPI_PC), 0xe2);  // latch plus the active bit
    EXPECT_EQ(tpicore_peek(r.tpi, TPI_PC), 0xe2);
    r.wr(TPI_PC, 0xfd);  // a 0 bit clears its latch
    EXPECT_EQ(r.rd(TPI_PC) & 0x1f, 0x00);
}

TEST(Tpi, EdgeSelectOfInputs3And4)
{
    // DDPC stays 0 from reset, so inputs latch here without raising an interrupt. Inputs 3 and 4
    // have an edge select each, and input 0 latches on assert even with the one for input 3 set.
    // CA rises for input 3 in its "irq" mode.
    const struct {
        int input;
        BYTE cr;
        bool on_assert;  // latched when asserted, else when released
        bool ca_high;
    } rows[] = {
        {3, CR_IRQ, true, true},
        {3, CR_IRQ | CR_IRQ3_RISING, false, true},
        {3, CR_IRQ | 0x20, true, false},  // CA mode "low": no handshake
        {4, CR_IRQ | 0x08, false, false},
        {0, CR_IRQ | CR_IRQ3_RISING, true, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.input);
        SCOPED_TRACE(int(row.cr));
        TpiRig r;
        r.wr(TPI_CREG, row.cr);
        r.clear();
        BYTE bit = BYTE(1 << row.input);
        tpicore_set_int(r.tpi, row.input, 1);
        EXPECT_EQ((r.rd(TPI_PC) & bit) != 0, row.on_assert);
        tpicore_set_int(r.tpi, row.input, 1);  // no edge
        tpicore_set_int(r.tpi, row.input, 0);
        EXPECT_NE(r.rd(TPI_PC) & bit, 0);
        EXPECT_EQ(!r.ca.empty() && r.ca.back() == 1, row.ca_high);
    }

    TpiRig r;
    r.wr(TPI_CREG, CR_IRQ);
    r.wr(TPI_DDPC, 0x1f);
    // Valid inputs are 0 to 4. With the mask fully open, a stray latch would show in the low bits
    // or as the active bit 0x20.
    tpicore_set_int(r.tpi, 5, 1);
    tpicore_set_int(r.tpi, -1, 1);
    EXPECT_EQ(r.rd(TPI_PC), 0xc0);
}

TEST(Tpi, CaAndCbHandshakes)
{
    TpiRig r;
    r.wr(TPI_CREG, 0x10 | 0x40);  // CA and CB "pulse": the CR write leaves them high
    EXPECT_EQ(r.ca, (std::vector<int>{1}));
    EXPECT_EQ(r.cb, (std::vector<int>{1}));
    r.clear();
    // A port A read drives CA and a port B write drives CB; in pulse mode the line goes low and
    // high again within the one access.
    EXPECT_EQ(r.rd(TPI_PA), 0x3c);
    EXPECT_EQ(r.ca, (std::vector<int>{0, 1}));
    r.wr(TPI_PB, 0x00);
    EXPECT_EQ(r.cb, (std::vector<int>{0, 1}));

    r.wr(TPI_CREG, 0x00);  // "irq": a port access drives low until input 3 / 4
    r.clear();
    r.rd(TPI_PA);
    r.wr(TPI_PB, 0x00);
    EXPECT_EQ(r.ca, (std::vector<int>{0}));
    EXPECT_EQ(r.cb, (std::vector<int>{0}));

    // The levels match 0xb0 & 0x10 = 0x10 for CA and 0xb0 & 0x40 = 0 for CB. High is therefore
    // some nonzero value: 1 after a pulse, 0x10 here, 0x80 after a snapshot load.
    r.wr(TPI_CREG, 0xb0);  // CA "high", CB "low": levels as the masked bits
    EXPECT_EQ(r.ca.back(), 0x10);
    EXPECT_EQ(r.cb.back(), 0x00);
}

TEST(Tpi, PortModeRegisters)
{
    TpiRig r;
    r.wr(TPI_PA, 0x0f);
    r.wr(TPI_DDPA, 0xf0);
    r.wr(TPI_PC, 0x81);
    r.wr(TPI_DDPC, 0x01);
    // Input bits go out as 1: 0x0f | 0x0f = 0x0f once DDPA is 0xf0, and 0x81 | 0xfe = 0xff for
    // port C, whose register still holds 0x81.
    EXPECT_EQ(r.pa_stores, (std::vector<BYTE>{0xff, 0x0f}));
    EXPECT_EQ(r.pc_stores, (std::vector<BYTE>{0xff, 0xff}));
    EXPECT_EQ(tpicore_peek(r.tpi, TPI_PC), 0x81);
    EXPECT_EQ(r.rd(TPI_DDPA), 0xf0);
    r.rmw = 1;
    r.pa_stores.clear();
    // The last read gave 0xf0 from DDPA, so that is stored again and port A goes to 0x0f; then
    // direction 0 makes it 0xff.
    r.wr(TPI_DDPA, 0x00);  // first the value last read again
    EXPECT_EQ(r.pa_stores, (std::vector<BYTE>{0x0f, 0xff}));
    EXPECT_EQ(r.rmw, 0);
}

TEST(Tpi, ResetState)
{
    TpiRig r;
    r.wr(TPI_CREG, CR_IRQ);
    r.wr(TPI_DDPC, 0x1f);
    r.pulse(0);
    r.clear();
    tpicore_reset(r.tpi);
    EXPECT_EQ(r.ints, (std::vector<int>{0}));
    EXPECT_EQ(r.ca, (std::vector<int>{0}));
    EXPECT_EQ(r.cb, (std::vector<int>{0}));
    EXPECT_EQ(r.resets, 2);
    EXPECT_EQ(r.tpi->irq_previous, 0xff);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(tpicore_peek(r.tpi, i), 0) << i;
    }
}

std::string dump(tpi_context_t *tpi)
{
    testing::internal::CaptureStdout();
    tpicore_dump(tpi);
    return testing::internal::GetCapturedStdout();
}

TEST(Tpi, DumpLines)
{
    TpiRig r;
    r.wr(TPI_PA, 0x12);
    r.wr(TPI_PB, 0x34);
    r.wr(TPI_PC, 0x56);
    r.wr(TPI_DDPA, 0x78);
    r.wr(TPI_DDPB, 0x9a);
    r.wr(TPI_DDPC, 0xbc);
    // 0x64 is 0x40 (CB pulse) + 0x20 (CA low) + 0x04 (input 3 edge). Bit 0 is clear, so port C and
    // its direction are listed as plain registers.
    r.wr(TPI_CREG, 0x64);
    EXPECT_EQ(dump(r.tpi), "Mode:               0\n"
                           "Interrupt Priority: disabled\n"
                           "IRQ 3 Edge Select:  enabled\n"
                           "IRQ 4 Edge Select:  disabled\n"
                           "CA Control Mode:    low\n"
                           "CB Control Mode:    pulse\n"
                           "Port Register A:    12\n"
                           "Port Register B:    34\n"
                           "Port Register C:    56\n"
                           "Port Direction A:   78\n"
                           "Port Direction B:   9a\n"
                           "Port Direction C:   bc\n"
                           "Active Interrupt:   00\n");

    r.wr(TPI_CREG, 0xf9);
    // Clears any latches before the mask is written, so the dump shows input 2 alone. In this mode
    // the port C lines give way to the latch and active state.
    r.wr(TPI_PC, 0x00);
    r.wr(TPI_DDPC, 0x1f);
    r.pulse(2);
    EXPECT_EQ(dump(r.tpi), "Mode:               1\n"
                           "Interrupt Priority: disabled\n"
                           "IRQ 3 Edge Select:  disabled\n"
                           "IRQ 4 Edge Select:  enabled\n"
                           "CA Control Mode:    high\n"
                           "CB Control Mode:    high\n"
                           "Port A:             12\n"
                           "Port B:             34\n"
                           "Port Direction A:   78\n"
                           "Port Direction B:   9a\n"
                           "Interrupt latch:    04\n"
                           "Interrupt active:   yes\n"
                           "Active Interrupt:   04\n");
}

TEST(Tpi, SnapshotRoundTrip)
{
    ChipSnapshotFile file;
    TpiRig src;
    src.wr(TPI_PA, 0x21);
    src.wr(TPI_DDPA, 0x0f);
    src.wr(TPI_CREG, CR_IRQ | CR_PRIORITY | 0x30);
    src.wr(TPI_DDPC, 0x1f);
    src.pulse(0);
    // Input 3 outranks input 0, so the saved state has 0x08 in AIR with input 0 waiting. The AIR
    // accesses at the end check that the copy hands over both in the same order as the source.
    src.pulse(3);
    ASSERT_EQ(file.write([&](snapshot_t *s) { return tpicore_snapshot_write_module(src.tpi, s); }), 0);

    TpiRig dst;
    ASSERT_EQ(file.read([&](snapshot_t *s) { return tpicore_snapshot_read_module(dst.tpi, s); }), 0);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(tpicore_peek(dst.tpi, i), tpicore_peek(src.tpi, i)) << i;
    }
    EXPECT_EQ(dst.tpi->irq_stack, src.tpi->irq_stack);
    EXPECT_EQ(dst.undumped, (std::vector<BYTE>{0xf1, 0xff}));  // no port C in interrupt mode
    EXPECT_EQ(dst.ca, (std::vector<int>{0x80}));
    EXPECT_EQ(dst.cb, (std::vector<int>{0}));
    EXPECT_EQ(dst.restored_ints, (std::vector<int>{0, 2}));
    EXPECT_EQ(dst.rd(TPI_AIR), src.rd(TPI_AIR));
    dst.wr(TPI_AIR, 0);
    src.wr(TPI_AIR, 0);
    EXPECT_EQ(dst.rd(TPI_AIR), src.rd(TPI_AIR));
}

TEST(Tpi, SnapshotRefusedSilently)
{
    // The major version must match: an older one is refused like a newer one, and unlike the RIOT
    // core nothing is printed. The 10-byte rows fail by name or version, the last by its length
    // alone.
    const struct {
        const char *name;
        BYTE major;
        size_t size;
    } rows[] = {{"TPI", 2, 10}, {"TPI", 0, 10}, {"OTHER", 1, 10}, {"TPI", 1, 9}};
    for (const auto &row : rows) {
        ChipSnapshotFile file;
        ASSERT_EQ(file.write_module(row.name, row.major, 0, std::vector<BYTE>(row.size, 0x01)), 0);
        TpiRig r;
        r.wr(TPI_PA, 0x55);
        testing::internal::CaptureStdout();
        EXPECT_EQ(file.read([&](snapshot_t *s) { return tpicore_snapshot_read_module(r.tpi, s); }), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(tpicore_peek(r.tpi, TPI_PA), 0x55);
        EXPECT_TRUE(r.restored_ints.empty());
    }
}

TEST(Tpi, SnapshotWriteFailureIsReported)
{
    ChipSnapshotFile file;
    TpiRig r;
    // The default limit makes the write fail; the larger one lets the same call through, so the
    // chip state is not the cause.
    EXPECT_EQ(file.write_module_with_file_limit([&](snapshot_t *s) { return tpicore_snapshot_write_module(r.tpi, s); }), -1);
    EXPECT_EQ(file.write_module_with_file_limit([&](snapshot_t *s) { return tpicore_snapshot_write_module(r.tpi, s); }, 1 << 20), 0);
}

} // namespace
