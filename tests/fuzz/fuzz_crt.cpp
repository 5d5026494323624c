// Feeds arbitrary bytes as a CRT file to the cartridge port's attach: every header and packet
// the readers refuse must fail cleanly, and what attaches must detach again.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/expert.h"
#include "cart/isepic.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

void set_up()
{
    static bool ready = false;
    if (!ready) {
        resources_init("C64");
        expert_resources_init();
        isepic_resources_init();
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        mem_initialize_memory();
        cart_setting_reset = 0;
        ready = true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up();
    const std::string &path = fuzz_temp_file("cart.crt");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // The result is ignored: refused or attached, the two reads below go through the memory tables
    // as the attach left them.
    cartridge_attach_image(0, path.c_str());
    (void)mem_read(0x8000);
    (void)mem_read(0xe000);
    // Runs after a refusal too, so that no cartridge carries over to the next input.
    cartridge_detach_image(-1);
    return 0;
}

// CRT files as the writer makes them: each generic layout, a type no reader takes, the freezers.
int fuzz_write_seeds(const char *dir)
{
    struct seed_t {
        const char *name;
        int type;
        std::vector<std::pair<WORD, WORD>> chips;  // load, size
    };
    // The same range can be cut differently: generic16k covers $8000 to $BFFF with one packet of
    // 0x4000 bytes, ocean with two of 0x2000.
    const seed_t seeds[] = {
        {"generic8k", 0, {{0x8000, 0x2000}}},
        {"generic16k", 0, {{0x8000, 0x4000}}},
        {"ultimax", 0, {{0xe000, 0x2000}}},
        {"ultimax-roml", 0, {{0x8000, 0x2000}, {0xe000, 0x2000}}},
        {"ultimax4k", 0, {{0xf000, 0x1000}}},
        {"ocean", 5, {{0x8000, 0x2000}, {0xa000, 0x2000}}},
    };
    std::vector<BYTE> rom(0x4000);
    for (size_t i = 0; i < rom.size(); i++) {
        // The added page number keeps the pages apart: i * 7 alone repeats every 256 bytes, so
        // bytes 0 and 256 would both be 0, whereas here they are 0 and 1.
        rom[i] = (BYTE)(i * 7 + (i >> 8));
    }
    for (const seed_t &s : seeds) {
        std::string path = std::string(dir) + "/" + s.name;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || crt_write_header(f, s.type, 0, 1, s.name) < 0) {
            return -1;
        }
        // Each packet takes its bytes from the start of rom, so no size in the table may exceed
        // the 0x4000 bytes allocated.
        for (const auto &[load, size] : s.chips) {
            if (crt_write_chip(f, 0, load, rom.data(), size) < 0) {
                std::fclose(f);
                return -1;
            }
        }
        // Buffered bytes may be written out only now, so a failed write can first show up here.
        if (std::fclose(f) != 0) {
            return -1;
        }
    }
    // The freezers: n packets of one size at $8000, banks 0 to n - 1.
    const struct {
        const char *name;
        int type, packets;
        WORD size;
    } freezers[] = {
        {"ar5", 1, 4, 0x2000}, {"ap", 9, 4, 0x2000}, {"ar4", 30, 4, 0x2000}, {"ar3", 35, 2, 0x2000},
        {"fc1", 13, 1, 0x4000}, {"fc3", 3, 4, 0x4000}, {"fcp", 29, 1, 0x8000},
    };
    // The fcp packet is 0x8000 bytes long and would read past a 16K buffer. The added half is
    // zero; the first half keeps its pattern.
    rom.resize(0x8000);
    for (const auto &c : freezers) {
        std::string path = std::string(dir) + "/" + c.name;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || crt_write_header(f, c.type, 0, 1, c.name) < 0) {
            return -1;
        }
        // Only the bank number tells the packets of one file apart: ar5 gets banks 0 to 3, all
        // loading at $8000 with the same bytes.
        for (int bank = 0; bank < c.packets; bank++) {
            if (crt_write_chip(f, (WORD)bank, 0x8000, rom.data(), c.size) < 0) {
                std::fclose(f);
                return -1;
            }
        }
        if (std::fclose(f) != 0) {
            return -1;
        }
    }
    // One file of every bank-switched type, made by tests/cart/mkbanks.py --seeds.
    const std::filesystem::path typed = ZUVO_SOURCE_DIR "/tests/fuzz/seeds/fuzz_crt";
    std::error_code ec;
    // A directory that cannot be opened sets ec and gives an empty loop, so the final return
    // reports it.
    for (const auto &entry : std::filesystem::directory_iterator(typed, ec)) {
        // Without an overwrite option, a name that already exists in the target directory makes
        // the copy fail.
        if (!std::filesystem::copy_file(entry.path(), std::filesystem::path(dir) / entry.path().filename(), ec)) {
            return -1;
        }
    }
    return ec ? -1 : 0;
}
