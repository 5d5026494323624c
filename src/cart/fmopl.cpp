// A compact model of the OPL and OPL2 from their documented behaviour: phase from F-number,
// block and multiplier at the chip's own sample rate (clock / 72), scaled to the output rate;
// envelopes as attenuation in dB with the documented attack and decay times; modulator into
// carrier as phase modulation (or both added), feedback on the modulator. Tremolo, vibrato, key
// scale level and the rhythm section are not modelled.

#include "cart/fmopl.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int CHANNELS = 9;
constexpr int SLOTS = 18;
constexpr int WAVE_BITS = 10;
constexpr int WAVE_SIZE = 1 << WAVE_BITS;
constexpr double MAX_ATT = 96.0;
constexpr double CHANNEL_SCALE = 8192.0;

enum { EG_OFF, EG_ATTACK, EG_DECAY, EG_SUSTAIN, EG_RELEASE };

struct slot_t {
    BYTE r20, r40, r60, r80, re0;
    uint32_t phase, inc;
    int eg_state;
    double att;
    double attack_step, decay_step, release_step, sustain_level;
    double out[2];  // the last two outputs, for feedback
};

struct channel_t {
    int fnum, block, key;
    int feedback, connection;
    double fb_scale;  // the modulator's feedback, in cycles of phase per unit of output
};

struct tables_t {
    double wave[4][WAVE_SIZE];
    double amp[(int)(MAX_ATT * 8) + 1];  // attenuation in 1/8 dB to amplitude
    tables_t()
    {
        for (int i = 0; i < WAVE_SIZE; i++) {
            double s = sin(2.0 * M_PI * i / WAVE_SIZE);
            wave[0][i] = s;
            wave[1][i] = s > 0 ? s : 0;
            wave[2][i] = fabs(s);
            wave[3][i] = (i & (WAVE_SIZE / 2 - 1)) < WAVE_SIZE / 4 ? fabs(s) : 0;
        }
        for (int i = 0; i < (int)(sizeof amp / sizeof amp[0]); i++) {
            amp[i] = pow(10.0, -i / 8.0 / 20.0);
        }
    }
};

const tables_t tables;

constexpr double mult_table[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};

// Register offset 0x00-0x15 of the operator registers to slot (-1 for the gaps).
constexpr int slot_of_offset[32] = {0,  2,  4,  1,  3,  5,  -1, -1, 6,  8,  10, 7,  9,  11, -1, -1,
                                    12, 14, 16, 13, 15, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

}  // namespace

struct fm_opl_s {
    int is_opl2;
    double rate_ratio;  // chip samples per output sample
    double out_rate;
    BYTE index;
    BYTE status;
    BYTE r01, r08;
    slot_t slot[SLOTS];
    channel_t ch[CHANNELS];
};

