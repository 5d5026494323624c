/*
 * Handles the text side of Commodore DOS: it words error codes and file types, splits the name
 * given to an open into drive, name, type and access mode, and matches names against wildcards.
 * Nothing is kept between calls; the lookups read constant tables, and the parser writes its
 * results into the caller's structure. Directory names are compared as fixed-length fields padded
 * with a fill byte, the form that the slot function builds. Name buffers made here are allocated
 * and pass to the caller.
 */
#include "storage/cbmdos.h"

#include <cstring>

#include "frame/lib.h"

namespace {

struct cbmdos_errortext_s {
    unsigned int nr;
    const char *text;
};

// Ends with code 255; codes missing here are unknown.
const cbmdos_errortext_s floppy_error_messages[] = {
    {0, " OK"},
    {1, "FILES SCRATCHED"},
    {2, "SELECTED PARTITION"},
    {3, "UNIMPLEMENTED"},
    {20, "READ ERROR"},
    {21, "READ ERROR"},
    {22, "READ ERROR"},
    {23, "READ ERROR"},
    {24, "READ ERROR"},
    {25, "WRITE ERROR"},
    {26, "WRITE PROTECT ON"},
    {27, "READ ERROR"},
    {28, "WRITE ERROR"},
    {29, "DISK ID MISMATCH"},
    {30, "SYNTAX ERROR"},
    {31, "SYNTAX ERROR"},
    {32, "SYNTAX ERROR"},
    {33, "SYNTAX ERROR"},
    {34, "SYNTAX ERROR"},
    {39, "SYNTAX ERROR"},
    {50, "RECORD NOT RESENT"},
    {51, "OVERFLOW IN RECORD"},
    {52, "FILE TOO LARGE"},
    {60, "WRITE FILE OPEN"},
    {61, "FILE NOT OPEN"},
    {62, "FILE NOT FOUND"},
    {63, "FILE EXISTS"},
    {64, "FILE TYPE MISMATCH"},
    {65, "NO BLOCK"},
    {66, "ILLEGAL TRACK OR SECTOR"},
    {67, "ILLEGAL SYSTEM T OR S"},
    {70, "NO CHANNEL"},
    {72, "DISK FULL"},
    {73, "VIRTUAL DRIVE EMULATION V2.2"},
    {74, "DRIVE NOT READY"},
    {77, "SELECTED PARTITION ILLEGAL"},
    {80, "DIRECTORY NOT EMPTY"},
    {81, "PERMISSION DENIED"},
    {255, nullptr},
};

// The position is the file type number, so the order must stay: 2 gives "PRG".
const char *const cbmdos_ft[] = {"DEL", "SEQ", "PRG", "USR", "REL", "CBM"};

bool is_drive_digit(BYTE c)
{
    return c == '0' || c == '1';
}

}  // namespace

const char *cbmdos_errortext(unsigned int code)
{
    // The search stops at the end mark, so code 255 itself also gets the unknown text.
    for (const cbmdos_errortext_s *e = floppy_error_messages; e->nr != 255; e++) {
        if (e->nr == code) {
            return e->text;
        }
    }
    return "UNKNOWN ERROR NUMBER";
}

const char *cbmdos_filetype_get(unsigned int filetype)
{
    // Types from 6 up have no name and give null, which callers must expect.
    return filetype < sizeof cbmdos_ft / sizeof cbmdos_ft[0] ? cbmdos_ft[filetype] : nullptr;
}

int cbmdos_parse_wildcard_check(const char *name, unsigned int len)
{
    for (unsigned int i = 0; i < len; i++) {
        if (name[i] == '*' || name[i] == '?') {
            return 1;
        }
    }
    return 0;
}

// Returns 1 on a match. Both arguments must be readable for the full slot length unless the
// comparison ends sooner, as no zero byte is looked for.
int cbmdos_parse_wildcard_compare(const BYTE *pattern, const BYTE *name)
{
    for (unsigned int i = 0; i < CBMDOS_SLOT_NAME_LENGTH; i++) {
        // The star accepts whatever is left, even nothing: "AB*" matches both "AB" and "ABCD".
        // Pattern characters after it are ignored.
        if (pattern[i] == '*') {
            return 1;
        }
        // The question mark also accepts the fill byte, so "A?" matches the one-letter name "A".
        if (pattern[i] == '?') {
            continue;
        }
        if (pattern[i] != name[i]) {
            return 0;
        }
        // Both bytes are equal here, so a fill byte means that both names end together.
        if (pattern[i] == CBMDOS_NAME_FILL) {
            return 1;
        }
    }
    return 1;
}

