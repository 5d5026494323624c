// The Retro Replay under arbitrary images, modules and use, in the input layout of
// fuzz_flashcart.h. Flags bit 1: the bytes are a "CARTRR" module body, padded with zeros to its
// size, followed by a "FLASH040RR" body from the same bytes; bits 3 and 4 the flash and bank
// jumpers; bits 5-6 the raw size: 32, 64 or 128 KiB or the image's own length. The commands: both
// registers and windows, ROML and ROMH reads and stores, freeze, reset, cycles, saves and a
// snapshot written and checked.

#include <cstdint>
#include <string>

#include "cart/c64cartmem.h"
#include "cart/retroreplay.h"
#include "support/fuzz_flashcart.h"

namespace {

constexpr int RR = 36;
constexpr size_t MODULE_SIZE = 13 + 0x20000 + 0x8000;

void command(BYTE op, BYTE a, BYTE b)
{
    WORD offset = (WORD)((a << 5 | b) & 0x1fff);
    BYTE value = 0;
    switch (op % 10) {
    case 0: mem_store((WORD)(0xde00 + (a & 1)), b); break;
    case 1: mem_store((WORD)(0xde00 + a), b); mem_store((WORD)(0xdf00 + a), b); break;
    case 2: (void)mem_read((WORD)(0xde00 + a)); (void)mem_read((WORD)(0xdf00 + b)); break;
    case 3: retroreplay_roml_store((WORD)(0x8000 + offset), op); break;
    case 4: (void)retroreplay_roml_no_ultimax_store((WORD)(0x8000 + offset), op); break;
    case 5:
        (void)retroreplay_roml_read((WORD)(0x8000 + offset));
        (void)retroreplay_romh_read((WORD)(0xe000 + offset));
        (void)retroreplay_peek_mem(&export_slotmain, (WORD)(a << 8 | b), &value);
        break;
    case 6: fuzz_flashcart_run((CLOCK)b * 40); break;
    case 7:
        if (retroreplay_freeze_allowed()) {
            retroreplay_freeze();
        }
        break;
    case 8: cartridge_reset(); cartridge_init_config(); break;
    default:
        fuzz_flashcart_save(RR, b, retroreplay_crt_save, retroreplay_bin_save, retroreplay_snapshot_write_module,
                            retroreplay_snapshot_read_module);
        break;
    }
}

void read_module(const std::string &bytes)
{
    std::string body = bytes.substr(0, MODULE_SIZE);
    body.resize(MODULE_SIZE, '\0');
    fuzz_flashcart_read(RR, fuzz_flashcart_snapshot({{"CARTRR", body}, {"FLASH040RR", bytes.substr(0, 12)}}, 0, 0),
                        retroreplay_snapshot_read_module);
}

size_t raw_size(BYTE flags, size_t length)
{
    const size_t sizes[] = {0x8000, 0x10000, 0x20000, length};
    return sizes[(flags >> 5) & 3];
}

const fuzz_flashcart_t retroreplay = {RR, raw_size, read_module, command};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_flashcart_set_up();
    resources_set_int("RRFlashJumper", size > 0 ? (data[0] >> 3) & 1 : 0);
    resources_set_int("RRBankJumper", size > 0 ? (data[0] >> 4) & 1 : 0);
    fuzz_flashcart_input(retroreplay, data, size);
    resources_set_int("RRFlashJumper", 0);
    return 0;
}

// Raw images of each size, a CRT file the cartridge wrote and the start of its snapshot module,
// each with commands that switch banks, flash a byte in flash mode, freeze and save.
int fuzz_write_seeds(const char *dir)
{
    fuzz_flashcart_set_up();
    const std::string commands("\x00\x00\x23\x00\x01\x12\x01\x10\x55\x02\x00\x00\x00\x01\x10\x04\x2a\xaa"
                               "\x05\x00\x00\x07\x00\x00\x06\x00\x20\x08\x00\x00\x09\x00\x01",
                               33);
    std::string raw(64, '\0');
    for (size_t i = 0; i < raw.size(); i++) {
        raw[i] = (char)(i * 5 + 1);
    }
    std::string whole(0x8000, (char)0xff);
    whole.replace(0, 16, "ZUVO RETRO FLASH");
    std::string module, crt;
    if (!fuzz_flashcart_written(dir, RR, whole, "CARTRR", retroreplay_snapshot_write_module, retroreplay_crt_save,
                                module, crt)) {
        return -1;
    }
    return fuzz_flashcart_seed(dir, "raw32", 0x00, raw, commands) && fuzz_flashcart_seed(dir, "raw128", 0x48, raw, commands)
                   && fuzz_flashcart_seed(dir, "rawjumper", 0x18, raw, commands)
                   && fuzz_flashcart_seed(dir, "crt", 1, crt, commands)
                   && fuzz_flashcart_seed(dir, "module", 2, module.substr(0, 600), commands)
               ? 0
               : -1;
}
