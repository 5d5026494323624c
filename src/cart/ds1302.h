#ifndef ZUVO_CART_DS1302_H
#define ZUVO_CART_DS1302_H

// The DS1302 serial real-time clock as a line-level state machine: the owner drives CE, SCLK and
// I/O with ds1302_set_lines after every access that changes them and samples the chip's output
// with ds1302_read_data_line. The time is the host's plus the owner's offset; the 32 RAM bytes
// live in the owner's text of 64 characters (0x40 | nibble, high nibble first). Both belong to
// the owner and outlive the chip. No snapshot.

#include <cstdint>
#include <ctime>

#include "frame/types.h"

typedef struct ds1302_s {
    int clock_halt;
    time_t halted_time;     // the frozen time while clock_halt is set
    int hour_12;            // the hour register was last written in 12-hour form
    int write_protect;
    time_t burst_latch;     // one time for all eight bytes of a clock burst read
    int64_t *offset;        // the owner's: seconds added to host time
    BYTE burst_regs[8];
    BYTE trickle_charge;    // stored only
    char *ram;              // the owner's text
    BYTE state;             // DS1302_STATE_*
    BYTE reg;               // register or RAM address; the byte index in a burst
    BYTE bit;
    BYTE data_out;
    BYTE shift;
    BYTE sclk;              // last SCLK level seen
    BYTE clock_access;      // 1 clock registers, 0 RAM
} ds1302_t;

enum {
    DS1302_STATE_COMMAND = 0,
    DS1302_STATE_WRITE = 1,
    DS1302_STATE_BURST_WRITE = 2,
    DS1302_STATE_READ = 3,
    DS1302_STATE_BURST_READ = 4,
};

ds1302_t *ds1302_init(char *ram_text, int64_t *offset);
void ds1302_destroy(ds1302_t *chip);
// Levels 0 or 1; only bit 0 of io counts. The protocol runs on SCLK edges while CE is high.
void ds1302_set_lines(ds1302_t *chip, unsigned int ce, unsigned int sclk, unsigned int io);
BYTE ds1302_read_data_line(ds1302_t *chip);

#endif
