// The MMC Replay under arbitrary images and use, in the input layout of fuzz_flashcart.h (flags
// bits 5-6 the raw size: 64 KiB, 512 KiB, 8 KiB or the image's own length). The commands: register
// streams over $DE00-$DFFF, ROML, ROMH, $1000-$7FFF, $A000 and $C000 reads and stores through the
// handlers, processor port values, freeze, reset, cycles, a save; its snapshot always refuses.

#include <cstdint>
#include <string>

#include "cart/c64cartmem.h"
#include "cart/mmcreplay.h"
#include "support/fuzz_flashcart.h"

namespace {

constexpr int MMCR = 38;

void command(BYTE op, BYTE a, BYTE b)
{
    WORD offset = (WORD)((a << 5 | b) & 0x1fff);
    switch (op % 12) {
    case 0: mem_store((WORD)(0xde00 + (a & 1)), b); break;
    case 1: mem_store((WORD)(0xdf10 + (a & 3)), b); break;
    case 2: mem_store((WORD)(0xde00 + a), b); mem_store((WORD)(0xdf00 + a), b); break;
    case 3: (void)mem_read((WORD)(0xde00 + a)); (void)mem_read((WORD)(0xdf00 + b)); break;
    case 4: mmcreplay_roml_store((WORD)(0x8000 + offset), op); mmcreplay_romh_store((WORD)(0xe000 + offset), a); break;
    case 5:
        (void)mmcreplay_roml_read((WORD)(0x8000 + offset));
        (void)mmcreplay_romh_read((WORD)(0xe000 + offset));
        (void)mmcreplay_a000_bfff_read((WORD)(0xa000 + offset));
        break;
    case 6:
        mmcreplay_1000_7fff_store((WORD)(0x1000 + (a << 8 | b) % 0x7000), op);
        mmcreplay_a000_bfff_store((WORD)(0xa000 + offset), op);
        mmcreplay_c000_cfff_store((WORD)(0xc000 + (offset & 0xfff)), op);
        (void)mmcreplay_1000_7fff_read((WORD)(0x1000 + (a << 8 | b) % 0x7000));
        (void)mmcreplay_c000_cfff_read((WORD)(0xc000 + (offset & 0xfff)));
        break;
    case 7: pport.data = b; break;
    case 8: fuzz_flashcart_run((CLOCK)b * 40); break;
    case 9:
        if (mmcreplay_freeze_allowed()) {
            mmcreplay_freeze();
        }
        break;
    case 10: cartridge_reset(); break;
    default:
        if (fuzz_flashcart_saves_left-- > 0) {
            const std::string &path = fuzz_temp_file("saved");
            (b & 1) ? mmcreplay_crt_save(path.c_str()) : mmcreplay_bin_save(path.c_str());
        }
        break;
    }
}

void read_module(const std::string &)
{
    if (mmcreplay_snapshot_read_module(nullptr, MMCR, 0) != -1 || mmcreplay_snapshot_read_module(nullptr, MMCR, 1) != -1) {
        std::abort();
    }
}

size_t raw_size(BYTE flags, size_t length)
{
    const size_t sizes[] = {0x10000, 0x80000, 0x2000, length};
    return sizes[(flags >> 5) & 3];
}

const fuzz_flashcart_t mmcreplay = {MMCR, raw_size, read_module, command};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_flashcart_set_up();
    resources_set_int("MMCRRescueMode", size > 0 ? (data[0] >> 3) & 1 : 0);
    fuzz_flashcart_input(mmcreplay, data, size);
    pport.data = 0x37;
    return 0;
}

// A 64 KiB raw image, a 512 KiB one in rescue mode and a CRT file the cartridge wrote, each with
// commands that enter cartridge mode, switch banks, program a byte, freeze and save.
int fuzz_write_seeds(const char *dir)
{
    fuzz_flashcart_set_up();
    const std::string commands("\x06\x00\x40\x00\x01\x00\x01\x01\x01\x00\x00\x23\x01\x03\x07"
                               "\x04\x15\x55\x05\x00\x00\x07\x00\x34\x06\x10\x20\x08\x00\x20\x09\x00\x00"
                               "\x0a\x00\x00\x0b\x00\x01",
                               39);
    std::string raw(64, '\0');
    for (size_t i = 0; i < raw.size(); i++) {
        raw[i] = (char)(i * 7 + 3);
    }
    std::string path = std::string(dir) + "/.image.bin";
    std::string crt_path = std::string(dir) + "/.image.crt";
    // Only the BIOS banks hold data, so the CRT is the eight-packet form.
    std::string whole(0x80000, (char)0xff);
    whole.replace(0x70000, 15, "ZUVO MMCR FLASH");
    bool ok = fuzz_seed(dir, ".image.bin", whole) && cartridge_attach_image(MMCR, path.c_str()) == 0
              && mmcreplay_crt_save(crt_path.c_str()) == 0;
    cartridge_detach_image(-1);
    std::string crt = fuzz_file_bytes(crt_path);
    std::remove(path.c_str());
    std::remove(crt_path.c_str());
    return ok && fuzz_flashcart_seed(dir, "raw64", 0x00, raw, commands)
                   && fuzz_flashcart_seed(dir, "raw512rescue", 0x28, raw, commands)
                   && fuzz_flashcart_seed(dir, "crt", 1, crt, commands)
               ? 0
               : -1;
}
