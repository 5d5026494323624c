// The recording devices: files checked byte by byte where the layout matters and read back with
// sox (rate, channels, length, pitch) where a player's view matters.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sound/sound_rig.h"
#include "support/test_files.h"

using namespace rig;

namespace {

namespace fs = std::filesystem;

// Records known sine tones through the devices' init, write and close calls into a temporary
// folder, then checks the files at fixed byte offsets or asks sox about them. Checks that need sox
// are skipped when it is missing, while the layout checks run anyway. The later tests go through
// the sound core instead: they set resources and call frame(), which opens the recorder, then
// check the messages, the settings and the files left behind. This helper returns a command's
// standard output, or an empty string when it cannot be started.
std::string run(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    pclose(p);
    return out;
}

// Both programs are needed: soxi reports the header fields, and sox measures the length and
// converts raw data.
bool have_sox(void)
{
    return system("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1") == 0;
}

double sox_length(const std::string &input)
{
    // sox writes its statistics to standard error, hence the redirection into the pipe.
    std::string out = run("sox " + input + " -n stat 2>&1");
    size_t at = out.find("Length (seconds):");
    // 17 is the length of the label searched for, so atof starts at the blanks before the number.
    // Without the label the result is -1, which no length check here accepts.
    return at == std::string::npos ? -1.0 : atof(out.c_str() + at + 17);
}

// Each byte passes through uint8_t first: a plain char of $80 or more may be negative and would
// smear ones over the higher bytes. The caller has to make sure that four bytes exist at the
// offset.
uint32_t be32(const std::string &s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] << 24 | (uint32_t)(uint8_t)s[at + 1] << 16 | (uint32_t)(uint8_t)s[at + 2] << 8
           | (uint8_t)s[at + 3];
}

// Low byte first, for the WAV header fields; be32 serves AIFF and 8SVX.
uint32_t le32(const std::string &s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16
           | (uint32_t)(uint8_t)s[at + 3] << 24;
}

// VOC block lengths are three bytes long. The byte after them already belongs to the block's
// contents and must stay out of the value.
uint32_t le24(const std::string &s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16;
}

class Recording : public testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        // An array, not a pointer to a literal, because mkdtemp writes the unique name over the X
        // characters.
        char tmpl[] = "/tmp/zuvo-sound-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        fs::remove_all(dir);
    }
    std::string path(const char *name)
    {
        return (dir / name).string();
    }

    // Whole seconds of sine tones (one per channel) through init, fragment-sized writes and close.
    static int record(const sound_device_t &dev, const std::string &file, int rate, const std::vector<double> &tones,
                      double seconds)
    {
        // init receives pointers and may change the values, so the loop below works with whatever
        // fragment size it leaves.
        int speed = rate, fragsize = 512, fragnr = 9, channels = (int)tones.size();
        if (dev.init(file.c_str(), &speed, &fragsize, &fragnr, &channels) != 0) {
            return -1;
        }
        // Rounded because a duration such as 1000.0 / 44100 may not multiply back to exactly 1000,
        // and truncation would then lose a frame.
        const long frames = std::lround(seconds * rate);
        std::vector<int16_t> buf;
        for (long f = 0; f < frames; f++) {
            // One sample per channel for each frame, so the channels are interleaved in the order
            // of the tones.
            for (double tone : tones) {
                buf.push_back((int16_t)std::lround(12000 * std::sin(2 * M_PI * tone * (double)f / rate)));
            }
            // Writes once fragsize frames are complete, which is 1024 samples for 512 stereo
            // frames, and once more for a shorter rest at the end. With no frames the loop never
            // runs and the file gets just what init and close write.
            if (buf.size() == (size_t)fragsize * tones.size() || f == frames - 1) {
                // The length passed is in samples over all channels, not in frames or bytes.
                if (dev.write(buf.data(), buf.size()) != 0) {
                    dev.close();
                    return -1;
                }
                buf.clear();
            }
        }
        dev.close();
        return 0;
    }
};

