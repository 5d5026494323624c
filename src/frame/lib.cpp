/*
 * Supplies heap allocation that ends the process when memory runs out, and a small printf-style
 * formatter built on it. lib_msprintf hands its arguments to lib_mvsprintf, which parses the
 * format and appends each piece to a growing buffer. Integers and pointers go through put_number
 * for sign, prefix and padding. The finished buffer becomes the caller's string, to be released
 * with lib_free.
 */
#include "frame/lib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The block comes back filled with zeros. A zero-byte request may give null or a unique pointer,
// as malloc chooses.
void *lib_malloc(size_t size)
{
    void *p = malloc(size);
    if (p == nullptr) {
        if (size > 0) {
            exit(-1);
        }
        return nullptr;
    }
    memset(p, 0, size);
    return p;
}

// Unlike lib_malloc, a request for zero bytes gives null every time.
void *lib_calloc(size_t count, size_t size)
{
    if (count == 0 || size == 0) {
        return nullptr;
    }
    // A count x size that does not fit is exhaustion as well.
    if (count > SIZE_MAX / size) {
        exit(-1);
    }
    void *p = calloc(count, size);
    if (p == nullptr) {
        exit(-1);
    }
    return p;
}

// A null block makes this a plain allocation. Bytes added by growing are not cleared, in contrast
// to lib_malloc.
void *lib_realloc(void *block, size_t size)
{
    // realloc(block, 0) may free and return null: that is a release, not exhaustion.
    if (size == 0) {
        free(block);
        return nullptr;
    }
    void *p = realloc(block, size);
    if (p == nullptr) {
        exit(-1);
    }
    return p;
}

// Takes a const pointer so that callers can release const strings without a cast. Null is allowed
// and does nothing.
void lib_free(const void *block)
{
    free(const_cast<void *>(block));
}

// A null text ends the process just as exhaustion does, so callers with an optional string must
// test it first.
char *lib_stralloc(const char *text)
{
    if (text == nullptr) {
        exit(-1);
    }
    size_t n = strlen(text) + 1;
    char *p = static_cast<char *>(malloc(n));
    if (p == nullptr) {
        exit(-1);
    }
    memcpy(p, text, n);
    return p;
}

void lib_debug_check(void)
{
}

namespace {

enum : unsigned {
    F_LEFT = 1,
    F_PLUS = 2,
    F_SPACE = 4,
    F_SPECIAL = 8,
    F_ZERO = 16,
    F_SIGNED = 32,
    F_UPPER = 64,
};

// Output buffer that starts small and doubles, as the formatter's callers expect short texts.
struct out_buffer {
    char *data = nullptr;
    size_t used = 0;
    size_t capacity = 0;

    out_buffer()
    {
        capacity = 10;
        data = static_cast<char *>(lib_malloc(capacity));
    }

    // One byte is kept free for the terminator that finish writes. At capacity 10, nine characters
    // fit, and the tenth doubles the buffer to 20 before it is stored.
    void put(char c)
    {
        if (used + 1 >= capacity) {
            capacity *= 2;
            data = static_cast<char *>(lib_realloc(data, capacity));
        }
        data[used++] = c;
    }

    // A count of zero or less writes nothing, so callers can pass width minus length without
    // checking whether the text is already wider.
    void fill(char c, long n)
    {
        while (n-- > 0) {
            put(c);
        }
    }

