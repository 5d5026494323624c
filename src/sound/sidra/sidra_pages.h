#ifndef ZUVO_SOUND_SIDRA_SIDRA_PAGES_H
#define ZUVO_SOUND_SIDRA_SIDRA_PAGES_H

// Big tables the engine reads all over every cycle (the 6581 filter's, the fine FIR of fast
// resampling). With 4 KiB pages nearly every look-up misses the TLB, so the kernel is asked to
// back them with huge pages. Only advice: where it is refused nothing changes.

#include <cstddef>

namespace Sidra {

// Advises the 2 MiB-aligned middle of [p, p + bytes); best before the pages are first touched.
void advise_huge_pages(void *p, size_t bytes);

// A zeroed table of n shorts, from 2 MiB on huge-page boundaries and advised as above; nullptr
// when out of memory.
short *huge_table_alloc(size_t n);
void huge_table_free(short *table);

}  // namespace Sidra

#endif
