// The userport RS232 interface on the booted machine, its lines wired to CIA2 by the test glue and
// its host line a pseudo-terminal: a program sends "HELLO" bit by bit on PA2, then receives bytes
// through FLAG and the serial register on the NMI.
// links fake_rs232drv in place of zuvo_printer
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "c64/c64mem.h"
#include "c64/kbdbuf.h"
#include "printer/rsuser.h"
#include "support/c64machine.h"
#include "support/fake_rs232drv.h"
#include "support/rsuser_glue.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string prg = std::string(ZUVO_BINARY_DIR) + "/asm/printer/rs232.prg";

constexpr WORD DONE = 0xc010;
constexpr WORD COUNT = 0xc011;
constexpr WORD BYTES = 0xc020;
constexpr WORD FLAG_LO = 0xc024;
constexpr WORD FLAG_HI = 0xc028;
constexpr WORD SDR_LO = 0xc02c;
constexpr WORD SDR_HI = 0xc030;

int master_fd = -1;
int slave_fd = -1;

int program_done(void *)
{
    return mem_ram[DONE] != 0;
}

// Runs SYS address with the lines wired until the program is done; false when it never is.
bool run_program(const char *sys)
{
    mem_ram[DONE] = 0;
    kbdbuf_feed_string(sys);
    rsuser_glue_reset();
    rsuser_glue_t glue = { program_done, nullptr };
    return c64machine_run(30000000, rsuser_glue_stop, &glue) == 1;
}

// Bytes waiting on fd, waiting up to two seconds for want of them.
int wait_readable(int fd, int want)
{
    int n = 0;
    for (int i = 0; i < 200; i++) {
        if (ioctl(fd, FIONREAD, &n) == 0 && n >= want) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return n;
}

BYTE reversed(BYTE b)
{
    BYTE r = 0;
    for (int i = 0; i < 8; i++) {
        r |= (BYTE)(((b >> i) & 1) << (7 - i));
    }
    return r;
}

class RsUserMachine : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0 || access(prg.c_str(), R_OK) != 0) {
            return;
        }
        ASSERT_EQ(openpty(&master_fd, &slave_fd, nullptr, nullptr, nullptr), 0);
        // Canonical mode would hold bytes back until a newline.
        termios t;
        ASSERT_EQ(tcgetattr(slave_fd, &t), 0);
        cfmakeraw(&t);
        ASSERT_EQ(tcsetattr(slave_fd, TCSANOW, &t), 0);
        fcntl(master_fd, F_SETFL, O_NONBLOCK);
        fake_rs232drv_map(0, slave_fd, slave_fd);

        const char *argv[] = { "-rsuser", "-rsuserbaud", "300" };
        ASSERT_EQ(c64machine_start(roms.c_str(), 3, (char **)argv), 0);
        c64machine_run(3000000, nullptr, nullptr);
        ASSERT_EQ(c64machine_load_prg(prg.c_str()), 0);
        started = true;
    }

    static void TearDownTestSuite()
    {
        for (int fd : { master_fd, slave_fd }) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "needs the C64 ROMs in " << roms << " and " << prg;
        }
    }

    static bool started;
};

bool RsUserMachine::started = false;

TEST_F(RsUserMachine, SendsAndReceives)
{
    // The transmit line at 3284 cycles a bit.
    ASSERT_TRUE(run_program("SYS49152\r"));
    // The last stop bit is sampled at the next poll.
    c64machine_run(2 * 32841, rsuser_glue_stop, nullptr);
    ASSERT_EQ(wait_readable(master_fd, 5), 5);
    char out[16] = {};
    ASSERT_EQ(read(master_fd, out, sizeof out), 5);
    EXPECT_STREQ(out, "HELLO");

    // The receive side starts again from the program's own DTR drop, with the bytes already waiting.
    rsuser_reset();
    ASSERT_EQ(write(master_fd, "ZUVO", 4), 4);
    ASSERT_EQ(wait_readable(slave_fd, 4), 4);
    ASSERT_TRUE(run_program("SYS49155\r"));
    ASSERT_EQ(mem_ram[COUNT], 4);
    const char *want = "ZUVO";
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mem_ram[BYTES + i], reversed((BYTE)want[i]));
        // Timer B counts down from $ffff every cycle.
        const unsigned at_flag = mem_ram[FLAG_LO + i] | mem_ram[FLAG_HI + i] << 8;
        const unsigned at_byte = mem_ram[SDR_LO + i] | mem_ram[SDR_HI + i] << 8;
        const int apart = (int)((at_flag - at_byte) & 0xffff);
        EXPECT_NEAR(apart, 32841, 16);
    }
}

}  // namespace
