// Disk rotation: bits per cycle and zone, a revolution at 300 rpm, SYNC and byte framing, the
// injected ones and the noise, write mode, the motor, the disk-change delays and empty tracks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "drive/drive.h"
#include "drive/rotation.h"
#include "frame/lib.h"

namespace {

// Whole bytes that pass in a fifth of a second, by zone. Zone 0 has 250000 bits a second: 250000 /
// 5 / 8 = 6250.
const int zone_length[4] = {6250, 6666, 7142, 7692};

// Unit 8's mechanism on one track of its own.
struct disk_rig {
    std::unique_ptr<drive_t, decltype(&lib_free)> drive{(drive_t *)lib_calloc(1, sizeof(drive_t)), lib_free};
    std::vector<BYTE> track;
    CLOCK clk = 1000;

    explicit disk_rig(int zone, std::vector<BYTE> data, bool byte_ready = true, int freq = 0) : track(std::move(data))
    {
        drive_t *d = drive.get();
        d->mynumber = 0;
        d->clk = &clk;
        d->gcr_image_loaded = 1;
        d->gcr_track_start_ptr = track.data();
        d->gcr_current_track_size = (int)track.size();
        d->read_write_mode = 0x20;
        // Bit 0x04 is the motor, bit 0x02 lets finished bytes raise byte ready. The
        // read_write_mode of 0x20 above means reading, 0 writing.
        d->byte_ready_active = 0x04 | (byte_ready ? 0x02 : 0);
        rotation_reset(d);
        rotation_init(freq, 0);
        rotation_speed_zone_set((unsigned int)zone, 0);
    }

    // Bits that pass in the given cycles, counted by the head's movement.
    int bits_in(CLOCK cycles)
    {
        int before = drive->gcr_head_offset;
        clk += cycles;
        rotation_rotate_disk(drive.get());
        int total = (int)track.size() * 8;
        // Adding the track length before the modulo handles a head that passed the end of the
        // track. Less than one revolution may pass in a call, since full turns would be lost.
        return (drive->gcr_head_offset - before + total) % total;
    }

