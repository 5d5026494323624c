// The monitor's memory, label and 6502 operations as the command language reaches them, recorded
// as lines of fake_monitor_calls (the data list of fill and hunt after the addresses); label
// lookups answer from fake_monitor_labels.
// replaces src/monitor/monmem.cpp in zuvo_monitor
// replaces src/monitor/monlabel.cpp in zuvo_monitor
// replaces src/monitor/asm6502.cpp in zuvo_monitor
// replaces src/monitor/moncmds.cpp in zuvo_monitor
// replaces src/monitor/monbreak.cpp in zuvo_monitor
#include <string>

#include "frame/lib.h"
#include "monitor/mondata.h"
#include "monitor/monmem.h"
#include "monitor/monops.h"
#include "support/fakes.h"

// Answers the command language without touching memory, disks or files: an operation writes its
// name and arguments through fake_monitor_record, so these calls share one ordered list with the
// checkpoint and stepping calls. Results are fixed, except for label lookups, which a test
// prepares by filling this map before the command runs. Fill and hunt also read the monitor's
// shared data buffer and clear it, and the calls that add or remove a label free the name they are
// given. Clearing the labels, looking up a name by address and setting up the 6502 type leave no
// line.
std::map<std::string, int> fake_monitor_labels;

namespace {

// Joins the shared data buffer into one text with single spaces between the entries. The bytes a9
// and 0d with a masked-out entry between them give "a9 xx 0d"; an empty buffer gives an empty
// text, so the recorded line then ends in the space after the addresses.
std::string data_text(void)
{
    std::string s;
    for (unsigned int i = 0; i < data_buf_len; i++) {
        char b[8];
        // A zero mask selects a format without a conversion; printf functions ignore the surplus
        // argument, so the byte's value does not show.
        snprintf(b, sizeof b, data_mask_buf[i] ? "%02x" : "xx", data_buf[i]);
        if (i > 0) {
            s += ' ';
        }
        s += b;
    }
    return s;
}

}  // namespace

void mon_labels_clear_all(void)
{
}

const char *mon_symbol_table_lookup_name(int, WORD)
{
    // No address has a name here, whatever fake_monitor_labels holds; that map serves only the
    // lookup from name to address.
    return nullptr;
}

void asm6502_init(monitor_cpu_type_t *cpu_type)
{
    *cpu_type = {};
}

void mon_disassemble_lines(MON_ADDR start_addr, MON_ADDR end_addr)
{
    fake_monitor_record("mon_disassemble_lines %x %x", start_addr, end_addr);
}

unsigned int mon_disassemble_instr(MON_ADDR addr)
{
    fake_monitor_record("mon_disassemble_instr %x", addr);
    // The result is 1 for every address, so a caller that adds it to the address moves on by one.
    return 1;
}

void monitor_cpu_type_set(const char *cpu_type)
{
    // A null pointer may not be given to %s, so null is recorded as "(null)", while an empty text
    // shows as "". The quotes also make leading and trailing spaces visible.
    fake_monitor_record("monitor_cpu_type_set \"%s\"", cpu_type != nullptr ? cpu_type : "(null)");
}

void mon_memory_display(int radix, MON_ADDR start_addr, MON_ADDR end_addr, int screen_codes)
{
    // Radix and screen_codes are decimal and the addresses are hexadecimal without prefix or
    // padding: radix 16 from 0x0400 to 0x04ff with screen_codes 0 ends in "16 400 4ff 0".
    fake_monitor_record("mon_memory_display %d %x %x %d", radix, start_addr, end_addr, screen_codes);
}

void mon_memory_display_data(MON_ADDR start_addr, MON_ADDR end_addr, unsigned int x, unsigned int y)
{
    fake_monitor_record("mon_memory_display_data %x %x %u %u", start_addr, end_addr, x, y);
}

void mon_display_screen(void)
{
    fake_monitor_record("mon_display_screen");
}

void mon_display_io_regs(MON_ADDR addr)
{
    fake_monitor_record("mon_display_io_regs %x", addr);
}

void mon_bank(int mem, const char *bankname)
{
    fake_monitor_record("mon_bank %d \"%s\"", mem, bankname != nullptr ? bankname : "(null)");
}

void mon_memory_fill(MON_ADDR start_addr, MON_ADDR end_addr)
{
    // The data must become text before mon_clear_buffer runs, because data_text reads the same
    // buffer. Clearing it afterwards keeps these bytes from reaching the next command's line.
    fake_monitor_record("mon_memory_fill %x %x %s", start_addr, end_addr, data_text().c_str());
    mon_clear_buffer();
}

void mon_memory_hunt(MON_ADDR start_addr, MON_ADDR end_addr)
{
    fake_monitor_record("mon_memory_hunt %x %x %s", start_addr, end_addr, data_text().c_str());
    mon_clear_buffer();
}

void mon_memory_compare(MON_ADDR start_addr, MON_ADDR end_addr, MON_ADDR dest)
{
    fake_monitor_record("mon_memory_compare %x %x %x", start_addr, end_addr, dest);
}

void mon_memory_move(MON_ADDR start_addr, MON_ADDR end_addr, MON_ADDR dest)
{
    fake_monitor_record("mon_memory_move %x %x %x", start_addr, end_addr, dest);
}

