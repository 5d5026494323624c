#include <gtest/gtest.h>

#include "frame/version.h"

extern const char zuvo_version_string[];

// What the program reports is the version the build is made as.
TEST(Version, IsTheProjectsVersion)
{
    EXPECT_STREQ(zuvo_version_string, ZUVO_PROJECT_VERSION);
    EXPECT_STREQ(ZUVO_VERSION, ZUVO_PROJECT_VERSION);
}
