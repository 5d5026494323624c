/*
 * Computes 32-bit dot products of 16-bit data in plain C++, SSE2 and AVX2, each set offering one
 * sum or two sums over a shared first operand. The vector functions take the longest blocks first,
 * fold their lanes into one 32-bit word and finish the leftover terms one by one, so n need not be
 * a multiple of a block and nothing beyond element n - 1 is read. fir_kernel() chooses between
 * SSE2 and AVX2 once and keeps the choice; the plain set is reached only through
 * fir_kernels_available(). The functions themselves keep no state between calls.
 */
#include "sound/sidra/sidra_fir.h"

#include <immintrin.h>

namespace Sidra {

namespace {

// Unsigned, so that a wrap is defined.
inline uint32_t product(short a, short b) { return (uint32_t)((int32_t)a * (int32_t)b); }

int32_t dot_plain(const short *a, const short *b, int n)
{
    uint32_t acc = 0;
    for (int j = 0; j < n; j++) {
        acc += product(a[j], b[j]);
    }
    return (int32_t)acc;
}

void dot2_plain(const short *a, const short *b1, const short *b2, int n, int32_t *s1, int32_t *s2)
{
    *s1 = dot_plain(a, b1, n);
    *s2 = dot_plain(a, b2, n);
}

// pmaddwd adds two 32-bit products in 32 bits; even -32768 × -32768 twice wraps as the plain
// sum does.
inline __m128i madd(const short *a, const short *b)
{
    // The unaligned loads are needed because the callers step through the arrays from whatever
    // address they are given.
    return _mm_madd_epi16(_mm_loadu_si128((const __m128i *)a), _mm_loadu_si128((const __m128i *)b));
}

// Adds the four lanes modulo 2^32. 0x4E swaps the 64-bit halves and 0xB1 swaps neighbouring lanes:
// 1, 2, 3, 4 becomes 4, 6, 4, 6 and then 10 in every lane, of which the lowest is returned.
inline uint32_t sum_lanes(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return (uint32_t)_mm_cvtsi128_si32(v);
}

int32_t dot_sse2(const short *a, const short *b, int n)
{
    // Two accumulators make two independent chains of additions, so one need not wait for the
    // other.
    __m128i acc0 = _mm_setzero_si128();
    __m128i acc1 = _mm_setzero_si128();
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        acc0 = _mm_add_epi32(acc0, madd(a + j, b + j));
        acc1 = _mm_add_epi32(acc1, madd(a + j + 8, b + j + 8));
    }
    // Fewer than 16 terms are left, so one test is enough: n = 45 runs as 2 × 16, one block of 8
    // and 5 single terms.
    if (j + 8 <= n) {
        acc0 = _mm_add_epi32(acc0, madd(a + j, b + j));
        j += 8;
    }
    uint32_t acc = sum_lanes(_mm_add_epi32(acc0, acc1));
    for (; j < n; j++) {
        acc += product(a[j], b[j]);
    }
    return (int32_t)acc;
}

// Loads each block of a once for both rows, which saves the second pass that two dot calls would
// make.
void dot2_sse2(const short *a, const short *b1, const short *b2, int n, int32_t *s1, int32_t *s2)
{
    __m128i acc1 = _mm_setzero_si128();
    __m128i acc2 = _mm_setzero_si128();
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m128i x = _mm_loadu_si128((const __m128i *)(a + j));
        acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(x, _mm_loadu_si128((const __m128i *)(b1 + j))));
        acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(x, _mm_loadu_si128((const __m128i *)(b2 + j))));
    }
    uint32_t r1 = sum_lanes(acc1);
    uint32_t r2 = sum_lanes(acc2);
    for (; j < n; j++) {
        r1 += product(a[j], b1[j]);
        r2 += product(a[j], b2[j]);
    }
    *s1 = (int32_t)r1;
    *s2 = (int32_t)r2;
}

// The target attribute enables AVX2 for this function alone, so the rest of the file still runs on
// a baseline processor. Call it only where host_has_avx2() holds.
__attribute__((target("avx2"))) inline __m256i madd256(const short *a, const short *b)
{
    return _mm256_madd_epi16(_mm256_loadu_si256((const __m256i *)a), _mm256_loadu_si256((const __m256i *)b));
}

