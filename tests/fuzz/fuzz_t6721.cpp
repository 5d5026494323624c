// The T6721A alone, driven by a stream of owner actions: nibbles with a WR level, speech bits
// for the chip to take, ticks (bounded) and output samples. Nothing the stream does may leave
// the chip's status, ring or samples out of their ranges.
//
// Input: byte 0 the output rate (x 1000 Hz, 0 means 44100), then ops by the top two bits:
// 00 a nibble (bits 0-3) with WR at bit 4; 01 the next byte's 8 bits for the chip to take;
// 10 ticks, (bits 0-5 << 8 | next byte) x 4; 11 (bits 0-5) x 16 output samples.

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "cart/t6721.h"
#include "support/fuzz_seeds.h"

namespace {

constexpr long MAX_TICKS = 4000000;

std::deque<int> bits;

int read_bit(t6721_state_t *, int *bit)
{
    if (bits.empty()) {
        return 0;
    }
    *bit = bits.front();
    bits.pop_front();
    return 1;
}

void no_change(t6721_state_t *)
{
}

// Energy 31, pitch 20, K1 to K10 of table 0 with one bit set each.
std::string voiced_frames(int n)
{
    std::string s;
    for (int i = 0; i < n; i++) {
        s += std::string{0x40, (char)0x9f, 0x40, (char)0x50, 0x40, 0x21, 0x40, 0x08, 0x40, 0x42,
                         0x40, 0x10, 0x40, 0x01};
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    t6721_state_t chip{};
    chip.read_bit = read_bit;
    chip.apd_changed = no_change;
    chip.eos_changed = no_change;
    chip.dtrd_changed = no_change;
    int rate = data[0] != 0 ? data[0] * 1000 : 44100;
    t6721_sound_machine_init(&chip, rate, 985248);
    t6721_reset(&chip);
    bits.clear();
    long ticks = 0;
    int16_t out[64 * 16];
    for (size_t i = 1; i < size; i++) {
        BYTE op = data[i];
        switch (op >> 6) {
        case 0:
            chip.wr = (op >> 4) & 1;
            t6721_store(&chip, op & 0x0f);
            break;
        case 1:
            if (i + 1 < size) {
                for (int b = 0; b < 8; b++) {
                    bits.push_back((data[i + 1] >> b) & 1);
                }
                i++;
            }
            break;
        case 2: {
            int n = ((op & 0x3f) << 8 | (i + 1 < size ? data[++i] : 0)) * 4;
            if (ticks + n <= MAX_TICKS) {
                t6721_update_ticks(&chip, n);
                ticks += n;
            }
            break;
        }
        default:
            t6721_update_output(&chip, out, (op & 0x3f) * 16);
            break;
        }
        if ((t6721_read(&chip) & ~0x0f) != 0 || t6721_buffered() < 0 || t6721_buffered() > 1023) {
            abort();
        }
    }
    // The ring keeps its contents from one input to the next; a STOP while playing empties it.
    chip.wr = 0;
    t6721_store(&chip, 2);
    chip.wr = 1;
    t6721_store(&chip, 2);
    return 0;
}

// Power up, condition 2 (table 0 and table 1), START, speech bits and a stop code, enough ticks
// for the delay and a few frames, output.
int fuzz_write_seeds(const char *dir)
{
    auto nib = [](int n) { return std::string{(char)n, (char)(0x10 | n)}; };
    const std::string start = nib(4) + nib(7);
    const std::string speech = voiced_frames(4) + std::string{0x40, 0x00, 0x40, 0x20};
    const std::string ticks = {(char)0xbf, (char)0xff, (char)0xbf, (char)0xff};  // 2 x 65532
    const std::string output = {(char)0xff, (char)0xff, (char)0xff};
    bool ok = fuzz_seed(dir, "table0", std::string{44} + start + nib(0) + nib(1) + speech + ticks + output);
    ok = ok && fuzz_seed(dir, "table1", std::string{22} + start + nib(8) + nib(1) + speech + ticks + output + nib(13));
    return ok ? 0 : -1;
}
