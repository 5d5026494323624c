// The "uss" device: the Open Sound System's DSP device file. One device fragment holds one core
// fragment of sample frames, so free fragments count frames directly.

#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "frame/log.h"
#include "sound/sounddevices.h"

namespace {

int sys_stat(const char *path, struct stat *st)
{
    return ::stat(path, st);
}

// open and ioctl are variadic, so their addresses do not fit the host table; these wrappers give
// them fixed arguments.
int sys_open(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

int sys_ioctl(int fd, unsigned long request, void *arg)
{
    return ::ioctl(fd, request, arg);
}

const usssound_host_t system_host = {
    .stat = sys_stat,
    .open = sys_open,
    .ioctl = sys_ioctl,
    .write = ::write,
    .close = ::close,
};
const usssound_host_t *host = &system_host;

constexpr size_t CONVERSION_SAMPLES = 65536;

// Negative while the device is closed. The 8-bit and duplicate flags are only ever raised by
// uss_init, so uss_close has to clear them.
int uss_fd = -1;
int uss_8bit = 0;
int uss_duplicate = 0;  // the device plays only stereo where mono was asked for
int uss_fragsize = 0;   // frames
int uss_bufsize = 0;    // frames
// Shared by the mono-to-stereo copy and the 8-bit conversion; plain 16-bit output is written
// straight from the caller's buffer.
int16_t conversion[CONVERSION_SAMPLES];

void uss_close(void)
{
    if (uss_fd >= 0) {
        host->close(uss_fd);
    }
    uss_fd = -1;
    uss_8bit = 0;
    uss_duplicate = 0;
    uss_bufsize = 0;
    uss_fragsize = 0;
}

// Returns 1 so that uss_init can log, release the descriptor and fail in one statement.
int fail_close(const char *message)
{
    log_message(LOG_DEFAULT, "%s", message);
    uss_close();
    return 1;
}

// Settles format, channels and rate first, because the fragment size in bytes depends on the
// sample width and channel count. speed, fragnr and channels are changed to what the device
// granted.
int uss_init(const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    struct stat st;
    const char *path = param;
    if (path == nullptr || *path == '\0') {
        if (host->stat("/dev/dsp", &st) == 0) {
            path = "/dev/dsp";
        } else if (host->stat("/dev/sound/dsp", &st) == 0) {
            path = "/dev/sound/dsp";
        } else {
            log_message(LOG_DEFAULT, "Did not find any uss device");
            return 1;
        }
    }
    // Write-only without O_CREAT: a mistyped path creates no file.
    uss_fd = host->open(path, O_WRONLY, 0777);
    if (uss_fd < 0) {
        log_message(LOG_DEFAULT, "Cannot open '%s' for writing", path);
        return 1;
    }

    int format = AFMT_S16_LE;
    // The driver may answer with another format instead of an error, so the returned value is
    // checked too. USS8BIT forces 8 bits by being set at all, even to an empty value.
    if (host->ioctl(uss_fd, SNDCTL_DSP_SETFMT, &format) < 0 || format != AFMT_S16_LE || getenv("USS8BIT") != nullptr) {
        format = AFMT_U8;
        if (host->ioctl(uss_fd, SNDCTL_DSP_SETFMT, &format) < 0 || format != AFMT_U8) {
            return fail_close("SNDCTL_DSP_SETFMT failed");
        }
        log_message(LOG_DEFAULT, "Playing 8bit sample");
        uss_8bit = 1;
    }

    int asked = *channels;
    int answer = asked;
    int rc = host->ioctl(uss_fd, SNDCTL_DSP_CHANNELS, &answer);
    if (rc < 0 || answer != asked) {
        // A device that turns mono into stereo is accepted: *channels stays 1 and uss_write
        // doubles each sample. Any other mismatch falls back to asking for mono.
        if (rc >= 0 && asked == 1 && answer == 2) {
            uss_duplicate = 1;
        } else {
            log_message(LOG_DEFAULT, "SNDCTL_DSP_CHANNELS failed");
            *channels = 1;
            answer = 1;
            if (host->ioctl(uss_fd, SNDCTL_DSP_CHANNELS, &answer) < 0 || answer != 1) {
                uss_close();
                return 1;
            }
        }
    }

    // Any positive rate the driver picks is accepted and handed back through *speed.
    int rate = *speed;
    if (host->ioctl(uss_fd, SNDCTL_DSP_SPEED, &rate) < 0 || rate < 1) {
        return fail_close("SNDCTL_DSP_SPEED failed");
    }
    *speed = rate;

    // Finds the smallest power of two, at least 2, that holds *fragsize: 512 frames give c = 9.
    int c = 1;
    while ((1 << c) < *fragsize) {
        c++;
    }
    // One device fragment of bytes holds one core fragment of frames.
    const int device_channels = uss_duplicate ? 2 : *channels;
    // Log2 of the fragment in bytes. 512 frames of 16-bit stereo give 9 + 1 + 1 = 11, or 2048
    // bytes.
    const int shift = c + (uss_8bit ? 0 : 1) + (device_channels == 2 ? 1 : 0);
    // The request carries the fragment count in the upper 16 bits and the size shift in the lower:
    // 8 fragments with shift 11 make 0x0008000b.
    const int selector = (*fragnr << 16) | shift;
    int granted = selector;
    if (host->ioctl(uss_fd, SNDCTL_DSP_SETFRAGMENT, &granted) < 0 || (granted & 0xffff) != shift) {
        return fail_close("SNDCTL_DSP_SETFRAGMENT failed");
    }
    const int granted_count = (granted >> 16) & 0xffff;
    // Fewer fragments than requested are taken down to 3 and reported back; more are refused, as
    // is any other fragment size.
    if (granted_count < *fragnr) {
        if (granted_count < 3) {
            return fail_close("SNDCTL_DSP_SETFRAGMENT: too few fragments");
        }
        *fragnr = granted_count;
    } else if (granted_count > *fragnr) {
        return fail_close("SNDCTL_DSP_SETFRAGMENT: too many fragments");
    }

    uss_fragsize = *fragsize;
    uss_bufsize = *fragsize * *fragnr;
    return 0;
}

// A short write is continued from where it stopped. A write of zero bytes counts as failure, since
// repeating it might never end.
int write_all(const void *data, size_t bytes)
{
    const char *p = static_cast<const char *>(data);
    while (bytes > 0) {
        ssize_t n = host->write(uss_fd, p, bytes);
        if (n < 0) {
            perror("uss_write");
            return 1;
        }
        if (n == 0) {
            return 1;
        }
        p += n;
        bytes -= (size_t)n;
    }
    return 0;
}

int uss_write(int16_t *pbuf, size_t nr)
{
    while (nr > 0) {
        // The core's largest write fits at once; a longer one goes in pieces.
        const size_t per = uss_duplicate ? 2 : 1;
        // When duplicating, each source sample needs two slots, so one pass takes at most 32768 of
        // them.
        size_t n = nr;
        if (n * per > CONVERSION_SAMPLES) {
            n = CONVERSION_SAMPLES / per;
        }
        const int16_t *src = pbuf;
        size_t out = n;
        if (uss_duplicate) {
            for (size_t i = 0; i < n; i++) {
                conversion[2 * i] = pbuf[i];
                conversion[2 * i + 1] = pbuf[i];
            }
            src = conversion;
            out = 2 * n;
        }
        int rc;
        if (uss_8bit) {
            unsigned char *bytes = reinterpret_cast<unsigned char *>(conversion);
            // In place is safe: byte i is written after sample i was read.
            for (size_t i = 0; i < out; i++) {
                // Maps signed 16-bit to unsigned 8-bit around 128: -32768 gives 0, 0 gives 128 and
                // 32767 gives 255.
                bytes[i] = (unsigned char)(src[i] / 256 + 128);
            }
            rc = write_all(bytes, out);
        } else {
            rc = write_all(src, out * sizeof(int16_t));
        }
        if (rc != 0) {
            return 1;
        }
        pbuf += n;
        nr -= n;
    }
    return 0;
}

// Only whole free fragments count: 3 of them at 512 frames report 1536. -1 means the query failed.
int uss_bufferspace(void)
{
    audio_buf_info info;
    if (host->ioctl(uss_fd, SNDCTL_DSP_GETOSPACE, &info) < 0) {
        log_message(LOG_DEFAULT, "SNDCTL_DSP_GETOSPACE failed");
        return -1;
    }
    return info.fragments * uss_fragsize;
}

int uss_suspend(void)
{
    if (host->ioctl(uss_fd, SNDCTL_DSP_POST, nullptr) < 0) {
        log_message(LOG_DEFAULT, "SNDCTL_DSP_POST failed");
        return 1;
    }
    return 0;
}

} // namespace

const sound_device_t sound_device_uss = {
    .name = "uss",
    .init = uss_init,
    .write = uss_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = uss_bufferspace,
    .close = uss_close,
    .suspend = uss_suspend,
    .resume = nullptr,
    .need_attenuation = 1,
};

// The table is kept by pointer and must outlive its use. Switch it only while the device is
// closed, because an open uss_fd belongs to the table that opened it.
void usssound_set_host(const usssound_host_t *new_host)
{
    host = new_host != nullptr ? new_host : &system_host;
}

int sound_init_uss_device(void)
{
    return sound_register_device(&sound_device_uss);
}
