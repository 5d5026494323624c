// The recording devices that store samples: "wav" (RIFF WAVE), "aiff", "iff" (8SVX), "voc"
// (Creative Voice) and "fs" (raw). Headers go out at init with the sizes left open and are patched
// at close from the count of samples written; a file whose patch failed is kept as it is. Sizes
// count in 64 bits; a write that would carry a format's 32-bit size field past its limit is refused
// rather than wrapped.

#include <cstring>

#include "frame/log.h"
#include "sound/soundfile.h"
#include "sound/sounddevices.h"

namespace {

// Largest value a 32-bit size field can hold. The write functions compare in 64 bits before they
// write, so the casts to uint32_t at close lose nothing.
constexpr uint64_t SIZE_FIELD_MAX = 0xffffffffULL;

// The byte order is built by shifts, so the headers come out the same on any host. 0x1234 is
// stored as 34 12.
void put_le16(BYTE *p, unsigned int v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

void put_le32(BYTE *p, uint32_t v)
{
    put_le16(p, v & 0xffff);
    put_le16(p + 2, v >> 16);
}

// Big-endian counterpart for AIFF and IFF: 0x1234 is stored as 12 34.
void put_be16(BYTE *p, unsigned int v)
{
    p[0] = (BYTE)(v >> 8);
    p[1] = (BYTE)v;
}

void put_be32(BYTE *p, uint32_t v)
{
    put_be16(p, v >> 16);
    put_be16(p + 2, v & 0xffff);
}

const char *name_or(const char *param, const char *fallback)
{
    return (param != nullptr && *param != '\0') ? param : fallback;
}

// Turns soundfile_open's -1 into the 1 that these init functions return on failure.
int open_with_header(soundfile_t *sf, const char *path, const BYTE *header, size_t size)
{
    return soundfile_open(sf, path, header, size) < 0 ? 1 : 0;
}

// Plain 16-bit samples in host order, counted against the limit of the largest size field.
int write_samples(soundfile_t *sf, const int16_t *pbuf, size_t nr, uint64_t overhead)
{
    // The overhead is what the format's largest size field counts besides the samples. For WAV it
    // is 36, so the last count accepted is 2147483629 samples, giving a field of 4294967294; one
    // more sample would need 4294967296.
    if (sf->f == nullptr || 2 * (sf->samples + nr) + overhead > SIZE_FIELD_MAX) {
        return 1;
    }
    if (fwrite(pbuf, sizeof(int16_t), nr, sf->f) != nr) {
        return 1;
    }
    // Counted only after a full write, so the sizes patched at close never include a buffer that
    // failed.
    sf->samples += nr;
    return 0;
}

// Callers do their patching first, because soundfile_close clears the handle. Without an open file
// this returns silently.
void finish(soundfile_t *sf, int patch_failed, const char *error)
{
    if (sf->f == nullptr) {
        return;
    }
    // The close stands first in the condition so that it runs even when the patch failed; the
    // other order would skip it and leave the file open.
    if (soundfile_close(sf) != 0 || patch_failed) {
        log_debug("%s", error);
    }
}

// RIFF WAVE.

soundfile_t wav_file;

// Builds the 44-byte header: the RIFF size at 4 and the data size at 40 stay zero until wav_close.
// The samples follow at byte 44.
int wav_init(const char *param, int *speed, int *, int *, int *channels)
{
    BYTE h[44];
    memset(h, 0, sizeof h);
    memcpy(h, "RIFF", 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1);
    put_le16(h + 22, (unsigned int)*channels);
    put_le32(h + 24, (uint32_t)*speed);
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    put_le32(h + 28, (uint32_t)(*speed * 2 * *channels));
    put_le16(h + 32, (unsigned int)(2 * *channels));
    put_le16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    return open_with_header(&wav_file, name_or(param, "zuvosnd.wav"), h, sizeof h);
}

int wav_write(int16_t *pbuf, size_t nr)
{
    return write_samples(&wav_file, pbuf, nr, 36);
}

void wav_close(void)
{
    BYTE riff[4], data[4];
    // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus two
    // bytes per sample.
    put_le32(riff, (uint32_t)(2 * wav_file.samples + 36));
    put_le32(data, (uint32_t)(2 * wav_file.samples));
    int failed = soundfile_put_at(&wav_file, 4, riff, 4) < 0 || soundfile_put_at(&wav_file, 40, data, 4) < 0;
    finish(&wav_file, failed, "ERROR wav_close failed.");
}

// AIFF: big-endian 16-bit.

soundfile_t aiff_file;
// Kept from init because the header counts frames while soundfile_t counts samples over all
// channels.
int aiff_channels = 1;

// Rates outside 8000 to 48000 are refused before a file is created. Within that range the rate
// fits the 16 mantissa bits used below.
int aiff_init(const char *param, int *speed, int *, int *, int *channels)
{
    const int rate = *speed;
    if (rate < 8000 || rate > 48000) {
        return 1;
    }
    aiff_channels = *channels;
    BYTE h[54];
    memset(h, 0, sizeof h);
    memcpy(h, "FORM", 4);
    memcpy(h + 8, "AIFFCOMM", 8);
    put_be32(h + 16, 18);
    put_be16(h + 20, (unsigned int)*channels);
    put_be16(h + 26, 16);
    // The rate as an 80-bit extended number: 2^(e+1) <= rate < 2^(e+2), 16 mantissa bits.
    int e = 0;
    while (e < 14 && rate >= (2 << (e + 1))) {
        e++;
    }
    // Exponent and mantissa of the rate. For 44100 the loop ends at e = 14, giving 0x400e and the
    // mantissa 0xac44; for 8000 it ends at e = 11, giving 0x400b and 8000 << 3 = 0xfa00.
    h[28] = 0x40;
    h[29] = (BYTE)e;
    put_be16(h + 30, (unsigned int)(rate << (14 - e)) & 0xffff);
    memcpy(h + 38, "SSND", 4);
    return open_with_header(&aiff_file, name_or(param, "zuvosnd.aiff"), h, sizeof h);
}

// The samples are swapped in the caller's own buffer to avoid a copy, so this relies on a
// little-endian host and on nobody else reading the buffer meanwhile.
int aiff_write(int16_t *pbuf, size_t nr)
{
    if (aiff_file.f == nullptr || 2 * (aiff_file.samples + nr) + 46 > SIZE_FIELD_MAX) {
        return 1;
    }
    for (size_t i = 0; i < nr; i++) {
        pbuf[i] = (int16_t)__builtin_bswap16((uint16_t)pbuf[i]);
    }
    const size_t written = fwrite(pbuf, sizeof(int16_t), nr, aiff_file.f);
    // Swapped back before the result is checked, so the caller gets its samples back unchanged
    // after a failed write too.
    for (size_t i = 0; i < nr; i++) {
        pbuf[i] = (int16_t)__builtin_bswap16((uint16_t)pbuf[i]);
    }
    if (written != nr) {
        return 1;
    }
    aiff_file.samples += nr;
    return 0;
}

void aiff_close(void)
{
    BYTE form[4], frames[4], ssnd[4];
    // FORM counts the 54 header bytes less 8; the SSND size adds the 8 bytes of its offset and
    // block size fields. For 1000 stereo samples the three values are 2046, 500 and 2008.
    put_be32(form, (uint32_t)(2 * aiff_file.samples + 46));
    put_be32(frames, (uint32_t)(aiff_file.samples / (uint64_t)aiff_channels));
    put_be32(ssnd, (uint32_t)(2 * aiff_file.samples + 8));
    int failed = soundfile_put_at(&aiff_file, 4, form, 4) < 0 || soundfile_put_at(&aiff_file, 22, frames, 4) < 0
                 || soundfile_put_at(&aiff_file, 42, ssnd, 4) < 0;
    finish(&aiff_file, failed, "ERROR aiff_close failed.");
}

// IFF 8SVX: the high byte of each sample, interleaved as delivered.

soundfile_t iff_file;
// Chooses between the two header layouts. iff_write and iff_close need the same choice as init for
// their sizes and offsets.
int iff_stereo = 0;

int iff_init(const char *param, int *speed, int *, int *, int *channels)
{
    // The header keeps the rate in 16 bits.
    if (*speed > 0xffff) {
        return 1;
    }
    iff_stereo = *channels == 2;
    BYTE h[60];
    memset(h, 0, sizeof h);
    memcpy(h, "FORM", 4);
    memcpy(h + 8, "8SVXVHDR", 8);
    put_be32(h + 16, 20);
    put_be16(h + 32, (unsigned int)*speed);
    h[34] = 1;
    h[35] = 0;
    put_be32(h + 36, 0x10000);
    size_t size = 48;
    // Stereo puts a 12-byte CHAN chunk before BODY, so the header grows from 48 to 60 bytes and
    // the BODY size moves from offset 44 to 56.
    if (iff_stereo) {
        memcpy(h + 40, "CHAN", 4);
        put_be32(h + 44, 4);
        put_be32(h + 48, 6);
        memcpy(h + 52, "BODY", 4);
        size = 60;
    } else {
        memcpy(h + 40, "BODY", 4);
    }
    return open_with_header(&iff_file, name_or(param, "zuvosnd.iff"), h, size);
}

int iff_write(int16_t *pbuf, size_t nr)
{
    // A stored sample takes one byte here, so the count is not doubled. 40 and 52 are the mono and
    // stereo header sizes less 8.
    if (iff_file.f == nullptr || iff_file.samples + nr + (iff_stereo ? 52 : 40) > SIZE_FIELD_MAX) {
        return 1;
    }
    // Converted through a stack buffer in pieces of up to 4096, which leaves the caller's samples
    // untouched. The shift keeps the sign: 0x1234 becomes 0x12 and -256 becomes -1.
    signed char bytes[4096];
    size_t done = 0;
    while (done < nr) {
        size_t n = nr - done < sizeof bytes ? nr - done : sizeof bytes;
        for (size_t i = 0; i < n; i++) {
            bytes[i] = (signed char)(pbuf[done + i] >> 8);
        }
        if (fwrite(bytes, 1, n, iff_file.f) != n) {
            return 1;
        }
        done += n;
        // Counted piece by piece, so pieces written before a failure are still covered by the
        // sizes.
        iff_file.samples += n;
    }
    return 0;
}

void iff_close(void)
{
    BYTE form[4], oneshot[4], body[4];
    put_be32(form, (uint32_t)(iff_file.samples + (iff_stereo ? 52 : 40)));
    // The one-shot length counts samples per channel, so stereo halves it, while BODY counts all
    // bytes.
    put_be32(oneshot, (uint32_t)(iff_stereo ? iff_file.samples / 2 : iff_file.samples));
    put_be32(body, (uint32_t)iff_file.samples);
    int failed = soundfile_put_at(&iff_file, 4, form, 4) < 0 || soundfile_put_at(&iff_file, 20, oneshot, 4) < 0
                 || soundfile_put_at(&iff_file, iff_stereo ? 56 : 44, body, 4) < 0;
    finish(&iff_file, failed, "ERROR iff_close failed.");
}

// Creative Voice: a type 9 block, continued by type 2 blocks before a block length outgrows its
// 3 bytes.

constexpr uint64_t VOC_BLOCK_LIMIT = 7323648;

// State of the block being filled: the offset of its type byte, its samples so far, and whether it
// is a type 2 continuation. voc_file.samples keeps the total over all blocks.
soundfile_t voc_file;
long voc_block_pos = 0;
uint64_t voc_block_samples = 0;
int voc_continued = 0;

// Writes the 3-byte length just after the block's type byte. A type 9 block also counts its 12
// bytes of format fields, so 1000 samples give 2012 there and 2000 in a continuation. The file
// position is left inside the header.
int voc_patch_block(void)
{
    const uint32_t length = (uint32_t)(2 * voc_block_samples + (voc_continued ? 0 : 12));
    BYTE l[3] = {(BYTE)length, (BYTE)(length >> 8), (BYTE)(length >> 16)};
    return soundfile_put_at(&voc_file, voc_block_pos + 1, l, 3);
}

int voc_init(const char *param, int *speed, int *, int *, int *channels)
{
    BYTE h[42];
    memset(h, 0, sizeof h);
    memcpy(h, "Creative Voice File\x1a", 20);
    // The data offset, 26, which is where the first block starts and what voc_block_pos is set to.
    // The word at 24 is the format's check on the version: ~0x0114 + 0x1234, cut to 16 bits, is
    // 0x111f.
    put_le16(h + 20, 0x1a);
    put_le16(h + 22, 0x0114);
    put_le16(h + 24, 0x111f);
    h[26] = 9;
    put_le32(h + 30, (uint32_t)*speed);
    h[34] = 16;
    h[35] = (BYTE)*channels;
    put_le16(h + 36, 4);
    voc_block_pos = 26;
    voc_block_samples = 0;
    voc_continued = 0;
    return open_with_header(&voc_file, name_or(param, "zuvosnd.voc"), h, sizeof h);
}

int voc_write(int16_t *pbuf, size_t nr)
{
    if (voc_file.f == nullptr) {
        return 1;
    }
    // Starts a new block before this buffer could overfill the current one. A block kept below
    // 7323648 samples has fewer than 14647296 bytes of them, which fits the 3-byte length field.
    if (voc_block_samples + 2 * nr >= VOC_BLOCK_LIMIT) {
        // Patching moved the file position back to the old block's length, so the seek to the end
        // must come before the new block header is written.
        if (voc_patch_block() < 0 || fseek(voc_file.f, 0, SEEK_END) != 0) {
            return 1;
        }
        voc_block_pos = ftell(voc_file.f);
        const BYTE h[4] = {2, 0, 0, 0};
        if (voc_block_pos < 0 || fwrite(h, 1, sizeof h, voc_file.f) != sizeof h) {
            return 1;
        }
        voc_block_samples = 0;
        voc_continued = 1;
    }
    if (fwrite(pbuf, sizeof(int16_t), nr, voc_file.f) != nr) {
        return 1;
    }
    voc_block_samples += nr;
    voc_file.samples += nr;
    return 0;
}

void voc_close(void)
{
    finish(&voc_file, voc_file.f != nullptr && voc_patch_block() < 0, "ERROR voc_close failed.");
}

// Raw: mono 16-bit samples in host order.

soundfile_t fs_file;

// There is no header to describe a channel count, so the device always takes mono.
int fs_init(const char *param, int *, int *, int *, int *channels)
{
    *channels = 1;
    return open_with_header(&fs_file, name_or(param, "zuvosnd.raw"), nullptr, 0);
}

// No size field has to hold the total, so there is no limit check here.
int fs_write(int16_t *pbuf, size_t nr)
{
    if (fs_file.f == nullptr || fwrite(pbuf, sizeof(int16_t), nr, fs_file.f) != nr) {
        return 1;
    }
    fs_file.samples += nr;
    return 0;
}

void fs_close(void)
{
    finish(&fs_file, 0, "ERROR fs_close failed.");
}

// Pastes the id into the names of the init, write and close functions, so a new format must define
// all three under that pattern. The null entries are operations these devices do not provide.
#define FILE_DEVICE(id, text)                                                                          \
    {.name = text, .init = id##_init, .write = id##_write, .dump = nullptr, .flush = nullptr,           \
     .bufferspace = nullptr, .close = id##_close, .suspend = nullptr, .resume = nullptr, .need_attenuation = 0}

} // namespace

const sound_device_t sound_device_wav = FILE_DEVICE(wav, "wav");
const sound_device_t sound_device_aiff = FILE_DEVICE(aiff, "aiff");
const sound_device_t sound_device_iff = FILE_DEVICE(iff, "iff");
const sound_device_t sound_device_voc = FILE_DEVICE(voc, "voc");
const sound_device_t sound_device_fs = FILE_DEVICE(fs, "fs");

int sound_init_wav_device(void)
{
    return sound_register_device(&sound_device_wav);
}

int sound_init_aiff_device(void)
{
    return sound_register_device(&sound_device_aiff);
}

int sound_init_iff_device(void)
{
    return sound_register_device(&sound_device_iff);
}

int sound_init_voc_device(void)
{
    return sound_register_device(&sound_device_voc);
}

int sound_init_fs_device(void)
{
    return sound_register_device(&sound_device_fs);
}
