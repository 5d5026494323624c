// The decoder looks at the lines as the samples come, four samples (data, then clock, each) to a
// pattern byte: $B4 is a start, $1E a stop; after three samples $B8 is a clocked 1, $10 a clocked
// 0 and $B0 noise. It sleeps until sixteen clock pulses with data high have resynchronised it.
// A read transaction starts at 8 x the second data byte kept, which every start or stop clears.

#include "cart/eeprom.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "frame/filereplace.h"
#include "frame/lib.h"
#include "frame/log.h"

namespace {

constexpr unsigned int RESYNC_EDGES = 32;
constexpr unsigned int BIT_ADDRESS_MASK = 0x1fff;
constexpr BYTE DEVICE_WRITE = 0xa0;
constexpr BYTE DEVICE_READ = 0xa1;
constexpr BYTE PATTERN_START = 0xb4;
constexpr BYTE PATTERN_STOP = 0x1e;
constexpr BYTE PATTERN_NOISE = 0xb0;
constexpr BYTE PATTERN_ONE = 0xb8;
constexpr BYTE PATTERN_ZERO = 0x10;

enum { INACTIVE = 0, IDLE = 1, STARTED = 2, ADDRESSED = 3, WORD_ADDRESS = 4, READING = 6 };

// Bits in from the top; finished bytes go round a 4-entry buffer.
struct collector_t {
    BYTE byte;
    unsigned int bits;
    BYTE buffer[4];
    unsigned int index;

    void clear()
    {
        *this = {};
    }
    bool complete() const
    {
        return bits == 8;
    }
};

struct eeprom_t {
    BYTE memory[EEPROM_SIZE];
    FILE *image;
    char *name;
    bool whole_rw;  // opened for update, exactly one image long and read whole
    int state;
    BYTE prev_clock, prev_data;
    unsigned int run;
    collector_t pattern, data;
    unsigned int bit_address;
    BYTE data_out;
};

eeprom_t ee;

// The pattern collector: the entry being built shows its bits so far at the top.
void pattern_add(BYTE bit)
{
    collector_t &p = ee.pattern;
    if (p.complete()) {
        p.bits = 0;
        p.byte = 0;
        p.index = (p.index + 1) & 3;
    }
    p.byte = (BYTE)(p.byte << 1 | bit);
    p.bits++;
    p.buffer[p.index] = (BYTE)(p.byte << (8 - p.bits));
}

// The data collector: true when this bit finished a byte.
bool data_add(BYTE bit)
{
    collector_t &d = ee.data;
    d.byte = (BYTE)(d.byte << 1 | bit);
    d.bits++;
    if (bit) {
        d.buffer[d.index] = d.byte;
    }
    if (d.bits < 8) {
        return false;
    }
    d.buffer[d.index] = d.byte;
    d.index = (d.index + 1) & 3;
    d.bits = 0;
    d.byte = 0;
    return true;
}

BYTE memory_bit(unsigned int n)
{
    return (BYTE)((ee.memory[(n / 8) & (EEPROM_SIZE - 1)] >> (7 - n % 8)) & 1);
}

void transaction_step(bool byte_done)
{
    const collector_t &d = ee.data;
    if (!byte_done || d.index == 0) {
        return;
    }
    if (d.buffer[0] == DEVICE_WRITE) {
        if (d.index == 1 && ee.state == STARTED) {
            ee.state = ADDRESSED;
        } else if (d.index == 2 && ee.state == ADDRESSED) {
            ee.bit_address = (unsigned int)d.buffer[1] * 8;
            ee.state = WORD_ADDRESS;
        } else if (d.index == 3 && ee.state == WORD_ADDRESS) {
            ee.memory[d.buffer[1]] = d.buffer[2];
        }
    } else if (d.buffer[0] == DEVICE_READ && d.index == 1 && ee.state == STARTED) {
        ee.bit_address = (unsigned int)d.buffer[1] * 8;
        ee.state = READING;
    }
}

void run_counter(BYTE c, BYTE d)
{
    if (!d) {
        ee.run = 0;
    } else if (c) {
        ee.run = ee.prev_clock == 0 ? ee.run + 1 : 0;
    } else {
        ee.run = ee.prev_clock && ee.prev_data ? ee.run + 1 : 0;
    }
}

void decode(BYTE c, BYTE d)
{
    if (ee.state == INACTIVE) {
        return;
    }
    pattern_add(d);
    pattern_add(c);
    collector_t &p = ee.pattern;
    if (ee.state == IDLE) {
        if (p.complete() && p.buffer[0] == PATTERN_START) {
            p.clear();
            ee.state = STARTED;
        }
        return;
    }
    if (d && c) {
        ee.data_out = ee.state == READING ? memory_bit(ee.bit_address) : 0;
    }
    if (p.complete()) {
        if (p.buffer[0] == PATTERN_STOP || p.buffer[0] == PATTERN_START) {
            ee.state = p.buffer[0] == PATTERN_STOP ? IDLE : STARTED;
            p.clear();
            ee.data.clear();
        }
        return;
    }
    if (p.bits != 6) {
        return;
    }
    switch (p.buffer[0]) {
    case PATTERN_NOISE:
        p.clear();
        break;
    case PATTERN_ONE: {
        bool done = data_add(1);
        ee.bit_address = (ee.bit_address + 1) & BIT_ADDRESS_MASK;
        transaction_step(done);
        p.clear();
        break;
    }
    case PATTERN_ZERO:
        transaction_step(data_add(0));
        p.clear();
        break;
    default:
        break;
    }
}

void close_file(void)
{
    if (ee.image != nullptr) {
        fclose(ee.image);
        ee.image = nullptr;
    }
    lib_free(ee.name);
    ee.name = nullptr;
    ee.whole_rw = false;
}

// The whole memory through a replacement file: a failure leaves the old file as it was.
void write_back(void)
{
    filereplace_t *fr = filereplace_open(ee.name);
    bool ok = fr != nullptr && fwrite(ee.memory, 1, EEPROM_SIZE, filereplace_file(fr)) == EEPROM_SIZE;
    if (fr != nullptr) {
        if (ok) {
            ok = filereplace_commit(fr, nullptr) == 0;
        } else {
            filereplace_abort(fr);
        }
    }
    if (!ok) {
        log_debug("could not write eeprom card image");
        log_message(LOG_DEFAULT, "CART: could not write back '%s'.", ee.name);
    }
}

}  // namespace