    // Terminates the text, trims the block to its exact size and gives it to the caller. The
    // structure has no destructor, so a buffer that is not finished would not be released.
    char *finish()
    {
        data[used] = '\0';
        return static_cast<char *>(lib_realloc(data, used + 1));
    }
};

// Width is reduced by sign, prefix and digits, and the rest is padding. For "%+05d" and 42, the
// sign leaves 4 and the two digits leave 2, so the output is "+", "00", "42".
void put_number(out_buffer &out, unsigned long long magnitude, bool negative, unsigned base,
                long width, long precision, unsigned flags)
{
    const char *digits = (flags & F_UPPER) ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits are collected here in reverse, lowest first. A 64-bit value needs at most 22 of them,
    // in octal.
    char tmp[72];
    int n = 0;

    // Left alignment overrides zero padding, since zeros after the digits would change the number.
    if (flags & F_LEFT) {
        flags &= ~F_ZERO;
    }

    char sign = 0;
    if (flags & F_SIGNED) {
        if (negative) {
            sign = '-';
        } else if (flags & F_PLUS) {
            sign = '+';
        } else if (flags & F_SPACE) {
            sign = ' ';
        }
    }
    if (sign) {
        width--;
    }
    if (flags & F_SPECIAL) {
        width -= (base == 16) ? 2 : (base == 8) ? 1 : 0;
    }

    // The loop below yields no digit for zero, so one is put in by hand.
    if (magnitude == 0) {
        tmp[n++] = '0';
    }
    while (magnitude != 0) {
        tmp[n++] = digits[magnitude % base];
        magnitude /= base;
    }
    // From here precision is at least the digit count, and the difference is the number of leading
    // zeros: "%.5d" with 42 writes three.
    if (n > precision) {
        precision = n;
    }
    width -= precision;

    // Padding goes in one of three places: spaces before the sign, zeros between prefix and
    // digits, or spaces at the end. Whichever comes first sets width to 0, so the later ones add
    // nothing.
    if (!(flags & (F_LEFT | F_ZERO))) {
        out.fill(' ', width);
        width = 0;
    }
    if (sign) {
        out.put(sign);
    }
    if (flags & F_SPECIAL) {
        if (base == 8) {
            out.put('0');
        } else if (base == 16) {
            out.put('0');
            out.put((flags & F_UPPER) ? 'X' : 'x');
        }
    }
    if (flags & F_ZERO) {
        out.fill('0', width);
        width = 0;
    }
    out.fill('0', precision - n);
    while (n > 0) {
        out.put(tmp[--n]);
    }
    out.fill(' ', width);
}

} // namespace

