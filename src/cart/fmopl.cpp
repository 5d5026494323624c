// A compact model of the OPL and OPL2 from their documented behaviour: phase from F-number,
// block and multiplier at the chip's own sample rate (clock / 72), scaled to the output rate;
// envelopes as attenuation in 1/8 dB with the documented attack and decay times; total level,
// key scale level and tremolo added to it; vibrato as a small swing of the phase step; modulator
// into carrier as phase modulation (or both added), feedback on the modulator; the rhythm
// section on channels 6-8. All per-sample work is integer and table lookups.

#include "cart/fmopl.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int CHANNELS = 9;
constexpr int SLOTS = 18;
constexpr int WAVE_BITS = 10;
constexpr int WAVE_SIZE = 1 << WAVE_BITS;
constexpr int PHASE_SHIFT = 32 - WAVE_BITS;
constexpr int MAX_ATT = 96 * 8;  // in 1/8 dB
constexpr int ENV_SHIFT = 16;    // the envelope keeps 16 bits below 1/8 dB
constexpr int32_t ENV_MAX = MAX_ATT << ENV_SHIFT;
// Envelope, total level (47.25 dB), key scale level (42 dB) and tremolo (4.8 dB) together stay
// below this; everything from MAX_ATT up is silence.
constexpr int AMP_SIZE = 2048;
// Samples rendered channel by channel at a time.
constexpr int BLOCK = 64;

// The modulator's full output swings the carrier's phase by four cycles.
constexpr int MOD_SHIFT = 32 + 2 - 15;
// The sum of the chip's channels: one channel at full level is a quarter of full scale.
constexpr int MIX_SHIFT = 2;

// Tremolo: 3.7 Hz, 4.8 dB or 1 dB deep. Vibrato: 6.1 Hz in eight steps, 14 or 7 cents.
constexpr double AM_PERIOD = 13440;  // chip samples
constexpr double PM_PERIOD = 8192;
constexpr int AM_DEEP = 38, AM_SHALLOW = 8;  // 1/8 dB
constexpr double VIB_DEEP_CENTS = 14.0;
constexpr int vib_steps[8] = {0, 1, 2, 1, 0, -1, -2, -1};  // in quarters of the deep swing at 2

enum { EG_OFF, EG_ATTACK, EG_DECAY, EG_SUSTAIN, EG_RELEASE };

// Where a slot's key-on comes from: its channel's key bit, the rhythm register.
enum { KEY_CHANNEL = 1, KEY_RHYTHM = 2 };

// The rhythm instruments' slots: bass drum on channel 6, hi-hat and snare on 7, tom and cymbal on 8.
enum { SLOT_BD1 = 12, SLOT_BD2 = 13, SLOT_HH = 14, SLOT_SD = 15, SLOT_TOM = 16, SLOT_TC = 17 };

struct slot_t {
    uint32_t phase, inc;
    uint32_t vib_unit; // phase step change for one vibrato step, 0 without vibrato
    int32_t env;       // attenuation, 1/8 dB << ENV_SHIFT
    int32_t attack_step, decay_step, release_step, sustain_level;
    int eg_state;
    int tll;           // total level plus key scale level, 1/8 dB
    int am_mask;       // ~0 with tremolo on, else 0
    int sustain;       // envelope holds at the sustain level while keyed
    int key;           // KEY_* bits
    const int16_t *wave;
    int32_t out[2];    // the last two outputs, for feedback
    BYTE r20, r40, r60, r80, re0;
};

struct channel_t {
    int fnum, block;
    int fb_shift;  // 0 = no feedback
    int connection;
};

// This sample's tremolo attenuation and vibrato step.
struct lfo_t {
    int am;
    int pm;
};

