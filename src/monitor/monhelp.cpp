// The help table: for display only; the words the monitor accepts are the scanner's.
#include "monitor/monhelp.h"

#include <cstring>
#include <strings.h>

#include "frame/translate.h"
#include "monitor/monitor.h"

namespace {

// The zero value stands for text held in the row itself, so a plain truth test on the flag is
// enough to choose between the two sources.
enum { MON_USE_TEXT = 0, MON_USE_ID = 1 };

// A row with an empty name is a group heading (its description the heading); a null name ends.
typedef struct mon_cmds_s {
    // The full name, matched without regard to case; the null that ends the table also ends all
    // three walks over it.
    const char *str;
    // Empty when there is no short form. It must not be null in a row before the end, because the
    // loops read its first character without a test.
    const char *abbrev;
    // Nonzero: the parameter text is looked up through param_id; zero: param_names is used as it
    // stands.
    int param_ids;
    // The same choice for the description, made separately: the device row has literal parameters
    // but a translated description.
    int description_ids;
    // Ignored when param_ids is zero. Rows such as backtrace hold IDCLS_UNUSED here with the flag
    // still set, so that id goes through translate_text too.
    translate_id_t param_id;
    translate_id_t description_id;
    // Literal syntax, printed only when param_ids is zero; null is allowed and prints as nothing.
    const char *param_names;
    // Literal description for a zero description_ids; null there makes the help command answer
    // that it has no help for the word.
    const char *description;
} mon_cmds_t;

// Row order is display order: a command belongs to the last heading above it, so a new row goes
// under its group. Lookup takes the first row whose name or short form matches, so a short form
// used twice would hide the later row. Two headings in succession, as at the top, print the first
// one with no commands under it. The null row must stay last, as nothing else bounds the loops.
const mon_cmds_t mon_cmd_array[] = {
    { "", "", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_GROUP_1, nullptr, nullptr },
    { "", "", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_GROUP_2, nullptr, nullptr },
    { "bank", "", MON_USE_ID, MON_USE_ID, IDGS_MON_BANK_PARAMS, IDGS_MON_BANK_DESCRIPTION, nullptr, nullptr },
    { "backtrace", "bt", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_BACKTRACE_DESCRIPTION, nullptr, nullptr },
    { "cpu", "", MON_USE_ID, MON_USE_ID, IDGS_MON_CPU_PARAMS, IDGS_MON_CPU_DESCRIPTION, nullptr, nullptr },
    { "cpuhistory", "chis", MON_USE_ID, MON_USE_ID, IDGS_MON_CPUHISTORY_PARAMS, IDGS_MON_CPUHISTORY_DESCRIPTION, nullptr, nullptr },
    { "dump", "", MON_USE_ID, MON_USE_ID, IDGS_MON_DUMP_PARAMS, IDGS_MON_DUMP_DESCRIPTION, nullptr, nullptr },
    { "export", "exp", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_EXPORT_DESCRIPTION, nullptr, nullptr },
    { "goto", "g", MON_USE_ID, MON_USE_ID, IDGS_MON_GOTO_PARAMS, IDGS_MON_GOTO_DESCRIPTION, nullptr, nullptr },
    { "io", "", MON_USE_ID, MON_USE_ID, IDGS_MON_IO_PARAMS, IDGS_MON_IO_DESCRIPTION, nullptr, nullptr },
    { "next", "n", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_NEXT_DESCRIPTION, nullptr, nullptr },
    { "registers", "r", MON_USE_ID, MON_USE_ID, IDGS_MON_REGISTERS_PARAMS, IDGS_MON_REGISTERS_DESCRIPTION, nullptr, nullptr },
    { "reset", "", MON_USE_ID, MON_USE_ID, IDGS_MON_RESET_PARAMS, IDGS_MON_RESET_DESCRIPTION, nullptr, nullptr },
    { "return", "ret", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_RETURN_DESCRIPTION, nullptr, nullptr },
    { "screen", "sc", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_SCREEN_DESCRIPTION, nullptr, nullptr },
    { "step", "z", MON_USE_ID, MON_USE_ID, IDGS_MON_STEP_PARAMS, IDGS_MON_STEP_DESCRIPTION, nullptr, nullptr },
    { "undump", "", MON_USE_ID, MON_USE_ID, IDGS_MON_UNDUMP_PARAMS, IDGS_MON_UNDUMP_DESCRIPTION, nullptr, nullptr },
    { "", "", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_GROUP_3, nullptr, nullptr },
    { "add_label", "al", MON_USE_ID, MON_USE_ID, IDGS_MON_ADD_LABEL_PARAMS, IDGS_MON_ADD_LABEL_DESCRIPTION, nullptr, nullptr },
    { "delete_label", "dl", MON_USE_ID, MON_USE_ID, IDGS_MON_DELETE_LABEL_PARAMS, IDGS_MON_DELETE_LABEL_DESCRIPTION, nullptr, nullptr },
    { "load_labels", "ll", MON_USE_ID, MON_USE_ID, IDGS_MON_LOAD_LABELS_PARAMS, IDGS_MON_LOAD_LABELS_DESCRIPTION, nullptr, nullptr },
    { "save_labels", "sl", MON_USE_ID, MON_USE_ID, IDGS_MON_SAVE_LABELS_PARAMS, IDGS_MON_SAVE_LABELS_DESCRIPTION, nullptr, nullptr },
    { "show_labels", "shl", MON_USE_ID, MON_USE_ID, IDGS_MON_SHOW_LABELS_PARAMS, IDGS_MON_SHOW_LABELS_DESCRIPTION, nullptr, nullptr },
    { "", "", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_GROUP_4, nullptr, nullptr },
    { ">", "", MON_USE_ID, MON_USE_ID, IDGS_MON_WRITE_PARAMS, IDGS_MON_WRITE_DESCRIPTION, nullptr, nullptr },
    { "a", "", MON_USE_ID, MON_USE_ID, IDGS_MON_A_PARAMS, IDGS_MON_A_DESCRIPTION, nullptr, nullptr },
    { "compare", "c", MON_USE_ID, MON_USE_ID, IDGS_MON_COMPARE_PARAMS, IDGS_MON_COMPARE_DESCRIPTION, nullptr, nullptr },
    { "delete", "del", MON_USE_ID, MON_USE_ID, IDGS_MON_DELETE_PARAMS, IDGS_MON_DELETE_DESCRIPTION, nullptr, nullptr },
    { "disass", "d", MON_USE_ID, MON_USE_ID, IDGS_MON_DISASS_PARAMS, IDGS_MON_DISASS_DESCRIPTION, nullptr, nullptr },
    { "fill", "f", MON_USE_ID, MON_USE_ID, IDGS_MON_FILL_PARAMS, IDGS_MON_FILL_DESCRIPTION, nullptr, nullptr },
    { "hunt", "h", MON_USE_ID, MON_USE_ID, IDGS_MON_HUNT_PARAMS, IDGS_MON_HUNT_DESCRIPTION, nullptr, nullptr },
    { "i", "", MON_USE_ID, MON_USE_ID, IDGS_MON_I_PARAMS, IDGS_MON_I_DESCRIPTION, nullptr, nullptr },
    { "ii", "", MON_USE_ID, MON_USE_ID, IDGS_MON_II_PARAMS, IDGS_MON_II_DESCRIPTION, nullptr, nullptr },
    { "mem", "m", MON_USE_ID, MON_USE_ID, IDGS_MON_MEM_PARAMS, IDGS_MON_MEM_DESCRIPTION, nullptr, nullptr },
    { "memchar", "mc", MON_USE_ID, MON_USE_ID, IDGS_MON_MEMCHAR_PARAMS, IDGS_MON_MEMCHAR_DESCRIPTION, nullptr, nullptr },
    { "memmapsave", "mmsave", MON_USE_ID, MON_USE_ID, IDGS_MON_MEMMAPSAVE_PARAMS, IDGS_MON_MEMMAPSAVE_DESCRIPTION, nullptr, nullptr },
    { "memmapshow", "mmsh", MON_USE_ID, MON_USE_ID, IDGS_MON_MEMMAPSHOW_PARAMS, IDGS_MON_MEMMAPSHOW_DESCRIPTION, nullptr, nullptr },
    { "memmapzap", "mmzap", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_MEMMAPZAP_DESCRIPTION, nullptr, nullptr },
    { "memsprite", "ms", MON_USE_ID, MON_USE_ID, IDGS_MON_MEMSPRITE_PARAMS, IDGS_MON_MEMSPRITE_DESCRIPTION, nullptr, nullptr },
    { "move", "t", MON_USE_ID, MON_USE_ID, IDGS_MON_MOVE_PARAMS, IDGS_MON_MOVE_DESCRIPTION, nullptr, nullptr },
    { "", "", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_GROUP_5, nullptr, nullptr },
    { "break", "", MON_USE_ID, MON_USE_ID, IDGS_MON_BREAK_PARAMS, IDGS_MON_BREAK_DESCRIPTION, nullptr, nullptr },
    { "command", "", MON_USE_ID, MON_USE_ID, IDGS_MON_COMMAND_PARAMS, IDGS_MON_COMMAND_DESCRIPTION, nullptr, nullptr },
    { "condition", "cond", MON_USE_ID, MON_USE_ID, IDGS_MON_CONDITION_PARAMS, IDGS_MON_CONDITION_DESCRIPTION, nullptr, nullptr },
    { "disable", "", MON_USE_ID, MON_USE_ID, IDGS_MON_DISABLE_PARAMS, IDGS_MON_DISABLE_DESCRIPTION, nullptr, nullptr },
    { "enable", "", MON_USE_ID, MON_USE_ID, IDGS_MON_ENABLE_PARAMS, IDGS_MON_ENABLE_DESCRIPTION, nullptr, nullptr },
    { "ignore", "", MON_USE_ID, MON_USE_ID, IDGS_MON_IGNORE_PARAMS, IDGS_MON_IGNORE_DESCRIPTION, nullptr, nullptr },
    { "until", "un", MON_USE_ID, MON_USE_ID, IDGS_MON_UNTIL_PARAMS, IDGS_MON_UNTIL_DESCRIPTION, nullptr, nullptr },
    { "watch", "w", MON_USE_ID, MON_USE_ID, IDGS_MON_WATCH_PARAMS, IDGS_MON_WATCH_DESCRIPTION, nullptr, nullptr },
    { "trace", "tr", MON_USE_ID, MON_USE_ID, IDGS_MON_TRACE_PARAMS, IDGS_MON_TRACE_DESCRIPTION, nullptr, nullptr },
    { "", "", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_GROUP_6, nullptr, nullptr },
    { "device", "dev", MON_USE_TEXT, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_DEVICE_DESCRIPTION, "[c:|8:|9:|10:|11:]", nullptr },
    { "exit", "x", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_EXIT_DESCRIPTION, nullptr, nullptr },
    { "quit", "", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_QUIT_DESCRIPTION, nullptr, nullptr },
    { "radix", "rad", MON_USE_ID, MON_USE_ID, IDGS_MON_RADIX_PARAMS, IDGS_MON_RADIX_DESCRIPTION, nullptr, nullptr },
    { "sidefx", "sfx", MON_USE_ID, MON_USE_ID, IDGS_MON_SIDEFX_PARAMS, IDGS_MON_SIDEFX_DESCRIPTION, nullptr, nullptr },
    { "", "", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_GROUP_7, nullptr, nullptr },
    { "@", "", MON_USE_ID, MON_USE_ID, IDGS_MON_DISK_PARAMS, IDGS_MON_DISK_DESCRIPTION, nullptr, nullptr },
    { "attach", "", MON_USE_ID, MON_USE_ID, IDGS_MON_ATTACH_PARAMS, IDGS_MON_ATTACH_DESCRIPTION, nullptr, nullptr },
    { "bload", "bl", MON_USE_ID, MON_USE_ID, IDGS_MON_BLOAD_PARAMS, IDGS_MON_BLOAD_DESCRIPTION, nullptr, nullptr },
    { "block_read", "br", MON_USE_ID, MON_USE_ID, IDGS_MON_BLOCK_READ_PARAMS, IDGS_MON_BLOCK_READ_DESCRIPTION, nullptr, nullptr },
    { "bsave", "bs", MON_USE_ID, MON_USE_ID, IDGS_MON_BSAVE_PARAMS, IDGS_MON_BSAVE_DESCRIPTION, nullptr, nullptr },
    { "block_write", "bw", MON_USE_ID, MON_USE_ID, IDGS_MON_BLOCK_WRITE_PARAMS, IDGS_MON_BLOCK_WRITE_DESCRIPTION, nullptr, nullptr },
    { "cd", "", MON_USE_ID, MON_USE_ID, IDGS_MON_CD_PARAMS, IDGS_MON_CD_DESCRIPTION, nullptr, nullptr },
    { "detach", "", MON_USE_ID, MON_USE_ID, IDGS_MON_DETACH_PARAMS, IDGS_MON_DETACH_DESCRIPTION, nullptr, nullptr },
    { "dir", "ls", MON_USE_ID, MON_USE_ID, IDGS_MON_DIR_PARAMS, IDGS_MON_DIR_DESCRIPTION, nullptr, nullptr },
    { "list", "", MON_USE_ID, MON_USE_ID, IDGS_MON_LIST_PARAMS, IDGS_MON_LIST_DESCRIPTION, nullptr, nullptr },
    { "load", "l", MON_USE_ID, MON_USE_ID, IDGS_MON_LOAD_PARAMS, IDGS_MON_LOAD_DESCRIPTION, nullptr, nullptr },
    { "pwd", "", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_PWD_DESCRIPTION, nullptr, nullptr },
    { "save", "s", MON_USE_ID, MON_USE_ID, IDGS_MON_SAVE_PARAMS, IDGS_MON_SAVE_DESCRIPTION, nullptr, nullptr },
    { "", "", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_GROUP_8, nullptr, nullptr },
    { "~", "", MON_USE_ID, MON_USE_ID, IDGS_MON_CONVERT_PARAMS, IDGS_MON_CONVERT_DESCRIPTION, nullptr, nullptr },
    { "cartfreeze", "", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_CARTFREEZE_DESCRIPTION, nullptr, nullptr },
    { "help", "?", MON_USE_ID, MON_USE_ID, IDGS_MON_HELP_PARAMS, IDGS_MON_HELP_DESCRIPTION, nullptr, nullptr },
    { "keybuf", "", MON_USE_ID, MON_USE_ID, IDGS_MON_KEYBUF_PARAMS, IDGS_MON_KEYBUF_DESCRIPTION, nullptr, nullptr },
    { "playback", "pb", MON_USE_ID, MON_USE_ID, IDGS_MON_PLAYBACK_PARAMS, IDGS_MON_PLAYBACK_DESCRIPTION, nullptr, nullptr },
    { "print", "p", MON_USE_ID, MON_USE_ID, IDGS_MON_PRINT_PARAMS, IDGS_MON_PRINT_DESCRIPTION, nullptr, nullptr },
    { "record", "rec", MON_USE_ID, MON_USE_ID, IDGS_MON_RECORD_PARAMS, IDGS_MON_RECORD_DESCRIPTION, nullptr, nullptr },
    { "resourceget", "resget", MON_USE_ID, MON_USE_ID, IDGS_MON_RESOURCEGET_PARAMS, IDGS_MON_RESOURCEGET_DESCRIPTION, nullptr, nullptr },
    { "resourceset", "resset", MON_USE_ID, MON_USE_ID, IDGS_MON_RESOURCESET_PARAMS, IDGS_MON_RESOURCESET_DESCRIPTION, nullptr, nullptr },
    { "stop", "", MON_USE_ID, MON_USE_ID, IDCLS_UNUSED, IDGS_MON_STOP_DESCRIPTION, nullptr, nullptr },
    { "screenshot", "scrsh", MON_USE_ID, MON_USE_ID, IDGS_MON_SCREENSHOT_PARAMS, IDGS_MON_SCREENSHOT_DESCRIPTION, nullptr, nullptr },
    { "tapectrl", "", MON_USE_ID, MON_USE_ID, IDGS_MON_TAPECTRL_PARAMS, IDGS_MON_TAPECTRL_DESCRIPTION, nullptr, nullptr },
    { nullptr, nullptr, MON_USE_TEXT, MON_USE_TEXT, IDCLS_UNUSED, IDCLS_UNUSED, nullptr, nullptr }
};

// Returns null when the row uses literal text and has none, so the caller has to test before
// printing.
const char *param_text(const mon_cmds_t *c)
{
    return c->param_ids ? translate_text(c->param_id) : c->param_names;
}

const char *description_text(const mon_cmds_t *c)
{
    return c->description_ids ? translate_text(c->description_id) : c->description;
}

// Works in two passes: the first finds the widest entry, the second prints the entries in columns
// padded to that width. on_line counts the padded entries already on the current line, and a
// heading starts a fresh line.
void print_list(void)
{
    size_t width = 0;
    for (const mon_cmds_t *c = mon_cmd_array; c->str != nullptr; c++) {
        // The 3 stands for the blank and two parentheses printed around a short form: backtrace
        // (bt) takes 9 + 2 + 3 = 14 characters. The same sum has to be used when printing, or the
        // columns shift.
        size_t w = strlen(c->str) + (*c->abbrev != '\0' ? strlen(c->abbrev) + 3 : 0);
        width = w > width ? w : width;
    }
    // Counts the padded entries before the one that ends the line, hence the - 1. The widest entry
    // is resourceget (resget) with 20, so 80 / 22 = 3 gives 2 padded entries and a third that ends
    // the line. An entry wider than 38 would leave one per line.
    const int per_line = 80 / (int)(width + 2) - 1;
    int on_line = 0;
    // The stop flag is tested before each row, so a stopped list ends after a whole entry and
    // still gets its closing newlines.
    for (const mon_cmds_t *c = mon_cmd_array; c->str != nullptr && !mon_stop_output; c++) {
        if (*c->str == '\0') {
            // Ends a line left partly filled. With on_line at 0 no line is open, and another
            // newline would only add a blank one.
            if (on_line > 0) {
                mon_out("\n");
            }
            mon_out("\n%s\n", description_text(c));
            on_line = 0;
            continue;
        }
        size_t len = strlen(c->str);
        mon_out("%s", c->str);
        if (*c->abbrev != '\0') {
            mon_out(" (%s)", c->abbrev);
            len += strlen(c->abbrev) + 3;
        }
        if (on_line < per_line) {
            // An empty string in a field of this width prints just blanks: bank gets 22 - 4 = 18.
            // The result is at least 2, as width is the largest len, so neighbours do not touch.
            mon_out("%*s", (int)(width + 2 - len), "");
            on_line++;
        } else {
            mon_out("\n");
            on_line = 0;
        }
    }
    mon_out("\n\n");
}

}  // namespace