void eeprom_port_write(BYTE clock, BYTE data)
{
    BYTE c = clock & 1;
    BYTE d = data & 1;
    run_counter(c, d);
    if (ee.run >= RESYNC_EDGES && c == 0) {
        ee.pattern.clear();
        ee.state = IDLE;
    } else {
        decode(c, d);
    }
    ee.prev_clock = c;
    ee.prev_data = d;
}

BYTE eeprom_data_read(void)
{
    return ee.data_out;
}

int eeprom_open_image(const char *name, int writable)
{
    if (name == nullptr || *name == '\0') {
        log_debug("eeprom card image name not set");
        return 0;
    }
    if (ee.image != nullptr) {
        eeprom_close_image(writable);
    }
    bool rw = false;
    FILE *f = nullptr;
    if (writable) {
        f = fopen(name, "rb+");
        rw = f != nullptr;
    }
    if (f == nullptr) {
        f = fopen(name, "rb");
    }
    if (f == nullptr) {
        log_debug("could not open eeprom card image: %s", name);
        return -1;
    }
    // One byte more tells a long file from an image; a short or long one keeps the memory.
    BYTE buffer[EEPROM_SIZE + 1];
    size_t got = fread(buffer, 1, sizeof buffer, f);
    if (got >= EEPROM_SIZE) {
        memcpy(ee.memory, buffer, EEPROM_SIZE);
    } else {
        log_debug("could not read eeprom card image: %s", name);
    }
    rewind(f);
    ee.image = f;
    ee.name = lib_stralloc(name);
    ee.whole_rw = rw && got == EEPROM_SIZE;
    log_debug(rw ? "opened eeprom card image (rw): %s" : "opened eeprom card image (ro): %s", name);
    return 0;
}

void eeprom_close_image(int write_back_flag)
{
    if (ee.image == nullptr) {
        return;
    }
    if (write_back_flag && ee.whole_rw) {
        write_back();
    }
    close_file();
}

BYTE *eeprom_memory(void)
{
    return ee.memory;
}

int eeprom_state(void)
{
    return ee.state;
}