struct tables_t {
    int16_t wave[4][WAVE_SIZE];
    int16_t amp[AMP_SIZE];  // attenuation in 1/8 dB to amplitude, 1.0 = 32767
    tables_t()
    {
        for (int i = 0; i < WAVE_SIZE; i++) {
            double s = sin(2.0 * M_PI * i / WAVE_SIZE);
            int v = (int)lrint(s * 32767.0);
            wave[0][i] = (int16_t)v;
            wave[1][i] = (int16_t)(v > 0 ? v : 0);
            wave[2][i] = (int16_t)(v < 0 ? -v : v);
            wave[3][i] = (int16_t)((i & (WAVE_SIZE / 2 - 1)) < WAVE_SIZE / 4 ? (v < 0 ? -v : v) : 0);
        }
        for (int i = 0; i < AMP_SIZE; i++) {
            amp[i] = (int16_t)(i < MAX_ATT ? lrint(32767.0 * pow(10.0, -i / 160.0)) : 0);
        }
    }
};

const tables_t tables;

constexpr double mult_table[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};

// Key scale level: the note's height within block 7 in eighths of an octave, by the F-number's
// top four bits; each block below is one octave (8) less.
constexpr int ksl_table[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};
// Register 0x40 bits 6-7 to a right shift of the 6 dB per octave figure: off, 3, 1.5, 6 dB.
constexpr int ksl_shift[4] = {-1, 1, 2, 0};

// Register offset 0x00-0x15 of the operator registers to slot (-1 for the gaps).
constexpr int slot_of_offset[32] = {0,  2,  4,  1,  3,  5,  -1, -1, 6,  8,  10, 7,  9,  11, -1, -1,
                                    12, 14, 16, 13, 15, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

}  // namespace

struct fm_opl_s {
    int is_opl2;
    double chip_rate;
    double out_rate;
    BYTE index;
    BYTE status;
    BYTE r01, r08, rbd;
    int rhythm;
    unsigned active;  // channels with a slot not off
    int am_depth;  // 1/8 dB
    int pm_depth;  // 2 deep, 1 shallow
    uint32_t am_phase, am_inc, pm_phase, pm_inc;
    uint32_t noise;
    slot_t slot[SLOTS];
    channel_t ch[CHANNELS];
};

