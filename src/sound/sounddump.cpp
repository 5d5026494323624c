// The "dump" device: a text log of sound-chip register stores and, once per frame, the first
// chip's engine state. Samples are ignored.

#include "frame/log.h"
#include "sound/soundfile.h"
#include "sound/sounddevices.h"

namespace {

soundfile_t dump_file;

// The device takes one channel whatever was asked for. With a null header of size 0 the file
// starts empty.
int dump_init(const char *param, int *, int *, int *, int *channels)
{
    *channels = 1;
    return soundfile_open(&dump_file, (param != nullptr && *param != '\0') ? param : "zuvosnd.sid", nullptr, 0) < 0
               ? 1
               : 0;
}

// Returns success, so dropped samples don't look like a device failure.
int dump_write(int16_t *, size_t)
{
    return 0;
}

// One store gives one decimal line: clks 20, addr 0xd418 and byte 15 become "20 54296 15".
int dump_dump(WORD addr, BYTE byte, CLOCK clks)
{
    if (dump_file.f == nullptr || fprintf(dump_file.f, "%d %d %d\n", (int)clks, addr, byte) < 0) {
        return 1;
    }
    return 0;
}

// The state is printed through %s, so a percent sign in it stays plain text. Flushing here keeps
// the log current if the run is killed.
int dump_flush(char *state)
{
    if (dump_file.f == nullptr || fprintf(dump_file.f, "%s", state) < 0) {
        return 1;
    }
    return fflush(dump_file.f);
}

// soundfile_close clears the handle, so a second close does nothing.
void dump_close(void)
{
    if (dump_file.f != nullptr && soundfile_close(&dump_file) != 0) {
        log_debug("ERROR dump_close failed.");
    }
}

} // namespace

const sound_device_t sound_device_dump = {
    .name = "dump",
    .init = dump_init,
    .write = dump_write,
    .dump = dump_dump,
    .flush = dump_flush,
    .bufferspace = nullptr,
    .close = dump_close,
    .suspend = nullptr,
    .resume = nullptr,
    .need_attenuation = 0,
};

int sound_init_dump_device(void)
{
    return sound_register_device(&sound_device_dump);
}