void mon_print_convert(int value)
{
    // Signed decimal, so 0xffff shows as 65535 and a negative value keeps its minus sign.
    fake_monitor_record("mon_print_convert %d", value);
}

void mon_backtrace(void)
{
    fake_monitor_record("mon_backtrace");
}

void monitor_change_device(int mem)
{
    fake_monitor_record("monitor_change_device %d", mem);
}

int mon_add_name_to_symbol_table(MON_ADDR addr, char *name)
{
    fake_monitor_record("mon_add_name_to_symbol_table %x \"%s\"", addr, name != nullptr ? name : "(null)");
    // The name comes in as a buffer the caller gives up, so it is freed once its text is in the
    // line. Functions taking a const name leave it with the caller.
    lib_free(name);
    return 0;
}

int mon_remove_name_from_symbol_table(int mem, char *name)
{
    fake_monitor_record("mon_remove_name_from_symbol_table %d \"%s\"", mem, name != nullptr ? name : "(null)");
    lib_free(name);
    return 0;
}

int mon_symbol_table_lookup_addr(int mem, const char *name)
{
    fake_monitor_record("mon_symbol_table_lookup_addr %d \"%s\"", mem, name != nullptr ? name : "(null)");
    // The search goes by name alone; mem appears in the line but does not change the answer. An
    // unknown label gives -1, so a label at address 0 is still told apart from a missing one.
    // Using find keeps a failed lookup from adding an entry to the map.
    auto it = fake_monitor_labels.find(name);
    return it != fake_monitor_labels.end() ? it->second : -1;
}

void mon_print_symbol_table(int mem)
{
    fake_monitor_record("mon_print_symbol_table %d", mem);
}

void mon_save_symbols(int mem, const char *filename)
{
    fake_monitor_record("mon_save_symbols %d \"%s\"", mem, filename != nullptr ? filename : "(null)");
}

// The disk, file and machine commands, so the parser's tests reach no real machine or host folder.
void mon_drive_execute_disk_cmd(const char *cmd)
{
    fake_monitor_record("mon_drive_execute_disk_cmd \"%s\"", cmd != nullptr ? cmd : "(null)");
}

void mon_drive_block_cmd(int op, int track, int sector, MON_ADDR addr)
{
    // Only the address is hexadecimal: operation 0 on track 18, sector 1 with address 0x400 ends
    // in "0 18 1 400".
    fake_monitor_record("mon_drive_block_cmd %d %d %d %x", op, track, sector, addr);
}

void mon_drive_list(int drive_number)
{
    fake_monitor_record("mon_drive_list %d", drive_number);
}

void mon_file_load(const char *filename, int device, MON_ADDR start_addr, bool is_bload)
{
    // The bool is cast to print as 0 or 1, so a load with is_bload set differs from a plain one
    // only in the last digit.
    fake_monitor_record("mon_file_load \"%s\" %d %x %d", filename != nullptr ? filename : "(null)", device, start_addr, (int)is_bload);
}

void mon_file_save(const char *filename, int device, MON_ADDR start_addr, MON_ADDR end_addr, bool is_bsave)
{
    fake_monitor_record("mon_file_save \"%s\" %d %x %x %d", filename != nullptr ? filename : "(null)", device, start_addr, end_addr, (int)is_bsave);
}

void mon_attach(const char *filename, int device)
{
    fake_monitor_record("mon_attach \"%s\" %d", filename != nullptr ? filename : "(null)", device);
}

void mon_detach(int device)
{
    fake_monitor_record("mon_detach %d", device);
}

void mon_reset_machine(int type)
{
    fake_monitor_record("mon_reset_machine %d", type);
}

void mon_tape_ctrl(int command)
{
    fake_monitor_record("mon_tape_ctrl %d", command);
}

void mon_resource_get(const char *name)
{
    fake_monitor_record("mon_resource_get \"%s\"", name != nullptr ? name : "(null)");
}

void mon_resource_set(const char *name, const char *value)
{
    // Name and value are checked for null separately, so a missing value does not hide which
    // resource was named.
    fake_monitor_record("mon_resource_set \"%s\" \"%s\"", name != nullptr ? name : "(null)", value != nullptr ? value : "(null)");
}

void mon_screenshot_save(const char *filename, int format)
{
    fake_monitor_record("mon_screenshot_save \"%s\" %d", filename != nullptr ? filename : "(null)", format);
}

void mon_keyboard_feed(const char *text)
{
    fake_monitor_record("mon_keyboard_feed \"%s\"", text != nullptr ? text : "(null)");
}

void mon_cart_freeze(void)
{
    fake_monitor_record("mon_cart_freeze");
}

void mon_export(void)
{
    fake_monitor_record("mon_export");
}

void mon_change_dir(const char *path)
{
    fake_monitor_record("mon_change_dir \"%s\"", path != nullptr ? path : "(null)");
}

void mon_show_pwd(void)
{
    fake_monitor_record("mon_show_pwd");
}

void mon_show_dir(const char *path)
{
    fake_monitor_record("mon_show_dir \"%s\"", path != nullptr ? path : "(null)");
}

void mon_write_snapshot(const char *filename)
{
    fake_monitor_record("mon_write_snapshot \"%s\"", filename != nullptr ? filename : "(null)");
}

void mon_read_snapshot(const char *filename)
{
    fake_monitor_record("mon_read_snapshot \"%s\"", filename != nullptr ? filename : "(null)");
}
