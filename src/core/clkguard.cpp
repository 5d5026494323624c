/*
 * Rebases a CPU cycle counter once it reaches its limit: the clock is lowered first, then each
 * callback gets the same amount, the newest registration first.
 */
#include "core/clkguard.h"

#include "frame/lib.h"

clk_guard_t *clk_guard_new(CLOCK *clk, CLOCK limit)
{
    // At this smallest limit the amount is 0x1ffffe, so the subtraction in clk_guard_clock_sub
    // cannot wrap below zero.
    if (limit < CLK_GUARD_MIN_LIMIT) {
        return nullptr;
    }
    auto *guard = static_cast<clk_guard_t *>(lib_calloc(1, sizeof(clk_guard_t)));
    guard->clk = clk;
    guard->clk_base = 0;
    guard->clk_max_value = limit;
    guard->callback_list = nullptr;
    return guard;
}

void clk_guard_destroy(clk_guard_t *guard)
{
    if (guard == nullptr) {
        return;
    }
    clk_guard_callback_list_t *node = guard->callback_list;
    while (node != nullptr) {
        clk_guard_callback_list_t *next = node->next;
        lib_free(node);
        node = next;
    }
    lib_free(guard);
}

void clk_guard_set_clk_base(clk_guard_t *guard, CLOCK base)
{
    guard->clk_base = base;
}

void clk_guard_add_callback(clk_guard_t *guard, clk_guard_callback_t function, void *data)
{
    auto *node = static_cast<clk_guard_callback_list_t *>(lib_malloc(sizeof(clk_guard_callback_list_t)));
    node->function = function;
    node->data = data;
    node->next = guard->callback_list;
    guard->callback_list = node;
}

CLOCK clk_guard_clock_sub(const clk_guard_t *guard)
{
    // Leaves 0xfffff cycles of headroom below the old position.
    CLOCK amount = guard->clk_max_value - 0xfffffU;
    // Rounds down to a multiple of the base: 2097150 with a base of 1000 becomes 2097000.
    if (guard->clk_base != 0) {
        amount -= amount % guard->clk_base;
    }
    return amount;
}

CLOCK clk_guard_prevent_overflow(clk_guard_t *guard)
{
    if (*guard->clk < guard->clk_max_value) {
        return 0;
    }
    // Callbacks that read the clock see the lowered value, so they shift only the clocks they
    // stored themselves.
    CLOCK amount = clk_guard_clock_sub(guard);
    *guard->clk -= amount;
    for (clk_guard_callback_list_t *node = guard->callback_list; node != nullptr; node = node->next) {
        node->function(amount, node->data);
    }
    return amount;
}
