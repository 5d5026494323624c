// The RAM expansions in the booted machine: BASIC still counts its usual free memory with each
// one on, and a program reaches every segment of the 256K expansion through its register.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "c64/c64_256k.h"
#include "c64/kbdbuf.h"
#include "core/memaccess.h"
#include "frame/resources.h"
#include "support/c64machine.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string bank_program = std::string(ZUVO_BINARY_DIR) + "/asm/ramexp256k.bin";
const std::string stack_program = std::string(ZUVO_BINARY_DIR) + "/asm/stackpage.bin";

constexpr WORD SCREEN = 0x0400;
constexpr WORD PROGRAM = 0xc000;
constexpr WORD RESULT = 0xc180;

// The screen as the CPU sees it: with an expansion on, the Kernal's screen is not in main RAM.
std::string screen_text(void)
{
    std::string text;
    for (int row = 0; row < 25; row++) {
        for (int col = 0; col < 40; col++) {
            BYTE code = mem_read((WORD)(SCREEN + row * 40 + col)) & 0x7f;
            char c = code == 0 ? '@' : code <= 26 ? (char)('A' + code - 1) : code < 64 && code >= 32 ? (char)code : '#';
            text.push_back(c);
        }
        text.push_back('\n');
    }
    return text;
}

// Looking at the whole screen at every instruction would cost more than the emulation.
int ready_shown(void *)
{
    static unsigned int calls;
    return ++calls % 2048 == 0 && screen_text().find("READY.") != std::string::npos;
}

int text_shown(void *text)
{
    static unsigned int calls;
    return ++calls % 2048 == 0 && screen_text().find(static_cast<const char *>(text)) != std::string::npos;
}

// A program for $C000 in the CPU's view; empty when it was not built.
std::vector<BYTE> read_program(const std::string &path)
{
    std::vector<BYTE> code;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f != nullptr) {
        code.resize(0x200);
        code.resize(std::fread(code.data(), 1, code.size(), f));
        std::fclose(f);
    }
    return code;
}

void store_program(const std::vector<BYTE> &code)
{
    for (size_t i = 0; i < code.size(); i++) {
        mem_store((WORD)(PROGRAM + i), code[i]);
    }
}

int result_written(void *)
{
    return mem_read(RESULT) != 0;
}

class RamExpansionMachine : public testing::Test {
protected:
    static bool started;

    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            return;
        }
        started = c64machine_start(roms.c_str()) == 0;
    }

    void SetUp() override
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        ASSERT_TRUE(started);
    }

    // Switching an expansion requests a hard reset; the machine boots again to READY.
    static void switch_and_boot(const char *name, int on)
    {
        ASSERT_EQ(resources_set_int(name, on), 0) << name;
        c64machine_run(1000, nullptr, nullptr);  // the reset happens at the next boundary
        for (WORD a = SCREEN; a < SCREEN + 1000; a++) {
            mem_store(a, 0x20);
        }
        ASSERT_EQ(c64machine_run(10000000, ready_shown, nullptr), 1) << name << "\n" << screen_text();
    }
};

bool RamExpansionMachine::started = false;

TEST_F(RamExpansionMachine, BasicFreeMemoryStaysRight)
{
    for (const char *name : {"C64_256K", "PLUS256K", "PLUS60K"}) {
        SCOPED_TRACE(name);
        switch_and_boot(name, 1);
        EXPECT_NE(screen_text().find("64K RAM SYSTEM  38911 BASIC BYTES FREE"), std::string::npos) << screen_text();
        switch_and_boot(name, 0);
        EXPECT_NE(screen_text().find("38911 BASIC BYTES FREE"), std::string::npos) << screen_text();
    }
}

TEST_F(RamExpansionMachine, ProgramReachesEverySegmentOf256K)
{
    const std::vector<BYTE> code = read_program(bank_program);
    if (code.empty()) {
        GTEST_SKIP() << bank_program << " not built";
    }

    switch_and_boot("C64_256K", 1);
    store_program(code);
    mem_store(RESULT, 0);
    kbdbuf_feed("SYS 49152\r");
    ASSERT_EQ(c64machine_run(20000000, result_written, nullptr), 1);
    EXPECT_EQ(mem_read(RESULT), 0x01) << "segment " << (int)mem_read(RESULT + 1) << " offset "
                                      << (int)mem_read(RESULT + 2);

    // Each segment holds its own pattern in its last page, where the program put it.
    for (unsigned int s = 0; s < 16; s++) {
        for (unsigned int y = 0; y < 256; y += 51) {
            EXPECT_EQ(c64_256k_ram[s * 0x4000 + 0x3f00 + y], (BYTE)(y ^ (s * 17))) << s << " " << y;
        }
    }
    // The program put segment 13 back at $4000, and the machine still runs BASIC.
    EXPECT_EQ(c64_256k_segment1, 13);
    switch_and_boot("C64_256K", 0);
}

// Pushes and pulls reach the RAM each expansion maps at page 1, as absolute accesses of it do,
// also after the program maps another segment or bank there.
TEST_F(RamExpansionMachine, StackPageFollowsTheExpansion)
{
    const std::vector<BYTE> code = read_program(stack_program);
    if (code.empty()) {
        GTEST_SKIP() << stack_program << " not built";
    }
    const struct {
        const char *name;
        const char *sys;
    } cases[] = {{"C64_256K", "SYS 49152\r"}, {"PLUS256K", "SYS 49155\r"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        switch_and_boot(c.name, 1);
        store_program(code);
        kbdbuf_feed(c.sys);
        char ok[] = "PAGE1 OK";
        EXPECT_EQ(c64machine_run(20000000, text_shown, ok), 1) << screen_text();
        switch_and_boot(c.name, 0);
    }
}

}  // namespace
