// Speed of the cycle-exact SID engine's voices and filters, driven as the chip drives them.
//   zuvo-bench-sidra [--model 6581|8580] [--many N] [--seconds S]
// One-cycle clocking by default; --many N clocks runs of N cycles as the fast sampling method
// does. Prints emulated seconds per host second. Under valgrind --tool=callgrind (started with
// --instr-atstart=no) only the measured run is counted, so Ir / cycles is the cost per cycle;
// the table build of the first filter is outside it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <valgrind/callgrind.h>

#include "sound/sidra/sidra_filter.h"
#include "sound/sidra/sidra_voice.h"

namespace {

struct Chip {
    Sidra::Voice voice[3];
    Sidra::Filter filter;
    Sidra::ExternalFilter extfilt;

    explicit Chip(Sidra::chip_model model)
    {
        voice[0].set_sync_source(&voice[2]);
        voice[1].set_sync_source(&voice[0]);
        voice[2].set_sync_source(&voice[1]);
        for (Sidra::Voice &v : voice) {
            v.set_chip_model(model);
        }
        filter.set_chip_model(model);
        // A bass on sawtooth, a pulse lead with ring-free sync partner, noise percussion; all
        // three through a resonant low-pass.
        const unsigned freq[3] = {0x0450, 0x1CD6, 0x8000};
        const unsigned control[3] = {0x21, 0x41, 0x81};
        for (int i = 0; i < 3; i++) {
            voice[i].wave.writeFREQ_LO(freq[i] & 0xFF);
            voice[i].wave.writeFREQ_HI(freq[i] >> 8);
            voice[i].wave.writePW_HI(0x08);
            voice[i].envelope.writeATTACK_DECAY(0x09);
            voice[i].envelope.writeSUSTAIN_RELEASE(0xA5);
            voice[i].writeCONTROL_REG(control[i]);
        }
        filter.writeFC_HI(0x40);
        filter.writeRES_FILT(0xA7);
        filter.writeMODE_VOL(0x1F);
        filter.adjust_filter_bias(0.0);
    }

    void cycle()
    {
        for (Sidra::Voice &v : voice) {
            v.envelope.clock();
        }
        for (Sidra::Voice &v : voice) {
            v.wave.clock();
        }
        for (Sidra::Voice &v : voice) {
            v.wave.synchronize();
        }
        for (Sidra::Voice &v : voice) {
            v.wave.set_waveform_output();
        }
        filter.clock(voice[0].output(), voice[1].output(), voice[2].output());
        extfilt.clock(filter.output());
    }

    void run(int n)
    {
        for (Sidra::Voice &v : voice) {
            v.envelope.clock(n);
        }
        for (Sidra::Voice &v : voice) {
            v.wave.clock(n);
        }
        for (Sidra::Voice &v : voice) {
            v.wave.synchronize();
        }
        for (Sidra::Voice &v : voice) {
            v.wave.set_waveform_output(n);
        }
        filter.clock(n, voice[0].output(), voice[1].output(), voice[2].output());
        extfilt.clock(n, filter.output());
    }
};

}  // namespace

int main(int argc, char **argv)
{
    Sidra::chip_model model = Sidra::MOS6581;
    int many = 0;
    double seconds = 10.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--model") == 0) {
            model = strcmp(argv[i + 1], "8580") == 0 ? Sidra::MOS8580 : Sidra::MOS6581;
        } else if (strcmp(argv[i], "--many") == 0) {
            many = atoi(argv[i + 1]);
        } else if (strcmp(argv[i], "--seconds") == 0) {
            seconds = atof(argv[i + 1]);
        }
    }
    if (seconds <= 0 || many < 0) {
        fprintf(stderr, "usage: zuvo-bench-sidra [--model 6581|8580] [--many N] [--seconds S]\n");
        return 2;
    }

    // The first voice builds the waveform and envelope tables, the first filter the filter's.
    const auto b0 = std::chrono::steady_clock::now();
    static Sidra::Voice first_voice;
    const auto b1 = std::chrono::steady_clock::now();
    static Sidra::Filter first_filter;
    const auto b2 = std::chrono::steady_clock::now();
    static Chip chip(model);

    const double clock_rate = 985248.0;
    const long long cycles = (long long)(seconds * clock_rate);
    long long done = 0;
    int checksum = 0;
    const auto t0 = std::chrono::steady_clock::now();
    CALLGRIND_START_INSTRUMENTATION;
    if (many > 0) {
        for (; done + many <= cycles; done += many) {
            chip.run(many);
            checksum += chip.extfilt.output();
        }
    } else {
        for (; done < cycles; done++) {
            chip.cycle();
            checksum += chip.extfilt.output();
        }
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    const auto t1 = std::chrono::steady_clock::now();

    const double host = std::chrono::duration<double>(t1 - t0).count();
    const double emulated = (double)done / clock_rate;
    printf("voice tables: %.6f s\nfilter tables: %.3f s\ncycles: %lld\nemulated seconds: %.2f\n"
           "host seconds: %.3f\nspeed: %.1f x real time\nchecksum: %d\n",
           std::chrono::duration<double>(b1 - b0).count(), std::chrono::duration<double>(b2 - b1).count(),
           done, emulated, host, emulated / host, checksum);
    return 0;
}
