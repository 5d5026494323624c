#include <gtest/gtest.h>
#include <cstring>

extern const char zuvo_version_string[];

TEST(Version, IsTheReleaseNumber)
{
    EXPECT_STREQ(zuvo_version_string, "2.3");
}
