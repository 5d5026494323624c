// The flash core under arbitrary use: byte 0 picks the variant, bytes 1-12 are a "FLASH040EF"
// module body read into the chip, then four-byte commands (kind, address high, address low,
// value): stores with and without the read-modify-write flag, reads, and cycles with the alarms
// run. Every address stays inside the chip; a module written afterwards must read back.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cart/flash040.h"
#include "support/fuzz_flashcart.h"

namespace {

constexpr size_t BODY = 12;
const unsigned int sizes[] = {0x80000, 0x80000, 0x20000};

std::vector<BYTE> buffer(0x80000);

std::string module_body(const uint8_t *data)
{
    return std::string((const char *)data, BODY);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_flashcart_set_up();
    if (size < 1 + BODY) {
        return 0;
    }
    int type = data[0] % 3;
    std::memset(buffer.data(), 0xff, buffer.size());
    flash040_chip_t chip = {};
    flash040core_init(&chip, maincpu_alarm_context, type, buffer.data());
    snapshot_t *s = fuzz_flashcart_snapshot({{"FLASH040EF", module_body(data + 1)}}, 2, 0);
    if (s != nullptr) {
        int check = flash040core_snapshot_read_module(s, nullptr, "FLASH040EF");
        int read = flash040core_snapshot_read_module(s, &chip, "FLASH040EF");
        snapshot_close(s);
        if (check != read) {
            abort();
        }
    }
    for (size_t i = 1 + BODY; i + 4 <= size; i += 4) {
        unsigned int addr = ((unsigned int)data[i] << 16 | (unsigned int)data[i + 1] << 8 | data[i + 2]) % sizes[type];
        BYTE value = data[i + 3];
        switch (data[i] >> 6) {
        case 0:
            flash040core_store(&chip, addr, value);
            break;
        case 1:
            maincpu_rmw_flag = 1;
            flash040core_store(&chip, addr, value);
            maincpu_rmw_flag = 0;
            break;
        case 2:
            (void)flash040core_read(&chip, addr);
            break;
        default:
            fuzz_flashcart_run((CLOCK)value * 40);
            break;
        }
    }
    snapshot_t *w = snapshot_memory_create(1, 1, "C64");
    if (flash040core_snapshot_write_module(w, &chip, "FLASH040EF") < 0) {
        abort();
    }
    w = snapshot_memory_open(w);
    flash040_chip_t again = {};
    flash040core_init(&again, maincpu_alarm_context, type, buffer.data());
    if (w == nullptr || flash040core_snapshot_read_module(w, &again, "FLASH040EF") < 0 || again.state != chip.state
        || again.base_state != chip.base_state || std::memcmp(again.erase_mask, chip.erase_mask, 8) != 0) {
        abort();
    }
    snapshot_close(w);
    flash040core_shutdown(&again);
    flash040core_shutdown(&chip);
    return 0;
}

// Modules of a chip in autoselect, in a sector erase window and in a chip erase, each with a run
// of commands that programs, erases and polls.
int fuzz_write_seeds(const char *dir)
{
    fuzz_flashcart_set_up();
    const char *names[] = {"autoselect", "sectors", "chip"};
    const BYTE cmds[][3][2] = {
        {{0xaa, 0}, {0x55, 0}, {0x90, 0}},
        {{0xaa, 0}, {0x55, 0}, {0x80, 0}},
        {{0xaa, 0}, {0x55, 0}, {0x80, 0}},
    };
    for (int k = 0; k < 3; k++) {
        flash040_chip_t chip = {};
        flash040core_init(&chip, maincpu_alarm_context, FLASH040_TYPE_NORMAL, buffer.data());
        const unsigned int at[] = {0x5555, 0x2aaa, 0x5555};
        for (int j = 0; j < 3; j++) {
            flash040core_store(&chip, at[j], cmds[k][j][0]);
        }
        if (k > 0) {
            flash040core_store(&chip, 0x5555, 0xaa);
            flash040core_store(&chip, 0x2aaa, 0x55);
            flash040core_store(&chip, k == 1 ? 0x20000 : 0x5555, k == 1 ? 0x30 : 0x10);
        }
        std::string file = fuzz_written_snapshot(dir, [&](snapshot_t *s) {
            return flash040core_snapshot_write_module(s, &chip, "FLASH040EF");
        });
        flash040core_shutdown(&chip);
        std::string body;
        BYTE major, minor;
        if (!fuzz_module_data(file, "FLASH040EF", body, &major, &minor) || body.size() != BODY) {
            return -1;
        }
        // store $AA/$55/$A0 then a byte at $1234, read it, run 200 cycles, read again
        const std::string commands("\x00\x55\x55\xaa\x00\x2a\xaa\x55\x00\x55\x55\xa0\x00\x12\x34\x0f"
                                   "\x80\x12\x34\x00\xc0\x00\x00\x05\x80\x12\x34\x00\x40\x30\x00\x30",
                                   32);
        if (!fuzz_seed(dir, names[k], std::string(1, '\0') + body + commands)) {
            return -1;
        }
    }
    return 0;
}
