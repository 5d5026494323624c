#ifndef ZUVO_TESTS_BARE_MACHINE_H
#define ZUVO_TESTS_BARE_MACHINE_H

// The machine's chips, memory and settings without the start-up: for tests that poke the
// machine's parts directly. The sound and cartridge settings the machine reads stand in here.

#include <gtest/gtest.h>

#include "c64/c64.h"
#include "c64/c64cia.h"
#include "c64/c64hooks.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "startup/init_hooks.h"

namespace bare_machine {

inline int sid_model_value;
inline int sid_engine_value;
inline int cartridge_type_value = -1;

inline int set_plain(int value, void *param)
{
    *(int *)param = value;
    return 0;
}

inline const resource_int_t foreign_settings[] = {
    {"SidModel", 0, RES_EVENT_NO, 0, &sid_model_value, set_plain, &sid_model_value},
    {"SidEngine", 0, RES_EVENT_NO, 0, &sid_engine_value, set_plain, &sid_engine_value},
    {"CartridgeType", -1, RES_EVENT_NO, 0, &cartridge_type_value, set_plain, &cartridge_type_value},
    RESOURCE_INT_LIST_END,
};

// Call from SetUpTestSuite (it asserts); with_vicii_options also registers the VIC-II's options.
inline void set_up(bool with_vicii_options)
{
    maincpu_early_init();
    machine_early_init();
    maincpu_init();
    machine_setup_context();
    cia1_init(machine_context.cia1);
    cia2_init(machine_context.cia2);
    resources_init("C64");
    cmdline_init();
    ASSERT_EQ(c64_resources_init(), 0);
    ASSERT_EQ(vicii_resources_init(), 0);
    ASSERT_EQ(resources_register_int(foreign_settings), 0);
    ASSERT_EQ(c64_cmdline_options_init(), 0);
    if (with_vicii_options) {
        ASSERT_EQ(vicii_cmdline_options_init(), 0);
    }
    ASSERT_EQ(resources_set_defaults(), 0);
}

} // namespace bare_machine

#endif