    const rotation_t &state() const { return *rotation_state(0); }
};

std::vector<BYTE> track_of(int length, BYTE fill)
{
    return std::vector<BYTE>((size_t)length, fill);
}

// A track from a list of bits, the rest 0x55.
std::vector<BYTE> track_from_bits(const std::vector<int> &bits, int length = 6250)
{
    std::vector<BYTE> t = track_of(length, 0x55);
    for (size_t i = 0; i < bits.size(); i++) {
        BYTE mask = (BYTE)(0x80 >> (i & 7));
        // Bit 0 of the list is the top bit of the first byte, the order in which the head meets
        // them.
        t[i >> 3] = bits[i] ? (BYTE)(t[i >> 3] | mask) : (BYTE)(t[i >> 3] & ~mask);
    }
    return t;
}

TEST(Rotation, BitsPerThousandCycles)
{
    disk_rig zone0(0, track_of(7692, 0x55));
    EXPECT_EQ(zone0.bits_in(1000), 250);

    disk_rig zone3(3, track_of(7692, 0x55));
    // Zone 3 moves 307692 bits per million cycles: 1000 cycles make 307.692 bits, and the 692000
    // millionths stay in accum.
    EXPECT_EQ(zone3.bits_in(1000), 307);
    EXPECT_EQ(zone3.state().accum, 692000);

    disk_rig halves(3, track_of(7692, 0x55));
    // Each half is worth 153.846 bits. The first call passes 153 and carries .846; the second
    // reaches 154.692 and passes 154, so splitting the time loses nothing.
    EXPECT_EQ(halves.bits_in(500), 153);
    EXPECT_EQ(halves.bits_in(500), 154);

    disk_rig two_mhz(3, track_of(7692, 0x55), true, 1);
    // At 2 MHz a cycle lasts half as long, so 1000 cycles bring 153 bits.
    EXPECT_EQ(two_mhz.bits_in(1000), 153);
}

TEST(Rotation, OneRevolutionAt300Rpm)
{
    for (int freq = 0; freq < 2; freq++) {
        for (int zone = 3; zone >= 0; zone--) {
            disk_rig rig(zone, track_of(zone_length[zone], 0x55), true, freq);
            int edges = 0;
            CLOCK cycles = freq ? 400000 : 200000;
            for (CLOCK c = 0; c < cycles; c += 10) {  // at most four bits a call: one byte at most
                rig.clk += 10;
                rotation_rotate_disk(rig.drive.get());
                edges += rig.drive->byte_ready_edge;
                // The edge is a flag, not a count, so it is collected and cleared before a second
                // byte can finish.
                rig.drive->byte_ready_edge = 0;
            }
            EXPECT_EQ(edges, zone_length[zone]) << "zone " << zone << (freq ? " at 2 MHz" : "");
            // The tracks hold whole bytes, so a few bits are left over. Zone 2 passes 57142 bits
            // on a track of 57136 and ends at offset 6.
            EXPECT_LT(rig.drive->gcr_head_offset, 8) << "back within one byte of the start";
            EXPECT_EQ(rig.drive->gcr_read, 0x55);
        }
    }
}

// SYNC is active low: 0x80 means none, 0 means found. While it lasts the bit counter is held at 0,
// so the first 0 after it begins a byte. With byte ready disabled the byte still reaches gcr_read,
// but neither edge nor level is raised.
TEST(Rotation, SyncThenTheFirstByte)
{
    std::vector<int> bits(10, 1);
    for (int b : {0, 1, 0, 1, 0, 1, 0, 1}) {
        bits.push_back(b);
    }
    for (bool byte_ready : {true, false}) {
        disk_rig rig(0, track_from_bits(bits), byte_ready);  // zone 0: one bit every 4 cycles
        drive_t *d = rig.drive.get();
        for (int i = 1; i <= 9; i++) {
            rig.bits_in(4);
            EXPECT_EQ(rotation_sync_found(d), 0x80) << "bit " << i;
        }
        // The ones before SYNC may already have completed a byte and raised the edge.
        d->byte_ready_edge = 0;
        rig.bits_in(4);
        EXPECT_EQ(rotation_sync_found(d), 0) << "SYNC after the tenth 1";
        EXPECT_EQ(rig.state().bit_counter, 0);
        for (int i = 1; i <= 7; i++) {
            rig.bits_in(4);
            EXPECT_EQ(rig.state().bit_counter, i);
        }
        EXPECT_EQ(d->byte_ready_edge, 0);
        rig.bits_in(4);
        EXPECT_EQ(d->gcr_read, 0x55);
        EXPECT_EQ(d->byte_ready_edge, byte_ready ? 1 : 0);
        EXPECT_EQ(d->byte_ready_level, byte_ready ? 1 : 0);
    }

    disk_rig long_sync(0, track_from_bits(std::vector<int>(40, 1)));
    long_sync.bits_in(40);
    for (int i = 0; i < 30; i++) {
        long_sync.bits_in(4);
        EXPECT_EQ(long_sync.state().bit_counter, 0) << "more ones, still SYNC";
        EXPECT_EQ(rotation_sync_found(long_sync.drive.get()), 0);
    }
}

TEST(Rotation, ZeroTrackNeverHoldsFourZerosAndRepeatsFromAReset)
{
    // The zero run outlives a reset; a first run leaves it long for both compared runs.
    std::vector<DWORD> runs[3];
    for (auto &run : runs) {
        disk_rig rig(1, track_of(6666, 0x00));
        for (int bit = 0; bit < 20000; bit++) {
            rig.clk += 4;
            rotation_rotate_disk(rig.drive.get());
            DWORD reg = rig.state().last_read_data;
            // In the first few calls the register still holds zeros from the reset.
            if (bit > 4) {
                ASSERT_NE(reg & 0x0f, 0u) << "bit " << bit;
            }
            run.push_back(reg);
        }
    }
    // The first run is left out because it began with a different zero run.
    EXPECT_EQ(runs[1], runs[2]);
}

TEST(Rotation, WriteModeWritesTheByteToWrite)
{
    disk_rig rig(0, track_of(6250, 0x00));
    drive_t *d = rig.drive.get();
    d->read_write_mode = 0;
    d->gcr_write_value = 0xff;
    rig.bits_in(4);
    EXPECT_EQ(d->gcr_dirty_track, 1) << "dirty from the first bit";
    for (int bit = 1; bit < 800; bit++) {
        rig.bits_in(4);
        // Ten ones in this register would be a SYNC. The written ones must not collect there.
        ASSERT_NE(rig.state().last_read_data, 0x3ffu);
    }
    EXPECT_EQ(rig.track[0], 0x00) << "the first byte shifts out the empty register";
    for (int i = 1; i < 100; i++) {
        EXPECT_EQ(rig.track[(size_t)i], 0xff) << "byte " << i;
    }
    EXPECT_EQ(rotation_sync_found(d), 0x80) << "no SYNC while writing";
}

TEST(Rotation, MotorOffPassesNothing)
{
    disk_rig rig(2, track_of(7142, 0x55));
    drive_t *d = rig.drive.get();
    rig.bits_in(100);
    // A copy, because state() refers to the live values.
    rotation_t before = rig.state();
    int offset = d->gcr_head_offset;
    d->byte_ready_active &= ~0x04;
    rig.clk += 1000000;
    rotation_rotate_disk(d);
    EXPECT_EQ(d->gcr_head_offset, offset);
    EXPECT_EQ(rig.state().last_read_data, before.last_read_data);
    EXPECT_EQ(rig.state().bit_counter, before.bit_counter);

    d->byte_ready_active |= 0x04;
    // Moves the reference time to now. Without it the million cycles with the motor off would be
    // turned into bits at the next call.
    rotation_begins(d);
    int expected = (int)((1000ULL * 285714 + (unsigned)rig.state().accum) / 1000000);
    EXPECT_EQ(rig.bits_in(1000), expected) << "only the bits since the motor started";
    // The first 100 cycles passed 28 bits and left 0.5714. Adding 285.714 gives 286.285, so 286
    // shows that the fraction survived the stop.
    EXPECT_EQ(expected, 286);
}

TEST(Rotation, DiskChangeDelaysTheFirstRead)
{
    disk_rig rig(0, track_of(6250, 0x55));
    drive_t *d = rig.drive.get();
    // The clock starts at 1000, not 0, because an attach_clk of 0 means that no delay is running.
    const CLOCK attach = rig.clk;
    d->attach_clk = attach;
    d->gcr_read = 0x99;
    rig.clk = attach + 1000000;
    rotation_byte_read(d);
    EXPECT_EQ(d->gcr_read, 0);
    EXPECT_EQ(rotation_sync_found(d), 0x80);

    rig.clk = attach + 1800000;
    int offset = d->gcr_head_offset;
    rotation_byte_read(d);
    EXPECT_EQ(d->attach_clk, 0u);
    EXPECT_EQ(d->gcr_head_offset, offset) << "that call reads nothing";
    rig.clk += 1000;
    rotation_byte_read(d);
    EXPECT_NE(d->gcr_head_offset, offset);
    EXPECT_EQ(d->gcr_read, 0x55);
}

TEST(Rotation, AnEmptyTrackHoldsNoBits)
{
    std::vector<BYTE> guard(16, 0xa5);
    for (int mode : {0x20, 0}) {
        disk_rig rig(3, {});
        drive_t *d = rig.drive.get();
        d->gcr_track_start_ptr = guard.data();
        d->gcr_current_track_size = 0;
        d->read_write_mode = mode;
        d->gcr_write_value = 0x00;
        rig.clk += 100000;
        // Called directly because bits_in would take a remainder by the track length, which is
        // zero here.
        rotation_rotate_disk(d);
        EXPECT_EQ(d->gcr_head_offset, 0);
        EXPECT_EQ(guard, std::vector<BYTE>(16, 0xa5)) << "nothing written";
    }
}

}  // namespace
