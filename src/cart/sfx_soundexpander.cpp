// SFX Sound Expander: the FM chip's index port written straight, its data port through the sound
// core so each register change lands at the sample of its cycle; the chip is made by the sound
// core's init for the type of that moment.

#include "cart/sfx_soundexpander.h"

#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/cartsound.h"
#include "cart/fmopl.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "sound/sound.h"

namespace {

// Address under which the data port goes to the sound core. Stores and reads share it, and the
// Sound Sampler uses a different one, 0x40.
constexpr WORD SOUND_REG = 0x60;
constexpr unsigned int FM_CLOCK = 3579545;
// Samples made by one chip call at most. A longer request is split: 20000 samples are made as
// 16384 and then 3616.
constexpr int MAX_FRAGMENT = 16384;

int expander_on = 0;
int chip_type = 3526;
fm_opl_t *chip_3526;
fm_opl_t *chip_3812;
BYTE last_data;

int16_t rendered[MAX_FRAGMENT];
// How many samples at the start of rendered hold the last render. A second SID may reuse them only
// when this covers its request.
int rendered_n;

// The handlers get the offset under the mask 0x7F, so $DF40 and $DFC0 both arrive as 0x40.
io_source_t register_io = {
    "SFX Sound Expander", IO_DETACH_RESOURCE, "SFXSoundExpander", 0xDF00, 0xDFFF, 0x7F, 0,
    sfx_soundexpander_io_store, sfx_soundexpander_io_read, sfx_soundexpander_io_peek, nullptr,
    CARTRIDGE_SFX_SOUND_EXPANDER, 0,
};

// Shares the page with register_io but has its own, narrower mask. The two read handlers set their
// answered flags for offsets that do not overlap.
io_source_t keyboard_io = {
    "SFX Sound Expander", IO_DETACH_RESOURCE, "SFXSoundExpander", 0xDF00, 0xDFFF, 0x1F, 0,
    nullptr, sfx_soundexpander_keyboard_read, nullptr, nullptr, CARTRIDGE_SFX_SOUND_EXPANDER, 0,
};

cartmodule_t register_port = {{"SFX Sound Expander", 0, 0, nullptr, &register_io, CARTRIDGE_SFX_SOUND_EXPANDER},
                              {&register_io, nullptr}, {}, 0};
cartmodule_t keyboard_port = {{"SFX Sound Expander", 0, 0, nullptr, &keyboard_io, CARTRIDGE_SFX_SOUND_EXPANDER},
                              {&keyboard_io, nullptr}, {}, 0};

bool is_3812(void)
{
    return chip_type == 3812;
}

// Follows the type set now, not the chip last made. After a change of type it can be null until
// the sound init runs, so callers must test it.
fm_opl_t *selected(void)
{
    return is_3812() ? chip_3812 : chip_3526;
}

void chip_write(int port, BYTE value)
{
    fm_opl_t *c = selected();
    if (c != nullptr) {
        (is_3812() ? ym3812_write : ym3526_write)(c, port, value);
    }
}

// Gives 0xFF while there is no chip of the selected type.
BYTE chip_read(int port)
{
    fm_opl_t *c = selected();
    return c != nullptr ? (is_3812() ? ym3812_read : ym3526_read)(c, port) : 0xFF;
}

int set_enabled(int value, void *)
{
    return sfx_soundexpander_set_enabled(value);
}

int set_chip(int value, void *)
{
    // Any value other than 3812 is taken as 3526, so chip_type holds no third value.
    int type = value == 3812 ? 3812 : 3526;
    if (type != chip_type) {
        chip_type = type;
        // No chip is made or freed here. The flag reports the change, and
        // sfx_soundexpander_sound_machine_init makes the chip for the new type.
        sid_state_changed = 1;
    }
    return 0;
}

const resource_int_t resources_int[] = {
    {"SFXSoundExpander", 0, RES_EVENT_STRICT, 0, &expander_on, set_enabled, nullptr},
    {"SFXSoundExpanderChip", 3526, RES_EVENT_STRICT, 3526, &chip_type, set_chip, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-sfxse", "SFXSoundExpander", 1, "Enable the SFX soundexpander cartridge"),
    CMDLINE_ROW_SET("+sfxse", "SFXSoundExpander", 0, "Disable the SFX soundexpander cartridge"),
    CMDLINE_ROW_SET_ARG("-sfxsetype", "SFXSoundExpanderChip", "<type>", "Set YM chip type (3526 / 3812)"),
    CMDLINE_LIST_END,
};

}  // namespace

int sfx_soundexpander_resources_init(void)
{
    return resources_register_int(resources_int);
}

void sfx_soundexpander_resources_shutdown(void)
{
}

int sfx_soundexpander_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int sfx_soundexpander_cart_enabled(void)
{
    return expander_on;
}

// Goes through the resource, so set_enabled does the registering and the setting agrees with
// expander_on.
int sfx_soundexpander_enable(void)
{
    return resources_set_int("SFXSoundExpander", 1);
}

void sfx_soundexpander_detach(void)
{
    resources_set_int("SFXSoundExpander", 0);
}

void sfx_soundexpander_reset(void)
{
}

int sfx_soundexpander_set_enabled(int value)
{
    int on = value != 0;
    // Stops the same ports from being registered or unregistered twice.
    if (on == expander_on) {
        return 0;
    }
    if (on) {
        if (cartmodule_register(&register_port) < 0) {
            return -1;
        }
        if (cartmodule_register(&keyboard_port) < 0) {
            // Both ports go in or neither does: when the keyboard fails, the register port is
            // taken out again.
            cartmodule_unregister(&register_port);
            return -1;
        }
    } else {
        cartmodule_unregister(&keyboard_port);
        cartmodule_unregister(&register_port);
    }
    // Changed only after registering has worked, so a failure leaves the Expander off.
    expander_on = on;
    return 0;
}

void sfx_soundexpander_io_store(WORD addr, BYTE value)
{
    if (addr == 0x40) {
        chip_write(0, value);
    } else if (addr == 0x50) {
        // The core hands this byte to sfx_soundexpander_sound_machine_store, which writes chip
        // port 1. Offsets other than 0x40 and 0x50 are ignored.
        sound_store(SOUND_REG, value, 0);
    }
}

BYTE sfx_soundexpander_io_read(WORD addr)
{
    // Set anew at each read, so an earlier status read cannot make another offset count as
    // answered.
    register_io.answered = addr == 0x60;
    if (addr != 0x60) {
        return 0;
    }
    return (BYTE)(sound_read(SOUND_REG, 0) & 0xFF);
}

BYTE sfx_soundexpander_io_peek(WORD addr)
{
    fm_opl_t *c = selected();
    if (addr != 0x40 || c == nullptr) {
        return 0;
    }
    return (is_3812() ? ym3812_peek : ym3526_peek)(c, 0);
}

BYTE sfx_soundexpander_keyboard_read(WORD addr)
{
    // True for offsets 0x08 to 0x0F of the 32 under the mask. $DF28 gives 0x08 and answers; $DF60
    // gives 0x00 and is left to the register port.
    keyboard_io.answered = ((addr >> 3) & 3) == 1;
    return 0xFF;
}

int sfx_soundexpander_sound_machine_init(int rate)
{
    // A reference, so the new chip lands in the pointer of the selected type. A chip of the other
    // type stays until the close.
    fm_opl_t *&c = is_3812() ? chip_3812 : chip_3526;
    if (c != nullptr) {
        (is_3812() ? ym3812_shutdown : ym3526_shutdown)(c);
    }
    c = (is_3812() ? ym3812_init : ym3526_init)(FM_CLOCK, (unsigned int)rate);
    last_data = 0;
    // Samples of the old chip or rate must not be mixed after this.
    rendered_n = 0;
    return 1;
}

void sfx_soundexpander_sound_machine_close(void)
{
    if (chip_3526 != nullptr) {
        ym3526_shutdown(chip_3526);
        // Nulled so that a later init does not shut the same chip down again.
        chip_3526 = nullptr;
    }
    if (chip_3812 != nullptr) {
        ym3812_shutdown(chip_3812);
        chip_3812 = nullptr;
    }
}

void sfx_soundexpander_sound_machine_store(WORD, BYTE value)
{
    last_data = value;
    chip_write(1, value);
}

BYTE sfx_soundexpander_sound_machine_read(WORD)
{
    return chip_read(1);
}

void sfx_soundexpander_sound_reset(void)
{
    fm_opl_t *c = selected();
    if (c != nullptr) {
        (is_3812() ? ym3812_reset_chip : ym3526_reset_chip)(c);
    }
}

void sfx_soundexpander_sound_machine_calculate_samples(int16_t *pbuf, int nr, int interleave, bool first)
{
    fm_opl_t *c = selected();
    // The buffer keeps its samples and the chip does not advance.
    if (!expander_on || c == nullptr) {
        return;
    }
    for (int done = 0; done < nr;) {
        int n = nr - done < MAX_FRAGMENT ? nr - done : MAX_FRAGMENT;
        // A fragment longer than the buffer is rendered afresh for each SID.
        if (first || nr > MAX_FRAGMENT || rendered_n < n) {
            (is_3812() ? ym3812_update_one : ym3526_update_one)(c, rendered, n);
            rendered_n = n;
        }
        for (int i = 0; i < n; i++) {
            // Steps by interleave: with 2, samples 0, 1 and 2 go to entries 0, 2 and 4, and the
            // entries between keep their values.
            int16_t *x = &pbuf[(done + i) * interleave];
            *x = cart_sound_mix(*x, rendered[i]);
        }
        done += n;
    }
}

// The FM chip's state is not kept in snapshots: a snapshot with the Expander on is refused.
int sfx_soundexpander_snapshot_write_module(struct snapshot_s *, int)
{
    return -1;
}

int sfx_soundexpander_snapshot_read_module(struct snapshot_s *, int, int)
{
    return -1;
}
