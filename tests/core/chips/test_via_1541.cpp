// The 1541 DOS ROM on a bare CPU with its two VIAs: the reset runs to the idle loop, and the
// controller interrupt from VIA2 timer 1 (free-running, latch $3A00) comes 14850 cycles after
// each reload. The DOS also restarts the timer from its latch in every interrupt (T1C-H store),
// so the interrupts are that much more than 14850 cycles apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "core/alarm.h"
#include "core/chips/viacore.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "frame/lib.h"
#include "support/bare6510.h"

namespace {

constexpr unsigned ROM_START = 0xc000;
constexpr unsigned ROM_SIZE = 0x4000;

struct Drive {
    alarm_context_t *ac = nullptr;
    interrupt_cpu_status_t *is = nullptr;
    clk_guard_t *guard = nullptr;
    via_context_t *via1 = nullptr;  // serial bus, $1800
    via_context_t *via2 = nullptr;  // drive mechanics, $1C00
    std::vector<CLOCK> via2_raised;
    std::vector<CLOCK> via2_t1_starts;  // cycles of the T1C-H stores
    int via2_line = 0;
};

Drive drive;

uint8_t via1_read(uint16_t a) { return viacore_read(drive.via1, a); }
void via1_store(uint16_t a, uint8_t v) { viacore_store(drive.via1, a, v); }
uint8_t via2_read(uint16_t a) { return viacore_read(drive.via2, a); }
void via2_store(uint16_t a, uint8_t v)
{
    if ((a & 0xf) == VIA_T1CH) {
        drive.via2_t1_starts.push_back(bare6510.clk - 1);
    }
    viacore_store(drive.via2, a, v);
}
uint8_t open_read(uint16_t a) { return (uint8_t)(a >> 8); }
void ignore_store(uint16_t, uint8_t) {}

via_context_t *make_via(const char *name, const char *module)
{
    auto *via = static_cast<via_context_t *>(lib_calloc(1, sizeof(via_context_t)));
    viacore_setup_context(via);
    via->myname = lib_stralloc(name);
    via->my_module_name = lib_stralloc(module);
    via->clk_ptr = &bare6510.clk;
    via->rmw_flag = &bare6510.rmw_flag;
    via->irq_line = IK_IRQ;
    via->set_int = [](via_context_t *v, int num, int value, CLOCK clk) {
        if (v == drive.via2 && value != drive.via2_line) {
            drive.via2_line = value;
            if (value) {
                drive.via2_raised.push_back(clk);
            }
        }
        interrupt_set_irq(drive.is, num, value, clk);
    };
    return via;
}

class Dos1541 : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::unique_ptr<FILE, decltype(&fclose)> f(fopen(ZUVO_REFDATA "/roms/dos1541", "rb"), &fclose);
        if (!f) {
            GTEST_SKIP() << "no 1541 DOS ROM at " ZUVO_REFDATA "/roms/dos1541";
        }
        bare6510_init();
        ASSERT_EQ(fread(bare6510.ram + ROM_START, 1, ROM_SIZE, f.get()), ROM_SIZE);

        for (int page = 0; page < MEM_PAGE_ENTRIES; page++) {
            int p = page & 0xff;
            if (p < 0x08) {
                continue;  // 2 KiB of RAM
            }
            bare6510.limit_tab[page] = p >= 0xc0 ? 0xfffd : -1;
            if (p >= 0xc0) {
                bare6510.write_tab[page] = ignore_store;
            } else if (p >= 0x18 && p < 0x1c) {
                bare6510.read_tab[page] = via1_read;
                bare6510.write_tab[page] = via1_store;
            } else if (p >= 0x1c && p < 0x20) {
                bare6510.read_tab[page] = via2_read;
                bare6510.write_tab[page] = via2_store;
            } else {
                bare6510.read_tab[page] = open_read;
                bare6510.write_tab[page] = ignore_store;
            }
        }

