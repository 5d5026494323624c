#include "sound/sidra/sidra_pages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace Sidra {

namespace {
constexpr uintptr_t HUGE_PAGE = (uintptr_t)1 << 21;
}

void advise_huge_pages(void *p, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t begin = ((uintptr_t)p + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = ((uintptr_t)p + bytes) & ~(HUGE_PAGE - 1);
    if (end > begin) {
        madvise((void *)begin, end - begin, MADV_HUGEPAGE);
    }
#else
    (void)p;
    (void)bytes;
#endif
}

short *huge_table_alloc(size_t n)
{
    // Small tables stay on cache lines; only one of a huge page or more is worth the rounding.
    const size_t align = n * sizeof(short) >= HUGE_PAGE ? HUGE_PAGE : 64;
    const size_t bytes = (n * sizeof(short) + align - 1) & ~(align - 1);
    void *p = std::aligned_alloc(align, bytes);
    if (p == nullptr) {
        return nullptr;
    }
    advise_huge_pages(p, bytes);
    std::memset(p, 0, bytes);
    return static_cast<short *>(p);
}

void huge_table_free(short *table) { std::free(table); }

}  // namespace Sidra
