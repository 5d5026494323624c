// The Magic Voice with arbitrary raw and CRT images, then arbitrary TPI traffic: refused images
// leave nothing registered, and no register stream may reach outside the ROM, the FIFO or the
// chip's ring, or leave the port out of ultimax while the cartridge is on.
//
// Input: byte 0 kind (0 raw image, 1 CRT file), bytes 1-2 the length of the file that follows
// (little-endian), the file, then pairs (register, value): register bit 3 reads the register,
// otherwise the value is stored; bit 4 reads $8000, $A000 or $E000 by the value's top bits;
// bit 5 renders value x 4 samples.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "c64/c64export.h"
#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/magicvoice.h"
#include "cart/t6721.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "sound/sound.h"
#include "support/fuzz_cart.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

void set_up()
{
    static bool ready = false;
    if (!ready) {
        resources_init("C64");
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        machine_early_init();
        maincpu_early_init();
        maincpu_init();
        mem_initialize_memory();
        cartridge_setup_context(nullptr);
        cartridge_resources_init();
        cartridge_init();
        cart_setting_reset = 0;
        ready = true;
    }
}

// Our test ROM when the build made it, else a pattern.
std::string seed_rom()
{
    std::string rom = fuzz_file_bytes(std::string(ZUVO_BINARY_DIR) + "/asm/magicvoice.bin");
    if (rom.size() != 0x4000) {
        rom.assign(0x4000, '\0');
        for (size_t i = 0; i < rom.size(); i++) {
            rom[i] = (char)(i * 7 + (i >> 8));
        }
    }
    return rom;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up();
    size_t len = 0;
    const std::string *file = fuzz_temp_prefixed(data, size, "magicvoice.bin", &len);
    if (file == nullptr) {
        return 0;
    }
    cartridge_attach_image(data[0] & 1 ? CARTRIDGE_CRT : CARTRIDGE_MAGIC_VOICE, file->c_str());
    // A CRT file of another type may attach that cartridge instead.
    if (magicvoice_cart_enabled() != (fuzz_cart_registered(CARTRIDGE_MAGIC_VOICE) ? 1 : 0)) {
        abort();
    }
    if (magicvoice_cart_enabled()) {
        cartridge_init_config();
        magicvoice_reset();
    }
    int16_t samples[1024];
    for (size_t i = 3 + len; i + 1 < size; i += 2) {
        BYTE reg = data[i], value = data[i + 1];
        if (reg & 0x20) {
            magicvoice_sound_machine_calculate_samples(sound_get_psid(0), samples, value * 4, 1);
        } else if (reg & 0x10) {
            static const WORD areas[4] = {0x8000, 0xa000, 0xe000, 0xfffc};
            (void)_mem_read_tab_ptr[areas[value >> 6] >> 8]((WORD)(areas[value >> 6] | (value & 0x3f)));
        } else if (reg & 0x08) {
            (void)magicvoice_io_read(reg & 7);
        } else {
            magicvoice_io_store(reg & 7, value);
        }
        if (magicvoice_fifo_count() < 0 || magicvoice_fifo_count() > 32 || t6721_buffered() > 1023
            || (magicvoice_cart_enabled() && !(cart_export.ultimax_phi1 && cart_export.ultimax_phi2))) {
            abort();
        }
        maincpu_clk++;
    }
    cartridge_detach_image(-1);
    if (magicvoice_cart_enabled() || c64export_query_list(nullptr) != nullptr) {
        abort();
    }
    return 0;
}

// Our ROM raw and as a CRT from the project's writer, each with the driver's start: port
// directions, power up, condition 2, START, then strobes, a DIR poll and a render.
int fuzz_write_seeds(const char *dir)
{
    set_up();
    magicvoice_sound_machine_init(sound_get_psid(0), 44100, 985248);
    const std::string rom = seed_rom();
    std::string traffic = {6, 0x30, 3, 0x1f, 4, 0x7f, 1, 4, 1, 0x14, 1, 7, 1, 0x17, 1, 0, 1, 0x10, 1, 1, 1, 0x11};
    for (int i = 0; i < 16; i++) {
        traffic += std::string{0, (char)(i & 15), 0, 0x10, 8, 0};
    }
    traffic += std::string{0x20, (char)0xff, 0x10, 0x40, 0x10, (char)0x80, 0x0f, 0};
    bool ok = fuzz_seed(dir, "raw", fuzz_prefixed_input(0, rom) + traffic);

    const std::string crt = fuzz_temp_file("seed.crt");
    FILE *f = std::fopen(crt.c_str(), "wb");
    ok = ok && f != nullptr && crt_write_header(f, CARTRIDGE_MAGIC_VOICE, 1, 0, "MAGIC VOICE") == 0
         && crt_write_chip(f, 0, 0xa000, (const BYTE *)rom.data(), 0x2000) == 0
         && crt_write_chip(f, 1, 0xe000, (const BYTE *)rom.data() + 0x2000, 0x2000) == 0;
    if (f != nullptr) {
        ok = std::fclose(f) == 0 && ok;
    }
    ok = ok && fuzz_seed(dir, "crt", fuzz_prefixed_input(1, fuzz_file_bytes(crt)) + traffic);
    return ok ? 0 : -1;
}
