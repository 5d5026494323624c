/*
 * Carries CPU reads and writes of the SID registers to the sound core, and holds the chips'
 * settings, command-line options and snapshot modules. sid_read and sid_store pick a chip, then
 * read_chip and store_chip handle pending alarms and call through two pointers that route() aims
 * at the sound core or at the silent pair. In the other direction, the sid_sound_machine functions
 * forward to the hook table in sid_engine. An engine choice therefore takes effect in two steps:
 * sid_engine_set reroutes at once, while the hooks change only in sid_sound_machine_open. siddata
 * keeps the last byte written to each register and links stores, peeks, engine opening and
 * snapshots.
 */
#include "sound/sid.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "c64/c64.h"
#include "c64/c64fanout.h"
#include "c64/c64gluelogic.h"
#include "c64/lightpen.h"
#include "c64/mouse.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "sound/sound.h"
#include "video/screenshot.h"

int sid_stereo = 0;
// The window of the second chip is half-open: with these defaults 0xde00 to 0xde1f belong to it
// and 0xde20 does not.
int sid_stereo_address_start = 0xde00;
int sid_stereo_address_end = 0xde20;

namespace {

// Indexed by model number, so the "?" entries must stay: they keep 6581R3_4885 at 8 and
// 8580R5_3691 at 16, the numbers that sid_set_engine_model accepts.
constexpr const char *csidmodel[SID_MODEL_COUNT] = {
    "6581",         "8580",         "8580D",         "6581R4",        "DTVSID",
    "?",            "?",            "?",             "6581R3_4885",   "6581R3_0486S",
    "6581R3_3984",  "6581R4AR_3789", "6581R3_4485",  "6581R4_1986S",  "?",
    "?",            "8580R5_3691",  "8580R5_3691D",  "8580R5_1489",   "8580R5_1489D",
};

// The last byte written to each register, per chip, kept even while the silent functions are in
// use. Engines are opened on these images, and snapshots store the first one.
BYTE siddata[2][32];
// The result of the latest read_chip call on either chip; store_chip needs it as the old value of
// a read-modify-write instruction.
BYTE lastsidread;

// The hooks and the type change together, in sid_sound_machine_open alone, so a new SidEngine
// setting does not swap the functions under a chip that is already open.
sid_engine_t sid_engine = brisk_hooks;
int sid_engine_type = SID_ENGINE_BRISK;

int silent_read(WORD addr, int chipno);
int silent_store(WORD addr, BYTE byte, int chipno);

// Both pointers start silent and are changed as a pair by route(), so reads and writes go to the
// same place.
int (*sid_read_func)(WORD addr, int chipno) = silent_read;
int (*sid_store_func)(WORD addr, BYTE byte, int chipno) = silent_store;
int sid_enable;
int sid_engine_selected = SID_ENGINE_BRISK;

int sid_engine_setting;
int sid_model_setting;
int sid_filters_enabled;
int sidra_sampling;
int sidra_passband;
int sidra_gain;
int sidra_filter_bias;

// Stands in for an engine: 0xff for the two paddle registers, the low byte of the CPU clock for
// oscillator and envelope 3, so these keep changing as time passes, and 0 for the rest. The result
// is never negative, which lets read_chip use it as the last resort.
int silent_read(WORD addr, int chipno)
{
    (void)chipno;
    switch (addr) {
    case 0x19:
    case 0x1a:
        return 0xff;
    case 0x1b:
    case 0x1c:
        return (int)(maincpu_clk & 0xff);
    default:
        return 0;
    }
}

int silent_store(WORD addr, BYTE byte, int chipno)
{
    (void)addr;
    (void)byte;
    (void)chipno;
    return 0;
}

// Must run after each change of sid_enable or sid_engine_selected, since the pointers are not
// worked out again on access. Sound that is enabled with an unknown engine number still ends up
// silent.
void route(void)
{
    bool engine_known = sid_engine_selected == SID_ENGINE_BRISK || sid_engine_selected == SID_ENGINE_SIDRA
                        || sid_engine_selected == SID_ENGINE_SIDRAFP;
    if (sid_enable && engine_known) {
        sid_read_func = sound_read;
        sid_store_func = sound_store;
    } else {
        sid_read_func = silent_read;
        sid_store_func = silent_store;
    }
}

// Tries the sources in turn, with a negative val meaning no answer yet: mouse or light pen for the
// paddle registers, then the routed function, then silent_read.
BYTE read_chip(WORD addr, int chipno)
{
    machine_handle_pending_alarms(0);
    // The registers repeat every 32 bytes: 0xd43b gives 0x1b, just like 0xd41b.
    addr &= 0x1f;
    int val = -1;
    // Only the first chip has input devices on its paddle lines, and an enabled mouse takes
    // precedence over the light pen.
    if (chipno == 0 && (addr == 0x19 || addr == 0x1a)) {
        if (_mouse_enabled) {
            val = addr == 0x19 ? mouse_get_x() : mouse_get_y();
        } else if (lightpen_enabled) {
            val = addr == 0x19 ? lightpen_read_button_x() : lightpen_read_button_y();
        }
    }
    if (val < 0) {
        // The engine sees the cycle in which the CPU samples the bus.
        maincpu_clk++;
        val = sid_read_func(addr, chipno);
        maincpu_clk--;
    }
    if (val < 0) {
        val = silent_read(addr, chipno);
    }
    lastsidread = (BYTE)val;
    return (BYTE)val;
}

// Records the byte, handles alarms, then passes on one write, or two for a read-modify-write
// instruction, where the clock is set back by one for the first and restored for the second.
void store_chip(WORD addr, BYTE byte, int chipno)
{
    addr &= 0x1f;
    // Masking addr first keeps this index within the 32 registers.
    siddata[chipno][addr] = byte;
    // The argument counts the writes of the instruction: 1 for a plain store, 2 when the flag is
    // 1.
    machine_handle_pending_alarms(maincpu_rmw_flag + 1);
    if (maincpu_rmw_flag) {
        // The 6502 writes the old value one cycle before the new one.
        maincpu_clk--;
        // The old value is the byte the instruction has just read through read_chip; siddata
        // cannot supply it, as it already holds the new one.
        sid_store_func(addr, lastsidread, chipno);
        maincpu_clk++;
    }
    sid_store_func(addr, byte, chipno);
}

int chip_of(WORD addr)
{
    // Compares the full address, so this must come before the mask to 0x1f. With stereo on and the
    // default window, 0xde05 is chip 1 and 0xd405 is chip 0.
    return sid_stereo && addr >= sid_stereo_address_start && addr < sid_stereo_address_end ? 1 : 0;
}

// Settings.

int set_sid_engine(int value, void *param)
{
    (void)param;
    // The default is resolved before it is stored, so sid_engine_setting holds a real engine
    // number that snapshots can save.
    if (value == SID_ENGINE_DEFAULT) {
        value = SID_ENGINE_SIDRA;
    }
    // An unknown engine is refused before anything has changed.
    if (value != SID_ENGINE_BRISK && value != SID_ENGINE_SIDRA && value != SID_ENGINE_SIDRAFP) {
        return -1;
    }
    sid_engine_set(value);
    sid_engine_setting = value;
    sound_state_changed = 1;
    return 0;
}

int set_sid_model(int value, void *param)
{
    (void)param;
    // 99 stands for the default model and is stored as 0, a 6581.
    sid_model_setting = value == 99 ? 0 : value;
    sid_state_changed = 1;
    return 0;
}

int set_sid_stereo(int value, void *param)
{
    (void)param;
    // Setting the same value again does nothing, which avoids flagging a sound change and calling
    // machine_sid2_enable without need.
    if (value != sid_stereo) {
        sid_stereo = value;
        sound_state_changed = 1;
        machine_sid2_enable(value);
    }
    return 0;
}

int clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// param: the low and high bound of the setting's variable, in the table below.
struct clamped_t {
    int *var;
    int low, high;
};

// The full integer range means that this setting is stored as given; the same holds for the
// filters below.
const clamped_t clamp_sampling = {&sidra_sampling, INT32_MIN, INT32_MAX};
const clamped_t clamp_passband = {&sidra_passband, 0, 90};
const clamped_t clamp_gain = {&sidra_gain, 90, 100};
const clamped_t clamp_bias = {&sidra_filter_bias, -5000, 5000};
const clamped_t clamp_filters = {&sid_filters_enabled, INT32_MIN, INT32_MAX};

// One setter for five resources: param tells which variable to write and its limits. A value out
// of range is pulled to the nearest bound, not refused, so a gain of 50 becomes 90.
int set_engine_parameter(int value, void *param)
{
    const clamped_t *c = static_cast<const clamped_t *>(param);
    *c->var = clamp(value, c->low, c->high);
    sid_state_changed = 1;
    return 0;
}

const resource_int_t engine_resources[] = {
    {"SidEngine", SID_ENGINE_DEFAULT, RES_EVENT_STRICT, 1, &sid_engine_setting, set_sid_engine, nullptr},
    {"SidSidraSampling", 0, RES_EVENT_NO, 0, &sidra_sampling, set_engine_parameter, (void *)&clamp_sampling},
    {"SidSidraPassband", 90, RES_EVENT_NO, 0, &sidra_passband, set_engine_parameter, (void *)&clamp_passband},
    {"SidSidraGain", 97, RES_EVENT_NO, 0, &sidra_gain, set_engine_parameter, (void *)&clamp_gain},
    {"SidSidraFilterBias", 0, RES_EVENT_NO, 0, &sidra_filter_bias, set_engine_parameter, (void *)&clamp_bias},
    RESOURCE_INT_LIST_END
};

const resource_int_t common_resources[] = {
    {"SidFilters", 1, RES_EVENT_SAME, 0, &sid_filters_enabled, set_engine_parameter, (void *)&clamp_filters},
    {"SidModel", 99, RES_EVENT_SAME, 0, &sid_model_setting, set_sid_model, nullptr},
    {"SidStereo", 0, RES_EVENT_SAME, 0, &sid_stereo, set_sid_stereo, nullptr},
    RESOURCE_INT_LIST_END
};

// Options.

int set_engine_model_option(const char *value, void *param)
{
    (void)param;
    // strtol reports no error for an empty string, so that case is refused here.
    if (value == nullptr || *value == '\0') {
        return -1;
    }
    // Base 0 also accepts hexadecimal, so 0x101 means the same as 257.
    char *end = nullptr;
    errno = 0;
    long v = strtol(value, &end, 0);
    if (*end != '\0' || errno != 0) {
        return -1;
    }
    // The high byte is the engine and the low byte the model: 1800 is 7 * 256 + 8, engine 7 with
    // model 8.
    return sid_set_engine_model((int)((v >> 8) & 0xff), (int)(v & 0xff));
}

// The option table points into this string, so it has to live as long as the table and stay
// unchanged once the options are registered.
std::string engine_model_help;

// Builds a table row that sets a resource. With arg given, the option takes its value from the
// command line; with a null arg it sets the fixed value.
#define SID_SET(name, arg, resource, value, help)                                                              \
    {name, CMDLINE_SET_RESOURCE, (arg) != nullptr, nullptr, nullptr, resource, value, CMDLINE_USE_STRING,      \
     CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, arg, help}

// Not const, because sid_cmdline_options_init fills in the description of the first row.
// -sidenginemodel must therefore stay first.
cmdline_option_t cmdline_options[] = {
    {"-sidenginemodel", CMDLINE_CALL_FUNCTION, 1, set_engine_model_option, nullptr, nullptr, nullptr,
     CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, "<engine and model>", nullptr},
    SID_SET("-sidrasamp", "<method>", "SidSidraSampling", nullptr,
            "Sidra sampling method (0: fast, 1: interpolating, 2: resampling, 3: fast resampling)"),
    SID_SET("-sidrapass", "<percent>", "SidSidraPassband", nullptr,
            "Sidra resampling passband in percentage of total bandwidth (0 - 90)"),
    SID_SET("-sidragain", "<percent>", "SidSidraGain", nullptr, "Sidra gain in percent (90 - 100)"),
    SID_SET("-sidrafilterbias", "<number>", "SidSidraFilterBias", nullptr,
            "Sidra filter bias setting, which can be used to adjust DAC bias in millivolts."),
    SID_SET("-sidstereo", nullptr, "SidStereo", RESOURCE_INT(1), "Enable second SID"),
    SID_SET("-sidstereoaddress", "<base address>", "SidStereoAddressStart", nullptr,
            "Specify base address for 2nd SID"),
    SID_SET("-sidfilters", nullptr, "SidFilters", RESOURCE_INT(1), "Emulate SID filters"),
    SID_SET("+sidfilters", nullptr, "SidFilters", RESOURCE_INT(0), "Do not emulate SID filters"),
    CMDLINE_LIST_END
};

// Snapshot.

constexpr const char *snap_module_name = "SID";
constexpr BYTE snap_major = 1;
constexpr BYTE snap_minor = 0;
constexpr const char *snap_ext_module_name = "SIDEXTENDED";
constexpr BYTE snap_ext_major = 1;
constexpr BYTE snap_ext_minor = 1;

// Copies raw 32-bit elements; n must not exceed 3, the size of the local array.
int write_dwords(snapshot_module_t *m, const void *values, unsigned int n)
{
    DWORD v[3];
    std::memcpy(v, values, sizeof(DWORD) * n);
    return snapshot_module_write_dword_array(m, v, n);
}

int write_words(snapshot_module_t *m, const uint16_t *values, unsigned int n)
{
    WORD v[3];
    for (unsigned int i = 0; i < n; i++) {
        v[i] = values[i];
    }
    return snapshot_module_write_word_array(m, v, n);
}

// The order of these writes is the module's layout, and read_extended must follow it field by
// field. The arrays hold one entry for each of the three voices, and the first failed write ends
// the chain.
int write_extended(snapshot_module_t *m, const sid_engine_state_t &st)
{
    if (snapshot_module_write_byte_array(m, st.registers, 32) < 0 || snapshot_module_write_byte(m, st.bus_value) < 0
        || snapshot_module_write_dword(m, (DWORD)st.bus_value_time) < 0 || write_dwords(m, st.accumulator, 3) < 0
        || write_dwords(m, st.shift_register, 3) < 0 || write_words(m, st.rate_counter, 3) < 0
        || write_words(m, st.exp_counter, 3) < 0 || snapshot_module_write_byte_array(m, st.env_counter, 3) < 0
        || snapshot_module_write_byte_array(m, st.env_state, 3) < 0
        || snapshot_module_write_byte_array(m, st.frozen_at_zero, 3) < 0 || write_words(m, st.rate_period, 3) < 0
        || write_words(m, st.exp_period, 3) < 0 || snapshot_module_write_byte_array(m, st.decrement_delay, 3) < 0
        || snapshot_module_write_byte_array(m, st.noise_shift_delay, 3) < 0
        || write_dwords(m, st.noise_reset_time, 3) < 0 || write_dwords(m, st.dac_float_time, 3) < 0
        || write_words(m, st.pulse_level, 3) < 0 || snapshot_module_write_byte(m, st.write_delay) < 0
        || snapshot_module_write_byte(m, st.write_register) < 0) {
        return -1;
    }
    return 0;
}

int read_dwords(snapshot_module_t *m, void *values)
{
    // Reading into a local array first leaves the caller's values untouched when the read fails.
    DWORD v[3];
    if (snapshot_module_read_dword_array(m, v, 3) < 0) {
        return -1;
    }
    std::memcpy(values, v, sizeof v);
    return 0;
}

int read_words(snapshot_module_t *m, uint16_t *values)
{
    WORD v[3];
    if (snapshot_module_read_word_array(m, v, 3) < 0) {
        return -1;
    }
    for (int i = 0; i < 3; i++) {
        values[i] = v[i];
    }
    return 0;
}

// 0 when the fields through frozen_at_zero were there; the rest stay as they are when missing.
int read_extended(snapshot_module_t *m, sid_engine_state_t &st)
{
    DWORD time = 0;
    if (snapshot_module_read_byte_array(m, st.registers, 32) < 0 || snapshot_module_read_byte(m, &st.bus_value) < 0
        || snapshot_module_read_dword(m, &time) < 0 || read_dwords(m, st.accumulator) < 0
        || read_dwords(m, st.shift_register) < 0 || read_words(m, st.rate_counter) < 0
        || read_words(m, st.exp_counter) < 0 || snapshot_module_read_byte_array(m, st.env_counter, 3) < 0
        || snapshot_module_read_byte_array(m, st.env_state, 3) < 0
        || snapshot_module_read_byte_array(m, st.frozen_at_zero, 3) < 0) {
        return -1;
    }
    st.bus_value_time = (int32_t)time;
    // From here on the fields are optional. Reading stops at the first one missing, and the later
    // ones keep the zeros the caller put there.
    if (read_words(m, st.rate_period) < 0 || read_words(m, st.exp_period) < 0
        || snapshot_module_read_byte_array(m, st.decrement_delay, 3) < 0
        || snapshot_module_read_byte_array(m, st.noise_shift_delay, 3) < 0 || read_dwords(m, st.noise_reset_time) < 0
        || read_dwords(m, st.dac_float_time) < 0 || read_words(m, st.pulse_level) < 0
        || snapshot_module_read_byte(m, &st.write_delay) < 0) {
        return 0;
    }
    // The result is ignored on purpose: a module that ends before this last byte still counts as
    // read.
    snapshot_module_read_byte(m, &st.write_register);
    return 0;
}

} // namespace

