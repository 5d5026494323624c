// DS1302: command byte, single and burst transfers of the clock registers and the RAM, LSB first.
// Data goes out on the falling SCLK edge and comes in on the rising one. The clock never ticks by
// itself: a read computes the registers from host time plus the owner's offset (or from the frozen
// time while halted); a write moves the offset (or the frozen time) so that the field shows the
// value. A burst read latches the time once, so a seconds wrap cannot tear the eight bytes.
// Not emulated: the oscillator (the time is always the host's), the trickle charger's effect
// (the register is only stored), the RAM's loss without power. Checked by
// tests/cart/test_ds1302.cpp and the IDE64 ROM's clock burst (tests/cart/asm/ide64.s).

#include "cart/ds1302.h"

#include <type_traits>

#include "cart/rtc.h"
#include "frame/lib.h"

static_assert(std::is_trivially_copyable_v<ds1302_t>);

namespace {

constexpr BYTE CMD_VALID = 0x80;
constexpr BYTE CMD_RAM = 0x40;
constexpr BYTE CMD_READ = 0x01;
constexpr BYTE BURST_ADDRESS = 31;
constexpr int CLOCK_REGS = 8;
constexpr int RAM_BYTES = 32;

enum { REG_SECONDS, REG_MINUTES, REG_HOURS, REG_DATE, REG_MONTH, REG_DAY, REG_YEAR, REG_CONTROL, REG_TRICKLE };

BYTE ram_read(const ds1302_t *c, int n)
{
    return (BYTE)(((c->ram[2 * n] & 0x0f) << 4) | (c->ram[2 * n + 1] & 0x0f));
}

void ram_write(ds1302_t *c, int n, BYTE value)
{
    c->ram[2 * n] = (char)(0x40 | (value >> 4));
    c->ram[2 * n + 1] = (char)(0x40 | (value & 0x0f));
}

time_t current_time(const ds1302_t *c)
{
    return c->clock_halt ? c->halted_time : rtc_get_latch(*c->offset);
}

BYTE clock_register(const ds1302_t *c, int reg, time_t t)
{
    switch (reg) {
    case REG_SECONDS:
        return (BYTE)(rtc_get_second(t, 1) | (c->clock_halt << 7));
    case REG_MINUTES:
        return (BYTE)rtc_get_minute(t, 1);
    case REG_HOURS:
        return (BYTE)((c->hour_12 ? rtc_get_hour_am_pm(t, 1) : rtc_get_hour(t, 1)) | (c->hour_12 << 7));
    case REG_DATE:
        return (BYTE)rtc_get_day_of_month(t, 1);
    case REG_MONTH:
    {
        int month = rtc_get_month(t, 0) + 1;
        return (BYTE)((month / 10) << 4 | month % 10);
    }
    case REG_DAY:
        return (BYTE)(rtc_get_weekday(t) + 1);
    case REG_YEAR:
        return (BYTE)rtc_get_year(t, 1);
    case REG_CONTROL:
        return (BYTE)(c->write_protect << 7);
    case REG_TRICKLE:
        return c->trickle_charge;
    default:
        return 0;
    }
}

// One field write onto the frozen time while halted, else onto the owner's offset.
void set_time(ds1302_t *c, time_t (*set)(int, time_t, int), int value)
{
    if (c->clock_halt) {
        c->halted_time = set(value, c->halted_time, 1);
    } else {
        time_t now = rtc_get_latch(0);
        *c->offset = (int64_t)set(value, (time_t)(now + *c->offset), 1) - (int64_t)now;
    }
}

time_t set_weekday(int value, time_t t, int)
{
    return rtc_set_latched_weekday(value, t);
}

// The chip takes the month minus one in BCD, where $10 - 1 = $0F is October.
int month_value(BYTE value)
{
    BYTE m = (BYTE)(value - 1);
    return m == 0x0f ? 0x09 : m;
}

void set_hour(ds1302_t *c, BYTE value)
{
    set_time(c, (value & 0x80) ? rtc_set_latched_hour_am_pm : rtc_set_latched_hour, value & 0x7f);
}

void set_seconds(ds1302_t *c, BYTE value)
{
    int seconds = value & 0x7f;
    bool halt = (value & 0x80) != 0;
    if (!c->clock_halt) {
        set_time(c, rtc_set_latched_second, seconds);
        if (halt) {
            c->clock_halt = 1;
            c->halted_time = rtc_get_latch(*c->offset);
        }
    } else {
        c->halted_time = rtc_set_latched_second(seconds, c->halted_time, 1);
        if (!halt) {
            *c->offset = (int64_t)c->halted_time - (int64_t)rtc_get_latch(0);
            c->clock_halt = 0;
        }
    }
}

void write_clock_register(ds1302_t *c, int reg, BYTE value)
{
    if (reg <= REG_YEAR && c->write_protect) {
        return;
    }
    switch (reg) {
    case REG_SECONDS:
        set_seconds(c, value);
        break;
    case REG_MINUTES:
        set_time(c, rtc_set_latched_minute, value);
        break;
    case REG_HOURS:
        set_hour(c, value);
        c->hour_12 = (value & 0x80) ? 1 : 0;
        break;
    case REG_DATE:
        set_time(c, rtc_set_latched_day_of_month, value);
        break;
    case REG_MONTH:
        set_time(c, rtc_set_latched_month, month_value(value));
        break;
    case REG_DAY:
        set_time(c, set_weekday, (BYTE)(value - 1));
        break;
    case REG_YEAR:
        set_time(c, rtc_set_latched_year, value);
        break;
    case REG_CONTROL:
        c->write_protect = (value & 0x80) ? 1 : 0;
        break;
    case REG_TRICKLE:
        c->trickle_charge = value;
        break;
    default:
        break;
    }
}

// The order keeps a day of month valid through the month and year that follow it; the seconds
// come last so that a halt freezes the whole new time.
void apply_clock_burst(ds1302_t *c)
{
    const BYTE *b = c->burst_regs;
    set_time(c, rtc_set_latched_minute, b[REG_MINUTES]);
    set_time(c, rtc_set_latched_day_of_month, b[REG_DATE]);
    set_time(c, rtc_set_latched_month, month_value(b[REG_MONTH]));
    set_time(c, set_weekday, (BYTE)(b[REG_DAY] - 1));
    set_time(c, rtc_set_latched_year, b[REG_YEAR]);
    set_hour(c, b[REG_HOURS]);
    set_seconds(c, b[REG_SECONDS]);
}

void end_transfer(ds1302_t *c)
{
    c->state = DS1302_STATE_COMMAND;
    c->bit = 0;
    c->shift = 0;
}

void command(ds1302_t *c, BYTE cmd)
{
    BYTE address = (cmd >> 1) & 0x1f;
    c->bit = 0;
    if (!(cmd & CMD_VALID)) {
        end_transfer(c);
        return;
    }
    c->clock_access = (cmd & CMD_RAM) ? 0 : 1;
    if (!(cmd & CMD_READ)) {
        c->state = address == BURST_ADDRESS ? DS1302_STATE_BURST_WRITE : DS1302_STATE_WRITE;
        c->reg = address == BURST_ADDRESS ? 0 : address;
        c->shift = 0;
        return;
    }
    if (address == BURST_ADDRESS) {
        c->state = DS1302_STATE_BURST_READ;
        c->reg = 0;
        if (c->clock_access) {
            c->burst_latch = current_time(c);
            c->shift = clock_register(c, 0, c->burst_latch);
        } else {
            c->shift = ram_read(c, 0);
        }
        return;
    }
    c->state = DS1302_STATE_READ;
    c->reg = address;
    c->shift = c->clock_access ? clock_register(c, address, current_time(c)) : ram_read(c, address);
}

void falling_edge(ds1302_t *c, unsigned int io)
{
    switch (c->state) {
    case DS1302_STATE_READ:
        c->data_out = (c->shift >> c->bit) & 1;
        if (++c->bit == 8) {
            end_transfer(c);
        }
        break;
    case DS1302_STATE_BURST_READ:
        c->data_out = (c->shift >> c->bit) & 1;
        if (++c->bit < 8) {
            break;
        }
        c->reg++;
        c->bit = 0;
        if (c->clock_access) {
            if (c->reg == CLOCK_REGS) {
                end_transfer(c);
            } else {
                c->shift = clock_register(c, c->reg, c->burst_latch);
            }
        } else if (c->reg == RAM_BYTES) {
            end_transfer(c);
        } else {
            c->shift = ram_read(c, c->reg);
        }
        break;
    default:
        c->data_out = (BYTE)io;
        break;
    }
}

void rising_edge(ds1302_t *c, unsigned int io)
{
    if (c->state == DS1302_STATE_READ || c->state == DS1302_STATE_BURST_READ) {
        return;
    }
    c->shift = (BYTE)(c->shift | (io << c->bit));
    if (++c->bit < 8) {
        return;
    }
    BYTE value = c->shift;
    switch (c->state) {
    case DS1302_STATE_COMMAND:
        command(c, value);
        break;
    case DS1302_STATE_WRITE:
        if (c->clock_access) {
            write_clock_register(c, c->reg, value);
        } else {
            ram_write(c, c->reg, value);
        }
        end_transfer(c);
        break;
    case DS1302_STATE_BURST_WRITE:
        c->bit = 0;
        c->shift = 0;
        if (!c->clock_access) {
            ram_write(c, c->reg, value);
            if (++c->reg == RAM_BYTES) {
                end_transfer(c);
            }
            break;
        }
        c->burst_regs[c->reg] = value;
        if (++c->reg == CLOCK_REGS) {
            end_transfer(c);
            if (!c->write_protect) {
                apply_clock_burst(c);
            }
        }
        break;
    default:
        break;
    }
}

}  // namespace

ds1302_t *ds1302_init(char *ram_text, int64_t *offset)
{
    ds1302_t *c = (ds1302_t *)lib_calloc(1, sizeof(ds1302_t));
    c->ram = ram_text;
    c->offset = offset;
    return c;
}

void ds1302_destroy(ds1302_t *chip)
{
    lib_free(chip);
}

void ds1302_set_lines(ds1302_t *c, unsigned int ce, unsigned int sclk, unsigned int io)
{
    io &= 1;
    sclk = sclk ? 1 : 0;
    if (!ce) {
        c->sclk = (BYTE)sclk;
        end_transfer(c);
        return;
    }
    if (sclk == c->sclk) {
        return;
    }
    c->sclk = (BYTE)sclk;
    if (sclk) {
        rising_edge(c, io);
    } else {
        falling_edge(c, io);
    }
}

BYTE ds1302_read_data_line(ds1302_t *c)
{
    return c->data_out;
}
