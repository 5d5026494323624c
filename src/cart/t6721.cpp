// The T6721A: command decoding, the frame reader, the synthesis and the 8000 Hz ring that the
// sound side resamples. The ring, the reader and the filter state belong to the one chip there is
// and survive its reset.

#include "cart/t6721.h"

#include <cmath>

#include "core/monitor_interface.h"

namespace {

constexpr int RING_SIZE = 1024;
constexpr int BUFFER_THRESHOLD = 40;  // samples held back before the output starts taking them
constexpr int START_DELAY = 65536;
constexpr int NUM_PARAMS = 12;
constexpr int SUBFRAMES = 8;

enum { CMD_NOP, CMD_START, CMD_STOP, CMD_ADDRESS, CMD_AUDIO_ON, CMD_SPEED, CMD_COND1, CMD_COND2,
       CMD_READ_OFF, CMD_STOP2, CMD_AUDIO_OFF, CMD_STOP3 };

enum { STATUS_EOS = 0x01, STATUS_BIT1 = 0x02, STATUS_BIT2 = 0x04, STATUS_INVALID = 0x08 };

enum frame_kind_t { FRAME_VOICED, FRAME_UNVOICED, FRAME_SILENCE, FRAME_PAUSE };

// Bit widths of energy, pitch and K1 to K10 per table.
constexpr int param_bits[2][NUM_PARAMS] = {
    {5, 5, 5, 5, 5, 4, 4, 4, 3, 3, 3, 3},
    {7, 7, 10, 10, 10, 8, 8, 8, 7, 7, 7, 7},
};

struct param_set_t {
    int energy;
    int pitch;
    int16_t k[10];
};

struct t6721_module_t {
    int16_t ring[RING_SIZE];
    int read_pos, write_pos, count;
    bool buffering;

    unsigned int accu;  // 16 bits, the newest bit on top
    int bit_count;
    int param_index;
    int num_params;
    frame_kind_t kind;
    int pauses;
    uint32_t frame_timer;
    uint16_t words[NUM_PARAMS];

    param_set_t previous, current;
    double phase;
    double b[11];

    float fraction;
    float sample_prev, sample_cur;
    float ratio;             // output rate / 8000
    float cycles_per_sample;  // main-CPU cycles per output sample