const char *sid_model_name(int model)
{
    // Numbers out of range and gaps in the table look alike: -1 and 5 both give "?".
    return model >= 0 && model < SID_MODEL_COUNT ? csidmodel[model] : "?";
}

int sid_set_stereo_address(int value, void *param)
{
    (void)param;
    // A refused address leaves the old window in place; an accepted one moves both ends, so 0xdf00
    // gives 0xdf00 to 0xdf1f.
    if (machine_sid2_check_range((unsigned int)value) < 0) {
        return -1;
    }
    sid_stereo_address_start = value;
    sid_stereo_address_end = value + 32;
    return 0;
}

void sid_store(WORD addr, BYTE value)
{
    store_chip(addr, value, chip_of(addr));
}

BYTE sid_read(WORD addr)
{
    return read_chip(addr, chip_of(addr));
}

void sid2_store(WORD addr, BYTE value)
{
    // Goes to chip 1 whatever the address and sid_stereo say.
    store_chip(addr, value, 1);
}

BYTE sid2_read(WORD addr)
{
    return read_chip(addr, 1);
}

BYTE sid_peek(WORD addr)
{
    // Has no side effects: no alarms, no clock change, and lastsidread stays. It gives the last
    // byte written to the first chip, not what a read would return.
    return siddata[0][addr & 0x1f];
}

