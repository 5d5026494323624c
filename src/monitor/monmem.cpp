// Memory access of the monitor, range completion, the memory displays and the memory commands.
#include "monitor/monmem.h"

#include <string>
#include <vector>

#include "c64/c64mem.h"
#include "frame/charset.h"
#include "frame/lib.h"
#include "monitor/mondata.h"
#include "monitor/monops.h"
#include "ui/uimon.h"

namespace {

// Without a console (commands of -moncommands before the first activation), the SDL console's.
constexpr int DEFAULT_COLUMNS = 40;
// These two sizes decide how much a display shows when no end is given: 40 by 25 gives nine
// hexadecimal lines of four bytes.
constexpr int DEFAULT_ROWS = 25;

// Gives null for a number outside the real memspaces as well as for a memspace without an
// interface, so callers need one test for both.
monitor_interface_t *interface_of(int mem)
{
    return mem >= FIRST_SPACE && mem <= LAST_SPACE ? mon_interfaces[mem] : nullptr;
}

int resolve(int mem)
{
    return mem == e_default_space ? default_memspace : mem;
}

char printable(BYTE c)
{
    return c >= 32 && c < 127 ? (char)c : '.';
}

}  // namespace

// Rejects just the drive memspaces that have no interface. Other numbers pass, and interface_of
// sorts them out afterwards.
bool check_drive_emu_level_ok(int mem)
{
    if (mem >= e_disk8_space && mem <= e_disk11_space && mon_interfaces[mem] == nullptr) {
        mon_out("True drive emulation not supported for this machine.\n");
        return false;
    }
    return true;
}

// Reads through the bank currently selected for the memspace, so the same address can give
// different bytes after a bank change. Without an interface the result is 0, which a caller cannot
// tell from a real zero byte.
BYTE mon_get_mem_val(int mem, WORD addr)
{
    mem = resolve(mem);
    if (!check_drive_emu_level_ok(mem)) {
        return 0;
    }
    monitor_interface_t *mi = interface_of(mem);
    if (mi == nullptr || mi->mem_bank_read == nullptr) {
        return 0;
    }
    // Peeking avoids the side effects a read can have on I/O registers. It is used while sidefx is
    // off; an interface without a peek function falls back to the real read.
    if (!sidefx && mi->mem_bank_peek != nullptr) {
        return mi->mem_bank_peek(mi->current_bank, addr, mi->context);
    }
    return mi->mem_bank_read(mi->current_bank, addr, mi->context);
}

// Writes go to the selected bank whatever sidefx says, and are dropped silently when the interface
// has no write function.
void mon_set_mem_val(int mem, WORD addr, BYTE val)
{
    mem = resolve(mem);
    if (!check_drive_emu_level_ok(mem)) {
        return;
    }
    monitor_interface_t *mi = interface_of(mem);
    if (mi != nullptr && mi->mem_bank_write != nullptr) {
        mi->mem_bank_write(mi->current_bank, addr, val, mi->context);
    }
}

// An end without a memspace of its own goes with the start.
long mon_evaluate_address_range(MON_ADDR *start_addr, MON_ADDR *end_addr, bool must_be_range, WORD default_len)
{
    MON_ADDR start = *start_addr;
    MON_ADDR end = *end_addr;
    if (!mon_is_valid_addr(start)) {
        if (must_be_range) {
            return -1;
        }
        // A missing start continues at the dot address, where the last display in the default
        // memspace stopped.
        start = dot_addr[default_memspace];
    }
    if (!mon_is_valid_addr(end)) {
        mon_evaluate_default_addr(&start);
        *start_addr = start;
        *end_addr = new_addr(addr_memspace(start), addr_location(start) + default_len);
        return default_len;
    }
    mon_evaluate_default_addr(&start);
    if (addr_memspace(end) == e_default_space) {
        end = new_addr(addr_memspace(start), addr_location(end));
    }
    // When a strict range is not demanded, the start's memspace wins and the end keeps just its
    // 16-bit location.
    if (addr_memspace(start) != addr_memspace(end)) {
        if (must_be_range) {
            return -1;
        }
        end = new_addr(addr_memspace(start), addr_location(end));
    }
    *start_addr = start;
    *end_addr = end;
    long s = addr_location(start);
    long e = addr_location(end);
    return e >= s ? e - s + 1 : e - s + 0x10000;
}

