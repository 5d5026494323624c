/*
 * Pins the table behind translate_text: which ids give a text, which give a null pointer, and how
 * the SID engine help is joined from smaller texts. Ids appear as plain numbers beside their IDCLS
 * names, so renumbering a text breaks these checks. Id 0 is special: it gives an error string and
 * also logs a line, which is why its output is captured.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frame/translate.h"

TEST(Translate, SpecialIds)
{
    testing::internal::CaptureStdout();
    EXPECT_STREQ(translate_text(0), "ID 0 translate error");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error - TRANSLATE ERROR: ID 0 was requested.\n");
    EXPECT_EQ(translate_text(IDCLS_UNUSED), nullptr);
    for (translate_id_t id : { 1, 65536, 65539, 65528, 71228, 71238, 71248, 72648, 16777212, 16777216, -5 }) {
        EXPECT_EQ(translate_text(id), nullptr) << id;
    }
}

TEST(Translate, EveryIdOfTheRangeHasAText)
{
    // The texts sit ten ids apart, from 65538 to 72638. The neighbours 65528 and 72648 and the
    // in-between 65539 give null in the test above.
    for (translate_id_t id = 65538; id <= 72638; id += 10) {
        const char *text = translate_text(id);
        if (id == 71228 || id == 71238 || id == 71248) {
            EXPECT_EQ(text, nullptr) << id;
            continue;
        }
        // Stops here on null, since the next line reads the first character.
        ASSERT_NE(text, nullptr) << id;
        EXPECT_NE(*text, '\0') << id;
    }
}

TEST(Translate, NamedTexts)
{
    EXPECT_STREQ(translate_text(IDCLS_SPECIFY_LOG_FILE_NAME), "Specify log file name");
    EXPECT_STREQ(translate_text(IDCLS_CHANGE_WORKING_DIRECTORY), "Change the working directory.");
    EXPECT_STREQ(translate_text(IDCLS_P_DIRECTORY), "<directory>");
    EXPECT_STREQ(translate_text(IDCLS_USE_PAL_SYNC_FACTOR), "Use PAL sync factor");
    EXPECT_STREQ(translate_text(IDGS_ALL_DEVICES_DETACHED), ".\nAll the named devices will be detached.");
    EXPECT_STREQ(translate_text(69338), "0: Brisk 6581, 1: Brisk 8580");
}

TEST(Translate, SidEngineHelpIsBuilt)
{
    const std::string brisk = "0: Brisk 6581, 1: Brisk 8580";
    const std::string sidra = "256: Sidra 6581, 257: Sidra 8580, 258: Sidra 8580 + digiboost";
    const std::string fp = translate_text(IDCLS_SID_ENGINES_SIDRA_FP);
    const std::string dtv = translate_text(IDCLS_SID_ENGINES_DTV);
    // rfind from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(fp.rfind("1800: Sidra-FP 6581R3 4885", 0), 0u);
    EXPECT_NE(fp.find("1811: Sidra-FP 8580R5 1489D"), std::string::npos);
    EXPECT_NE(dtv.find("260"), std::string::npos);

    const std::string head = "Specify SID engine and model (";
    EXPECT_EQ(translate_text(16777215), head + brisk + ")");
    EXPECT_EQ(translate_text(16777213), head + brisk + ", " + sidra + ", " + dtv + ", " + fp + ")");
    EXPECT_EQ(translate_text(IDCLS_SPECIFY_SID_ENGINE_MODEL), head + brisk + ", " + sidra + ", " + fp + ")");
}
