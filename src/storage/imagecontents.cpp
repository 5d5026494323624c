/*
 * Builds a directory record in memory and turns it into listing text, either as single strings or
 * as a linked list of screen-code lines. A source creates the record, fills in name and ID and
 * appends files in listing order; the tape reader at the end does this from a tape image. The
 * formatters leave the record unchanged, but the lookup by number frees it. Strings, records and
 * line lists are heap memory that passes to the caller, and the record and the line list each have
 * their own destroy function.
 */
#include "storage/imagecontents.h"

#include <cstring>
#include <string>

#include "frame/charset.h"
#include "frame/lib.h"
#include "storage/tapeimage.h"

namespace {

constexpr BYTE name_pad = 0xa0;

// The copy ends at the first zero byte, so callers have to keep zeros out of the text. Conversion
// happens in place, and the caller frees the result.
char *finish_text(const std::string &text, unsigned int convert)
{
    char *out = lib_stralloc(text.c_str());
    if (convert) {
        charset_petconvstring(reinterpret_cast<BYTE *>(out), CHARSET_PETSCII_TO_ASCII);
    }
    return out;
}

// Here tail is the address of the null link at the end of the list. The zeroed node ends the list
// again, and the caller moves tail on to its next field.
void append_line(image_contents_screencode_t **tail, const std::string &text)
{
    auto *line = static_cast<image_contents_screencode_t *>(lib_calloc(1, sizeof(image_contents_screencode_t)));
    charset_petcii_to_screencode_line(reinterpret_cast<const BYTE *>(text.c_str()), &line->line, &line->length);
    *tail = line;
}

std::string header_text(const image_contents_t *contents)
{
    return std::string("0 \"") + reinterpret_cast<const char *>(contents->name) + "\" "
           + reinterpret_cast<const char *>(contents->id);
}

} // namespace

image_contents_t *image_contents_new(void)
{
    auto *contents = static_cast<image_contents_t *>(lib_calloc(1, sizeof(image_contents_t)));
    // Zero is a real count for a full disk, so -1 marks a missing one and suppresses the last
    // listing line.
    contents->blocks_free = -1;
    return contents;
}

void image_contents_destroy(image_contents_t *contents)
{
    if (contents == nullptr) {
        return;
    }
    image_contents_file_list_t *p = contents->file_list;
    while (p != nullptr) {
        image_contents_file_list_t *next = p->next;
        lib_free(p);
        p = next;
    }
    lib_free(contents);
}

// The entry comes back zeroed for the caller to fill, but it belongs to contents and is freed with
// it.
image_contents_file_list_t *image_contents_file_add(image_contents_t *contents)
{
    auto *entry = static_cast<image_contents_file_list_t *>(lib_calloc(1, sizeof(image_contents_file_list_t)));
    if (contents->file_list == nullptr) {
        contents->file_list = entry;
        return entry;
    }
    image_contents_file_list_t *last = contents->file_list;
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = entry;
    entry->prev = last;
    return entry;
}

char *image_contents_to_string(const image_contents_t *contents, unsigned int convert)
{
    return finish_text(header_text(contents), convert);
}

char *image_contents_file_to_string(const image_contents_file_list_t *entry, unsigned int convert)
{
    std::string field = "\"";
    bool padded = false;
    for (unsigned int i = 0; i < IMAGE_CONTENTS_NAME_LEN; i++) {
        const BYTE c = entry->name[i];
        // The first pad becomes the closing quote and later pads become spaces, while characters
        // behind a pad are still shown. With the quote or space added after the loop the field is
        // always 18 wide: "AB" and 14 pads give 4 characters and 14 spaces.
        if (c == name_pad) {
            field += padded ? ' ' : '"';
            padded = true;
        } else if (c == 0) {
            field += '?';
        } else {
            field += static_cast<char>(c);
        }
    }
    field += padded ? ' ' : '"';
    char size[16];
    snprintf(size, sizeof size, "%-5d", entry->size);
    return finish_text(std::string(size) + " " + field + " " + reinterpret_cast<const char *>(entry->type), convert);
}