    uint32_t noise;
};

t6721_module_t m = {
    {}, 0, 0, 0, false, 0, 0, 0, NUM_PARAMS, FRAME_VOICED, 0, 0, {},
    {0, 33, {}}, {0, 33, {}}, 0.0, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1,
};

void clear_buffers(void)
{
    m.read_pos = m.write_pos = m.count = 0;
    m.buffering = false;
    m.accu = 0;
    m.bit_count = 0;
    m.param_index = 0;
}

void clear_if_playing(t6721_state_t *chip)
{
    if (chip->playing) {
        clear_buffers();
    }
}

void set_dtrd(t6721_state_t *chip, int value)
{
    chip->dtrd = value;
    chip->dtrd_changed(chip);
}

// The chip's own noise source, so that a recording repeats.
int noise_byte(void)
{
    m.noise = m.noise * 1103515245u + 12345u;
    return (int)((m.noise >> 16) & 0xff);
}

// false when the ring is full: the rest of the frame is lost.
bool ring_put(int16_t sample)
{
    m.ring[m.write_pos] = sample;
    int next = (m.write_pos + 1) % RING_SIZE;
    if (next == m.read_pos) {
        return false;
    }
    m.write_pos = next;
    m.count++;
    return true;
}

// The lattice can run away with coefficients near 1: such a sample saturates instead of
// converting out of range.
int16_t to_sample(double u)
{
    double v = std::trunc(u * 10240.0);
    if (!(v > -2147483648.0)) {
        v = std::isnan(v) ? 0.0 : -2147483648.0;
    } else if (v > 2147483647.0) {
        v = 2147483647.0;
    }
    return (int16_t)(uint16_t)(uint32_t)(int32_t)v;
}

void condition1_loaded(t6721_state_t *chip)
{
    chip->cond1_bit2 = (chip->condition1 >> 2) & 1;
    chip->cond1_bit3 = (chip->condition1 >> 3) & 1;
}

void condition2_loaded(t6721_state_t *chip)
{
    chip->stages = (chip->condition2 & 1) ? 8 : 10;
    chip->cond2_bit1_clear = (chip->condition2 & 2) ? 0 : 1;
    chip->frame_time = (chip->condition2 & 4) ? 1 : 2;
    chip->table = (chip->condition2 >> 3) & 1;
}

void stop_speech(t6721_state_t *chip)
{
    t6721_set_eos(chip, 1);
    chip->busy = 0;
    clear_if_playing(chip);
    chip->playing = 0;
    m.pauses = 0;
}

inline int param_value(const t6721_state_t *chip, int index)
{
    return m.words[index] >> (16 - param_bits[chip->table][index]);
}

void synthesize(t6721_state_t *chip)
{
    m.previous = m.current;
    m.current.energy = param_value(chip, 0);
    if (m.kind != FRAME_UNVOICED) {
        m.current.pitch = param_value(chip, 1);
    }
    int per_subframe = chip->frame_time * 10;
    if (m.kind == FRAME_SILENCE) {
        for (int i = 0; i < per_subframe * SUBFRAMES && ring_put(0); i++) {
        }
        return;
    }
    int nk = m.kind == FRAME_VOICED ? 10 : 4;
    for (int j = 0; j < nk; j++) {
        m.current.k[j] = (int16_t)m.words[2 + j];
    }
    const param_set_t &p = m.previous, &c = m.current;
    for (int i = 0; i < SUBFRAMES; i++) {
        double amplitude = (double)(p.energy * (SUBFRAMES - i) + c.energy * i) / 1016.0;
        double step = 0.0;
        if (m.kind == FRAME_VOICED) {
            int period = ((p.pitch * (SUBFRAMES - i) + c.pitch * i) >> 3) & 0xff;
            step = period != 0 ? 1.0 / period : 0.0;
        }
        double k[10];
        for (int j = 0; j < 10; j++) {
            k[j] = (double)(c.k[j] * i + p.k[j] * (SUBFRAMES - i)) / 262144.0;
        }
        for (int s = 0; s < per_subframe; s++) {
            double excitation;
            if (m.kind == FRAME_VOICED) {
                m.phase += step;
                if (m.phase >= 1.0) {
                    m.phase -= 1.0;
                }
                excitation = std::cos(M_PI * m.phase * m.phase);
            } else {
                excitation = (double)(noise_byte() - 128) / 128.0;
            }
            double u = amplitude * excitation;
            for (int j = chip->stages - 1; j >= 0; j--) {
                u = u + k[j] * m.b[j];
                m.b[j + 1] = m.b[j] - k[j] * u;
            }
            if (!ring_put(to_sample(u))) {
                return;
            }
        }
    }
}

void frame_end(t6721_state_t *chip)
{
    m.frame_timer = (uint32_t)(chip->frame_time * chip->cycles_per_second / 100 - (chip->table ? 960 : 480));
    set_dtrd(chip, 0);
}

// One bit of the frame; true when the frame is complete.
bool take_bit(t6721_state_t *chip, int bit)
{
    if (m.param_index == 1 && m.bit_count == 0 && m.words[0] == 0) {
        // Energy 0: the next bit is a pause (0) or stop (1) code, not a pitch bit.
        m.param_index = 0;
        if (bit) {
            stop_speech(chip);
        } else {
            m.kind = FRAME_PAUSE;
            if (++m.pauses >= 2) {
                stop_speech(chip);
            }
        }
        return true;
    }
    if (m.param_index == 1 && m.bit_count == 0) {
        m.pauses = 0;
    }
    m.accu = (m.accu >> 1) | (bit ? 0x8000u : 0u);
    if (++m.bit_count < param_bits[chip->table][m.param_index]) {
        return false;
    }
    m.words[m.param_index] = (uint16_t)m.accu;
    m.accu = 0;
    m.bit_count = 0;
    if (m.param_index == 0) {
        m.num_params = NUM_PARAMS;
    } else if (m.param_index == 1) {
        int pitch = param_value(chip, 1);
        if (pitch == 0) {
            m.kind = FRAME_UNVOICED;
            m.num_params = 6;
        } else if (param_value(chip, 0) == 1 && pitch == 126) {
            m.kind = FRAME_SILENCE;
        } else {
            m.kind = FRAME_VOICED;
            m.num_params = NUM_PARAMS;
        }
    }
    if (++m.param_index < m.num_params) {
        return false;
    }
    m.param_index = 0;
    synthesize(chip);
    return true;
}

void tick(t6721_state_t *chip)
{
    if (chip->eos_timer == 0) {
        t6721_set_eos(chip, 0);
    } else {
        chip->eos_timer--;
    }
    if (chip->start_delay != 0) {
        chip->start_delay--;
        return;
    }
    if (m.frame_timer != 0) {
        m.frame_timer--;
        return;
    }
    if (!chip->playing || chip->apd || chip->eos) {
        return;
    }
    set_dtrd(chip, 1);
    int bit = 0;
    if (!chip->read_bit(chip, &bit)) {
        return;
    }
    if (take_bit(chip, bit)) {
        frame_end(chip);
    }
}

void command(t6721_state_t *chip, int nibble)
{
    chip->last_command = nibble;
    switch (nibble) {
    case CMD_START:
        if (!chip->playing) {
            chip->start_delay = START_DELAY;
        }
        chip->playing = 1;
        t6721_set_eos(chip, 0);
        chip->status &= ~STATUS_BIT2;
        break;
    case CMD_STOP:
    case CMD_STOP2:
    case CMD_STOP3:
        clear_if_playing(chip);
        chip->playing = 0;
        if (nibble == CMD_STOP3) {
            chip->status &= ~STATUS_BIT1;
        }
        break;
    case CMD_ADDRESS:
        chip->param_nibbles = 5;
        break;
    case CMD_AUDIO_ON:
    case CMD_AUDIO_OFF:
        chip->apd = nibble == CMD_AUDIO_OFF;
        chip->apd_changed(chip);
        break;
    case CMD_SPEED:
    case CMD_COND1:
    case CMD_COND2:
        chip->param_nibbles = 1;
        break;
    case CMD_READ_OFF:
        chip->read_disabled = 1;
        return;
    case CMD_NOP:
        break;
    default:
        chip->status |= STATUS_INVALID;
        return;
    }
    chip->read_disabled = 0;
}

void parameter(t6721_state_t *chip, int nibble)
{
    switch (chip->last_command) {
    case CMD_SPEED:
        chip->speed = nibble;
        break;
    case CMD_COND1:
        chip->condition1 = nibble;
        condition1_loaded(chip);
        break;
    case CMD_COND2:
        chip->condition2 = nibble;
        condition2_loaded(chip);
        break;
    default:
        break;
    }
    chip->param_nibbles--;
}

// The ring's next sample for the resampler, holding the last one while too few are buffered.
float next_ring_sample(void)
{
    if (!m.buffering) {
        m.buffering = m.count > BUFFER_THRESHOLD;
    } else if (m.count < 1) {
        m.buffering = false;
    } else {
        int next = (m.read_pos + 1) % RING_SIZE;
        if (next != m.write_pos) {
            m.read_pos = next;
        }
        m.count--;
    }
    return (float)m.ring[m.read_pos];
}

}  // namespace