// Radix 0 shows text, 40 characters a line; the others follow the numbering of default_radix. The
// dot address is left after the last line, so a repeated command without addresses carries on from
// there.
void mon_memory_display(int radix, MON_ADDR start_addr, MON_ADDR end_addr, int screen_codes)
{
    int columns = console_log != nullptr ? console_log->console_xres : DEFAULT_COLUMNS;
    int rows = console_log != nullptr ? console_log->console_yres : DEFAULT_ROWS;
    int items = 40;
    long default_len = 128;
    if (radix != 0) {
        switch (radix) {
        case 1:
            // Four bytes take 17 columns: a gap, four times three for the digits, and four
            // characters of text. With 80 columns, 68 * 4 / 17 gives 16 bytes a line; with 40 it
            // gives 6, cut to 4 below.
            items = (columns - 12) * 4 / 17;
            break;
        case 4:
            // A byte takes ten columns here, eight digits, a space and its text character; decimal
            // and octal take five.
            items = (columns - 12) / 10;
            break;
        default:
            items = (columns - 12) / 5;
            break;
        }
        // At least four a line: a narrow console would otherwise show nothing for ever.
        items -= items % 4;
        if (items < 4) {
            items = 4;
        }
        // Half the console's height, after six rows are set aside, but at least one line so that
        // the default length is never zero.
        int line_count = (rows - 6) / 2;
        default_len = (long)items * (line_count > 0 ? line_count : 1);
    }
    long len = mon_evaluate_address_range(&start_addr, &end_addr, false, (WORD)default_len);
    if (len <= 0) {
        return;
    }
    mon_memspace_t mem = addr_memspace(start_addr);
    WORD addr = addr_location(start_addr);
    long shown = 0;
    while (shown < len && !mon_stop_output) {
        mon_out("%c%s:%04x ", screen_codes ? '*' : '>', mon_memspace_string(mem), addr);
        // Text lines are always printed full, so the default 128 bytes come out as four lines, 160
        // characters.
        if (radix == 0) {
            for (int i = 0; i < 40; i++) {
                BYTE c = mon_get_mem_val(mem, (WORD)(addr + i));
                if (screen_codes) {
                    c = charset_screencode_to_petcii(c);
                }
                mon_out("%c", charset_p_toascii(c, 1));
            }
            mon_out("\n");
        } else {
            std::string text;
            for (int i = 0; i < items; i++) {
                // The last line may run past the range. Those places are filled with blanks of the
                // same width and memory is not read for them, which keeps the text column aligned.
                bool inside = shown + i < len;
                BYTE v = inside ? mon_get_mem_val(mem, (WORD)(addr + i)) : 0;
                if (inside) {
                    text += printable(v);
                }
                switch (radix) {
                case 1:
                    // items is a multiple of four, so shown is too, and the groups fall at the
                    // same columns on each line.
                    if ((shown + i) % 4 == 0) {
                        mon_out(" ");
                    }
                    inside ? mon_out("%02x ", v) : mon_out("   ");
                    break;
                case 2:
                    inside ? mon_out("%3d ", v) : mon_out("    ");
                    break;
                case 3:
                    inside ? mon_out("%03o ", v) : mon_out("    ");
                    break;
                default:
                    if (inside) {
                        mon_print_bin(v, '1', '0');
                        mon_out(" ");
                    } else {
                        mon_out("         ");
                    }
                    break;
                }
            }
            mon_out("  %s\n", text.c_str());
        }
        int step = radix == 0 ? 40 : items;
        addr = (WORD)(addr + step);
        shown += step;
    }
    dot_addr[mem] = new_addr(mem, addr);
}

