#ifndef ZUVO_SOUND_SIDRA_SIDRA_FIR_H
#define ZUVO_SOUND_SIDRA_SIDRA_FIR_H

// Dot products of the resampler: 16-bit ring samples against 16-bit FIR rows, summed in 32 bits
// that wrap. The sum modulo 2^32 does not depend on the order of the terms, so every kernel gives
// the same result bit for bit; the widest one the host runs is picked on first use (SSE2 is
// the x86-64 baseline; AVX2 only where the processor reports it).

#include <cstdint>

namespace Sidra {

struct fir_kernel_t {
    const char *name;
    // Σ a[j] × b[j], j < n.
    int32_t (*dot)(const short *a, const short *b, int n);
    // Σ a[j] × b1[j] and Σ a[j] × b2[j] in one pass over a.
    void (*dot2)(const short *a, const short *b1, const short *b2, int n, int32_t *s1, int32_t *s2);
};

// The kernel in use.
const fir_kernel_t &fir_kernel();

// Every kernel this host can run, the plain one first; for the checks.
int fir_kernels_available(const fir_kernel_t **list, int max);

}  // namespace Sidra

#endif
