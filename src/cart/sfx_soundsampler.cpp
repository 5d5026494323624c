// SFX Sound Sampler: the byte written anywhere in $DE00-$DEFF is a level added into the sound
// output, passed through the sound core so it lands at the sample of its cycle.

#include "cart/sfx_soundsampler.h"

#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/cartsound.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "sound/sound.h"

namespace {

// The store handler passes the level to the sound core under this address.
constexpr WORD SOUND_REG = 0x40;

int sampler_on = 0;
// The byte last written by the CPU, known at once. It is what a sound core read gives back.
BYTE cpu_value;
// The level being mixed. It changes only when the sound core delivers the store, so it can lag
// behind cpu_value.
BYTE sound_value;

// There is no read handler, since the port takes writes only.
io_source_t sampler_io = {
    "SFX Sound Sampler", IO_DETACH_RESOURCE, "SFXSoundSampler", 0xDE00, 0xDEFF, 0x01, 0,
    sfx_soundsampler_io_store, nullptr, nullptr, nullptr, CARTRIDGE_SFX_SOUND_SAMPLER, 0,
};

cartmodule_t sampler_port = {{"SFX Sound Sampler", 0, 0, &sampler_io, nullptr, CARTRIDGE_SFX_SOUND_SAMPLER},
                             {&sampler_io, nullptr}, {}, 0};

int set_enabled(int value, void *)
{
    return sfx_soundsampler_set_enabled(value);
}

const resource_int_t resources_int[] = {
    {"SFXSoundSampler", 0, RES_EVENT_STRICT, 0, &sampler_on, set_enabled, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-sfxss", "SFXSoundSampler", 1, "Enable the SFX Sound Sampler cartridge"),
    CMDLINE_ROW_SET("+sfxss", "SFXSoundSampler", 0, "Disable the SFX Sound Sampler cartridge"),
    CMDLINE_LIST_END,
};

}  // namespace

int sfx_soundsampler_resources_init(void)
{
    return resources_register_int(resources_int);
}

void sfx_soundsampler_resources_shutdown(void)
{
}

int sfx_soundsampler_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int sfx_soundsampler_cart_enabled(void)
{
    return sampler_on;
}

int sfx_soundsampler_enable(void)
{
    return resources_set_int("SFXSoundSampler", 1);
}

void sfx_soundsampler_detach(void)
{
    resources_set_int("SFXSoundSampler", 0);
}

void sfx_soundsampler_reset(void)
{
}

int sfx_soundsampler_set_enabled(int value)
{
    int on = value != 0;
    // A repeated setting must not register the port twice.
    if (on == sampler_on) {
        return 0;
    }
    if (on) {
        if (cartmodule_register(&sampler_port) < 0) {
            return -1;
        }
    } else {
        cartmodule_unregister(&sampler_port);
    }
    // Reached only when registering worked, so a failure leaves the sampler off.
    sampler_on = on;
    return 0;
}

void sfx_soundsampler_io_store(WORD, BYTE value)
{
    cpu_value = value;
    sound_store(SOUND_REG, value, 0);
}

void sfx_soundsampler_sound_machine_store(WORD, BYTE value)
{
    sound_value = value;
}

BYTE sfx_soundsampler_sound_machine_read(WORD)
{
    return cpu_value;
}

int sfx_soundsampler_sound_machine_init(void)
{
    // Only the mixed level is cleared here. cpu_value stays, while a sound reset clears both.
    sound_value = 0;
    return 1;
}

void sfx_soundsampler_sound_reset(void)
{
    cpu_value = 0;
    sound_value = 0;
}

void sfx_soundsampler_sound_machine_calculate_samples(int16_t *pbuf, int nr, int interleave)
{
    // While the sampler is off the buffer is left as it was, whatever level is stored.
    if (!sampler_on) {
        return;
    }
    // The byte is an unsigned level: 0 gives 0, 128 gives 32768 and 255 gives 65280. It is kept in
    // an int because the upper half does not fit an int16_t.
    int y = sound_value * 256;
    // One level serves the whole run of nr samples. Entries between the interleave steps are not
    // touched.
    for (int i = 0; i < nr; i++) {
        pbuf[i * interleave] = cart_sound_mix(pbuf[i * interleave], y);
    }
}

// The sampler's level is not kept in snapshots: a snapshot with it on is refused.
int sfx_soundsampler_snapshot_write_module(struct snapshot_s *, int)
{
    return -1;
}

int sfx_soundsampler_snapshot_read_module(struct snapshot_s *, int, int)
{
    return -1;
}
