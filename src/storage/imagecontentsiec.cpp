// A real drive's directory: the "$" stream is a BASIC program whose lines are the header, one
// line per file and the blocks-free line.

#include <cstring>

#include "c64/c64fanout.h"
#include "frame/lib.h"
#include "storage/imagecontents.h"

namespace {

// Limit on the bytes between a name's closing quote and the zero that ends its line; the 41st such
// byte makes parse_line end the listing.
constexpr size_t max_rest_of_line = 40;

// Bounds-checked cursor over a buffer it does not own. At the end get returns false and leaves b
// as it was.
struct stream {
    const BYTE *data;
    size_t length;
    size_t pos = 0;

    bool get(BYTE &b)
    {
        if (pos >= length) {
            return false;
        }
        b = data[pos++];
        return true;
    }
};

// One line after its link: false when the listing ends here.
bool parse_line(stream &s, image_contents_t *contents, bool &header_seen)
{
    BYTE lo, hi, c;
    if (!s.get(lo) || !s.get(hi)) {
        return false;
    }
    // Low byte first: 0x90 0x01 gives 144 + 256 = 400, a file's size in blocks or the blocks-free
    // count.
    const int number = lo | (hi << 8);
    do {
        if (!s.get(c)) {
            return false;
        }
        if (c == 0) {
            contents->blocks_free = number;
            return false;
        }
    } while (c != '"');

    BYTE name[IMAGE_CONTENTS_NAME_LEN + 1] = {};
    size_t len = 0;
    for (;;) {
        if (!s.get(c)) {
            return false;
        }
        if (c == '"') {
            break;
        }
        // The array is one byte longer than this limit and starts zeroed, so an accepted name
        // always ends in a zero.
        if (len == IMAGE_CONTENTS_NAME_LEN) {
            return false;
        }
        name[len++] = c;
    }
    size_t rest = 0;
    for (;;) {
        if (!s.get(c)) {
            return false;
        }
        if (c == 0) {
            break;
        }
        if (++rest > max_rest_of_line) {
            return false;
        }
    }
    // The first quoted line names the disk and its number is dropped; each later one adds a file
    // entry.
    if (!header_seen) {
        memcpy(contents->name, name, sizeof name);
        header_seen = true;
    } else {
        image_contents_file_list_t *entry = image_contents_file_add(contents);
        memcpy(entry->name, name, sizeof name);
        entry->size = number;
    }
    return true;
}

} // namespace

image_contents_t *diskcontents_iec_parse(const BYTE *buffer, size_t length)
{
    if (buffer == nullptr || length == 0) {
        return nullptr;
    }
    image_contents_t *contents = image_contents_new();
    stream s{ buffer, length };
    BYTE b;
    // Skips the two-byte load address. A stream that ends here gives empty contents, whereas an
    // empty buffer gives null.
    if (!s.get(b) || !s.get(b)) {
        return contents;
    }
    bool header_seen = false;
    for (;;) {
        BYTE lo, hi;
        // The link is tested only for zero, the end of the program. Lines are told apart by their
        // closing zero bytes, so its address does not matter.
        if (!s.get(lo) || !s.get(hi) || (lo == 0 && hi == 0)) {
            break;
        }
        if (!parse_line(s, contents, header_seen)) {
            break;
        }
    }
    return contents;
}

image_contents_t *diskcontents_iec_read(unsigned int unit)
{
    BYTE *buffer = nullptr;
    const int length = serial_iec_lib_directory(unit, "$", &buffer);
    image_contents_t *contents = length > 0 ? diskcontents_iec_parse(buffer, static_cast<size_t>(length)) : nullptr;
    lib_free(buffer);
    return contents;
}
