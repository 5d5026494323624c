// The three sound cartridges under arbitrary use: a "CARTDIGIMAX" module's data (first byte its
// length), then three-byte commands: register writes and reads, CIA2 stores, setting changes and
// the sound core's calls. Nothing may crash or leave a source registered past its switch.

#include <cstdint>
#include <cstdio>
#include <string>

#include "c64/c64fanout.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "cart/digimax.h"
#include "cart/sfx_soundexpander.h"
#include "cart/sfx_soundsampler.h"
#include "core/snapshot.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

// Runs its body once per process, since the resources and memory it prepares are global; both the
// fuzz target and the seed writer call it first.
void set_up()
{
    static bool ready = false;
    if (!ready) {
        resources_init("C64");
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        mem_initialize_memory();
        cartridge_resources_init();
        cart_setting_reset = 0;
        ready = true;
    }
}

// Wraps the n bytes in a file header and a module header of version 0.0, so the input supplies
// only the module's contents. The file is opened afresh for the second read, which passes 1
// instead of 0 as the last argument, so both reads start from the same bytes.
void read_digimax_module(const std::string &path, const uint8_t *data, size_t n)
{
    std::string file = fuzz_snapshot_header() + fuzz_module_header("CARTDIGIMAX", 0, 0, n)
                       + std::string((const char *)data, n);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return;
    }
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    BYTE major = 0, minor = 0;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s != nullptr) {
        digimax_snapshot_read_module(s, CARTRIDGE_DIGIMAX, 0);
        snapshot_close(s);
        s = snapshot_open(path.c_str(), &major, &minor, "C64");
        if (s != nullptr) {
            digimax_snapshot_read_module(s, CARTRIDGE_DIGIMAX, 1);
            snapshot_close(s);
        }
    }
}

// The modulo gives every op byte a meaning, so no input is rejected; a and b are the operands,
// masked where a narrower range is wanted.
void command(BYTE op, BYTE a, BYTE b)
{
    static int16_t buf[512];
    switch (op % 16) {
    case 0: digimax_io_store(a & 3, b); break;
    case 1: (void)mem_read((WORD)(0xDE00 + a)); (void)mem_read((WORD)(0xDF00 + b)); break;
    case 2: digimax_userport_store((WORD)(0xDD00 + (a & 0x1F)), b); break;
    case 3: resources_set_int("DIGIMAX", b & 1); break;
    // Odd a steps through bases 0x20 apart, so b = 8 gives 0xDE00; even a also reaches values off
    // that grid, such as 0xDC01 for a = 0, b = 1.
    case 4: resources_set_int("DIGIMAXbase", a & 1 ? 0xDD00 + (b & 0x1F) * 0x20 : 0xDC00 + a * 8 + b); break;
    case 5: mem_store((WORD)(0xDE00 + a), b); break;
    case 6: resources_set_int("SFXSoundSampler", b & 1); break;
    // Here a is both the address choice and the value: a = 1, b = 0xB0 stores 1 at 0xDFC0.
    case 7: mem_store((WORD)(0xDF00 + (a & 1 ? 0x40 : 0x50) + (b & 0x80)), a); break;
    case 8: (void)sfx_soundexpander_io_peek(a & 0x7F); break;
    case 9: resources_set_int("SFXSoundExpander", b & 1); break;
    case 10: resources_set_int("SFXSoundExpanderChip", a << 8 | b); break;
    case 11: cartridge_sound_machine_init(nullptr, 4000 + a * 200, 985248); break;
    // At most 255 samples at a step of 2 take 510 entries, which fits the 512 of buf.
    case 12: cartridge_sound_machine_calculate_samples(nullptr, buf, a, b & 1 ? 2 : 1, nullptr); break;
    case 13: cartridge_sound_machine_store(nullptr, (WORD)(0x20 + (a & 0x7F)), b); break;
    case 14: {
        BYTE v = 0;
        cartridge_sound_machine_read(nullptr, (WORD)(a & 0x7F), &v);
        break;
    }
    default:
        if (b & 1) {
            cartridge_sound_machine_close(nullptr);
        } else {
            cartridge_sound_machine_reset(nullptr, 0);
        }
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up();
    if (size == 0) {
        return 0;
    }
    // The length is capped at what follows it: a first byte of 200 in a 5-byte input gives n = 4
    // and leaves no commands.
    size_t n = data[0] < size - 1 ? data[0] : size - 1;
    read_digimax_module(fuzz_temp_file("d.zsf"), data + 1, n);
    for (size_t i = 1 + n; i + 3 <= size; i += 3) {
        command(data[i], data[i + 1], data[i + 2]);
    }
    // The cartridges' state outlives this call, so it is shut down here rather than carried into
    // the next input.
    cartridge_sound_machine_close(nullptr);
    cartridge_detach_image(-1);
    return 0;
}

// The module as the writer makes it, at an I/O base and on the userport, each followed by a
// short run of commands that plays the chips.
int fuzz_write_seeds(const char *dir)
{
    set_up();
    const int bases[] = {0xDE00, 0xDD00};
    const std::string path = std::string(dir) + "/tmp.zsf";
    for (int base : bases) {
        resources_set_int("DIGIMAXbase", base);
        resources_set_int("DIGIMAX", 1);
        digimax_io_store(1, 0x80);
        snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
        // The snapshot must be closed before its bytes are read back below.
        if (s == nullptr || digimax_snapshot_write_module(s, CARTRIDGE_DIGIMAX) < 0 || snapshot_close(s) < 0) {
            return -1;
        }
        std::string module;
        BYTE major = 0, minor = 0;
        // Only the module's data is kept, because read_digimax_module puts the headers in front
        // again.
        if (!fuzz_module_data(fuzz_file_bytes(path), "CARTDIGIMAX", module, &major, &minor)) {
            return -1;
        }
        // Ten commands; the explicit length keeps the zero bytes, at which a plain C string would
        // end. The second, 0b 10 00, sets a rate of 4000 + 16 * 200 = 7200.
        const std::string commands("\x09\x00\x01\x0b\x10\x00\x07\x01\xb0\x07\x00\x32\x0c\x80\x00"
                                   "\x06\x00\x01\x05\x00\x40\x0c\x40\x01\x00\x02\xff\x0c\x20\x00",
                                   30);
        std::string seed = std::string(1, (char)module.size()) + module + commands;
        if (!fuzz_seed(dir, base == 0xDE00 ? "io" : "userport", seed)) {
            return -1;
        }
        cartridge_detach_image(-1);
    }
    // The scratch snapshot lies in the seed directory and would otherwise stay among the seeds.
    std::remove(path.c_str());
    return 0;
}