BYTE *sid_get_siddata(unsigned int chipno)
{
    // Points into the live array of 32 bytes, not to a copy; every number above 0 means the second
    // chip.
    return siddata[chipno > 0 ? 1 : 0];
}

// Reads the SidEngine resource, installs the matching hooks and opens a chip on its register
// image. Both chips share one hook table, so they have to be opened with the same engine. Null
// when the resource cannot be read.
sound_t *sid_sound_machine_open(int chipno)
{
    int engine = 0;
    if (resources_get_int("SidEngine", &engine) < 0) {
        return nullptr;
    }
    sid_engine_type = engine;
    switch (engine) {
    case SID_ENGINE_SIDRA:
        sid_engine = sidra_hooks;
        break;
    case SID_ENGINE_SIDRAFP:
        sid_engine = sidrafp_hooks;
        break;
    default:
        sid_engine = brisk_hooks;
        break;
    }
    return sid_engine.open(siddata[chipno > 0 ? 1 : 0]);
}

int sid_sound_machine_init(sound_t *psid, int speed, int cycles_per_sec)
{
    // As in the forwarding functions below, psid must come from the engine whose hooks are now
    // installed; nothing checks this.
    return sid_engine.init(psid, speed, cycles_per_sec);
}

void sid_sound_machine_close(sound_t *psid)
{
    sid_engine.close(psid);
}