// Fills the structure from cmd, cmdlength and secondary. Once the name buffer is allocated, it is
// the caller's to free, even when a bad option makes the call return an error.
unsigned int cbmdos_command_parse(cbmdos_cmd_parse_t *p)
{
    p->readmode = p->secondary == 1 ? CBMDOS_FAM_WRITE : CBMDOS_FAM_READ;
    p->parsecmd = nullptr;
    if (p->cmd == nullptr || p->cmdlength == 0) {
        return CBMDOS_IPE_NO_NAME;
    }
    const BYTE *c = p->cmd;
    const unsigned int n = p->cmdlength;

    unsigned int pos = 0;
    // A directory request may carry a drive digit and a colon, both optional: "$0:AB*" gives drive
    // 0 and the name "AB*", while "$" alone gives an empty name.
    if (c[0] == '$') {
        pos = 1;
        if (n > 1) {
            if (is_drive_digit(c[1])) {
                p->drive = c[1] - '0';
                pos = 2;
            }
            if (pos < n && c[pos] == ':') {
                pos++;
            }
        }
    } else {
        const BYTE *colon = static_cast<const BYTE *>(memchr(c, ':', n));
        if (colon != nullptr) {
            unsigned int k = (unsigned int)(colon - c);
            // Only the digit right before the colon counts, so "@0:NAME" selects drive 0 and skips
            // the "@". Without a digit, drive keeps the value the caller put there.
            if (k > 0 && is_drive_digit(c[k - 1])) {
                p->drive = c[k - 1] - '0';
            }
            pos = k + 1;
        }
    }

    unsigned int end = pos;
    while (end < n && c[end] != ',') {
        end++;
    }
    // The buffer is zeroed and longer than the name, so the copy below is always terminated.
    p->parsecmd = static_cast<char *>(lib_calloc(n - pos + 2, 1));
    memcpy(p->parsecmd, c + pos, end - pos);
    p->parselength = end - pos;

    p->filetype = 0;
    unsigned int q = end;
    // Only the first letter of an option matters; the rest up to the next comma is skipped, so
    // ",SEQ,WRITE" works like ",S,W".
    while (q < n) {
        // c[q] is the comma before an option.
        q++;
        if (q >= n) {
            return CBMDOS_IPE_INVAL;
        }
        switch (c[q]) {
        case 'A':
            p->readmode = CBMDOS_FAM_APPEND;
            break;
        case 'L':
            p->filetype = CBMDOS_FT_REL;
            if (q + 1 < n && c[q + 1] == ',') {
                // The length byte must be there: a name ending in ",L," is a trailing comma.
                if (q + 2 >= n) {
                    return CBMDOS_IPE_INVAL;
                }
                unsigned int rl = c[q + 2];
                if (rl < 2 || rl > 254) {
                    return CBMDOS_IPE_OVERFLOW;
                }
                p->recordlength = rl;
                // This steps onto the length byte, and the scan below starts after it. A record
                // length of 44, which is the code of a comma, is therefore not taken for a
                // separator.
                q += 2;
            }
            break;
        case 'P':
            p->filetype = CBMDOS_FT_PRG;
            break;
        case 'R':
            p->readmode = CBMDOS_FAM_READ;
            break;
        case 'S':
            p->filetype = CBMDOS_FT_SEQ;
            break;
        case 'U':
            p->filetype = CBMDOS_FT_USR;
            break;
        case 'W':
            p->readmode = CBMDOS_FAM_WRITE;
            break;
        default:
            // Unknown letters are ignored unless append mode was chosen before them.
            if (p->readmode == CBMDOS_FAM_APPEND) {
                return CBMDOS_IPE_INVAL;
            }
            break;
        }
        q++;
        while (q < n && c[q] != ',') {
            q++;
        }
    }

    // Channels 0 and 1 are load and save, so their direction overrides any mode option: "X,P,W" on
    // channel 0 still reads.
    if (p->secondary == 0) {
        p->readmode = CBMDOS_FAM_READ;
    } else if (p->secondary == 1) {
        p->readmode = CBMDOS_FAM_WRITE;
    }
    // A write needs a type even if none was named: program on channels 0 and 1, sequential on the
    // others. A read keeps 0.
    if (p->readmode == CBMDOS_FAM_WRITE && p->filetype == 0) {
        p->filetype = p->secondary < 2 ? CBMDOS_FT_PRG : CBMDOS_FT_SEQ;
    }
    return CBMDOS_IPE_OK;
}

BYTE *cbmdos_dir_slot_create(const char *name, unsigned int len)
{
    // Longer names are cut to the slot. A name of full length leaves no fill byte, and the slot
    // has no terminating zero.
    if (len > CBMDOS_SLOT_NAME_LENGTH) {
        len = CBMDOS_SLOT_NAME_LENGTH;
    }
    BYTE *slot = static_cast<BYTE *>(lib_malloc(CBMDOS_SLOT_NAME_LENGTH));
    memset(slot, CBMDOS_NAME_FILL, CBMDOS_SLOT_NAME_LENGTH);
    memcpy(slot, name, len);
    return slot;
}