__attribute__((target("avx2"))) int32_t dot_avx2(const short *a, const short *b, int n)
{
    __m256i acc0 = _mm256_setzero_si256();
    __m256i acc1 = _mm256_setzero_si256();
    int j = 0;
    for (; j + 32 <= n; j += 32) {
        acc0 = _mm256_add_epi32(acc0, madd256(a + j, b + j));
        acc1 = _mm256_add_epi32(acc1, madd256(a + j + 16, b + j + 16));
    }
    if (j + 16 <= n) {
        acc0 = _mm256_add_epi32(acc0, madd256(a + j, b + j));
        j += 16;
    }
    // The 256-bit accumulators are folded to 128 bits before the tail, so that a last block of 8
    // can use madd and the same sum_lanes. For n = 63 the blocks are 32, 16 and 8, then 7 single
    // terms.
    __m128i acc = _mm_add_epi32(_mm256_castsi256_si128(acc0), _mm256_extracti128_si256(acc0, 1));
    acc = _mm_add_epi32(acc, _mm_add_epi32(_mm256_castsi256_si128(acc1), _mm256_extracti128_si256(acc1, 1)));
    if (j + 8 <= n) {
        acc = _mm_add_epi32(acc, madd(a + j, b + j));
        j += 8;
    }
    uint32_t r = sum_lanes(acc);
    for (; j < n; j++) {
        r += product(a[j], b[j]);
    }
    return (int32_t)r;
}

__attribute__((target("avx2"))) void dot2_avx2(const short *a, const short *b1, const short *b2, int n, int32_t *s1,
                                               int32_t *s2)
{
    __m256i acc1 = _mm256_setzero_si256();
    __m256i acc2 = _mm256_setzero_si256();
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m256i x = _mm256_loadu_si256((const __m256i *)(a + j));
        acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(x, _mm256_loadu_si256((const __m256i *)(b1 + j))));
        acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(x, _mm256_loadu_si256((const __m256i *)(b2 + j))));
    }
    __m128i low1 = _mm_add_epi32(_mm256_castsi256_si128(acc1), _mm256_extracti128_si256(acc1, 1));
    __m128i low2 = _mm_add_epi32(_mm256_castsi256_si128(acc2), _mm256_extracti128_si256(acc2, 1));
    if (j + 8 <= n) {
        const __m128i x = _mm_loadu_si128((const __m128i *)(a + j));
        low1 = _mm_add_epi32(low1, _mm_madd_epi16(x, _mm_loadu_si128((const __m128i *)(b1 + j))));
        low2 = _mm_add_epi32(low2, _mm_madd_epi16(x, _mm_loadu_si128((const __m128i *)(b2 + j))));
        j += 8;
    }
    uint32_t r1 = sum_lanes(low1);
    uint32_t r2 = sum_lanes(low2);
    for (; j < n; j++) {
        r1 += product(a[j], b1[j]);
        r2 += product(a[j], b2[j]);
    }
    *s1 = (int32_t)r1;
    *s2 = (int32_t)r2;
}
const fir_kernel_t plain_kernel = {"plain", dot_plain, dot2_plain};
const fir_kernel_t sse2_kernel = {"sse2", dot_sse2, dot2_sse2};
const fir_kernel_t avx2_kernel = {"avx2", dot_avx2, dot2_avx2};

bool host_has_avx2()
{
    // __builtin_cpu_supports reads data that this call fills in; the explicit call matters if a
    // static constructor gets here before the runtime has done it.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace

const fir_kernel_t &fir_kernel()
{
    // A function-local static is initialised once, even with several threads calling, so the
    // processor is queried here only on the first call.
    static const fir_kernel_t *const picked = host_has_avx2() ? &avx2_kernel : &sse2_kernel;
    return *picked;
}

// Writes at most max entries and returns how many it wrote: max = 1 yields just the plain kernel,
// 0 yields none. The AVX2 entry is added only where the host can execute it, so each listed kernel
// may be called.
int fir_kernels_available(const fir_kernel_t **list, int max)
{
    const fir_kernel_t *all[3] = {&plain_kernel, &sse2_kernel, nullptr};
    int count = 2;
    if (host_has_avx2()) {
        all[count++] = &avx2_kernel;
    }
    int i = 0;
    for (; i < count && i < max; i++) {
        list[i] = all[i];
    }
    return i;
}

}  // namespace Sidra