// x and y are a size in pixels, eight to a byte: 24 by 21 takes three bytes a row and 63 bytes in
// all, the default length. Longer ranges repeat the shape with a blank line after each.
void mon_memory_display_data(MON_ADDR start_addr, MON_ADDR end_addr, unsigned int x, unsigned int y)
{
    long len = mon_evaluate_address_range(&start_addr, &end_addr, false, (WORD)(x * y / 8));
    if (len <= 0) {
        return;
    }
    mon_memspace_t mem = addr_memspace(start_addr);
    WORD addr = addr_location(start_addr);
    long shown = 0;
    while (shown < len && !mon_stop_output) {
        for (unsigned int row = 0; row < y && shown < len; row++) {
            mon_out(">%s:%04x ", mon_memspace_string(mem), addr);
            for (unsigned int b = 0; b < x / 8; b++) {
                mon_print_bin(mon_get_mem_val(mem, (WORD)(addr + b)), '.', '*');
            }
            mon_out("\n");
            addr = (WORD)(addr + x / 8);
            shown += x / 8;
        }
        mon_out("\n");
    }
    dot_addr[mem] = new_addr(mem, addr);
}

void mon_print_bin(int val, char on, char off)
{
    // The width grows with the value: 0x12 prints 8 digits, 0x123 prints 12 and 0x1234 prints 16.
    int bits = val >= 0x1000 ? 16 : val >= 0x100 ? 12 : 8;
    for (int b = bits - 1; b >= 0; b--) {
        mon_out("%c", (val >> b) & 1 ? on : off);
        // The space goes in after bit 8, so the low byte stands apart: 0x123 prints as "0001
        // 00100011".
        if (b == 8) {
            mon_out(" ");
        }
    }
}

void mon_display_screen(void)
{
    WORD base;
    BYTE rows, columns;
    int bank;
    mem_get_screen_parameter(&base, &rows, &columns, &bank);
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < columns; c++) {
            // Screen memory is read through the bank selected for the computer memspace and holds
            // screen codes, hence the two conversions before printing.
            BYTE v = mon_get_mem_val(e_comp_space, (WORD)(base + r * columns + c));
            mon_out("%c", charset_p_toascii(charset_screencode_to_petcii(v), 1));
        }
        mon_out("\n");
    }
}

// An addr of 0 lists all the entries without details and 1 lists them with details; other values
// pick the entries whose range contains them.
void mon_display_io_regs(MON_ADDR addr)
{
    int mem = default_memspace;
    monitor_interface_t *mi = interface_of(mem);
    if (mi == nullptr || mi->mem_ioreg_list_get == nullptr) {
        mon_out("No I/O regs available\n");
        return;
    }
    // mon_memory_display below reads through current_bank, so the I/O bank has to be selected
    // while the registers are shown. The user's own choice is put back at the end.
    int old_bank = mi->current_bank;
    if (mi->mem_bank_list != nullptr && mi->mem_bank_from_name != nullptr) {
        int io = mi->mem_bank_from_name("io");
        if (io >= 0) {
            mi->current_bank = io;
        }
    } else {
        mi->current_bank = 0;
    }
    mon_ioreg_list_t *list = mi->mem_ioreg_list_get(mi->context);
    if (list == nullptr) {
        mon_out("No I/O regs available\n");
    }
    // The list is one array whose entries say through more whether another follows. It belongs to
    // this function and is freed in one piece after the loop.
    for (int i = 0; list != nullptr; i++) {
        const mon_ioreg_list_t &e = list[i];
        bool details = addr != 0;
        if (addr <= 1 || (e.start <= addr && addr <= e.end)) {
            if (addr == 1 && i > 0) {
                mon_out("\n");
            }
            mon_out("%s:\n", e.name);
            mon_memory_display(1, new_addr(mem, e.start), new_addr(mem, e.end), 0);
            if (details) {
                mon_out("\n");
                if (e.dump == nullptr || e.dump(e.start) < 0) {
                    mon_out("No details available.\n");
                }
            }
        }
        if (!e.more) {
            break;
        }
    }
    lib_free(list);
    mi->current_bank = old_bank;
}

