// The MMC64 with arbitrary BIOS files and register traffic: a refused file must leave nothing
// registered, and no register or ROML stream may reach outside the BIOS, the card or the RAM.
//
// Input: byte 0 kind (bit 0: 0 raw BIOS, 1 CRT file; bit 1 the flash jumper), bytes 1-2 the
// length of the file that follows (low first), the file, then pairs (op, value): op bits 0-2 pick
// $DF10-$DF13 or $DE10-$DE13 (bit 2), bit 3 reads instead of storing, bit 4 goes to ROML at
// $8000 + value x 32 (bit 3 again: read), bit 5 stores at the clock-port registers.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "c64/c64export.h"
#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/mmc.h"
#include "cart/mmc64.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "frame/log.h"
#include "frame/resources.h"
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
        mem_initialize_memory();
        mmc64_resources_init();
        mmc64_init();
        cart_setting_reset = 0;
        ready = true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up();
    size_t len = 0;
    const std::string *file = fuzz_temp_prefixed(data, size, "mmc64.bin", &len);
    if (file == nullptr) {
        return 0;
    }
    const std::string &path = *file;
    resources_set_int("MMC64_flashjumper", (data[0] >> 1) & 1);
    cartridge_attach_image((data[0] & 1) ? CARTRIDGE_CRT : CARTRIDGE_MMC64, path.c_str());
    // A CRT file of another type may attach that cartridge instead.
    if (mmc64_cart_enabled() != (fuzz_cart_registered(CARTRIDGE_MMC64) ? 1 : 0)) {
        abort();
    }
    // The one scratch file, read by now, becomes the card: the whole input.
    fuzz_temp_write(path, data, size);
    mmc_open_card_image(path.c_str(), 1);
    for (size_t i = 3 + len; i + 1 < size; i += 2) {
        BYTE op = data[i], value = data[i + 1];
        if (op & 0x20) {
            mem_store((op & 1) ? 0xdf21 : 0xde01, value);
        } else if (op & 0x10) {
            WORD addr = (WORD)(0x8000 | value << 5);
            (op & 8) ? (void)mem_read(addr) : mem_store(addr, value);
        } else {
            WORD addr = (WORD)(((op & 4) ? 0xde10 : 0xdf10) | (op & 3));
            (op & 8) ? (void)mem_read(addr) : mem_store(addr, value);
        }
        (void)mmc64_register_peek(op & 3);
        maincpu_clk++;
    }
    cartridge_detach_image(-1);
    if (mmc64_cart_enabled() || c64export_query_list(nullptr) != nullptr) {
        abort();
    }
    return 0;
}

// A raw BIOS with and without its load address, a CRT file from the project's writer; each with
// the card set up and a block read after it, and a flash write.
int fuzz_write_seeds(const char *dir)
{
    set_up();
    std::string rom(0x2000, '\0');
    for (size_t i = 0; i < rom.size(); i++) {
        rom[i] = (char)(i * 13 + (i >> 8));
    }
    std::string traffic = {0x01, 0x10, 0x08, 0, 0x10, 0x42, 0x18, 0};
    for (int b : {0xff, 0x40, 0, 0, 0, 0, 0x95, 0xff}) {
        traffic += {0x00, (char)b};
    }
    traffic += {0x01, 0x40};
    for (int b : {0xff, 0x51, 0, 0, 0x02, 0, 0x95, 0xff, 0xff, 0xff}) {
        traffic += {0x00, (char)b};
    }
    for (int i = 0; i < 24; i++) {
        traffic += {0x08, 0};
    }
    traffic += {0x0a, 0, 0x01, (char)0x80, 0x0b, 0, 0x03, 0x0a, 0x03, 0x1c, 0x01, 0x08, 0x21, 0};
    bool ok = fuzz_seed(dir, "raw", fuzz_prefixed_input(2, rom) + traffic);
    ok = ok && fuzz_seed(dir, "raw8194", fuzz_prefixed_input(0, std::string("\x00\x80", 2) + rom) + traffic);

    const std::string crt = fuzz_temp_file("seed.crt");
    FILE *f = std::fopen(crt.c_str(), "wb");
    ok = ok && f != nullptr && crt_write_header(f, CARTRIDGE_MMC64, 1, 0, "MMC64") == 0
         && crt_write_chip(f, 0, 0x8000, (const BYTE *)rom.data(), 0x2000) == 0;
    if (f != nullptr) {
        ok = std::fclose(f) == 0 && ok;
    }
    ok = ok && fuzz_seed(dir, "crt", fuzz_prefixed_input(3, fuzz_file_bytes(crt)) + traffic);
    return ok ? 0 : -1;
}