        drive = Drive{};
        drive.ac = alarm_context_new("Drive8CPU");
        drive.is = interrupt_cpu_status_new();
        interrupt_cpu_status_init(drive.is, &bare6510.last_opcode_info);
        drive.guard = clk_guard_new(&bare6510.clk, 0xfff00000);
        drive.via1 = make_via("1541Drive0Via1", "VIA1D0");
        drive.via2 = make_via("1541Drive0Via2", "VIA2D0");
        // Serial bus released, device 8 jumpers: all VIA1 port B inputs low.
        drive.via1->read_prb = [](via_context_t *) -> BYTE { return 0x00; };
        // No SYNC, no write protection, no data.
        drive.via2->read_prb = [](via_context_t *) -> BYTE { return 0xff; };
        viacore_init(drive.via1, drive.ac, drive.is, drive.guard);
        viacore_init(drive.via2, drive.ac, drive.is, drive.guard);
        viacore_reset(drive.via1);
        viacore_reset(drive.via2);

        bare6510.regs.sp = 0xff;
        bare6510.regs.p = P_INTERRUPT;
        bare6510_set_pc(bare6510.ram[0xfffc] | (bare6510.ram[0xfffd] << 8));
    }

    void TearDown() override
    {
        if (drive.ac == nullptr) {
            return;
        }
        viacore_shutdown(drive.via1);
        viacore_shutdown(drive.via2);
        clk_guard_destroy(drive.guard);
        alarm_context_destroy(drive.ac);
        interrupt_cpu_status_destroy(drive.is);
        drive = Drive{};
    }

    // The drive CPU's loop, reduced to alarms and the IRQ line.
    void run_until(CLOCK end)
    {
        while (bare6510.clk < end && !bare6510.jammed) {
            alarm_context_run_due(drive.ac, &bare6510.clk);
            if ((drive.is->global_pending_int & IK_IRQ) && !(bare6510.regs.p & P_INTERRUPT)) {
                irq_return_pcs.insert(bare6510.regs.pc & 0xffff);
                irq_entries++;
                bare6510_interrupt(0xfffe);
                continue;
            }
            bare6510_step();
        }
    }

    std::set<unsigned> irq_return_pcs;
    unsigned irq_entries = 0;
};

TEST_F(Dos1541, ResetReachesIdleLoopAndController14850CycleIrq)
{
    // Two emulated seconds: the ROM and RAM tests and the DOS set-up are long done by then.
    run_until(2000000);
    ASSERT_FALSE(bare6510.jammed);
    ASSERT_GT(irq_entries, 0u) << "the reset never enabled interrupts";

    EXPECT_EQ(drive.via2->via[VIA_ACR], 0x41);
    EXPECT_EQ(drive.via2->via[VIA_T1LL], 0x00);
    EXPECT_EQ(drive.via2->via[VIA_T1LH], 0x3a);
    EXPECT_NE(drive.via2->ier & VIA_IM_T1, 0);

    // From here on every interrupt interrupts the idle loop: addresses within one page.
    irq_return_pcs.clear();
    irq_entries = 0;
    size_t first = drive.via2_raised.size();
    ASSERT_GT(first, 0u);
    run_until(bare6510.clk + 100 * 15000);
    ASSERT_FALSE(bare6510.jammed);
    ASSERT_GE(drive.via2_raised.size() - first, 99u);

    // Each interrupt comes 14850 cycles after the later of the last reload by underflow and the
    // last T1C-H store.
    std::vector<CLOCK> spacing;
    size_t w = 0;
    for (size_t i = first; i < drive.via2_raised.size(); i++) {
        CLOCK raised = drive.via2_raised[i];
        CLOCK from = drive.via2_raised[i - 1];
        while (w < drive.via2_t1_starts.size() && drive.via2_t1_starts[w] < raised) {
            from = std::max(from, drive.via2_t1_starts[w]);
            w++;
        }
        EXPECT_EQ(raised - from, 14850u) << "interrupt " << i;
        spacing.push_back(raised - drive.via2_raised[i - 1]);
    }
    EXPECT_GE(irq_entries, 99u);
    ASSERT_FALSE(irq_return_pcs.empty());
    EXPECT_LT(*irq_return_pcs.rbegin() - *irq_return_pcs.begin(), 0x100u) << std::hex << *irq_return_pcs.begin();
    EXPECT_GE(*irq_return_pcs.begin(), ROM_START);
    auto [lo, hi] = std::minmax_element(spacing.begin(), spacing.end());
    std::printf("idle loop interrupted at $%04x-$%04x; %u interrupts %u-%u cycles apart\n",
                *irq_return_pcs.begin(), *irq_return_pcs.rbegin(), irq_entries, *lo, *hi);
}

} // namespace
