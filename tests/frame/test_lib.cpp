/*
 * Compares the text and pointers that the lib_ functions return with expected results. Conversions
 * shared with the C library are run against snprintf over a grid of formats and values, while
 * rules that differ have their expected text written out. Formatted strings pass through take,
 * which frees the block once its text is copied. The allocator tests look at zeroed memory, null
 * results and the exit on failure.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "frame/lib.h"

// The cases below feed the formatter formats the C library would refuse or treat differently.
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-overflow"

namespace {

// Takes ownership of s. A null becomes the text "(null)", because building a std::string from a
// null pointer is undefined and would hide which case failed.
std::string take(char *s)
{
    std::string r = s ? s : "(null)";
    lib_free(s);
    return r;
}


template <typename T>
void expect_like_snprintf(const char *format, T value)
{
    char want[256];
    snprintf(want, sizeof want, format, value);
    EXPECT_EQ(take(lib_msprintf(format, value)), want) << "format \"" << format << "\"";
}

} // namespace

TEST(LibMsprintf, MatchesSnprintfOnSharedConversions)
{
    const char *int_formats[] = { "%d", "%i", "%5d", "%-5d|", "%05d", "%+d", "% d", "%+5d", "%-+6d|",
                                  "%.3d", "%8.3d", "%-8.3d|", "%u", "%o", "%#o", "%x", "%X", "%#x",
                                  "%#X", "%08x", "%#08x", "%-#8x|", "%3u", "%hd", "%hu", "%hx" };
    // 65535 and 70000 do not fit a short, so "%hd" must print -1 and 4464 (70000 - 65536). Zero is
    // left out: OwnRules expects "0x0" for "%#x" of 0, where the C library prints "0".
    const int int_values[] = { 0 + 1, 42, -42, 7, INT_MAX, INT_MIN, 65535, 70000, -1 };
    for (const char *f : int_formats) {
        for (int v : int_values) {
            expect_like_snprintf(f, v);
        }
    }
    const char *long_formats[] = { "%ld", "%li", "%lu", "%lx", "%lX", "%lo", "%20ld", "%-20lx|" };
    const long long_values[] = { 1, -1, LONG_MAX, LONG_MIN, 0x123456789abL };
    for (const char *f : long_formats) {
        for (long v : long_values) {
            expect_like_snprintf(f, v);
        }
    }
    for (const char *f : { "%c", "%3c", "%-3c|" }) {
        expect_like_snprintf(f, 'Q');
    }
    for (const char *f : { "%s", "%8s", "%-8s|", "%.2s", "%5.2s", "%-5.2s|", "%.0s|", "%.10s" }) {
        expect_like_snprintf(f, "abc");
        expect_like_snprintf(f, "");
    }
    // A negative width from "*" means left-justify: -3 with the value 3 gives "3" and two spaces.
    EXPECT_EQ(take(lib_msprintf("%*d|%-*d|%*d", 4, 1, 3, 2, -3, 3)), "   1|2  |3  ");
    EXPECT_EQ(take(lib_msprintf("%.*s", 2, "abc")), "ab");
}

TEST(LibMsprintf, OwnRules)
{
    // Where this formatter differs from the C library, or has no counterpart in it.
    struct {
        // Holds its own copy, as take has already freed the formatter's block when the loop below
        // reads it.
        std::string got;
        const char *want;
    } cases[] = {
        { take(lib_msprintf("%s", static_cast<const char *>(nullptr))), "<NULL>" },
        { take(lib_msprintf("[%5.2s]", "abc")), "[   ab]" },
        { take(lib_msprintf("%f %q", 1.5)), "%f %q" },
        { take(lib_msprintf("100%%")), "100%" },
        { take(lib_msprintf("%#x %#o", 0, 0)), "0x0 00" },
        { take(lib_msprintf("%.0d", 0)), "0" },
        { take(lib_msprintf("%08.3d", 5)), "00000005" },
        { take(lib_msprintf("%-05d|", 5)), "5    |" },
        { take(lib_msprintf("%.*d", -4, 7)), "7" },
        { take(lib_msprintf("%p", reinterpret_cast<void *>(0xdeadbeefUL))), "00000000deadbeef" },
        { take(lib_msprintf("%p", reinterpret_cast<void *>(0x7fff12345678UL))), "00007fff12345678" },
        { take(lib_msprintf("[%12p]", reinterpret_cast<void *>(0xabcUL))), "[         abc]" },
        { take(lib_msprintf("%hd", 0x18000)), "-32768" },
        { take(lib_msprintf("%lld %zu", -5LL, static_cast<size_t>(1) << 40)), "-5 1099511627776" },
        { take(lib_msprintf("tail %")), "tail %" },
        { take(lib_msprintf("%s", "")), "" },
    };
    // "%hd" keeps the low 16 bits: 0x18000 becomes 0x8000, which is -32768 as a signed short.
    // "%08.3d" still pads with zeros to 8, where the C library drops the 0 flag once a precision
    // is given.
    for (const auto &c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(LibMsprintf, GrowsPastTheFirstBuffer)
{
    std::string big(5000, 'x');
    EXPECT_EQ(take(lib_msprintf("<%s>%d", big.c_str(), 12)), "<" + big + ">12");
}

TEST(LibAlloc, ZeroedAndNeverNull)
{
    auto *p = static_cast<unsigned char *>(lib_malloc(64));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(p[i], 0);
    }
    // The block may move, so p has to be replaced before it is freed.
    p = static_cast<unsigned char *>(lib_realloc(p, 4096));
    ASSERT_NE(p, nullptr);
    lib_free(p);
    EXPECT_EQ(lib_calloc(0, 8), nullptr);
    lib_free(nullptr);
    EXPECT_EQ(take(lib_stralloc("copy")), "copy");
    // realloc to 0 releases the block rather than ending the process.
    EXPECT_EQ(lib_realloc(lib_malloc(8), 0), nullptr);
}

TEST(LibAllocDeathTest, ExhaustionEndsTheProcess)
{
    // This style starts the program afresh for the death test instead of carrying on from a bare
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(lib_stralloc(nullptr), testing::ExitedWithCode(255), "");
    // The product does not fit in size_t, so the request has to end the process rather than return
    // a small block. The empty pattern accepts whatever is printed to stderr.
    EXPECT_EXIT(lib_calloc(SIZE_MAX / 2, 4), testing::ExitedWithCode(255), "");
}
