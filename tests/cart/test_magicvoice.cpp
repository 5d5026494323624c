// The Magic Voice on the booted machine: every mapping row with an ultimax cartridge behind, the
// FIFO's strobes, DIR and ticks, the active-interrupt register's view, the speech NMI with an
// Action Replay behind, the settings, the sound while off and the monitor dump.
// links fake_monout in place of zuvo_monitor
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "c64/c64export.h"
#include "c64/c64memrom.h"
#include "cart/c64cartmem.h"
#include "cart/cart_machine.h"
#include "cart/cartridge.h"
#include "cart/magicvoice.h"
#include "cart/t6721.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "frame/resources.h"
#include "sound/sound.h"

namespace {

constexpr WORD PA = 0, PB = 1, DDPA = 3, DDPB = 4, DDPC = 5, CR = 6, AIR = 7;
constexpr BYTE ROML_BEHIND = 0x5a, ROMH_BEHIND = 0xa5, CHIP1 = 0xc1, CHIP2 = 0xc2, RAM8000 = 0x33;

BYTE cpu_read(WORD addr)
{
    return _mem_read_tab_ptr[addr >> 8](addr);
}

class MagicVoice : public CartMachine {
protected:
    static void SetUpTestSuite()
    {
        start_machine("magicvoice");
    }

    std::string rom_image(void)
    {
        return file("mv.bin", std::string(0x2000, (char)CHIP1) + std::string(0x2000, (char)CHIP2));
    }

    void attach(void)
    {
        ASSERT_EQ(cartridge_attach_image(CARTRIDGE_MAGIC_VOICE, rom_image().c_str()), 0);
        ASSERT_EQ(cart_getid_slot0(), CARTRIDGE_MAGIC_VOICE);
        // What a reset does: the power-up lines of every position, then the cartridge's reset.
        cartridge_init_config();
        magicvoice_reset();
    }

    // CA and CB driven by hand (CB is nCB's complement), PB5 and PB6 as outputs.
    void row(int ncb, int ca, int pb5, int pb6)
    {
        magicvoice_io_store(CR, (BYTE)(0xa0 | (ca ? 0x10 : 0) | (ncb ? 0 : 0x40)));
        magicvoice_io_store(DDPB, 0x7f);
        magicvoice_io_store(PB, (BYTE)((pb5 ? 0x20 : 0) | (pb6 ? 0x40 : 0)));
    }

    // The chip's nibble on WR's rising edge, with the row of no outputs.
    void nibble(int n)
    {
        magicvoice_io_store(PB, (BYTE)n);
        magicvoice_io_store(PB, (BYTE)(n | 0x10));
    }

