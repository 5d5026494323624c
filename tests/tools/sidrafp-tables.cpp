// sidrafp-tables [--time]: writes the Sidra-FP tables as little-endian 32-bit floats to standard
// output, for the independent check in tests/sound/sidrafp: for the 6581 (nonlinearity 0.96) and
// the 8580 (1.0) in turn dac (12), env_dac (256) and wftable (11 x 4096); then the FIR tables at
// 44100 Hz (pass 19845) and 48000 Hz (pass 21600), each preceded by N and R as floats.
// --time prints the build times instead.

#include <chrono>
#include <cstdio>
#include <cstring>

#include "sound/sidrafp/sidrafp.h"

namespace {

void put(const float *v, size_t n)
{
    std::fwrite(v, sizeof(float), n, stdout);
}

double ms_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char **argv)
{
    const bool timing = argc > 1 && std::strcmp(argv[1], "--time") == 0;
    SIDFP sid;
    const struct { int model; float nonlinearity; } chips[] = {{SIDFP_MOS6581, 0.96f}, {SIDFP_MOS8580, 1.0f}};
    for (auto c : chips) {
        auto t0 = std::chrono::steady_clock::now();
        sid.set_chip_model(c.model);
        sid.set_voice_nonlinearity(c.nonlinearity);
        if (timing) {
            std::printf("wftable model %d: %.2f ms (two builds)\n", c.model, ms_since(t0));
            continue;
        }
        put(sidrafp_dac(), 12);
        put(sidrafp_env_dac(), 256);
        put(sidrafp_wftable(), 11 * 4096);
    }
    const struct { double rate, pass; } firs[] = {{44100, 19845}, {48000, 21600}};
    for (auto f : firs) {
        auto t0 = std::chrono::steady_clock::now();
        if (!sid.set_sampling_parameters(985248, SIDFP_RESAMPLE, f.rate, f.pass)) {
            return 1;
        }
        if (timing) {
            std::printf("FIR %.0f Hz (N %d, R %d): %.2f ms\n", f.rate, sid.fir_n, sid.fir_r, ms_since(t0));
            continue;
        }
        const float nr[2] = {(float)sid.fir_n, (float)sid.fir_r};
        put(nr, 2);
        put(sid.fir, (size_t)sid.fir_n * sid.fir_r);
    }
    return 0;
}
