#ifndef ZUVO_TESTS_CORE_CHIPS_VIA_RIG_H
#define ZUVO_TESTS_CORE_CHIPS_VIA_RIG_H

// A VIA with a fake owner that records what the chip tells it, on its own clock, alarm context,
// interrupt status and clock guard (whose first callback warps the alarms, as a CPU's does).

#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/chips/viacore.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "frame/lib.h"

struct ViaRig {
    struct PortStore {
        BYTE out, old;
        WORD reg;
        CLOCK clk;
        bool operator==(const PortStore &) const = default;
    };

    CLOCK clk;
    int rmw = 0;
    unsigned int opinfo = 0;
    alarm_context_t *ac;
    interrupt_cpu_status_t *is;
    clk_guard_t *guard;
    via_context_t *via;

    BYTE pa_pins = 0xff, pb_pins = 0xff;
    std::vector<PortStore> pa_stores, pb_stores;
    std::vector<int> ca2_levels, cb2_levels;
    int irq = 0;
    std::vector<std::pair<int, CLOCK>> irq_edges;  // changes of the interrupt output
    std::vector<BYTE> undumped_pa, undumped_pb;
    int restored_int = -1;

    static ViaRig *of(via_context_t *v) { return static_cast<ViaRig *>(v->context); }

    explicit ViaRig(CLOCK start = 1000, const char *module = "VIA1D0", const char *alt1 = nullptr)
        : clk(start)
    {
        ac = alarm_context_new("Rig");
        is = interrupt_cpu_status_new();
        interrupt_cpu_status_init(is, &opinfo);
        guard = clk_guard_new(&clk, 0x2ffffd);
        clk_guard_add_callback(
            guard, [](CLOCK amount, void *data) { alarm_context_time_warp(static_cast<alarm_context_t *>(data), amount, -1); },
            ac);

        via = static_cast<via_context_t *>(lib_calloc(1, sizeof(via_context_t)));
        viacore_setup_context(via);
        via->myname = lib_stralloc("Via1");
        via->my_module_name = lib_stralloc(module);
        if (alt1 != nullptr) {
            via->my_module_name_alt1 = lib_stralloc(alt1);
        }
        via->clk_ptr = &clk;
        via->rmw_flag = &rmw;
        via->irq_line = IK_IRQ;
        via->context = this;
        via->store_pra = [](via_context_t *v, BYTE out, BYTE old, WORD reg) {
            of(v)->pa_stores.push_back({out, old, reg, *v->clk_ptr});
        };
        via->store_prb = [](via_context_t *v, BYTE out, BYTE old, WORD reg) {
            of(v)->pb_stores.push_back({out, old, reg, *v->clk_ptr});
        };
        via->read_pra = [](via_context_t *v, WORD) { return of(v)->pa_pins; };
        via->read_prb = [](via_context_t *v) { return of(v)->pb_pins; };
        via->set_int = [](via_context_t *v, int, int value, CLOCK at) {
            ViaRig *r = of(v);
            if (value != r->irq) {
                r->irq = value;
                r->irq_edges.push_back({value, at});
            }
        };
        via->restore_int = [](via_context_t *v, int, int value) { of(v)->restored_int = value; };
        via->set_ca2 = [](via_context_t *v, int s) { of(v)->ca2_levels.push_back(s); };
        via->set_cb2 = [](via_context_t *v, int s) { of(v)->cb2_levels.push_back(s); };
        via->undump_pra = [](via_context_t *v, BYTE out) { of(v)->undumped_pa.push_back(out); };
        via->undump_prb = [](via_context_t *v, BYTE out) { of(v)->undumped_pb.push_back(out); };
        viacore_init(via, ac, is, guard);
        viacore_reset(via);
        ca2_levels.clear();
        cb2_levels.clear();
    }

    ~ViaRig()
    {
        viacore_shutdown(via);
        clk_guard_destroy(guard);
        alarm_context_destroy(ac);
        interrupt_cpu_status_destroy(is);
    }

    ViaRig(const ViaRig &) = delete;
    ViaRig &operator=(const ViaRig &) = delete;

    // One cycle as a CPU sees it: alarms due at the instruction boundary run, then the clock
    // moves on to the cycle of the next access.
    void tick(unsigned n = 1)
    {
        for (unsigned i = 0; i < n; i++) {
            alarm_context_run_due(ac, &clk);
            clk++;
        }
    }
    // Cycles inside an instruction: no alarm runs.
    void skip(unsigned n) { clk += n; }

    BYTE rd(WORD reg) { return viacore_read(via, reg); }
    void wr(WORD reg, BYTE v) { viacore_store(via, reg, v); }
    // High byte first: the low-byte read clears the T1 flag.
    unsigned t1() { return (rd(VIA_T1CH) << 8) | rd(VIA_T1CL); }
    unsigned t1_peek() { return viacore_peek(via, VIA_T1CL) | (viacore_peek(via, VIA_T1CH) << 8); }
    unsigned t2_peek() { return viacore_peek(via, VIA_T2CL) | (viacore_peek(via, VIA_T2CH) << 8); }
};

#endif