struct format_case_t {
    const sound_device_t *dev;
    const char *file;
    int channels;
    bool pitch;  // sox reads stereo 8SVX channel after channel: its length only
};

class RecordingFormat : public Recording, public testing::WithParamInterface<format_case_t> {};

TEST_P(RecordingFormat, SoxReadsRateChannelsLengthAndPitch)
{
    if (!have_sox()) {
        GTEST_SKIP() << "sox not installed";
    }
    const format_case_t &c = GetParam();
    // The two channels carry different tones, so a swap or a mix of channels shows up in the pitch
    // check.
    const std::vector<double> tones = c.channels == 2 ? std::vector<double>{1000, 1500} : std::vector<double>{1000};
    const std::string file = path(c.file);
    ASSERT_EQ(record(*c.dev, file, 44100, tones, 3.0), 0);
    EXPECT_EQ(run("soxi -r " + file), "44100\n");
    EXPECT_EQ(run("soxi -c " + file), std::to_string(c.channels) + "\n");
    // One percent of the three seconds is allowed as error.
    EXPECT_NEAR(sox_length(file), 3.0, 0.03);
    if (c.pitch) {
        for (int ch = 0; ch < c.channels; ch++) {
            // The script counts channels from 1, the loop from 0.
            std::string out = run(std::string(ZUVO_SOURCE_DIR) + "/tests/sound/pitch.sh " + file + " "
                                  + std::to_string(ch + 1) + " 500 2000 2>/dev/null");
            EXPECT_NEAR(atof(out.c_str()), tones[(size_t)ch], 1.0) << "channel " << ch + 1 << ": " << out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordingFormat,
                         testing::Values(format_case_t{&sound_device_wav, "t.wav", 1, true},
                                         format_case_t{&sound_device_wav, "t.wav", 2, true},
                                         format_case_t{&sound_device_aiff, "t.aiff", 1, true},
                                         format_case_t{&sound_device_aiff, "t.aiff", 2, true},
                                         format_case_t{&sound_device_voc, "t.voc", 1, true},
                                         format_case_t{&sound_device_voc, "t.voc", 2, true},
                                         format_case_t{&sound_device_iff, "t.8svx", 1, true},
                                         format_case_t{&sound_device_iff, "t.8svx", 2, false}));

TEST_F(Recording, RawIsMonoHostOrderWithoutHeader)
{
    const std::string file = path("t.raw");
    ASSERT_EQ(record(sound_device_fs, file, 44100, {1000}, 3.0), 0);
    // 3 seconds at 44100 Hz are 132300 samples of two bytes. This comes before the sox check so
    // that it is tested even without sox.
    EXPECT_EQ(fs::file_size(file), 2u * 132300u);
    if (!have_sox()) {
        GTEST_SKIP() << "sox not installed";
    }
    // A raw file describes nothing itself, so rate, encoding, width and channels are all given to
    // sox. No byte order is named, which leaves the host's.
    const std::string raw = "-t raw -r 44100 -e signed -b 16 -c 1 " + file;
    EXPECT_NEAR(sox_length(raw), 3.0, 0.03);
    // Converted to WAV first, so the pitch script gets a file that carries its own format.
    std::string out = run("sox " + raw + " " + path("raw.wav") + " && " + ZUVO_SOURCE_DIR + "/tests/sound/pitch.sh "
                          + path("raw.wav") + " 1 500 2000");
    EXPECT_NEAR(atof(out.c_str()), 1000.0, 1.0) << out;
}

TEST_F(Recording, HeaderSizesCountFramesOfAllChannels)
{
    const long n = 1000;
    const double seconds = (double)n / 44100;
    // The tones hardly matter here; two of them make the recording stereo, so 1000 frames are 2000
    // samples or 4000 bytes.
    ASSERT_EQ(record(sound_device_wav, path("s.wav"), 44100, {1, 2}, seconds), 0);
    std::string wav = read_file(path("s.wav"));
    ASSERT_EQ(wav.size(), 44u + 4 * n);
    EXPECT_EQ(le32(wav, 40), 4u * n);
    // The RIFF size leaves out the first 8 bytes of the file: 4044 - 8 = 4036.
    EXPECT_EQ(le32(wav, 4), 4u * n + 36);
    // Bytes per second: 44100 frames of two 16-bit samples, or 176400.
    EXPECT_EQ(le32(wav, 28), 44100u * 4);

    ASSERT_EQ(record(sound_device_aiff, path("s.aiff"), 44100, {1, 2}, seconds), 0);
    std::string aiff = read_file(path("s.aiff"));
    ASSERT_EQ(aiff.size(), 54u + 4 * n);
    // AIFF counts frames, so stereo does not double this field.
    EXPECT_EQ(be32(aiff, 22), (uint32_t)n);
    EXPECT_EQ(be32(aiff, 4), 4u * n + 46);
    // The sound chunk's size includes its 8 bytes of offset and block size: 4008 for 4000 bytes of
    // samples.
    EXPECT_EQ(be32(aiff, 42), 4u * n + 8);
    EXPECT_EQ(aiff.substr(28, 4), std::string("\x40\x0e\xac\x44", 4));

    ASSERT_EQ(record(sound_device_iff, path("s.iff"), 44100, {1, 2}, seconds), 0);
    std::string iff = read_file(path("s.iff"));
    // 8SVX keeps one byte per sample, so 1000 stereo frames take 2000 bytes. The 60 bytes before
    // them include a 12-byte CHAN chunk that the mono header, at 48 bytes, does without.
    ASSERT_EQ(iff.size(), 60u + 2 * n);
    EXPECT_EQ(iff.substr(40, 4), "CHAN");
    // The samples of one channel, whereas the body size at offset 56 counts both.
    EXPECT_EQ(be32(iff, 20), (uint32_t)n);
    EXPECT_EQ(be32(iff, 56), 2u * n);
    EXPECT_EQ(be32(iff, 4), 2u * n + 52);

    ASSERT_EQ(record(sound_device_voc, path("s.voc"), 44100, {1, 2}, seconds), 0);
    std::string voc = read_file(path("s.voc"));
    ASSERT_EQ(voc.size(), 42u + 4 * n);
    EXPECT_EQ(voc[26], 9);
    // The block length covers 12 bytes of format data besides the samples: 4012. Adding the
    // 26-byte file header and the 4-byte block header gives the 42 bytes before the first sample.
    EXPECT_EQ(le24(voc, 27), 4u * n + 12);
}

// A recording that got no samples still leaves its file, sizes patched to none.
TEST_F(Recording, OpenedAndClosedWithoutSamplesLeavesTheHeader)
{
    // The sizes are those of the bare headers; the two devices without a header leave an empty
    // file.
    const struct {
        const sound_device_t *dev;
        int channels;
        size_t size;
        const char *magic;
    } cases[] = {
        {&sound_device_wav, 2, 44, "RIFF"}, {&sound_device_aiff, 1, 54, "FORM"}, {&sound_device_iff, 1, 48, "FORM"},
        {&sound_device_iff, 2, 60, "FORM"}, {&sound_device_voc, 1, 42, "Creative Voice File"},
        {&sound_device_fs, 1, 0, ""}, {&sound_device_dump, 1, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dev->name);
        const std::string file = path("empty");
        int speed = 44100, fragsize = 512, fragnr = 9, channels = c.channels;
        ASSERT_EQ(c.dev->init(file.c_str(), &speed, &fragsize, &fragnr, &channels), 0);
        c.dev->close();
        const std::string data = read_file(file);
        EXPECT_EQ(data.size(), c.size);
        EXPECT_EQ(data.substr(0, strlen(c.magic)), c.magic);
        // The cases share one name, so each file goes before the next device could be judged by a
        // leftover.
        fs::remove(file);
    }
    // The same state reached through record(): zero frames means no write call at all.
    ASSERT_EQ(record(sound_device_wav, path("e.wav"), 44100, {1}, 0.0), 0);
    EXPECT_EQ(le32(read_file(path("e.wav")), 40), 0u);
    if (have_sox()) {
        EXPECT_EQ(run("soxi -r " + path("e.wav")), "44100\n");
    }
}

// A file the header cannot be patched in (a pipe) keeps what was written, and the close says so.
TEST_F(Recording, AFailedPatchIsLoggedAndTheSamplesStay)
{
    const std::string fifo = path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // The reader has to be started first, because opening a pipe for writing blocks until somebody
    // opens it for reading.
    std::thread reader([&] { got = read_file(fifo); });
    int speed = 44100, fragsize = 512, fragnr = 9, channels = 1;
    ASSERT_EQ(sound_device_wav.init(fifo.c_str(), &speed, &fragsize, &fragnr, &channels), 0);
    std::vector<int16_t> chunk(1000, 0x1234);
    ASSERT_EQ(sound_device_wav.write(chunk.data(), chunk.size()), 0);
    testing::internal::CaptureStdout();
    sound_device_wav.close();
    std::string log = testing::internal::GetCapturedStdout();
    // The reader finishes once close has ended the stream. got belongs to its thread until this
    // join.
    reader.join();
    EXPECT_NE(log.find("ERROR wav_close failed."), std::string::npos) << log;
    // The 44 header bytes from init and 1000 samples of two bytes, with nothing added by the
    // failed attempt to patch the sizes.
    ASSERT_EQ(got.size(), 44u + 2000u);
    EXPECT_EQ(got.substr(0, 4), "RIFF");
    EXPECT_EQ(got.substr(44, 2), "\x34\x12");
}

struct rate_case_t {
    const sound_device_t *dev;
    int rate;
    bool opens;
};

class RecordingRate : public Recording, public testing::WithParamInterface<rate_case_t> {};

TEST_P(RecordingRate, RatesTheHeaderCannotHoldAreRefusedBeforeAFileExists)
{
    const std::string file = path("r");
    // The comparison works both ways: an accepted rate must record without error, and a refused
    // one must make record() fail.
    EXPECT_EQ(record(*GetParam().dev, file, GetParam().rate, {1}, 0.01) == 0, GetParam().opens);
    EXPECT_EQ(fs::exists(file), GetParam().opens);
}

// The AIFF device takes 48000 but neither 48001 nor 7999. The 8SVX header has 16 bits for the
// rate, so 65535 is the highest that fits.
INSTANTIATE_TEST_SUITE_P(Cases, RecordingRate,
                         testing::Values(rate_case_t{&sound_device_aiff, 96000, false},
                                         rate_case_t{&sound_device_aiff, 48001, false},
                                         rate_case_t{&sound_device_aiff, 7999, false},
                                         rate_case_t{&sound_device_aiff, 48000, true},
                                         rate_case_t{&sound_device_iff, 70000, false},
                                         rate_case_t{&sound_device_iff, 65535, true}));

TEST_F(Recording, AiffRateIsAnExtendedNumber)
{
    ASSERT_EQ(record(sound_device_aiff, path("a"), 48000, {1}, 0.01), 0);
    // The exponent is biased by 16383 and the top bit of the mantissa is always set. 48000 is
    // $BB80 with bit 15 as its highest, so the exponent is 16383 + 15 = $400E and the mantissa
    // starts with the number itself.
    EXPECT_EQ(read_file(path("a")).substr(28, 10), std::string("\x40\x0e\xbb\x80\0\0\0\0\0\0", 10));
    ASSERT_EQ(record(sound_device_aiff, path("b"), 8000, {1}, 0.01), 0);
    // The highest bit of 8000 ($1F40) is bit 12: the exponent is 16383 + 12 = $400B, and shifting
    // left by 3 gives the mantissa $FA00.
    EXPECT_EQ(read_file(path("b")).substr(28, 4), std::string("\x40\x0b\xfa\x00", 4));
}

TEST_F(Recording, LongVocChainsContinuationBlocks)
{
    const std::string file = path("long.voc");
    int speed = 44100, fragsize = 512, fragnr = 9, channels = 1;
    ASSERT_EQ(sound_device_voc.init(file.c_str(), &speed, &fragsize, &fragnr, &channels), 0);
    std::vector<int16_t> chunk(65536);
    for (size_t i = 0; i < chunk.size(); i++) {
        chunk[i] = (int16_t)std::lround(8000 * std::sin(2 * M_PI * 440 * (double)i / 44100));
    }
    // That is 16121856 bytes, which a 24-bit length could still hold. The test therefore relies on
    // the device starting a new block earlier than the field demands; a higher block limit there
    // needs more chunks here.
    const size_t chunks = 123;  // 8060928 samples
    for (size_t i = 0; i < chunks; i++) {
        ASSERT_EQ(sound_device_voc.write(chunk.data(), chunk.size()), 0);
    }
    sound_device_voc.close();

    std::string voc = read_file(file);
    // The first block follows the 26-byte file header. Each step reads a type byte and a 24-bit
    // length, then skips 4 bytes plus that length.
    size_t at = 26, blocks = 0, samples = 0;
    while (at + 4 <= voc.size()) {
        const uint32_t len = le24(voc, at + 1);
        EXPECT_EQ(voc[at], blocks == 0 ? 9 : 2) << "block " << blocks;
        // Only the first block, of type 9, spends 12 bytes on the format; the continuation blocks
        // of type 2 hold nothing but samples.
        samples += (len - (blocks == 0 ? 12 : 0)) / 2;
        at += 4 + len;
        blocks++;
    }
    // The last block has to end exactly at the end of the file, with no gap and no trailing byte.
    EXPECT_EQ(at, voc.size());
    EXPECT_GE(blocks, 2u);
    EXPECT_EQ(samples, chunks * chunk.size());
    if (have_sox()) {
        EXPECT_NEAR(sox_length(file), (double)(chunks * chunk.size()) / 44100, 0.01);
    }
}

// Writing into a device costs nothing, so the 4 GB limit of a WAV file is reached in earnest.
TEST_F(Recording, WavWritePastTheSizeFieldFails)
{
    int speed = 44100, fragsize = 512, fragnr = 9, channels = 1;
    ASSERT_EQ(sound_device_wav.init("/dev/null", &speed, &fragsize, &fragnr, &channels), 0);
    std::vector<int16_t> chunk(65536);
    // 2 x samples + 36 stays within 2^32 - 1 up to 2147483629 samples.
    for (int i = 0; i < 32767; i++) {
        ASSERT_EQ(sound_device_wav.write(chunk.data(), chunk.size()), 0) << i;
    }
    // 32767 chunks are 2147418112 samples, so one more full chunk would go 19 past the limit. The
    // refused write must not be counted, or the exact fit below would fail.
    EXPECT_EQ(sound_device_wav.write(chunk.data(), chunk.size()), 1);
    // 65517 samples are left. One more than that is refused, exactly that many are accepted, and
    // then not even a single sample fits.
    const size_t room = 2147483629u - 32767u * 65536u;
    EXPECT_EQ(sound_device_wav.write(chunk.data(), room + 1), 1);
    EXPECT_EQ(sound_device_wav.write(chunk.data(), room), 0);
    EXPECT_EQ(sound_device_wav.write(chunk.data(), 1), 1);
    sound_device_wav.close();
}

// Recording as the core opens it.
class RecordingCore : public SoundTest {
protected:
    fs::path dir, old_cwd;
    void SetUp() override
    {
        SoundTest::SetUp();
        char tmpl[] = "/tmp/zuvo-sound-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        old_cwd = fs::current_path();
        // The recorders use relative default names such as zuvosnd.wav, so the test moves into its
        // own folder to keep the files there and to count them.
        fs::current_path(dir);
    }
    void TearDown() override
    {
        // The sound side is shut down while its folder still exists, and the working directory is
        // left before it is deleted.
        SoundTest::TearDown();
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }
};

// The device created its file before the core saw the channels it could not take.
TEST_F(RecordingCore, AMonoRecorderUnderStereoIsRefused)
{
    // Old contents make it visible that the device truncated the file before it was refused.
    write_file("zuvosnd.raw", "old recording");
    engine.channels = 2;
    resources_set_string("SoundRecordDeviceName", "fs");
    testing::internal::CaptureStderr();
    frame();
    frame();
    // Compared as a whole over two frames, so a second attempt in the second frame would show as a
    // repeated message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "The recording device doesn't support current sound parameters\n");
    EXPECT_EQ(text_setting("SoundRecordDeviceName"), "");
    EXPECT_EQ(read_file("zuvosnd.raw"), "");
    sound_close();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(RecordingCore, AFileInAMissingFolderFailsAndClearsTheName)
{
    resources_set_string("SoundRecordDeviceName", "wav");
    resources_set_string("SoundRecordDeviceArg", "nodir/t.wav");
    testing::internal::CaptureStderr();
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "initialization failed for device `wav'.\n");
    EXPECT_EQ(text_setting("SoundRecordDeviceName"), "");
    // A recorder that fails to open must not switch off playback.
    EXPECT_EQ(setting("Sound"), 1);
}

TEST_F(RecordingCore, TheMovieBridgeWithoutAWriterFailsAtInit)
{
    resources_set_string("SoundRecordDeviceName", "soundmovie");
    testing::internal::CaptureStderr();
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "initialization failed for device `soundmovie'.\n");
    EXPECT_EQ(text_setting("SoundRecordDeviceName"), "");
}

// The samples go straight into the file named, so a run that never closes still leaves them there.
TEST_F(RecordingCore, RecordedSamplesGoIntoTheNamedFileAsTheyCome)
{
    write_file("zuvosnd.wav", "old");
    resources_set_string("SoundRecordDeviceName", "wav");
    dev[0].space = 4608 - 512;
    frame();
    // The header is on disk after the first frame, long before close patches its sizes.
    EXPECT_EQ(read_file("zuvosnd.wav").substr(0, 4), "RIFF");
    for (int i = 0; i < 50; i++) {
        frame();
    }
    // Read while the device is still open, so these samples cannot have come from the close.
    EXPECT_GT(read_file("zuvosnd.wav").size(), 4096u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    sound_close();
    std::string wav = read_file("zuvosnd.wav");
    ASSERT_GT(wav.size(), 44u);
    // Closing has filled in the data size: everything after the 44 header bytes.
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    EXPECT_EQ((int16_t)((uint8_t)wav[44] | (uint8_t)wav[45] << 8), 1000);
}

// As the recording device "dump" gets only samples, which it ignores: its file stays empty.
TEST_F(RecordingCore, DumpAsRecorderLeavesAnEmptyFile)
{
    resources_set_string("SoundRecordDeviceName", "dump");
    dev[0].space = 4608 - 512;
    frame();
    sound_store(0x18, 0x0f, 0);
    frame();
    frame();
    EXPECT_EQ(text_setting("SoundRecordDeviceName"), "dump");
    sound_close();
    EXPECT_EQ(read_file("zuvosnd.sid"), "");
    // Checked apart from the contents, so a missing file cannot pass for an empty one.
    EXPECT_TRUE(fs::exists("zuvosnd.sid"));
}

TEST_F(RecordingCore, DumpLogsEveryStoreAndTheEngineStateEachFrame)
{
    // Here dump is the playback device, which receives the register stores, unlike in the recorder
    // test above.
    resources_set_string("SoundDeviceName", "dump");
    resources_set_string("SoundDeviceArg", "regs.sid");
    frame();
    maincpu_clk += 100;
    sound_store(0x18, 0x0f, 0);
    maincpu_clk += 7;
    sound_store(0x04, 0x41, 0);
    frame();
    sound_close();
    // Each line gives the clocks since the previous entry, the register and the value, all in
    // decimal: $18 and $0F become 24 and 15, and 7 clocks later $04 and $41 become 4 and 65.
    EXPECT_EQ(read_file("regs.sid"), "100 24 15\n7 4 65\n");
}

} // namespace