// With a name it selects that bank, and an unknown name leaves the old one in place. A null name
// lists the banks instead.
void mon_bank(int mem, const char *bankname)
{
    mem = resolve(mem);
    monitor_interface_t *mi = interface_of(mem);
    if (mi == nullptr || mi->mem_bank_list == nullptr) {
        mon_out("Banks not available in this memspace\n");
        return;
    }
    if (bankname != nullptr) {
        int b = mi->mem_bank_from_name != nullptr ? mi->mem_bank_from_name(bankname) : -1;
        if (b < 0) {
            mon_out("Unknown bank name `%s'\n", bankname);
            return;
        }
        mi->current_bank = b;
        return;
    }
    mon_out("Available banks (some may be equivalent to others):\n");
    for (const char **p = mi->mem_bank_list(); *p != nullptr; p++) {
        // Compared by number, so names that stand for the same bank are all starred.
        if (mi->mem_bank_from_name != nullptr && mi->mem_bank_from_name(*p) == mi->current_bank) {
            mon_out("*");
        }
        mon_out("%s \t", *p);
    }
    mon_out("\n");
}

void monitor_change_device(int mem)
{
    mon_out("Setting default device to `%s'\n", mon_memspace_long_name(mem));
    // From here on, addresses without a memspace of their own refer to this one.
    default_memspace = mem;
}

// The pattern in data_buf repeats over the range: 01 02 over $1000 to $1004 writes 01 02 01 02 01.
// Without an end address it is written once.
void mon_memory_fill(MON_ADDR start_addr, MON_ADDR end_addr)
{
    long len = mon_evaluate_address_range(&start_addr, &end_addr, false, (WORD)data_buf_len);
    if (len < 0) {
        mon_out("Invalid range.\n");
    } else if (!mon_is_valid_addr(start_addr)) {
        mon_out("Invalid start address\n");
    } else if (data_buf_len > 0) {
        mon_memspace_t mem = addr_memspace(start_addr);
        WORD loc = addr_location(start_addr);
        for (long i = 0; i < len; i++) {
            mon_set_mem_val(mem, (WORD)(loc + i), data_buf[i % data_buf_len]);
        }
    }
    mon_clear_buffer();
}

// Prints the address of each match, overlapping ones included. The range must be at least as long
// as the pattern.
void mon_memory_hunt(MON_ADDR start_addr, MON_ADDR end_addr)
{
    long len = mon_evaluate_address_range(&start_addr, &end_addr, true, 0);
    if (len < 0 || len < (long)data_buf_len || data_buf_len == 0) {
        mon_out("Invalid range.\n");
        mon_clear_buffer();
        return;
    }
    mon_memspace_t mem = addr_memspace(start_addr);
    WORD loc = addr_location(start_addr);
    // The last position tried still has the whole pattern inside the range: 16 bytes and a pattern
    // of three give positions 0 to 13.
    for (long pos = 0; pos + (long)data_buf_len <= len && !mon_stop_output; pos++) {
        bool match = true;
        for (unsigned int i = 0; i < data_buf_len && match; i++) {
            BYTE v = mon_get_mem_val(mem, (WORD)(loc + pos + i));
            // Bits cleared in the mask are ignored in memory, so data_buf has to hold zeros there
            // for a match to be possible.
            match = (v & data_mask_buf[i]) == data_buf[i];
        }
        if (match) {
            mon_out("%04x\n", (WORD)(loc + pos));
        }
    }
    // The pattern buffer is shared between commands, so it is emptied on both ways out; otherwise
    // the next command's data would follow this one's.
    mon_clear_buffer();
}

