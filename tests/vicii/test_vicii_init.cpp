// Creating the VIC-II on the recording host when its palette cannot be built.
// links fake_videohost in place of zuvo_stub_ui
#include <gtest/gtest.h>

#include <string>

#include "c64/c64.h"
#include "c64/c64cia.h"
#include "c64/c64hooks.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "frame/runmode.h"
#include "startup/init_hooks.h"
#include "video/video_rig.h"

using namespace video_rig;

// Brings the machine up by hand as far as the chip's resources, selects an external palette that
// cannot be found, and expects vicii_init to return null, log the reason and leave no canvas.
// Resources are registered before their defaults go in, and the overrides follow the defaults,
// which would otherwise replace them.
TEST(ViciiInit, MissingExternalPaletteGivesNoChip)
{
    temp_dir dir;
    video_disabled_mode = 0;
    maincpu_early_init();
    machine_early_init();
    maincpu_init();
    machine_setup_context();
    cia1_init(machine_context.cia1);
    cia2_init(machine_context.cia2);
    setup_settings(dir);
    cmdline_init();
    ASSERT_EQ(c64_resources_init(), 0);
    ASSERT_EQ(vicii_resources_init(), 0);
    resources_set_defaults();
    resources_set_string("Directory", dir.path.c_str());
    ASSERT_EQ(resources_set_string("VICIIPaletteFile", "nosuch"), 0);
    resources_set_int("VICIIExternalPalette", 1);

    // Both streams are captured and joined, so the search below does not depend on which one the
    // log uses.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(vicii_init(0), nullptr);
    std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Cannot load palette."), std::string::npos) << log;
    EXPECT_EQ(vicii_get_canvas(), nullptr);
}