// Walks the table once and leaves at the first match, so the unknown message is reached only by
// running off the end.
void mon_command_print_help(const char *name)
{
    if (name == nullptr) {
        print_list();
        return;
    }
    for (const mon_cmds_t *c = mon_cmd_array; c->str != nullptr; c++) {
        // Without this an empty name would match the first heading and print it as a command.
        if (*c->str == '\0') {
            continue;
        }
        // Skips the row unless the whole word equals the name or the short form: BT finds
        // backtrace through bt, while back finds nothing. The test for an empty short form comes
        // first so that an empty name cannot match a command that has none.
        if (strcasecmp(c->str, name) != 0 && (*c->abbrev == '\0' || strcasecmp(c->abbrev, name) != 0)) {
            continue;
        }
        const char *description = description_text(c);
        if (description == nullptr) {
            mon_out("No help available for `%s'\n", name);
            return;
        }
        const char *params = param_text(c);
        // The table's full name is printed even when the short form was typed. Null parameters
        // become an empty string, as %s must not be given a null pointer.
        mon_out("\nSyntax: %s %s\n", c->str, params != nullptr ? params : "");
        if (*c->abbrev != '\0') {
            mon_out("Abbreviation: %s\n", c->abbrev);
        }
        mon_out("\n%s\n\n", description);
        return;
    }
    mon_out("Command `%s' unknown.\n", name);
}
