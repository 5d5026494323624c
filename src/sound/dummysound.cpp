// The "dummy" device: plays nothing. Without bufferspace the core paces by the frame clock only.

#include "sound/sounddevices.h"

namespace {

int dummy_write(int16_t *, size_t)
{
    return 0;
}

} // namespace

const sound_device_t sound_device_dummy = {
    .name = "dummy",
    .init = nullptr,
    .write = dummy_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = nullptr,
    .close = nullptr,
    .suspend = nullptr,
    .resume = nullptr,
    .need_attenuation = 0,
};

int sound_init_dummy_device(void)
{
    return sound_register_device(&sound_device_dummy);
}
