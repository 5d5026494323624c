// The NL-10 driver on arbitrary ROMs and byte streams. Input: a little-endian 16-bit length L,
// then L bytes laid over the fonts and identification of a ROM made as the tests' fixture (its
// quote-mode table and strings stay), then the byte stream, printed on unit 4 into an output that
// counts rows. No mark lands outside the band, no feed or expansion runs without end, and the rows
// stay within a fixed multiple of the stream: a byte feeds at most a few pages. The stream stops
// once the rows pass a budget, so that inputs that feed a page a byte stay quick.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "printer/drv-nl10.h"
#include "support/fuzz_printer.h"
#include "support/fuzz_seeds.h"

namespace {

constexpr size_t OVERLAY_END = 15504;  // draft and NLQ fonts, identification
constexpr size_t ROWS_PER_BYTE = 32 * NL10_PAGE_ROWS;
constexpr size_t ROW_BUDGET = NL10_PAGE_ROWS;

std::vector<BYTE> fixture;
std::string rom_path;

void set_up(void)
{
    fixture = read_bytes(NL10_FIXTURE);
    if (fixture.size() != NL10_ROM_SIZE) {
        abort();
    }
    rom_path = fuzz_printer_set_up("nl10-cbm");
    resources_set_string("Printer4Driver", "nl10");
}

std::string esc(std::initializer_list<int> bytes)
{
    std::string t = "\x1b";
    for (int b : bytes) {
        t += (char)b;
    }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (set_up(), true);
    (void)ready;
    if (size < 2) {
        return 0;
    }
    const size_t head = fuzz_printer_head(data, size, OVERLAY_END);
    std::vector<BYTE> rom = fixture;
    memcpy(rom.data(), data, head);
    write_bytes(rom_path, rom);
    data += head;
    size -= head;

    drv_nl10_init();
    drv_nl10_reset();
    nl10_state(0)->open = 0;
    nl10_state(0)->collector_count = 0;
    driver_select_open(0, size > 0 && (data[0] & 1) ? 7 : 0);
    fuzz_printer_rows = 0;
    size_t fed = 0;
    for (; fed < size && fuzz_printer_rows < ROW_BUDGET; fed++) {
        driver_select_putc(0, 0, data[fed]);
        if (fuzz_printer_rows > ROWS_PER_BYTE * (fed + 1)) {
            abort();
        }
    }
    return 0;
}

// The unit tests' streams, on the fixture as it is and on one with another identification.
int fuzz_write_seeds(const char *dir)
{
    const std::string plain("\0\0", 2);
    const std::string streams[] = {
        "A" + esc({'x', 1}) + "A\r" + esc({'M'}) + "A" + esc({'W', '1'}) + "A\r",
        esc({'K', 3, 0}) + "\x01\x02\x03" + "A" + esc({'K', 0, 0}) + "A" + esc({15}) + "A\r",
        esc({'D', 8, 16, 0}) + esc({'D', 0, 5, 9, 3}) + esc({'+', 0, 'A', 'B', 30}) + esc({'+', 1}) + "Z\r",
        "\"\x93\x05\"" + esc({'Q', 10}) + esc({16, 0, 55}) + esc({25, 'A'}) + esc({'r', 100}) + "A",
        esc({'&', 0, 65, 66, 0x0b, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x8b, 3, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
            esc({'%', 1, 0}) + "AB" + esc({200}) + esc({'C', 0, 11}),
        esc({'B', 200, 0}) + "\x0b" + esc({':', 0, 0, 0}) + esc({'~', 1}) + "0" + esc({'R', 2}) + "\\" +
            esc({'R', 9}) + "\x11" "ab\x91" + esc({']', 1}) + "\x08\x09\x0e\x14" "AB\x0c",
        esc({'h', 4}) + "A" + esc({'h', 6}) + esc({'x', 1}) + "A" + esc({'S', 0}) + "A" + esc({'-', 1}) + "A" +
            "\x12" "A\x92\x08\x81\xc5\x0f\x09\x80\x1a\x05\xaa\x0f" + esc({18}) + "\x80\x0f" +
            esc({'*', 5, 6, 0}) + "\xff\x81\x5a\x3c\xa5\x0f" + esc({'N', 12}) + "A\r",
    };
    int n = 0;
    for (const std::string &s : streams) {
        char name[16];
        snprintf(name, sizeof name, "stream%d", n++);
        if (!fuzz_seed(dir, name, plain + s)) {
            return -1;
        }
    }
    std::string head(2, '\0');
    const std::vector<BYTE> rom = read_bytes(NL10_FIXTURE);
    if (rom.size() != NL10_ROM_SIZE) {
        return -1;
    }
    std::string other((const char *)rom.data(), 15504);
    other[15484] = 'X';
    head[0] = (char)(15504 & 0xff);
    head[1] = (char)(15504 >> 8);
    return fuzz_seed(dir, "other_id", head + other + streams[0]) ? 0 : -1;
}
