// Disk rotation and the GCR bit stream of the 1541 family.

#include "drive/rotation.h"

#include <cstdint>

namespace {

// Turns elapsed drive clock cycles into bits passing under the head, one state record per drive.
// Nothing moves between calls: rotation_rotate_disk works out how many bits are due since the last
// call and hands them to read_bits or write_bits, which share the head offset, shift registers and
// bit counter. Completed bytes reach the drive through gcr_read and the byte-ready flags. The
// remaining functions set the rate, restart the clock stamp, report sync, and save or restore the
// records.
rotation_t rotation[DRIVE_NUM];

// Bits per 1000000 drive cycles, by frequency index and speed zone (3 the densest).
constexpr DWORD rot_speed_bps[2][4] = {
    {250000, 266667, 285714, 307692},
    {125000, 133333, 142857, 153846},
};

constexpr CLOCK STEP_CYCLES = 1000;  // keeps step x rate + remainder within 32 bits
constexpr DWORD MILLION = 1000000;

constexpr int BYTE_READY_ENABLED = 0x02;
constexpr int MOTOR_ON = 0x04;

constexpr CLOCK ATTACH_DELAY = 1800000;
constexpr CLOCK ATTACH_DETACH_DELAY = 1200000;

// Ten one bits in a row, filling the whole read register.
constexpr DWORD SYNC = 0x3ff;

// The XORed low 15 bits move to the top and the old upper 17 bits drop to the bottom, so the
// sequence is repeatable for a given seed and accum.
DWORD noise(DWORD value, int accum)
{
    return ((value ^ (DWORD)accum) << 17) | (value >> 15);
}

void byte_complete(drive_t *drive)
{
    if (drive->byte_ready_active & BYTE_READY_ENABLED) {
        drive->byte_ready_edge = 1;
        drive->byte_ready_level = 1;
    }
}

// A track of length 0 holds no bits: the head reads nothing there and writes nothing, and its
// offset stays put (a 1571 reaches one on side 1 of a 42-track G64).
bool track_under_head(const drive_t *drive)
{
    return drive->gcr_image_loaded && drive->gcr_current_track_size > 0 && drive->gcr_track_start_ptr != nullptr;
}

// Needs a track size above zero, or the modulo divides by zero; callers check track_under_head
// first. An offset left beyond the end of a shorter track restarts at 0.
int next_head_bit(drive_t *drive)
{
    int o = drive->gcr_head_offset;
    int bits = drive->gcr_current_track_size * 8;
    if (o < 0 || o >= bits) {
        o = 0;
    }
    drive->gcr_head_offset = (o + 1) % bits;
    return o;
}

void read_bits(drive_t *drive, rotation_t *r, unsigned long bits)
{
    while (bits-- > 0) {
        r->last_read_data = (r->last_read_data << 1) & 0x3fe;
        if (track_under_head(drive)) {
            int o = next_head_bit(drive);
            // Bits run from the most significant down: offset 10 is byte 1, bit 5.
            if ((drive->gcr_track_start_ptr[o >> 3] >> (7 - (o & 7))) & 1) {
                r->last_read_data |= 1;
                r->zero_count = 0;
            }
        }
        // Counts from 1 after a one bit, so a value above 8 means at least eight zeros have
        // followed it.
        r->zero_count++;

        // A long run of zeros lets the read amplifier pick up noise.
        bool noise_bit = false;
        if (r->zero_count > 8 && (r->last_read_data & 0x3f) == 0x08) {
            DWORD x = noise(r->seed, r->accum);
            r->seed = x;
            if ((int32_t)x > 0x40000000) {
                r->last_read_data |= 1;
                noise_bit = true;
                // The extra zero takes no bit from the track. At count 7 it would make 8 here and
                // 9 below, and the test for exactly 8 would miss the byte.
                if (r->bit_counter < 7) {
                    DWORD y = noise(x, r->accum);
                    r->seed = y;
                    if ((int32_t)y > 0) {
                        r->last_read_data = (r->last_read_data << 1) & 0x3fe;
                        r->bit_counter++;
                    }
                }
            }
        }
        // The clock recovery never lets four zeros pass.
        if (!noise_bit && (r->last_read_data & 0x0f) == 0) {
            // A one followed by four zeros therefore reads as 10001.
            r->last_read_data |= 1;
        }

        // Keeps step with the read, so a switch to writing in mid-byte continues with the rest of
        // the last byte read.
        r->last_write_data = (BYTE)(r->last_write_data << 1);

        if (r->last_read_data == SYNC) {
            // Holding the count at 0 during sync makes the first zero after it bit 1 of the next
            // byte.
            r->bit_counter = 0;
            continue;
        }
        if (++r->bit_counter == 8) {
            r->bit_counter = 0;
            drive->gcr_read = (BYTE)r->last_read_data;
            r->last_write_data = drive->gcr_read;
            byte_complete(drive);
        }
    }
}

void write_bits(drive_t *drive, rotation_t *r, unsigned long bits)
{
    while (bits-- > 0) {
        // A one enters only after three zeros, so the register cannot hold a sync while writing.
        bool inject = (r->last_read_data & 0x07) == 0;
        r->last_read_data = ((r->last_read_data << 1) & 0x3fe) | (inject ? 1 : 0);
        drive->gcr_dirty_track = 1;
        if (track_under_head(drive)) {
            int o = next_head_bit(drive);
            BYTE mask = (BYTE)(0x80 >> (o & 7));
            BYTE &cell = drive->gcr_track_start_ptr[o >> 3];
            cell = (r->last_write_data & 0x80) ? (BYTE)(cell | mask) : (BYTE)(cell & ~mask);
        }
        r->last_write_data = (BYTE)(r->last_write_data << 1);
        if (++r->bit_counter == 8) {
            r->bit_counter = 0;
            // The next byte is latched before byte ready is raised, leaving the drive code eight
            // bit times to supply the one after.
            r->last_write_data = drive->gcr_write_value;
            byte_complete(drive);
        }
    }
}

}  // namespace

