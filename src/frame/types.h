#ifndef ZUVO_FRAME_TYPES_H
#define ZUVO_FRAME_TYPES_H

#include <cstdint>

// Fixed widths: snapshot layouts and clock arithmetic depend on them, whatever the host word size.
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int8_t SIGNED_CHAR;

// One CPU's time domain; all comparisons are unsigned and the clock guard rebases before overflow.
typedef uint32_t CLOCK;
#define CLOCK_MAX (~(CLOCK)0)

#endif