BYTE sid_sound_machine_read(sound_t *psid, WORD addr)
{
    return sid_engine.read(psid, addr);
}

void sid_sound_machine_store(sound_t *psid, WORD addr, BYTE value)
{
    sid_engine.store(psid, addr, value);
}

void sid_sound_machine_reset(sound_t *psid, CLOCK cpu_clk)
{
    sid_engine.reset(psid, cpu_clk);
}

int sid_sound_machine_calculate_samples(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    return sid_engine.calculate_samples(psid, pbuf, nr, interleave, delta_t);
}

void sid_sound_machine_prevent_clk_overflow(sound_t *psid, CLOCK sub)
{
    sid_engine.prevent_clk_overflow(psid, sub);
}

char *sid_sound_machine_dump_state(sound_t *psid)
{
    return sid_engine.dump_state(psid);
}

int sid_sound_machine_cycle_based(void)
{
    // Looks at the engine chosen at the last open, not at sid_engine_selected, which may already
    // be ahead of it.
    return sid_engine_type == SID_ENGINE_SIDRA || sid_engine_type == SID_ENGINE_SIDRAFP ? 1 : 0;
}

int sid_sound_machine_channels(void)
{
    return sid_stereo ? 2 : 1;
}

void sid_sound_machine_enable(int enable)
{
    sid_enable = enable;
    route();
}

