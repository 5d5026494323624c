// EasyFlash under arbitrary images, modules and use, in the input layout of fuzz_flashcart.h.
// Flags bit 1: the bytes are a "CARTEF" module body, padded with zeros to its size, followed by
// the two "FLASH040EF" bodies from the same bytes; bit 2 a raw image one byte short; bit 7 the
// jumper. The commands: register and RAM stores, flash reads and stores of both chips, cycles,
// saves and a snapshot written and checked. A refused image or module registers nothing.

#include <cstdint>
#include <string>

#include "c64/c64io.h"
#include "cart/easyflash.h"
#include "support/fuzz_flashcart.h"

namespace {

constexpr int EF = 32;
constexpr size_t RAW_SIZE = 0x100000;
constexpr size_t MODULE_SIZE = 3 + 256 + RAW_SIZE;

void command(BYTE op, BYTE a, BYTE b)
{
    WORD offset = (WORD)((a << 5 | b) & 0x1fff);
    switch (op % 8) {
    case 0: mem_store((WORD)(0xde00 + (a & 3)), b); break;
    case 1: mem_store((WORD)(0xdf00 + a), b); break;
    case 2: (void)mem_read((WORD)(0xdf00 + a)); (void)c64io1_peek((WORD)(0xde00 + (a & 3))); break;
    case 3: easyflash_roml_store((WORD)(0x8000 + offset), op); break;
    case 4: easyflash_romh_store((WORD)(0xe000 + offset), op); break;
    case 5: (void)easyflash_roml_read((WORD)(0x8000 + offset)); (void)easyflash_romh_read((WORD)(0xa000 + offset)); break;
    case 6: fuzz_flashcart_run((CLOCK)b * 40); break;
    default:
        fuzz_flashcart_save(EF, b, easyflash_crt_save, easyflash_bin_save, easyflash_snapshot_write_module,
                            easyflash_snapshot_read_module);
        break;
    }
}

void read_module(const std::string &bytes)
{
    std::string body = bytes.substr(0, MODULE_SIZE);
    body.resize(MODULE_SIZE, '\0');
    std::string chip1 = bytes.substr(0, 12), chip2 = bytes.size() > 12 ? bytes.substr(12, 12) : "";
    fuzz_flashcart_read(EF, fuzz_flashcart_snapshot({{"CARTEF", body}, {"FLASH040EF", chip1}, {"FLASH040EF", chip2}}, 0, 0),
                        easyflash_snapshot_read_module);
}

size_t raw_size(BYTE flags, size_t)
{
    return (flags & 4) ? RAW_SIZE - 1 : RAW_SIZE;
}

const fuzz_flashcart_t easyflash = {EF, raw_size, read_module, command};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_flashcart_set_up();
    resources_set_int("EasyFlashJumper", size > 0 ? data[0] >> 7 : 0);
    fuzz_flashcart_input(easyflash, data, size);
    return 0;
}

// A raw image, a CRT file the cartridge wrote, and the start of its snapshot module, each with
// commands that switch banks and modes, program a byte, run and save.
int fuzz_write_seeds(const char *dir)
{
    fuzz_flashcart_set_up();
    const std::string commands("\x00\x00\x05\x02\x02\x05\x03\x2a\xaa\x03\x15\x55\x03\x2a\xaa\x0b\x10\x00"
                               "\x05\x10\x00\x06\x00\x10\x07\x00\x01\x01\x10\x77",
                               30);
    std::string raw(64, '\0');
    for (size_t i = 0; i < raw.size(); i++) {
        raw[i] = (char)(i * 3);
    }
    std::string whole(RAW_SIZE, (char)0xff);
    whole.replace(0, 16, "ZUVO EASYFLASH!!");
    std::string module, crt;
    if (!fuzz_flashcart_written(dir, EF, whole, "CARTEF", easyflash_snapshot_write_module, easyflash_crt_save, module,
                                crt)) {
        return -1;
    }
    return fuzz_flashcart_seed(dir, "raw", 0, raw, commands) && fuzz_flashcart_seed(dir, "crt", 1, crt, commands)
                   && fuzz_flashcart_seed(dir, "module", 2, module.substr(0, 600), commands)
               ? 0
               : -1;
}
