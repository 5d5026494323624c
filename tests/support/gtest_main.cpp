// The test programs' main. CTest marks a program skipped when its output matches the line
// printed here, whatever the exit code; so it is printed only when something was skipped and
// nothing failed, and a failure next to a skip still fails the program.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    const testing::UnitTest *unit = testing::UnitTest::GetInstance();
    if (result == 0 && unit->skipped_test_count() > 0) {
        printf("zuvo-tests: %d skipped, none failed\n", unit->skipped_test_count());
    }
    return result;
}
