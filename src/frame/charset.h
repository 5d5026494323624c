/*
 * Declares the byte, string and line conversions between ASCII, PETSCII and screen codes; the
 * string form changes its argument, the line form allocates its result.
 */
#ifndef ZUVO_FRAME_CHARSET_H
#define ZUVO_FRAME_CHARSET_H

#include "frame/types.h"

// Modes of charset_petconvstring.
#define CHARSET_ASCII_TO_PETSCII 0
#define CHARSET_PETSCII_TO_ASCII 1
#define CHARSET_SCREENCODE_TO_ASCII 2

BYTE *charset_petconvstring(BYTE *text, int mode);
BYTE charset_p_toascii(BYTE code, int screen);
BYTE charset_screencode_to_petcii(BYTE code);
BYTE charset_petcii_to_screencode(BYTE code, unsigned int reverse);
void charset_petcii_to_screencode_line(const BYTE *text, BYTE **codes, unsigned int *length);

#endif