// Works on a copy of the argument list, so the caller's own list is not advanced. Each conversion
// is read in fixed order: flags, width, precision, length, then the letter. The letter either
// writes directly and continues, or sets base and flags for the integer code at the end of the
// loop.
char *lib_mvsprintf(const char *format, va_list args)
{
    out_buffer out;
    va_list ap;
    va_copy(ap, args);

    for (const char *f = format; *f != '\0'; f++) {
        if (*f != '%') {
            out.put(*f);
            continue;
        }
        unsigned flags = 0;
        for (;;) {
            char c = *++f;
            if (c == '-') {
                flags |= F_LEFT;
            } else if (c == '+') {
                flags |= F_PLUS;
            } else if (c == ' ') {
                flags |= F_SPACE;
            } else if (c == '#') {
                flags |= F_SPECIAL;
            } else if (c == '0') {
                flags |= F_ZERO;
            } else {
                break;
            }
        }

        // Minus one means no width was given, which the "p" conversion has to tell from a width of
        // 0.
        long width = -1;
        if (*f >= '0' && *f <= '9') {
            width = 0;
            while (*f >= '0' && *f <= '9') {
                width = width * 10 + (*f++ - '0');
            }
        } else if (*f == '*') {
            f++;
            width = va_arg(ap, int);
            // A negative width argument means left alignment: -6 acts as "-" with width 6.
            if (width < 0) {
                width = -width;
                flags |= F_LEFT;
            }
        }

        long precision = -1;
        if (*f == '.') {
            f++;
            precision = 0;
            if (*f >= '0' && *f <= '9') {
                while (*f >= '0' && *f <= '9') {
                    precision = precision * 10 + (*f++ - '0');
                }
            } else if (*f == '*') {
                f++;
                precision = va_arg(ap, int);
            }
            if (precision < 0) {
                precision = 0;
            }
        }

        // "l" is read as a long: on this 64-bit host it is wider than an int. "ll" and "z" are
        // read at their own width, so that a format the compiler accepted prints what it says.
        char length = 0;
        if (*f == 'h' || *f == 'L' || *f == 'z') {
            length = *f++;
        } else if (*f == 'l') {
            length = *f++;
            if (*f == 'l') {
                // "q" is an internal mark for "ll", so that one character is enough to choose the
                // argument type below.
                length = 'q';
                f++;
            }
        }

        unsigned base = 10;
        switch (*f) {
        case 'c': {
            char c = static_cast<char>(va_arg(ap, int));
            if (!(flags & F_LEFT)) {
                out.fill(' ', width - 1);
            }
            out.put(c);
            if (flags & F_LEFT) {
                out.fill(' ', width - 1);
            }
            continue;
        }
        case 's': {
            const char *s = va_arg(ap, const char *);
            if (s == nullptr) {
                s = "<NULL>";
            }
            // With a precision, no more than that many bytes are examined, so the string then
            // needs no terminator within reach.
            long len = static_cast<long>(precision < 0 ? strlen(s) : strnlen(s, static_cast<size_t>(precision)));
            if (!(flags & F_LEFT)) {
                out.fill(' ', width - len);
            }
            for (long i = 0; i < len; i++) {
                out.put(s[i]);
            }
            if (flags & F_LEFT) {
                out.fill(' ', width - len);
            }
            continue;
        }
        case 'p': {
            const void *p = va_arg(ap, const void *);
            // Without a width, pointers are padded with zeros to two digits per byte, 16 on a
            // 64-bit host. The "0x" prefix is never written.
            if (width < 0) {
                width = 2 * static_cast<long>(sizeof(void *));
                flags |= F_ZERO;
            }
            put_number(out, reinterpret_cast<uintptr_t>(p), false, 16, width, precision, flags & ~F_SPECIAL);
            continue;
        }
        case '%':
            out.put('%');
            continue;
        case 'o':
            base = 8;
            break;
        case 'X':
            flags |= F_UPPER;
            [[fallthrough]];
        case 'x':
            base = 16;
            break;
        case 'd':
        case 'i':
            flags |= F_SIGNED;
            break;
        case 'u':
            break;
        default:
            // Unknown conversions (floating point among them) are copied through.
            out.put('%');
            // The format ended inside a conversion. Stepping back lets the loop's increment land
            // on the terminator again instead of running past it.
            if (*f == '\0') {
                f--;
            } else {
                out.put(*f);
            }
            continue;
        }
        if (base != 8 && base != 16) {
            flags &= ~F_SPECIAL;
        }

        unsigned long long magnitude;
        bool negative = false;
        if (flags & F_SIGNED) {
            long long v;
            switch (length) {
            // Short arguments arrive promoted to int and are cut back here, so 65537 prints as 1
            // with "%hd".
            case 'h': v = static_cast<short>(va_arg(ap, int)); break;
            case 'l': case 'L': v = va_arg(ap, long); break;
            case 'q': v = va_arg(ap, long long); break;
            case 'z': v = static_cast<long long>(va_arg(ap, size_t)); break;
            default: v = va_arg(ap, int); break;
            }
            negative = v < 0;
            // Negating in unsigned arithmetic also works for the lowest long long, whose positive
            // value does not fit the signed type.
            magnitude = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        } else {
            switch (length) {
            case 'h': magnitude = static_cast<unsigned short>(va_arg(ap, unsigned int)); break;
            case 'l': case 'L': magnitude = va_arg(ap, unsigned long); break;
            case 'q': magnitude = va_arg(ap, unsigned long long); break;
            case 'z': magnitude = va_arg(ap, size_t); break;
            default: magnitude = va_arg(ap, unsigned int); break;
            }
        }
        put_number(out, magnitude, negative, base, width, precision, flags);
    }
    va_end(ap);
    return out.finish();
}

char *lib_msprintf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *s = lib_mvsprintf(format, ap);
    va_end(ap);
    return s;
}
