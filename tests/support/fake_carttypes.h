#ifndef ZUVO_TESTS_SUPPORT_FAKE_CARTTYPES_H
#define ZUVO_TESTS_SUPPORT_FAKE_CARTTYPES_H

// The cartridge framework compiled over tests/cart/fake_types.def: fake types that record their
// calls as "op id" texts, register a port user record (and the main types an IO1 source at
// $DE00 answering 0xA0 + id) and refuse an attach of a file whose name holds "refuse".

#include <string>
#include <vector>

#include "c64/c64hooks.h"
#include "frame/types.h"

extern std::vector<std::string> fake_types_calls;
// The clock of the last fake freeze call.
extern CLOCK fake_types_freeze_clk;
// What the slot-0 fakes make of the lines behind them: asserted on top of them.
extern cart_export_lines_t fake_types_slot0_adds;

// Type 5's ultimax ROMH as each phase sees it (ROMH bank bytes), counted per phase; the offset
// (0-4095) at which it drives nothing, -1 for none.
extern long fake_types_phi_reads[2];
extern int fake_types_undriven_offset;

#endif
