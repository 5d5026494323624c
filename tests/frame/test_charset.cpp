/*
 * Checks the conversions between ASCII, PETSCII and screen codes against tables of input and
 * expected bytes. Whole strings go through charset_petconvstring, which rewrites a zero-terminated
 * buffer in place, while single codes go straight to the per-character functions. The tables
 * favour the ends of ranges, where a rule that is off by one would show.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/charset.h"
#include "frame/lib.h"

namespace {

// Takes the text by value because the conversion overwrites its buffer. The result can be shorter
// than the input, so its length is measured again up to the first zero; a zero inside the input
// would cut it there.
std::vector<BYTE> convert(std::vector<BYTE> text, int mode)
{
    text.push_back(0);
    charset_petconvstring(text.data(), mode);
    return std::vector<BYTE>(text.data(), text.data() + strlen(reinterpret_cast<char *>(text.data())));
}

std::vector<BYTE> bytes(const char *s)
{
    return std::vector<BYTE>(s, s + strlen(s));
}

} // namespace

TEST(Charset, AsciiToPetscii)
{
    // Upper case moves up by 0x80 (H, 0x48, gives 0xC8), lower case moves down by 0x20 (e, 0x65,
    // gives 0x45), and the CR LF pair shrinks to one 0x0D.
    EXPECT_EQ(convert(bytes("Hello\r\n"), CHARSET_ASCII_TO_PETSCII),
              (std::vector<BYTE>{ 0xC8, 0x45, 0x4C, 0x4C, 0x4F, 0x0D }));
    // Only CR followed by LF counts as one line end. LF followed by CR gives two.
    EXPECT_EQ(convert(bytes("a\rb\nc\n\rd"), CHARSET_ASCII_TO_PETSCII),
              (std::vector<BYTE>{ 0x41, 0x0D, 0x42, 0x0D, 0x43, 0x0D, 0x0D, 0x44 }));
    EXPECT_EQ(convert(bytes("`\t{~ @[_]AZaz09"), CHARSET_ASCII_TO_PETSCII),
              (std::vector<BYTE>{ '\'', '?', '?', '?', ' ', '@', '[', '_', ']', 0xC1, 0xDA, 0x41, 0x5A, '0', '9' }));
    EXPECT_EQ(convert({ 0x80, 0xFF }, CHARSET_ASCII_TO_PETSCII), (std::vector<BYTE>{ '?', '?' }));
}

TEST(Charset, PetsciiToAscii)
{
    // Both ends of every range that shares one rule.
    struct {
        BYTE code;
        char ascii;
    } cases[] = {
        { 0x01, '.' }, { 0x0A, '\r' }, { 0x0D, '\n' }, { 0x1F, '.' }, { 0x20, ' ' }, { 0x40, '@' },
        { 0x41, 'a' }, { 0x5A, 'z' }, { 0x5B, '[' }, { 0x5E, '^' }, { 0x5F, '_' }, { 0x60, '.' },
        { 0x61, 'A' }, { 0x7A, 'Z' }, { 0x7B, '.' }, { 0x7F, '.' }, { 0x80, '.' }, { 0x9F, '.' },
        { 0xA0, ' ' }, { 0xA1, '.' }, { 0xBF, '.' }, { 0xC0, '.' }, { 0xC1, 'A' }, { 0xDA, 'Z' },
        { 0xDB, '.' }, { 0xE0, ' ' }, { 0xE1, '.' }, { 0xFF, '.' },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(charset_p_toascii(c.code, 0), static_cast<BYTE>(c.ascii)) << "code " << int(c.code);
    }

    // Screen codes below 0x20 are the letters.
    EXPECT_EQ(charset_p_toascii(0x01, 1), 'a');
    EXPECT_EQ(charset_p_toascii(0x00, 1), '@');
    EXPECT_EQ(charset_p_toascii(0x20, 1), ' ');
    EXPECT_EQ(convert({ 0x08, 0x05, 0x0C, 0x0C, 0x0F, 0x20, 0x31 }, CHARSET_SCREENCODE_TO_ASCII), bytes("hello 1"));
    EXPECT_EQ(convert({ 0xC8, 0x49, 0x0D }, CHARSET_PETSCII_TO_ASCII), bytes("Hi\n"));
}

TEST(Charset, UnknownModeLogsAndEmpties)
{
    std::vector<BYTE> text = { 'a', 'b', 0 };
    testing::internal::CaptureStdout();
    EXPECT_EQ(charset_petconvstring(text.data(), 7), text.data());
    // The misspelling is part of the expected text, which is compared exactly.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error - Unkown conversion rule.\n");
    EXPECT_EQ(text[0], 0);
}

TEST(Charset, ScreenCodes)
{
    struct {
        BYTE pet, screen;
    } to_screen[] = {
        { 0x00, 0x00 }, { 0x20, 0x20 }, { 0x3F, 0x3F }, { 0x40, 0x00 }, { 0x41, 0x01 }, { 0x5F, 0x1F },
        { 0x60, 0x40 }, { 0x7F, 0x5F }, { 0x80, 0x80 }, { 0x9F, 0x9F }, { 0xA0, 0x60 }, { 0xBF, 0x7F },
        { 0xC0, 0x40 }, { 0xC1, 0x41 }, { 0xFE, 0x7E }, { 0xFF, 0x5E },
    };
    for (const auto &c : to_screen) {
        EXPECT_EQ(charset_petcii_to_screencode(c.pet, 0), c.screen) << int(c.pet);
        // With 1 as second argument the result also has bit 7 set: 0x41 gives 0x81 instead of
        // 0x01.
        EXPECT_EQ(charset_petcii_to_screencode(c.pet, 1), c.screen | 0x80) << int(c.pet);
    }

    struct {
        BYTE screen, pet;
    } to_pet[] = {
        { 0x00, 0x40 }, { 0x1F, 0x5F }, { 0x20, 0x20 }, { 0x3F, 0x3F }, { 0x40, 0x60 },
        { 0x5F, 0x7F }, { 0x60, 0x60 }, { 0x7F, 0x7F }, { 0x81, 0x41 }, { 0xC0, 0x60 },
    };
    for (const auto &c : to_pet) {
        // Bit 7 is dropped first, so 0x81 acts as 0x01 and gives 0x41. The way back is not always
        // exact: PETSCII 0xC0 becomes screen code 0x40, which returns as 0x60.
        EXPECT_EQ(charset_screencode_to_petcii(c.screen), c.pet) << int(c.screen);
    }

    const BYTE line[] = { 0x48, 0xC9, 0x20, 0xFF, 0 };
    BYTE *codes = nullptr;
    // Starts at a wrong value to prove that the call sets it; the terminator is not counted.
    unsigned int length = 99;
    charset_petcii_to_screencode_line(line, &codes, &length);
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(std::vector<BYTE>(codes, codes + length), (std::vector<BYTE>{ 0x08, 0x49, 0x20, 0x5E }));
    lib_free(codes);
}
