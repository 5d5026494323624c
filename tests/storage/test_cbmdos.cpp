// CBM DOS helpers: file names as the computer sends them, status texts, file types and the
// 16-byte wildcard patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "frame/lib.h"
#include "storage/cbmdos.h"

namespace {

// The helpers are called directly with tables of inputs and expected results; no machine is
// needed. For names, a parse_case_t row is turned into a request by parse, and the test compares
// the outcome field by field, leaving out what a refused name does not define. For wildcards, slot
// turns both pattern and name into 16-byte directory names first, because the comparison works on
// that padded form. Memory handed out by the helpers goes back through lib_free.
struct parse_case_t {
    std::string name;
    unsigned int secondary;
    // 0 for an accepted name, else the DOS error code.
    unsigned int result;
    const char *parsed;  // null: not checked
    // -1 when the name gives no drive number. This and the fields below are compared only when
    // result is 0.
    int drive;
    unsigned int filetype;
    unsigned int readmode;
    unsigned int recordlength;
};

// The name lives in a buffer of exactly its length, so a read past it shows under ASan.
unsigned int parse(const std::string &name, unsigned int secondary, cbmdos_cmd_parse_t *p)
{
    std::unique_ptr<BYTE[]> bytes(new BYTE[name.size() + 1]);
    memcpy(bytes.get(), name.data(), name.size());
    *p = {};
    // An empty name goes in as a null pointer with length 0.
    p->cmd = name.empty() ? nullptr : bytes.get();
    p->cmdlength = (unsigned int)name.size();
    p->secondary = secondary;
    // Set beforehand, so a name without a drive number can be told from one with drive 0.
    p->drive = -1;
    return cbmdos_command_parse(p);
}

TEST(CbmdosParse, FileNamesSplitAsTheDosDoes)
{
    // Without a type letter, secondary address 1 gives PRG, address 0 leaves the type open, and a
    // write on another address gives SEQ. The byte after "L," is the record length: 2 and 254 are
    // the accepted ends, while 1 and 255 overflow. A prefix such as "AB:" is dropped without
    // setting a drive.
    const parse_case_t cases[] = {
        {"0:FILE,S,W", 2, 0, "FILE", 0, CBMDOS_FT_SEQ, CBMDOS_FAM_WRITE, 0},
        {"FILE", 1, 0, "FILE", -1, CBMDOS_FT_PRG, CBMDOS_FAM_WRITE, 0},
        {"FILE", 0, 0, "FILE", -1, 0, CBMDOS_FAM_READ, 0},
        {"FILE,W", 2, 0, "FILE", -1, CBMDOS_FT_SEQ, CBMDOS_FAM_WRITE, 0},
        {"FILE,S,R", 1, 0, "FILE", -1, CBMDOS_FT_SEQ, CBMDOS_FAM_WRITE, 0},  // sa 1 always writes
        {"FILE,P,W", 0, 0, "FILE", -1, CBMDOS_FT_PRG, CBMDOS_FAM_READ, 0},   // sa 0 always reads
        {"X,U", 3, 0, "X", -1, CBMDOS_FT_USR, CBMDOS_FAM_READ, 0},
        {"X,A", 2, 0, "X", -1, 0, CBMDOS_FAM_APPEND, 0},
        {"X,Q", 2, 0, "X", -1, 0, CBMDOS_FAM_READ, 0},
        {"X,A,Q", 2, CBMDOS_IPE_INVAL, nullptr, -1, 0, 0, 0},
        {"1:PROG", 0, 0, "PROG", 1, 0, CBMDOS_FAM_READ, 0},
        {"AB:PROG", 0, 0, "PROG", -1, 0, CBMDOS_FAM_READ, 0},
        {":PROG", 0, 0, "PROG", -1, 0, CBMDOS_FAM_READ, 0},
        {"$", 0, 0, "", -1, 0, CBMDOS_FAM_READ, 0},
        {"$1", 0, 0, "", 1, 0, CBMDOS_FAM_READ, 0},
        {"$0:A*", 0, 0, "A*", 0, 0, CBMDOS_FAM_READ, 0},
        {"X,", 2, CBMDOS_IPE_INVAL, "X", -1, 0, 0, 0},
        {"X,S,", 2, CBMDOS_IPE_INVAL, "X", -1, 0, 0, 0},
        {"X,L,", 2, CBMDOS_IPE_INVAL, "X", -1, 0, 0, 0},
        {std::string("X,L,\x01", 5), 2, CBMDOS_IPE_OVERFLOW, nullptr, -1, 0, 0, 0},
        {std::string("X,L,\xff", 5), 2, CBMDOS_IPE_OVERFLOW, nullptr, -1, 0, 0, 0},
        {std::string("X,L,\x02", 5), 2, 0, "X", -1, CBMDOS_FT_REL, CBMDOS_FAM_READ, 2},
        {std::string("X,L,\xfe,W", 7), 2, 0, "X", -1, CBMDOS_FT_REL, CBMDOS_FAM_WRITE, 254},
        {"X,L", 2, 0, "X", -1, CBMDOS_FT_REL, CBMDOS_FAM_READ, 0},
        {"", 0, CBMDOS_IPE_NO_NAME, nullptr, -1, 0, 0, 0},
    };
    for (const parse_case_t &c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\" sa " + std::to_string(c.secondary));
        cbmdos_cmd_parse_t p;
        EXPECT_EQ(parse(c.name, c.secondary, &p), c.result);
        if (c.parsed != nullptr) {
            ASSERT_NE(p.parsecmd, nullptr);
            EXPECT_STREQ(p.parsecmd, c.parsed);
            // The length leaves out the closing zero that the text comparison relies on.
            EXPECT_EQ(p.parselength, strlen(c.parsed));
        }
        if (c.result == 0) {
            EXPECT_EQ(p.drive, c.drive);
            EXPECT_EQ(p.filetype, c.filetype);
            EXPECT_EQ(p.readmode, c.readmode);
            EXPECT_EQ(p.recordlength, c.recordlength);
        }
        // The parsed name belongs to the caller and is released for each row, refused ones too.
        lib_free(p.parsecmd);
    }
}