void rotation_init(int freq, unsigned int dnr)
{
    if (dnr >= DRIVE_NUM) {
        return;
    }
    rotation[dnr].frequency = freq ? 1 : 0;
    rotation[dnr].accum = 0;
}

// Frequency and speed zone are kept.
void rotation_reset(drive_t *drive)
{
    rotation_t *r = &rotation[drive->mynumber % DRIVE_NUM];
    r->last_write_data = 0;
    r->last_read_data = 0;
    r->bit_counter = 0;
    r->accum = 0;
    r->seed = 0;
    r->rotation_last_clk = *drive->clk;
}

void rotation_speed_zone_set(unsigned int zone, unsigned int dnr)
{
    if (dnr < DRIVE_NUM) {
        rotation[dnr].speed_zone = (int)(zone & 3);
    }
}

// Discards the cycles spent with the motor off, which rotation_rotate_disk leaves uncounted and
// would otherwise turn into bits.
void rotation_begins(drive_t *drive)
{
    rotation[drive->mynumber % DRIVE_NUM].rotation_last_clk = *drive->clk;
}

void rotation_rotate_disk(drive_t *drive)
{
    if (!(drive->byte_ready_active & MOTOR_ON)) {
        return;
    }
    rotation_t *r = &rotation[drive->mynumber % DRIVE_NUM];
    CLOCK delta = *drive->clk - r->rotation_last_clk;
    r->rotation_last_clk = *drive->clk;

    // The present zone and mode apply to all cycles still due, so rotate before changing either.
    DWORD rate = rot_speed_bps[r->frequency][r->speed_zone];
    unsigned long bits = 0;
    while (delta > 0) {
        CLOCK step = delta < STEP_CYCLES ? delta : STEP_CYCLES;
        delta -= step;
        DWORD t = step * rate + (DWORD)r->accum;
        // The remainder carries over: at 307692, 26 cycles give 7 bits and leave 999992, and one
        // more cycle completes the eighth.
        r->accum = (int)(t % MILLION);
        bits += t / MILLION;
    }

    if (drive->read_write_mode) {
        read_bits(drive, r, bits);
    } else {
        write_bits(drive, r, bits);
    }
}

// Active low in bit 7, and only as recent as the last rotation, since this does not turn the disk.
BYTE rotation_sync_found(drive_t *drive)
{
    const rotation_t *r = &rotation[drive->mynumber % DRIVE_NUM];
    if (drive->read_write_mode == 0 || drive->attach_clk != 0) {
        return 0x80;
    }
    return r->last_read_data == SYNC ? 0 : 0x80;
}

// Right after a disk change the head sees no data for a while.
void rotation_byte_read(drive_t *drive)
{
    CLOCK now = *drive->clk;
    if (drive->attach_clk != 0) {
        if (now - drive->attach_clk < ATTACH_DELAY) {
            drive->gcr_read = 0;
        } else {
            // The call that ends a delay only clears its stamp; rotation resumes with the next
            // call.
            drive->attach_clk = 0;
        }
    } else if (drive->attach_detach_clk != 0) {
        if (now - drive->attach_detach_clk < ATTACH_DETACH_DELAY) {
            drive->gcr_read = 0;
        } else {
            drive->attach_detach_clk = 0;
        }
    } else {
        rotation_rotate_disk(drive);
    }
}

void rotation_table_get(DWORD *rotation_table_ptr)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        const rotation_t *r = &rotation[dnr];
        rotation_table_ptr[dnr] = (DWORD)r->speed_zone;
        if (drive_context[dnr] == nullptr) {
            continue;
        }
        drive_rotation_snap_t &s = drive_context[dnr]->drive->snap;
        s.accum = r->accum;
        s.rotation_last_clk = r->rotation_last_clk;
        s.last_read_data = r->last_read_data;
        s.last_write_data = r->last_write_data;
        s.bit_counter = r->bit_counter;
        s.zero_count = r->zero_count;
        s.seed = r->seed;
    }
}

void rotation_table_set(DWORD *rotation_table_ptr)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        rotation_t *r = &rotation[dnr];
        // The masks keep the zone inside the rate table and, below, the bit counter under 8, which
        // it must reach by counting.
        r->speed_zone = (int)(rotation_table_ptr[dnr] & 3);
        if (drive_context[dnr] == nullptr) {
            continue;
        }
        const drive_rotation_snap_t &s = drive_context[dnr]->drive->snap;
        r->accum = s.accum;
        r->rotation_last_clk = s.rotation_last_clk;
        r->last_read_data = s.last_read_data & 0x3ff;
        r->last_write_data = s.last_write_data;
        r->bit_counter = s.bit_counter & 7;
        r->zero_count = s.zero_count;
        r->seed = s.seed;
    }
}

void rotation_overflow_callback(CLOCK sub, unsigned int dnr)
{
    // Lowering the stamp along with the clock preserves the difference: 1000100 and 1000000 less
    // 1000000 are still 100 cycles apart.
    if (dnr < DRIVE_NUM) {
        rotation[dnr].rotation_last_clk -= sub;
    }
}

const rotation_t *rotation_state(unsigned int dnr)
{
    return &rotation[dnr % DRIVE_NUM];
}
