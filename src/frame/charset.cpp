/*
 * Converts text between ASCII, PETSCII and screen codes by range tests on single bytes. Strings
 * are rewritten in place with the conversion their mode selects, while the line conversion builds
 * a new buffer. Several codes fold onto one, so a round trip need not restore its input.
 */
#include "frame/charset.h"

#include "frame/lib.h"
#include "frame/log.h"

namespace {

BYTE ascii_to_petscii(BYTE c)
{
    if (c < 0x20) {
        return '?';
    }
    if (c == '`') {
        return '\'';
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<BYTE>(c - 'a' + 0x41);
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<BYTE>(c - 'A' + 0xC1);
    }
    if (c >= 0x7B) {
        return '?';
    }
    return c;
}

} // namespace

BYTE charset_p_toascii(BYTE code, int screen)
{
    unsigned c = code;
    if (screen && c < 0x20) {
        c += 0x40;
    }
    // Duplicate ranges are folded first so that the letter tests below see one form: 0x61 becomes
    // 0xC1 and then 'A', 0xE0 becomes 0xA0 and then a space.
    if (c >= 0x60 && c <= 0x7F) {
        c += 0x60;
    } else if (c >= 0xE0) {
        c -= 0x40;
    }
    if (c == 0x0D) {
        return '\n';
    }
    if (c == 0x0A) {
        return '\r';
    }
    if (c < 0x20) {
        return '.';
    }
    if (c == 0xA0) {
        return ' ';
    }
    if (c >= 0xC1 && c <= 0xDA) {
        return static_cast<BYTE>(c - 0xC1 + 'A');
    }
    if (c >= 0x41 && c <= 0x5A) {
        return static_cast<BYTE>(c - 0x41 + 'a');
    }
    if (c <= 0x7E) {
        return static_cast<BYTE>(c);
    }
    return '.';
}

BYTE *charset_petconvstring(BYTE *text, int mode)
{
    // Writing in place works because each output byte consumes at least one input byte, so out
    // never overtakes in.
    BYTE *out = text;
    switch (mode) {
    case CHARSET_ASCII_TO_PETSCII:
        // CR LF, a lone CR and a lone LF each become one carriage return.
        for (BYTE *in = text; *in != 0; in++) {
            if (*in == '\r') {
                if (in[1] == '\n') {
                    in++;
                }
                *out++ = 0x0D;
            } else if (*in == '\n') {
                *out++ = 0x0D;
            } else {
                *out++ = ascii_to_petscii(*in);
            }
        }
        break;
    case CHARSET_PETSCII_TO_ASCII:
    case CHARSET_SCREENCODE_TO_ASCII:
        for (BYTE *in = text; *in != 0; in++) {
            *out++ = charset_p_toascii(*in, mode == CHARSET_SCREENCODE_TO_ASCII);
        }
        break;
    // An unknown mode leaves the text empty, since out still points at its start when the
    // terminator is written.
    default:
        log_error(LOG_DEFAULT, "Unkown conversion rule.");
        break;
    }
    *out = 0;
    return text;
}

BYTE charset_petcii_to_screencode(BYTE code, unsigned int reverse)
{
    BYTE r;
    if (code >= 0x40 && code <= 0x5F) {
        r = static_cast<BYTE>(code - 0x40);
    } else if (code >= 0x60 && code <= 0x7F) {
        r = static_cast<BYTE>(code - 0x20);
    } else if (code >= 0xA0 && code <= 0xBF) {
        r = static_cast<BYTE>(code - 0x40);
    } else if (code >= 0xC0 && code <= 0xFE) {
        r = static_cast<BYTE>(code - 0x80);
    } else if (code == 0xFF) {
        // 0xFF gets the same code as 0x7E, which the range above maps to 0x5E.
        r = 0x5E;
    } else {
        r = code;
    }
    return reverse ? static_cast<BYTE>(r | 0x80) : r;
}

BYTE charset_screencode_to_petcii(BYTE code)
{
    // The reverse bit is dropped, so 0x81 and 0x01 both give 0x41.
    code &= 0x7F;
    if (code <= 0x1F) {
        return static_cast<BYTE>(code + 0x40);
    }
    if (code >= 0x40 && code <= 0x5F) {
        return static_cast<BYTE>(code + 0x20);
    }
    return code;
}

void charset_petcii_to_screencode_line(const BYTE *text, BYTE **codes, unsigned int *length)
{
    unsigned int n = 0;
    while (text[n] != 0) {
        n++;
    }
    // The buffer passes to the caller without a terminator, because 0 is a valid screen code (0x40
    // maps to it); only length marks the end.
    BYTE *buf = static_cast<BYTE *>(lib_malloc(n > 0 ? n : 1));
    for (unsigned int i = 0; i < n; i++) {
        buf[i] = charset_petcii_to_screencode(text[i], 0);
    }
    *codes = buf;
    *length = n;
}