namespace {

// Slot 2c is channel c's modulator, 2c + 1 its carrier.
int channel_of_slot(int s)
{
    return s / 2;
}

// Envelope step per output sample for a rate 1-15: rate 1 takes full_ms over the whole range,
// each rate above halves it.
int32_t eg_step(fm_opl_t *c, int rate, double full_ms, double ksr)
{
    if (rate == 0) {
        return 0;
    }
    double step = (double)ENV_MAX / (full_ms / 1000.0 * c->out_rate) * pow(2.0, rate - 1) * ksr;
    return step >= ENV_MAX ? ENV_MAX : (int32_t)step;
}

void update_wave(fm_opl_t *c, slot_t &s)
{
    s.wave = tables.wave[c->is_opl2 && (c->r01 & 0x20) ? s.re0 & 3 : 0];
}

void update_slot(fm_opl_t *c, int sn)
{
    slot_t &s = c->slot[sn];
    const channel_t &ch = c->ch[channel_of_slot(sn)];
    // Key scale rate: the note's position raises the rate a little (a lot with KSR set).
    int note = ch.block * 2 + ((c->r08 & 0x40) ? (ch.fnum >> 8) & 1 : (ch.fnum >> 9) & 1);
    double ksr = pow(2.0, (s.r20 & 0x10 ? note : note >> 2) / 4.0);
    double freq = ch.fnum * pow(2.0, ch.block) * c->chip_rate / 1048576.0 * mult_table[s.r20 & 15];
    double inc = freq / c->out_rate * 4294967296.0;
    s.inc = (uint32_t)(uint64_t)inc;  // a step past a whole cycle per sample wraps, as the phase does
    s.vib_unit = s.r20 & 0x40 ? (uint32_t)(uint64_t)(inc * (pow(2.0, VIB_DEEP_CENTS / 1200.0) - 1.0) / 4.0) : 0;
    s.am_mask = s.r20 & 0x80 ? ~0 : 0;
    s.sustain = (s.r20 & 0x20) != 0;
    int ar = s.r60 >> 4, dr = s.r60 & 15, rr = s.r80 & 15;
    s.attack_step = ar == 15 ? ENV_MAX : eg_step(c, ar, 2826.24, ksr);
    s.decay_step = eg_step(c, dr, 39280.64, ksr);
    s.release_step = eg_step(c, rr, 39280.64, ksr);
    int sl = s.r80 >> 4;
    s.sustain_level = (sl == 15 ? 93 * 8 : sl * 3 * 8) << ENV_SHIFT;
    int ksl = 0;
    int shift = ksl_shift[s.r40 >> 6];
    if (shift >= 0) {
        int octaves8 = ksl_table[ch.fnum >> 6] - 8 * (7 - ch.block);
        ksl = octaves8 > 0 ? (octaves8 * 6) >> shift : 0;  // 6 dB per octave is 6 units per eighth
    }
    s.tll = (s.r40 & 0x3F) * 6 + ksl;
    update_wave(c, s);
}

void update_channel(fm_opl_t *c, int n)
{
    update_slot(c, 2 * n);
    update_slot(c, 2 * n + 1);
}

// A slot sounds while any of its key sources holds it; the first one restarts it.
void slot_key(fm_opl_t *c, int sn, int source, bool on)
{
    slot_t &s = c->slot[sn];
    int was = s.key;
    s.key = on ? was | source : was & ~source;
    if (was == 0 && s.key != 0) {
        s.phase = 0;
        s.eg_state = EG_ATTACK;
        c->active |= 1u << channel_of_slot(sn);
    } else if (was != 0 && s.key == 0 && s.eg_state != EG_OFF) {
        s.eg_state = EG_RELEASE;
    }
}

void write_rhythm(fm_opl_t *c, BYTE v)
{
    c->rbd = v;
    c->am_depth = v & 0x80 ? AM_DEEP : AM_SHALLOW;
    c->pm_depth = v & 0x40 ? 2 : 1;
    c->rhythm = (v & 0x20) != 0;
    int keys = c->rhythm ? v & 0x1F : 0;
    slot_key(c, SLOT_BD1, KEY_RHYTHM, keys & 0x10);
    slot_key(c, SLOT_BD2, KEY_RHYTHM, keys & 0x10);
    slot_key(c, SLOT_SD, KEY_RHYTHM, keys & 0x08);
    slot_key(c, SLOT_TOM, KEY_RHYTHM, keys & 0x04);
    slot_key(c, SLOT_TC, KEY_RHYTHM, keys & 0x02);
    slot_key(c, SLOT_HH, KEY_RHYTHM, keys & 0x01);
}

void write_register(fm_opl_t *c, BYTE r, BYTE v)
{
    if (r == 0x01) {
        c->r01 = v;
        for (slot_t &s : c->slot) {
            update_wave(c, s);
        }
        return;
    }
    if (r == 0x08) {
        c->r08 = v;
        for (int n = 0; n < CHANNELS; n++) {
            update_channel(c, n);
        }
        return;
    }
    if (r == 0xBD) {
        write_rhythm(c, v);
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
            update_wave(c, c->slot[sn]);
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
        slot_key(c, 2 * n, KEY_CHANNEL, v & 0x20);
        slot_key(c, 2 * n + 1, KEY_CHANNEL, v & 0x20);
        break;
    case 0xC0: {
        // Feedback 1-7 adds the mean of the last two outputs at pi/16 up to 4 pi.
        int fb = (v >> 1) & 7;
        ch.fb_shift = fb ? fb + MOD_SHIFT - 9 : 0;
        ch.connection = v & 1;
        break;
    }
    default:
        break;
    }
}

inline void envelope(slot_t &s)
{
    switch (s.eg_state) {
    case EG_ATTACK:
        s.env -= s.attack_step;
        if (s.env <= 0) {
            s.env = 0;
            s.eg_state = EG_DECAY;
        }
        return;
    case EG_DECAY:
        s.env += s.decay_step;
        if (s.env >= s.sustain_level) {
            s.env = s.sustain_level;
            s.eg_state = EG_SUSTAIN;
        }
        break;
    case EG_SUSTAIN:
        // Without the sustain flag the level goes on falling at the release rate while the key
        // is held.
        if (s.sustain) {
            return;
        }
        s.env += s.release_step;
        break;
    case EG_RELEASE:
        s.env += s.release_step;
        break;
    default:
        return;
    }
    if (s.env >= ENV_MAX) {
        s.env = ENV_MAX;
        if (s.eg_state == EG_RELEASE || s.eg_state == EG_SUSTAIN) {
            s.eg_state = EG_OFF;
        }
    }
}

// A slot's envelope and phase move on; its attenuation before tremolo, in 1/8 dB.
inline int step(slot_t &s, const lfo_t &lfo)
{
    envelope(s);
    s.phase += s.inc + (uint32_t)lfo.pm * s.vib_unit;
    return (s.env >> ENV_SHIFT) + s.tll;
}

// One operator's sample with its phase moved by mod.
inline int32_t slot_out(slot_t &s, uint32_t mod, const lfo_t &lfo)
{
    uint32_t p = s.phase + mod;
    int att = step(s, lfo);
    if (att >= MAX_ATT) {
        return 0;
    }
    return s.wave[p >> PHASE_SHIFT] * tables.amp[att + (lfo.am & s.am_mask)] >> 15;
}

// A rhythm slot's sample at a phase that the instrument makes of its bits and the noise.
inline int32_t fixed_out(slot_t &s, unsigned phase, const lfo_t &lfo)
{
    int att = step(s, lfo);
    return s.wave[phase] * tables.amp[att + (lfo.am & s.am_mask)] >> 15;
}

// A two-operator channel over a block, added into acc: the modulator (with feedback) into the
// carrier, or both heard. The slots work on copies, so nothing they hold has to be reloaded
// after each store into acc.
void channel_block(fm_opl_t *c, int n, const lfo_t &lfo, int32_t *acc, int len, bool carrier_only)
{
    slot_t m = c->slot[2 * n];
    slot_t k = c->slot[2 * n + 1];
    const channel_t ch = c->ch[n];
    for (int i = 0; i < len; i++) {
        uint32_t fb = ch.fb_shift ? (uint32_t)(m.out[0] + m.out[1]) << ch.fb_shift : 0;
        int32_t mo = slot_out(m, fb, lfo);
        m.out[1] = m.out[0];
        m.out[0] = mo;
        if (ch.connection) {
            acc[i] += (carrier_only ? 0 : mo) + slot_out(k, 0, lfo);
        } else {
            acc[i] += slot_out(k, (uint32_t)mo << MOD_SHIFT, lfo);
        }
    }
    c->slot[2 * n] = m;
    c->slot[2 * n + 1] = k;
    if (m.eg_state == EG_OFF && k.eg_state == EG_OFF) {
        c->active &= ~(1u << n);
    }
}

// Hi-hat, snare, tom and cymbal over a block. The hi-hat and cymbal phases make a metallic
// pattern of a few of their bits; the snare follows a hi-hat bit; the noise flips parts of all
// three.
void rhythm_block(fm_opl_t *c, const lfo_t &lfo, int32_t *acc, int len)
{
    slot_t hh = c->slot[SLOT_HH];
    slot_t sd = c->slot[SLOT_SD];
    slot_t tom = c->slot[SLOT_TOM];
    slot_t tc = c->slot[SLOT_TC];
    uint32_t noise = c->noise;
    for (int i = 0; i < len; i++) {
        unsigned bit = noise & 1;
        unsigned h = hh.phase >> PHASE_SHIFT, t = tc.phase >> PHASE_SHIFT;
        unsigned metal = (((h >> 2) ^ (h >> 7)) | (h >> 3) | ((t >> 3) ^ (t >> 5))) & 1;
        int32_t sum = fixed_out(hh, metal ? (bit ? 0x2D0 : 0x234) : (bit ? 0x34 : 0xD0), lfo);
        sum += fixed_out(sd, ((h >> 8) & 1 ? 0x200 : 0x100) ^ (bit << 8), lfo);
        sum += slot_out(tom, 0, lfo);
        sum += fixed_out(tc, metal ? 0x300 : 0x100, lfo);
        acc[i] += sum;
        noise = (noise >> 1) | (((noise ^ (noise >> 5)) & 1) << 22);
    }
    c->slot[SLOT_HH] = hh;
    c->slot[SLOT_SD] = sd;
    c->slot[SLOT_TOM] = tom;
    c->slot[SLOT_TC] = tc;
    c->noise = noise;
}

// Up to BLOCK samples; the LFOs hold still over a block, about as long as the chip holds each
// tremolo step (vibrato steps last far longer).
void render_block(fm_opl_t *c, int16_t *out, int len)
{
    lfo_t lfo;
    unsigned am = c->am_phase >> 16;
    lfo.am = (int)((am < 0x8000 ? am * 2 : (0xFFFF - am) * 2) * (unsigned)c->am_depth >> 16);
    lfo.pm = vib_steps[c->pm_phase >> 29] * c->pm_depth;
    c->am_phase += c->am_inc * (uint32_t)len;
    c->pm_phase += c->pm_inc * (uint32_t)len;

    int32_t acc[BLOCK] = {};
    for (unsigned m = c->active & (c->rhythm ? 0x3Fu : 0x1FFu); m != 0; m &= m - 1) {
        channel_block(c, __builtin_ctz(m), lfo, acc, len, false);
    }
    if (c->rhythm) {
        // The rhythm instruments sound at twice a melodic channel's level; the bass drum's
        // modulator is never heard itself.
        int32_t r[BLOCK] = {};
        if (c->active & (1u << 6)) {
            channel_block(c, 6, lfo, r, len, true);
        }
        rhythm_block(c, lfo, r, len);
        for (int i = 0; i < len; i++) {
            acc[i] += 2 * r[i];
        }
    }
    for (int i = 0; i < len; i++) {
        int32_t v = acc[i] >> MIX_SHIFT;
        out[i] = (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    }
}

void reset_chip(fm_opl_t *c)
{
    c->index = 0;
    c->status = 0;
    c->r01 = 0;
    c->r08 = 0;
    c->rbd = 0;
    c->rhythm = 0;
    c->active = 0;
    c->am_depth = AM_SHALLOW;
    c->pm_depth = 1;
    c->am_phase = c->pm_phase = 0;
    c->noise = 1;
    memset(c->slot, 0, sizeof c->slot);
    memset(c->ch, 0, sizeof c->ch);
    for (int sn = 0; sn < SLOTS; sn++) {
        c->slot[sn].env = ENV_MAX;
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
    c->chip_rate = clock / 72.0;
    double am = c->chip_rate / AM_PERIOD / rate * 4294967296.0;
    double pm = c->chip_rate / PM_PERIOD / rate * 4294967296.0;
    c->am_inc = am < 4294967295.0 ? (uint32_t)am : 0xFFFFFFFFu;
    c->pm_inc = pm < 4294967295.0 ? (uint32_t)pm : 0xFFFFFFFFu;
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

// The timers are never advanced, so the status never shows an overflow.
BYTE read(fm_opl_t *c, int port)
{
    return (port & 1) == 0 ? c->status : 0xFF;
}

void update(fm_opl_t *c, int16_t *buffer, int length)
{
    for (int at = 0; at < length; at += BLOCK) {
        render_block(c, buffer + at, length - at < BLOCK ? length - at : BLOCK);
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