void t6721_set_eos(t6721_state_t *chip, int value)
{
    if (value != chip->eos) {
        chip->eos = value;
        chip->status = (chip->status & ~STATUS_EOS) | (value ? STATUS_EOS : 0);
        chip->eos_changed(chip);
    }
    if (value) {
        chip->eos_timer = chip->frame_time * chip->cycles_per_second / 100;
    }
}

// A record never given condition 2 starts with what condition 2 = 0 selects: before it, no
// stage would run and a frame's wait would count through 2^32 ticks.
void t6721_reset(t6721_state_t *chip)
{
    if (chip->stages == 0) {
        condition2_loaded(chip);
    }
    chip->apd = 1;
    chip->param_nibbles = 0;
    chip->last_command = 0;
    chip->speed = 0;
    chip->condition1 = 0;
    chip->condition2 = 0;
    chip->busy = 0;
    chip->apd_changed(chip);
    t6721_set_eos(chip, 0);
    set_dtrd(chip, 0);
    clear_if_playing(chip);
    chip->read_disabled = 0;
    chip->playing = 0;
    chip->status = 0;
}

void t6721_store(t6721_state_t *chip, int nibble)
{
    if (chip->wr && !chip->wr_previous) {
        nibble &= 0x0f;
        if (chip->param_nibbles > 0) {
            parameter(chip, nibble);
        } else {
            command(chip, nibble);
        }
    }
    chip->wr_previous = chip->wr;
}