int sid_engine_set(int engine)
{
    // Any number is accepted here; for an unknown one route() selects the silent functions.
    sid_engine_selected = engine;
    route();
    return 0;
}

void sid_state_read(unsigned int chipno, sid_engine_state_t *state)
{
    sound_t *psid = sound_get_psid(chipno);
    // Without an open chip, *state is left alone, so callers have to initialise it.
    if (psid != nullptr) {
        sid_engine.state_read(psid, state);
    }
}

void sid_state_write(unsigned int chipno, sid_engine_state_t *state)
{
    sound_t *psid = sound_get_psid(chipno);
    if (psid != nullptr) {
        sid_engine.state_write(psid, state);
    }
}

void sid_reset(void)
{
    sound_reset();
    // Clears the images of both chips, so sid_peek gives 0 until the next store.
    std::memset(siddata, 0, sizeof siddata);
}

void sid_set_machine_parameter(long clock_rate)
{
    (void)clock_rate;
}

// Checks the pair for engines outside 2 to 6, then sets both resources.
int sid_set_engine_model(int engine, int model)
{
    if (engine < 2 || engine > 6) {
        int pair = engine * 256 + model;
        // The ranges are engine 0 with models 0 and 1, engine 1 with 0 to 2, and engine 7 with 8
        // to 13 and 16 to 19. 1806 would be model 14, a "?" in csidmodel, and is refused.
        bool valid = pair == 0 || pair == 1 || (pair >= 256 && pair <= 258) || (pair >= 1800 && pair <= 1805)
                     || (pair >= 1808 && pair <= 1811);
        if (!valid) {
            return -1;
        }
    }
    resources_set_int("SidEngine", engine);
    resources_set_int("SidModel", model);
    return 0;
}

