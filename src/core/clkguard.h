#ifndef ZUVO_CORE_CLKGUARD_H
#define ZUVO_CORE_CLKGUARD_H

// Keeps one CPU's 32-bit cycle counter from wrapping: past the limit, a frame-aligned amount is
// subtracted and every registered callback moves its stored clocks down by the same amount.

#include "frame/types.h"

#define CLK_GUARD_MIN_LIMIT 0x2ffffdU

typedef void (*clk_guard_callback_t)(CLOCK amount, void *data);

struct clk_guard_callback_list_t {
    clk_guard_callback_t function;
    void *data;
    clk_guard_callback_list_t *next;
};

struct clk_guard_t {
    CLOCK *clk;
    CLOCK clk_base;       // 0: no rounding of the amount
    CLOCK clk_max_value;  // the limit
    clk_guard_callback_list_t *callback_list;  // newest first
};

clk_guard_t *clk_guard_new(CLOCK *clk, CLOCK limit);
void clk_guard_destroy(clk_guard_t *guard);
void clk_guard_set_clk_base(clk_guard_t *guard, CLOCK base);
void clk_guard_add_callback(clk_guard_t *guard, clk_guard_callback_t function, void *data);
CLOCK clk_guard_clock_sub(const clk_guard_t *guard);
CLOCK clk_guard_prevent_overflow(clk_guard_t *guard);

#endif