namespace {

// Slot 2c is channel c's modulator, 2c + 1 its carrier.
int channel_of_slot(int s)
{
    return s / 2;
}

// Envelope steps per output sample for a rate 0-15, with key scaling by block and note select.
double eg_step(fm_opl_t *c, int rate, double full_ms)
{
    return rate == 0 ? 0 : MAX_ATT / (full_ms / 1000.0 * c->out_rate) * pow(2.0, rate - 1);
}

void update_slot(fm_opl_t *c, int sn)
{
    slot_t &s = c->slot[sn];
    const channel_t &ch = c->ch[channel_of_slot(sn)];
    // Key scale rate: the note's position raises the rate a little (a lot with KSR set).
    int note = ch.block * 2 + ((c->r08 & 0x40) ? (ch.fnum >> 8) & 1 : (ch.fnum >> 9) & 1);
    double ksr = pow(2.0, (s.r20 & 0x10 ? note : note >> 2) / 4.0);
    double freq = ch.fnum * pow(2.0, ch.block) * (c->rate_ratio * c->out_rate) / 1048576.0 * mult_table[s.r20 & 15];
    s.inc = (uint32_t)(freq / c->out_rate * 4294967296.0);
    int ar = s.r60 >> 4, dr = s.r60 & 15, rr = s.r80 & 15;
    s.attack_step = ar == 15 ? MAX_ATT : eg_step(c, ar, 2826.24) * ksr;
    s.decay_step = eg_step(c, dr, 39280.64) * ksr;
    s.release_step = eg_step(c, rr, 39280.64) * ksr;
    int sl = s.r80 >> 4;
    s.sustain_level = sl == 15 ? 93.0 : sl * 3.0;
}

void update_channel(fm_opl_t *c, int n)
{
    update_slot(c, 2 * n);
    update_slot(c, 2 * n + 1);
}

void key(fm_opl_t *c, int n, int on)
{
    channel_t &ch = c->ch[n];
    if (on == ch.key) {
        return;
    }
    ch.key = on;
    for (int i = 0; i < 2; i++) {
        slot_t &s = c->slot[2 * n + i];
        if (on) {
            s.phase = 0;
            s.eg_state = EG_ATTACK;
        } else if (s.eg_state != EG_OFF) {
            s.eg_state = EG_RELEASE;
        }
    }
}

void write_register(fm_opl_t *c, BYTE r, BYTE v)
{
    if (r == 0x01) {
        c->r01 = v;
        return;
    }
    if (r == 0x08) {
        c->r08 = v;
        for (int n = 0; n < CHANNELS; n++) {
            update_channel(c, n);
        }
        return;
    }
    if (r >= 0x20 && r < 0xA0) {
        int sn = slot_of_offset[r & 0x1F];
        if (sn < 0) {
            return;
        }
        slot_t &s = c->slot[sn];
        switch (r & 0xE0) {
        case 0x20: s.r20 = v; break;
        case 0x40: s.r40 = v; break;
        case 0x60: s.r60 = v; break;
        default: s.r80 = v; break;
        }
        update_slot(c, sn);
        return;
    }
    if (r >= 0xE0) {
        int sn = slot_of_offset[r & 0x1F];
        if (sn >= 0) {
            c->slot[sn].re0 = v;
        }
        return;
    }
    int n = r & 0x0F;
    if (n >= CHANNELS) {
        return;
    }
    channel_t &ch = c->ch[n];
    switch (r & 0xF0) {
    case 0xA0:
        ch.fnum = (ch.fnum & 0x300) | v;
        update_channel(c, n);
        break;
    case 0xB0:
        ch.fnum = (ch.fnum & 0xFF) | (v & 3) << 8;
        ch.block = (v >> 2) & 7;
        update_channel(c, n);
        key(c, n, (v >> 5) & 1);
        break;
    case 0xC0:
        ch.feedback = (v >> 1) & 7;
        ch.fb_scale = ch.feedback ? pow(2.0, ch.feedback - 6) / 2 : 0;
        ch.connection = v & 1;
        break;
    default:
        break;
    }
}

void envelope(slot_t &s)
{
    switch (s.eg_state) {
    case EG_ATTACK:
        s.att -= s.attack_step;
        if (s.att <= 0) {
            s.att = 0;
            s.eg_state = EG_DECAY;
        }
        break;
    case EG_DECAY:
        s.att += s.decay_step;
        if (s.att >= s.sustain_level) {
            s.att = s.sustain_level;
            s.eg_state = EG_SUSTAIN;
        }
        break;
    case EG_SUSTAIN:
        // Without the sustain flag the level goes on falling at the release rate while the key
        // is held.
        if (!(s.r20 & 0x20)) {
            s.att += s.release_step;
        }
        break;
    case EG_RELEASE:
        s.att += s.release_step;
        break;
    default:
        break;
    }
    if (s.att >= MAX_ATT) {
        s.att = MAX_ATT;
        if (s.eg_state == EG_RELEASE || s.eg_state == EG_SUSTAIN) {
            s.eg_state = EG_OFF;
        }
    }
}

double operator_out(fm_opl_t *c, slot_t &s, double phase_mod)
{
    envelope(s);
    double att = s.att + (s.r40 & 0x3F) * 0.75;
    if (s.eg_state == EG_OFF || att >= MAX_ATT) {
        s.phase += s.inc;
        return 0;
    }
    int ws = c->is_opl2 && (c->r01 & 0x20) ? s.re0 & 3 : 0;
    uint32_t p = s.phase + (uint32_t)(int64_t)(phase_mod * 4294967296.0);
    s.phase += s.inc;
    return tables.wave[ws][p >> (32 - WAVE_BITS)] * tables.amp[(int)(att * 8)];
}

int16_t render_sample(fm_opl_t *c)
{
    double sum = 0;
    for (int n = 0; n < CHANNELS; n++) {
        slot_t &m = c->slot[2 * n];
        slot_t &k = c->slot[2 * n + 1];
        if (m.eg_state == EG_OFF && k.eg_state == EG_OFF) {
            continue;
        }
        const channel_t &ch = c->ch[n];
        double fb = (m.out[0] + m.out[1]) * ch.fb_scale;
        double mo = operator_out(c, m, fb);
        m.out[1] = m.out[0];
        m.out[0] = mo;
        sum += ch.connection ? mo + operator_out(c, k, 0) : operator_out(c, k, mo * 2.0);
    }
    double v = sum * CHANNEL_SCALE;
    return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

void reset_chip(fm_opl_t *c)
{
    c->index = 0;
    c->status = 0;
    c->r01 = 0;
    c->r08 = 0;
    memset(c->slot, 0, sizeof c->slot);
    memset(c->ch, 0, sizeof c->ch);
    for (int sn = 0; sn < SLOTS; sn++) {
        c->slot[sn].att = MAX_ATT;
        update_slot(c, sn);
    }
}

fm_opl_t *create(int opl2, unsigned int clock, unsigned int rate)
{
    if (clock == 0 || rate == 0) {
        return nullptr;
    }
    fm_opl_t *c = new (std::nothrow) fm_opl_t();
    if (c == nullptr) {
        return nullptr;
    }
    c->is_opl2 = opl2;
    c->out_rate = rate;
    c->rate_ratio = clock / 72.0 / rate;
    reset_chip(c);
    return c;
}

void write(fm_opl_t *c, int port, BYTE value)
{
    if ((port & 1) == 0) {
        c->index = value;
    } else {
        write_register(c, c->index, value);
    }
}

BYTE read(fm_opl_t *c, int port)
{
    return (port & 1) == 0 ? c->status : 0xFF;
}

void update(fm_opl_t *c, int16_t *buffer, int length)
{
    for (int i = 0; i < length; i++) {
        buffer[i] = render_sample(c);
    }
}

}  // namespace

fm_opl_t *ym3526_init(unsigned int clock, unsigned int rate) { return create(0, clock, rate); }
void ym3526_shutdown(fm_opl_t *chip) { delete chip; }
void ym3526_reset_chip(fm_opl_t *chip) { reset_chip(chip); }
void ym3526_write(fm_opl_t *chip, int port, BYTE value) { write(chip, port, value); }
BYTE ym3526_read(fm_opl_t *chip, int port) { return read(chip, port); }
BYTE ym3526_peek(fm_opl_t *chip, int port) { return read(chip, port); }
void ym3526_update_one(fm_opl_t *chip, int16_t *buffer, int length) { update(chip, buffer, length); }

fm_opl_t *ym3812_init(unsigned int clock, unsigned int rate) { return create(1, clock, rate); }
void ym3812_shutdown(fm_opl_t *chip) { delete chip; }
void ym3812_reset_chip(fm_opl_t *chip) { reset_chip(chip); }
void ym3812_write(fm_opl_t *chip, int port, BYTE value) { write(chip, port, value); }
BYTE ym3812_read(fm_opl_t *chip, int port) { return read(chip, port); }
BYTE ym3812_peek(fm_opl_t *chip, int port) { return read(chip, port); }
void ym3812_update_one(fm_opl_t *chip, int16_t *buffer, int length) { update(chip, buffer, length); }