int sid_resources_init(void)
{
    if (resources_register_int(engine_resources) < 0) {
        return -1;
    }
    return resources_register_int(common_resources);
}

int sid_cmdline_options_init(void)
{
    engine_model_help = std::string("Specify SID engine and model (") + "0: Brisk 6581, 1: Brisk 8580" + ", "
                        + "256: Sidra 6581, 257: Sidra 8580, 258: Sidra 8580 + digiboost" + ", "
                        + "1800: Sidra-FP 6581R3 4885, 1801: Sidra-FP 6581R3 0486S, 1802: Sidra-FP 6581R3 3984, "
                          "1803: Sidra-FP 6581R4 AR 3789, 1804: Sidra-FP 6581R3 4485, 1805: Sidra-FP 6581R4 1986S, "
                          "1808: Sidra-FP 8580R5 3691, 1809: Sidra-FP 8580R5 3691 + digiboost, "
                          "1810: Sidra-FP 8580R5 1489, 1811: Sidra-FP 8580R5 1489D"
                        + ")";
    // Has to follow the assignment above, which may move the string's buffer, and precede the
    // registration.
    cmdline_options[0].description = engine_model_help.c_str();
    return cmdline_register_options(cmdline_options);
}

// Writes the SID module, then for the two lower engines a second one with the engine's inner
// state. Only the first chip is saved.
int sid_snapshot_write_module(snapshot_t *s)
{
    int sound = 0;
    int engine = 0;
    resources_get_int("Sound", &sound);
    resources_get_int("SidEngine", &engine);

    snapshot_module_t *m = snapshot_module_create(s, snap_module_name, snap_major, snap_minor);
    if (m == nullptr) {
        return -1;
    }
    // The body is one byte with sound off, or 34 with sound on: the sound flag, the engine and 32
    // registers. The reader tells the layouts apart by this length.
    if (snapshot_module_write_byte(m, (BYTE)sound) < 0
        || (sound && (snapshot_module_write_byte(m, (BYTE)engine) < 0
                      || snapshot_module_write_byte_array(m, siddata[0], 32) < 0))) {
        snapshot_module_close(m);
        return -1;
    }
    if (snapshot_module_close(m) < 0) {
        return -1;
    }
    if (!sound || engine > SID_ENGINE_SIDRA) {
        return 0;
    }

    sid_engine_state_t state;
    // sid_state_read writes nothing without an open chip; the module then holds zeros and not
    // stack contents.
    std::memset(&state, 0, sizeof state);
    sid_state_read(0, &state);
    m = snapshot_module_create(s, snap_ext_module_name, snap_ext_major, snap_ext_minor);
    if (m == nullptr) {
        return -1;
    }
    if (write_extended(m, state) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

// Restores the registers and sound settings from the first module, which is required, then the
// engine state from the second, which is optional: if that is absent, too new or too short, the
// result is still 0.
int sid_snapshot_read_module(snapshot_t *s)
{
    BYTE major = 0;
    BYTE minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, snap_module_name, &major, &minor);
    if (m == nullptr) {
        log_error(LOG_DEFAULT, "Failed reading SID snapshot");
        return -1;
    }
    if (major >= 2 || minor != 0) {
        log_error(LOG_DEFAULT, "SID: Snapshot module version (%d.%d) newer than %d.%d.\n", major, minor, 1, 0);
        snapshot_module_close(m);
        log_error(LOG_DEFAULT, "Failed reading SID snapshot");
        return -1;
    }

    // Reads byte by byte until the module ends, because the count decides the layout: 34 is the
    // full body, 32 or 33 a bare register image, and 1 to 31 means sound off.
    BYTE body[34];
    unsigned int got = 0;
    while (got < sizeof body && snapshot_module_read_byte(m, &body[got]) >= 0) {
        got++;
    }
    if (got >= 34) {
        screenshot_prepare_reopen();
        // Sound is closed before the engine changes and opened again only after the registers are
        // copied, as sid_sound_machine_open picks both the hooks and the register image.
        sound_close();
        screenshot_try_reopen();
        resources_set_int("Sound", body[0]);
        if (body[0]) {
            resources_set_int("SidEngine", body[1]);
            std::memcpy(siddata[0], body + 2, 32);
            sound_open();
        }
    } else if (got >= 32) {
        std::memcpy(siddata[0], body, 32);
    } else if (got >= 1) {
        // This is the case of the single byte written with sound off; siddata keeps its contents.
        sound_close();
    } else {
        snapshot_module_close(m);
        log_error(LOG_DEFAULT, "Failed reading SID snapshot");
        return -1;
    }
    if (snapshot_module_close(m) < 0) {
        return -1;
    }

    sid_engine_state_t state;
    std::memset(&state, 0, sizeof state);
    int sound = 0;
    int engine = 0;
    // Asks the resources again and does not reuse body, so the test below sees the values now in
    // force, whichever layout was read.
    resources_get_int("Sound", &sound);
    resources_get_int("SidEngine", &engine);
    if (!sound || engine >= 2) {
        return 0;
    }
    m = snapshot_module_open(s, snap_ext_module_name, &major, &minor);
    if (m == nullptr) {
        return 0;
    }
    if (major >= 2 || minor >= 2) {
        log_error(LOG_DEFAULT, "SID: Snapshot module version (%d.%d) newer than %d.%d.\n", major, minor, 1, 1);
        snapshot_module_close(m);
        return 0;
    }
    // On a short module the partly filled state is dropped and the engine keeps what it has.
    if (read_extended(m, state) < 0) {
        snapshot_module_close(m);
        return 0;
    }
    // Comes after sound_open, since sid_state_write has no effect without an open chip.
    sid_state_write(0, &state);
    snapshot_module_close(m);
    return 0;
}