// The destination needs just its start, since the range gives the length. Both sides wrap within
// 16 bits.
void mon_memory_compare(MON_ADDR start_addr, MON_ADDR end_addr, MON_ADDR dest)
{
    long len = mon_evaluate_address_range(&start_addr, &end_addr, true, 0);
    if (len < 0) {
        mon_out("Invalid range.\n");
        return;
    }
    mon_memspace_t smem = addr_memspace(start_addr);
    mon_memspace_t dmem = mon_evaluate_default_addr(&dest);
    WORD s = addr_location(start_addr);
    WORD d = addr_location(dest);
    for (long i = 0; i < len; i++) {
        BYTE a = mon_get_mem_val(smem, (WORD)(s + i));
        BYTE b = mon_get_mem_val(dmem, (WORD)(d + i));
        if (a != b) {
            mon_out("$%04x $%04x: %02x %02x\n", (WORD)(s + i), (WORD)(d + i), a, b);
        }
    }
}

void mon_memory_move(MON_ADDR start_addr, MON_ADDR end_addr, MON_ADDR dest)
{
    long len = mon_evaluate_address_range(&start_addr, &end_addr, true, 0);
    if (len <= 0) {
        mon_out("Invalid range.\n");
        return;
    }
    mon_memspace_t smem = addr_memspace(start_addr);
    mon_memspace_t dmem = mon_evaluate_default_addr(&dest);
    WORD s = addr_location(start_addr);
    WORD d = addr_location(dest);
    // All bytes are read before the first is written, so overlapping ranges work: moving $1000 to
    // $1003 up by one would otherwise spread the first byte over the rest.
    std::vector<BYTE> copy((size_t)len);
    for (long i = 0; i < len; i++) {
        copy[(size_t)i] = mon_get_mem_val(smem, (WORD)(s + i));
    }
    for (long i = 0; i < len; i++) {
        mon_set_mem_val(dmem, (WORD)(d + i), copy[(size_t)i]);
    }
}

// Prints decimal, hexadecimal, octal and binary, with wider fields for larger values: 300 gives
// +300, $012c, 0454 and "0001 00101100".
void mon_print_convert(int val)
{
    mon_out("+%d\n", val);
    mon_out(val > 0xff ? "$%04x\n" : "$%02x\n", (unsigned int)val);
    mon_out(val > 0777 ? "0%06o\n" : "0%03o\n", (unsigned int)val);
    mon_print_bin(val, '1', '0');
    mon_out("\n");
}

// Guesses the call chain from the stack page: a subroutine call pushes the address of its own last
// byte, so a pushed $1002 points to a JSR at $1000.
void mon_backtrace(void)
{
    int mem = default_memspace;
    monitor_cpu_type_t *t = monitor_cpu_for_memspace[mem];
    if (t == nullptr || t->mon_register_get_val == nullptr) {
        return;
    }
    // The stack pointer names the next free byte, so the newest pushed byte is one above it.
    unsigned int first = 0x100 + (t->mon_register_get_val(mem, e_SP) & 0xff) + 1;
    // Moves by single bytes, because pushed data can lie between return addresses. The bound keeps
    // the high byte at i + 1 within the page.
    for (unsigned int i = first; i <= 0x1fe; i++) {
        WORD r = (WORD)(mon_get_mem_val(mem, (WORD)i) | (mon_get_mem_val(mem, (WORD)(i + 1)) << 8));
        // $20 is the JSR opcode. Data that happens to point behind such a byte is listed too, and
        // the test sees whatever the selected bank shows.
        if (mon_get_mem_val(mem, (WORD)(r - 2)) == 0x20) {
            mon_out("(%u) %04x\n", i - first, (WORD)(r - 2));
        }
    }
}