TEST(CbmdosTexts, StatusAndFileTypeNames)
{
    // The leading space is part of the text.
    EXPECT_STREQ(cbmdos_errortext(0), " OK");
    EXPECT_STREQ(cbmdos_errortext(50), "RECORD NOT RESENT");
    EXPECT_STREQ(cbmdos_errortext(73), "VIRTUAL DRIVE EMULATION V2.2");
    EXPECT_STREQ(cbmdos_errortext(81), "PERMISSION DENIED");
    // 255 ends the table; it is no code of its own.
    for (unsigned int unknown : {4u, 35u, 99u, 255u, 1000u}) {
        EXPECT_STREQ(cbmdos_errortext(unknown), "UNKNOWN ERROR NUMBER") << unknown;
    }
    const char *types[] = {"DEL", "SEQ", "PRG", "USR", "REL", "CBM"};
    for (unsigned int t = 0; t < 6; t++) {
        EXPECT_STREQ(cbmdos_filetype_get(t), types[t]);
    }
    // Past the last type the answer is null, not a substitute text as with error numbers.
    EXPECT_EQ(cbmdos_filetype_get(6), nullptr);
}

std::unique_ptr<BYTE, void (*)(const void *)> slot(const char *name)
{
    // The slot comes from the library's allocator, so the pointer carries lib_free as its deleter.
    return {cbmdos_dir_slot_create(name, (unsigned int)strlen(name)), lib_free};
}

TEST(CbmdosWildcards, PatternsMatchPaddedNames)
{
    // Padding counts as characters: "?" matches the empty name because its first byte is 0xa0, but
    // not "AB", where B meets the pattern's padding. Names of 16 characters have no padding, so
    // even the last byte decides.
    struct {
        const char *pattern;
        const char *name;
        int match;
    } cases[] = {
        {"*", "ANYTHING", 1},      {"*", "", 1},         {"A*", "ABC", 1},   {"A*", "A", 1},
        {"A*", "BA", 0},           {"?", "", 1},         {"?", "A", 1},      {"?", "AB", 0},
        {"A?C", "ABC", 1},         {"A?C", "ABCD", 0},   {"ABC", "ABC", 1},  {"ABC", "AB", 0},
        {"ABC", "ABCD", 0},        {"0123456789ABCDEF", "0123456789ABCDEF", 1},
        {"0123456789ABCDEF", "0123456789ABCDEX", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cbmdos_parse_wildcard_compare(slot(c.pattern).get(), slot(c.name).get()), c.match)
            << c.pattern << " against " << c.name;
    }

    EXPECT_EQ(cbmdos_parse_wildcard_check("AB?", 3), 1);
    EXPECT_EQ(cbmdos_parse_wildcard_check("ABC", 3), 0);
    // With length 0 the asterisk is not looked at.
    EXPECT_EQ(cbmdos_parse_wildcard_check("*", 0), 0);
    EXPECT_EQ(cbmdos_parse_wildcard_check("AB*", 2), 0);  // only the first length bytes count
}

TEST(CbmdosWildcards, SlotsArePaddedAndCut)
{
    auto s = slot("ABC");
    // Three letters and 13 shifted spaces, 0xa0, make up the 16 bytes.
    const BYTE want[16] = {'A', 'B', 'C', 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0};
    EXPECT_EQ(memcmp(s.get(), want, 16), 0);
    // Twenty characters go in, and the last four are lost.
    auto cut = slot("0123456789ABCDEFGHIJ");
    EXPECT_EQ(memcmp(cut.get(), "0123456789ABCDEF", 16), 0);
}

}  // namespace