int t6721_read(t6721_state_t *chip)
{
    return chip->read_disabled ? 0 : chip->status & 0x0f;
}

void t6721_sound_machine_init(t6721_state_t *chip, int output_rate, int cycles_per_second)
{
    chip->output_rate = output_rate;
    chip->cycles_per_second = cycles_per_second;
    m.ratio = (float)output_rate / 8000.0f;
    m.cycles_per_sample = output_rate > 0 ? (float)cycles_per_second / (float)output_rate : 0.0f;
}

// The sound side runs a tick for every cycle, and most of them only count down a wait: those
// stretches go in one step. Ticks that may change eos or take a bit go one by one.
void t6721_update_ticks(t6721_state_t *chip, int ticks)
{
    if (ticks <= 0) {
        return;
    }
    chip->tick_carry += ticks;
    while (ticks > 0) {
        if (chip->eos_timer != 0 || chip->eos) {
            tick(chip);
            ticks--;
        } else if (chip->start_delay != 0) {
            int n = chip->start_delay < ticks ? chip->start_delay : ticks;
            chip->start_delay -= n;
            ticks -= n;
        } else if (m.frame_timer != 0) {
            uint32_t n = m.frame_timer < (uint32_t)ticks ? m.frame_timer : (uint32_t)ticks;
            m.frame_timer -= n;
            ticks -= (int)n;
        } else if (!chip->playing || chip->apd) {
            return;
        } else {
            tick(chip);
            ticks--;
        }
    }
}

void t6721_update_output(t6721_state_t *chip, int16_t *buffer, int n)
{
    int ticks = (int)((float)n * m.cycles_per_sample - (float)chip->tick_carry);
    if (ticks <= 0) {
        chip->tick_carry = -ticks;
    } else {
        t6721_update_ticks(chip, ticks);
        chip->tick_carry = 0;
    }
    float step = chip->output_rate > 0 ? 8000.0f / (float)chip->output_rate : 0.0f;
    for (int i = 0; i < n; i++) {
        float f = m.fraction;
        buffer[i] = (int16_t)(int)((1.0f - f) * m.sample_prev + f * m.sample_cur);
        m.fraction += step;
        // Below 8000 Hz (a low rate scaled by the speed setting) more than one ring sample
        // passes per output sample; taking only one would extrapolate without bound.
        while (m.fraction >= 1.0f) {
            m.fraction -= 1.0f;
            m.sample_prev = m.sample_cur;
            m.sample_cur = next_ring_sample();
        }
    }
}

int t6721_dump(t6721_state_t *chip)
{
    mon_out("reference cycles per second: %d\n", chip->cycles_per_second);
    mon_out("output sample per second:    %d\n", chip->output_rate);
    mon_out("apd: %d busy: %d eos: %d playing: %d\n", chip->apd, chip->busy, chip->eos, chip->playing);
    return 0;
}

int t6721_buffered(void)
{
    return m.count;
}