    void strobe(int n)
    {
        magicvoice_io_store(PA, (BYTE)n);
        magicvoice_io_store(PA, 0x10);
    }
};

TEST_F(MagicVoice, EveryMappingRow)
{
    ASSERT_EQ(cartridge_attach_image(CARTRIDGE_ULTIMAX,
                                     file("u.bin", std::string(0x2000, (char)ROML_BEHIND)
                                                       + std::string(0x2000, (char)ROMH_BEHIND)).c_str()), 0);
    attach();
    mem_ram[0x8000] = RAM8000;
    // After reset: the ROM at $A000 and $E000, the RAM at $8000, the reset vector from chip 2.
    EXPECT_EQ(magicvoice_mapping(), MAGICVOICE_ROM_ON);
    EXPECT_EQ(cpu_read(0xfffc), CHIP2);
    EXPECT_EQ(cart_export.ultimax_phi1 + cart_export.ultimax_phi2, 2);
    const BYTE basic = c64memrom_basic64_rom[0], kernal = c64memrom_kernal64_rom[0];
    constexpr int R = MAGICVOICE_ROMH_PASS, O = MAGICVOICE_ROM_ON, A = MAGICVOICE_A000_PASS;
    // By nCB, CA, PB5, PB6.
    const int outputs[16] = {R, 0, 0, 0, 0, 0, R | A, O, O, 0, R | A, O, 0, 0, A, O};
    for (int i = 0; i < 16; i++) {
        row(i >> 3, (i >> 2) & 1, (i >> 1) & 1, i & 1);
        int o = outputs[i];
        EXPECT_EQ(magicvoice_mapping(), o) << i;
        EXPECT_EQ(cpu_read(0x8000), (o & A) ? ROML_BEHIND : RAM8000) << i;
        EXPECT_EQ(cpu_read(0xa000), (o & A) ? ROMH_BEHIND : (o & O) ? CHIP1 : basic) << i;
        EXPECT_EQ(cpu_read(0xe000), (o & R) ? ROMH_BEHIND : (o & O) ? CHIP2 : kernal) << i;
        // The monitor's view shows RAM where the computer's own memory answers.
        EXPECT_EQ(cartridge_peek_mem(0xe000), (o & (R | O)) ? cpu_read(0xe000) : mem_ram[0xe000]) << i;
        for (BYTE *p : {ultimax_romh_phi1_ptr(0x3000), ultimax_romh_phi2_ptr(0x3000)}) {
            if (o & R) {
                ASSERT_NE(p, nullptr) << i;
                EXPECT_EQ(*p, ROMH_BEHIND) << i;
            } else {
                EXPECT_EQ(p, nullptr) << i;
            }
        }
    }
    // A cartridge behind that is not ultimax is never seen by the VIC-II.
    cartridge_detach_image(CARTRIDGE_ULTIMAX);
    ASSERT_EQ(cartridge_attach_image(CARTRIDGE_GENERIC_8KB, file("8.bin", std::string(0x2000, 1)).c_str()), 0);
    row(0, 0, 0, 0);
    EXPECT_EQ(magicvoice_mapping(), R);
    EXPECT_EQ(ultimax_romh_phi1_ptr(0x3000), nullptr);
}

TEST_F(MagicVoice, FifoStrobesDirAndTicks)
{
    attach();
    t6721_state_t *chip = magicvoice_t6721();
    row(1, 1, 0, 0);
    magicvoice_io_store(DDPA, 0x1f);
    nibble(4);
    nibble(1);
    ASSERT_EQ(chip->playing, 1);
    // A strobe pushes the nibble written before it, a tick per bit; a second strobe in a row
    // pushes the first strobe's own low nibble.
    magicvoice_io_store(PA, 0x05);
    magicvoice_io_store(PA, 0x13);
    EXPECT_EQ(chip->start_delay, 65536 - 4);
    EXPECT_EQ(magicvoice_fifo_count(), 4);
    magicvoice_io_store(PA, 0x1a);
    EXPECT_EQ(magicvoice_fifo_count(), 8);
    std::vector<int> bits;
    for (int bit = 0; chip->read_bit(chip, &bit);) {
        bits.push_back(bit);
    }
    EXPECT_EQ(bits, (std::vector<int>{1, 0, 1, 0, 1, 1, 0, 0}));

    // Past the START delay the chip asks; stopped, it leaves the request up and takes nothing.
    t6721_update_ticks(chip, chip->start_delay + 1);
    ASSERT_EQ(chip->dtrd, 1);
    nibble(2);
    EXPECT_EQ(magicvoice_dir(), 1);
    for (int i = 1; i <= 8; i++) {
        strobe(i);
        EXPECT_EQ(magicvoice_fifo_count(), 4 * i);
        EXPECT_EQ(magicvoice_io_read(PA) >> 7, i <= 7 ? 1 : 0) << i;
    }
    int carry = chip->tick_carry;
    strobe(9);
    EXPECT_EQ(magicvoice_fifo_count(), 32);
    EXPECT_EQ(chip->tick_carry, carry + 1);
    EXPECT_EQ(magicvoice_dir(), 0);
}

TEST_F(MagicVoice, InterruptRegisterViewAndTheSpeechNmi)
{
    ASSERT_EQ(cartridge_attach_image(CARTRIDGE_ACTION_REPLAY, file("ar5.bin", std::string(0x8000, 0x60)).c_str()), 0);
    attach();
    t6721_state_t *chip = magicvoice_t6721();
    row(1, 1, 0, 0);
    cart_export_lines_t behind = export_slotmain;
    // Interrupt mode with eos (input 2) unmasked.
    magicvoice_io_store(CR, 0xb1);
    magicvoice_io_store(DDPC, 0x04);
    ASSERT_FALSE(cart_nmi_held());
    t6721_set_eos(chip, 1);
    EXPECT_TRUE(cart_nmi_held());
    EXPECT_EQ(magicvoice_io_peek(AIR), 0x04);
    EXPECT_TRUE(maincpu_int_status->global_pending_int & IK_NMI);
    // One NMI while the condition holds.
    maincpu_int_status->global_pending_int &= ~IK_NMI;
    nibble(4);
    magicvoice_io_store(DDPC, 0x0c);
    EXPECT_FALSE(maincpu_int_status->global_pending_int & IK_NMI);
    // The register shows eos and playing over what the TPI holds; reading it lets the NMI go.
    t6721_set_eos(chip, 0);
    EXPECT_EQ(magicvoice_io_read(AIR), 0x00);
    EXPECT_FALSE(cart_nmi_held());
    nibble(1);
    t6721_set_eos(chip, 1);
    EXPECT_TRUE(cart_nmi_held());
    EXPECT_EQ(magicvoice_io_read(AIR), 0x0c);
    EXPECT_FALSE(cart_nmi_held());
    // The machine takes it without freezing the Action Replay behind.
    magicvoice_io_store(0x02, 0x00);
    t6721_set_eos(chip, 0);
    t6721_update_ticks(chip, 65537);
    ASSERT_TRUE(cart_nmi_held());  // DTRD rose: input 3
    c64machine_run(100, nullptr, nullptr);
    EXPECT_EQ(cart_nmi_alarm_time, CLOCK_MAX);
    EXPECT_EQ(memcmp(&export_slotmain, &behind, sizeof behind), 0);
    nibble(2);
}

TEST_F(MagicVoice, Settings)
{
    EXPECT_EQ(resources_set_string("MagicVoiceImage", ""), 0);
    EXPECT_EQ(resources_set_int("MagicVoiceCartridgeEnabled", 1), 0);
    int on = -1;
    resources_get_int("MagicVoiceCartridgeEnabled", &on);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(cart_getid_slot0(), CARTRIDGE_NONE);

    std::string image = rom_image();
    EXPECT_EQ(resources_set_string("MagicVoiceImage", image.c_str()), 0);
    EXPECT_EQ(cart_getid_slot0(), CARTRIDGE_NONE);
    EXPECT_EQ(resources_set_int("MagicVoiceCartridgeEnabled", 1), 0);
    EXPECT_EQ(cart_getid_slot0(), CARTRIDGE_MAGIC_VOICE);
    EXPECT_STREQ(cartridge_get_file_name(CARTRIDGE_MAGIC_VOICE), image.c_str());
    // A new image that does not load leaves the cartridge off and the name empty.
    std::string short_image = file("short.bin", std::string(100, 0));
    EXPECT_LT(resources_set_string("MagicVoiceImage", short_image.c_str()), 0);
    EXPECT_EQ(cart_getid_slot0(), CARTRIDGE_NONE);
    EXPECT_LT(resources_set_string("MagicVoiceImage", (dir + "/none/x.bin").c_str()), 0);
    EXPECT_EQ(resources_set_string("MagicVoiceImage", image.c_str()), 0);
    EXPECT_EQ(resources_set_int("MagicVoiceCartridgeEnabled", 1), 0);
    EXPECT_EQ(resources_set_int("MagicVoiceCartridgeEnabled", 0), 0);
    EXPECT_EQ(cart_getid_slot0(), CARTRIDGE_NONE);
    resources_set_string("MagicVoiceImage", "");
}

TEST_F(MagicVoice, SilentWhileOffAndTheDump)
{
    attach();
    std::vector<int16_t> buffer(64, 1234), same = buffer;
    magicvoice_detach();
    magicvoice_sound_machine_calculate_samples(sound_get_psid(0), buffer.data(), 64, 1);
    EXPECT_EQ(buffer, same);

    attach();
    testing::internal::CaptureStdout();
    EXPECT_EQ(magicvoice_io_dump(0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("TPI\n", 0), 0u) << out;
    EXPECT_NE(out.find("T6721:\nreference cycles per second: "), std::string::npos) << out;
    EXPECT_NE(out.find("apd: 1 busy: 0 eos: 0 playing: 0\n"), std::string::npos) << out;
}

}  // namespace