char *image_contents_filename_by_number(image_contents_t *contents, unsigned int file_index)
{
    if (contents == nullptr) {
        return nullptr;
    }
    char *name = nullptr;
    if (file_index >= 1) {
        image_contents_file_list_t *p = contents->file_list;
        for (unsigned int i = 1; p != nullptr && i < file_index; i++) {
            p = p->next;
        }
        if (p != nullptr) {
            // The name is copied because the record holding it is destroyed below; an index of 0
            // or past the end gives null.
            name = lib_stralloc(reinterpret_cast<const char *>(p->name));
        }
    }
    image_contents_destroy(contents);
    return name;
}

image_contents_screencode_t *image_contents_screen_lines(const image_contents_t *contents)
{
    image_contents_screencode_t *first = nullptr;
    image_contents_screencode_t **tail = &first;
    append_line(tail, header_text(contents));
    tail = &(*tail)->next;
    if (contents->file_list == nullptr) {
        append_line(tail, "(eMPTY IMAGE.)");
        tail = &(*tail)->next;
    }
    for (const image_contents_file_list_t *p = contents->file_list; p != nullptr; p = p->next) {
        char size[16];
        snprintf(size, sizeof size, "%-5d", p->size);
        std::string line = std::string(size) + " \"" + std::string(18, ' ');
        // With a size of up to five digits the line is 5 + 2 + 18 = 25 long, so the name starts at
        // 7. A full name has its quote at 23 and the type at 25; a first pad at index 2 moves the
        // quote to 9, over that pad.
        const size_t name_at = line.size() - 18;
        size_t quote = name_at + IMAGE_CONTENTS_NAME_LEN;
        for (unsigned int i = 0; i < IMAGE_CONTENTS_NAME_LEN && p->name[i] != 0; i++) {
            line[name_at + i] = static_cast<char>(p->name[i]);
        }
        for (unsigned int i = 0; i < IMAGE_CONTENTS_NAME_LEN; i++) {
            if (p->name[i] == name_pad) {
                quote = name_at + i;
                break;
            }
        }
        line[quote] = '"';
        line += reinterpret_cast<const char *>(p->type);
        append_line(tail, line);
        tail = &(*tail)->next;
    }
    if (contents->blocks_free >= 0) {
        append_line(tail, std::to_string(contents->blocks_free) + " BLOCKS FREE.");
    }
    return first;
}

void image_contents_screen_lines_destroy(image_contents_screencode_t *lines)
{
    while (lines != nullptr) {
        image_contents_screencode_t *next = lines->next;
        lib_free(lines->line);
        lib_free(lines);
        lines = next;
    }
}

image_contents_t *tapecontents_read(const char *file_name)
{
    tape_image_t *tape = tape_internal_open_tape_image(file_name, 1);
    if (tape == nullptr) {
        return nullptr;
    }
    image_contents_t *contents = image_contents_new();
    tape_get_header(tape, contents);
    // Records of type 0 are passed over; a negative result ends the list.
    while (tape_seek_to_next_file(tape, 0) >= 0) {
        const tape_file_record_t *rec = tape_get_current_file_record(tape);
        if (rec->type == 0) {
            continue;
        }
        image_contents_file_list_t *entry = image_contents_file_add(contents);
        memcpy(entry->name, rec->name, IMAGE_CONTENTS_NAME_LEN);
        entry->name[IMAGE_CONTENTS_NAME_LEN] = 0;
        const bool data_file = rec->type == 4;
        // One character and four more fill the five places of type and leave room for the
        // terminator.
        snprintf(reinterpret_cast<char *>(entry->type), sizeof entry->type, "%c%s",
                 rec->encoding == TAPE_ENCODING_TURBOTAPE ? 'T' : ' ', data_file ? "SEQ " : "PRG ");
        // Blocks hold 254 data bytes: 0x0801 to 0x1000 is 2047 bytes, 2047 / 254 is 8, and the
        // part block makes 9.
        entry->size = data_file ? 0 : (static_cast<int>(rec->end_addr) - static_cast<int>(rec->start_addr)) / 254 + 1;
    }
    tape_internal_close_tape_image(tape);
    return contents;
}
