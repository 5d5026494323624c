// Key matrix, host key events through the keymap, RESTORE, keymap files and the KEYBOARD
// snapshot module.

#include "c64/keyboard.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "c64/inputhooks.h"
#include "c64/joystick.h"
#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/snapshot.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/sysfile.h"
#include "frame/util.h"

// Host keys become bits of a key matrix in two steps. keyboard_key_pressed and
// keyboard_key_released try RESTORE first, then the joystick key sets, then the keymap, and change
// only a pending matrix. An alarm at a random cycle copies that matrix to keyarr and rev_keyarr,
// calls the machine and records the rows; RESTORE has an alarm of its own. Keymap files are parsed
// line by line into one shared table, which keyboard_set_keymap_index empties and refills. It
// loads a file only after keyboard_init, and before that merely stores the index.
int keyarr[KBD_ROWS];
// The same matrix seen by column: bit r of rev_keyarr[c] stands for bit c of keyarr[r], so the two
// must change together.
int rev_keyarr[KBD_COLS];

namespace {

// What the host has pressed so far; the running machine does not see it until latch_matrix copies
// it.
int pending_keyarr[KBD_ROWS];
int pending_rev_keyarr[KBD_COLS];

constexpr int KEYMAP_FIRST_CAPACITY = 149;
// "!INCLUDE" is followed this many files deep; a file already being read is not read again.
constexpr int KEYMAP_MAX_INCLUDE_DEPTH = 16;
// fgets buffer: lines of at most 998 characters.
constexpr int KEYMAP_LINE_BUFFER = 999;

constexpr int EVENT_KEYBOARD_MATRIX = 1;
constexpr int EVENT_KEYBOARD_RESTORE = 2;

struct keymap_state_t {
    std::vector<keymap_entry_t> entries;  // the end marker is implied by the size
    size_t capacity = KEYMAP_FIRST_CAPACITY;
    int lshift_row = 0;
    int lshift_col = 0;
    int rshift_row = 0;
    int rshift_col = 0;
    int vshift = 0;  // 0 none, 1 right shift, 2 left shift
    // -1 marks a special key that has no host key assigned.
    int restore_key1 = -1;
    int restore_key2 = -1;
    int key_40_80 = -1;
    int key_caps = -1;
};

keymap_state_t keymap;

// Which shifts are held on the host side, kept apart from the matrix because a deshifting key
// clears the matrix bits while the shift key is still down.
int lshift_down;
int rshift_down;
int vshift_down;
// Position of the keymap entry handled last. A press whose search runs off the end of the table
// falls back on it.
int last_row;
int last_col;

// Set while the host key is down, so repeated press events do not trigger RESTORE again.
int restore_held;
int restore_press_pending;
// A release that came before its press was delivered; keyboard_restore_alarm then schedules it
// separately.
int restore_release_pending;

alarm_t *keyboard_alarm;
alarm_t *restore_alarm;
log_t keyboard_log = LOG_DEFAULT;
int keyboard_initialised;

void machine_callback_none(void)
{
}

void (*keyboard_machine_func)(void) = machine_callback_none;
int (*keyboard_rand)(void) = rand;

// Stays -1 until c64keyboard_init obtains a number, and RESTORE raises nothing before that.
int restore_int_num = -1;

constexpr const char *SNAP_MODULE_NAME = "KEYBOARD";
constexpr const char *keymap_res_names[3] = {"KeymapSymFile", "KeymapPosFile", "KeymapSymDeFile"};

// Uniform over the next frame, as a float product like the host's own typing spreads out.
CLOCK random_delay(void)
{
    // Scales by 2 to the power 31: a random value of 1073741824 with a frame of 20000 cycles gives
    // 10000. A source with a smaller range gives proportionally shorter delays.
    float f = (float)machine_get_cycles_per_frame() * (float)keyboard_rand();
    return (CLOCK)(f * (1.0f / 2147483648.0f));
}

void schedule_latch(void)
{
    if (keyboard_alarm != nullptr) {
        // The added 1 puts the latch after the current cycle even when the random part is 0.
        alarm_set(keyboard_alarm, maincpu_clk + 1 + random_delay());
    }
}

void schedule_restore(void)
{
    if (restore_alarm != nullptr) {
        alarm_set(restore_alarm, maincpu_clk + 1 + random_delay());
    }
}

// Recorded events use a fixed byte order, so they do not depend on the host's own.
void put_le32(BYTE *p, DWORD v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
    p[2] = (BYTE)(v >> 16);
    p[3] = (BYTE)(v >> 24);
}

DWORD get_le32(const BYTE *p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

void latch_matrix(void)
{
    memcpy(keyarr, pending_keyarr, sizeof keyarr);
    memcpy(rev_keyarr, pending_rev_keyarr, sizeof rev_keyarr);
    // Called after both copies, so the machine never sees rows and columns that disagree.
    keyboard_machine_func();
}

void keyboard_latch_alarm(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    alarm_unset(keyboard_alarm);
    latch_matrix();
    // Rows alone are recorded, since playback can rebuild the columns from them.
    BYTE rows[KBD_ROWS * 4];
    for (int r = 0; r < KBD_ROWS; r++) {
        put_le32(rows + 4 * r, (DWORD)keyarr[r]);
    }
    event_record(EVENT_KEYBOARD_MATRIX, rows, sizeof rows);
}

void keyboard_restore_alarm(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    alarm_unset(restore_alarm);
    // One alarm serves both directions: a pending press is reported as 1, anything else as a
    // release. For a quick tap the first firing reports 1 and schedules a second, which reports 0.
    int pressed = restore_press_pending;
    machine_set_restore_key(pressed);
    BYTE value[4];
    put_le32(value, (DWORD)pressed);
    event_record(EVENT_KEYBOARD_RESTORE, value, sizeof value);
    // Must be cleared before the alarm runs again, or the release would be reported as another
    // press.
    restore_press_pending = 0;
    if (restore_release_pending) {
        restore_release_pending = 0;
        schedule_restore();
    }
}

void set_lshift(int on)
{
    keyboard_set_matrix_key(keymap.lshift_row, keymap.lshift_col, on);
}

void set_rshift(int on)
{
    keyboard_set_matrix_key(keymap.rshift_row, keymap.rshift_col, on);
}

bool usable(const keymap_entry_t &e, int key)
{
    // Entries for the alternative mapping stay in the table but do not take part in key handling.
    return e.key == key && !(e.flags & KBD_SHIFT_ALT_MAP) && e.row >= 0;
}

bool is_restore_key(int key)
{
    return key == keymap.restore_key1 || key == keymap.restore_key2;
}

// The first port whose device is a key set and that takes the key.
bool keyset_takes(int key, bool pressed)
{
    for (int port = 0; port < JOYSTICK_NUM_PORTS; port++) {
        int dev = joystick_port_map[port];
        // Devices 1 to 3 stand for key sets 0 to 2, and the array index is one below the port
        // number. Device 2 at index 1 means set 1 on port 2.
        if (dev >= 1 && dev <= 3) {
            int taken = pressed ? joystick_check_set(key, dev - 1, port + 1)
                                : joystick_check_clr(key, dev - 1, port + 1);
            if (taken) {
                // Stopping here lets a key drive one port only, even if two ports share a key set.
                return true;
            }
        }
    }
    return false;
}

void keymap_reset_table(void)
{
    // Only the entries go. Shift positions and special keys stay until the new file changes them.
    keymap.entries.clear();
    keymap.entries.shrink_to_fit();
    keymap.capacity = KEYMAP_FIRST_CAPACITY;
    keymap.entries.reserve(keymap.capacity + 1);
}

bool in_matrix(int row, int column)
{
    return row >= 0 && row < KBD_ROWS && column >= 0 && column < KBD_COLS;
}

void keymap_add_entry(int key, int row, int column, int flags)
{
    for (keymap_entry_t &e : keymap.entries) {
        // An entry flagged as having further definitions, or as belonging to the alternative
        // mapping, is not replaced. The new one is then added behind it, which is how a key gets
        // several entries.
        if (e.key == key && !(e.flags & (KBD_SHIFT_ALLOW_OTHER | KBD_SHIFT_ALT_MAP))) {
            e.row = row;
            e.column = column;
            e.flags = flags;
            return;
        }
    }
    if (keymap.entries.size() >= keymap.capacity) {
        // Grows by half: 149 entries become 223.
        keymap.capacity += keymap.capacity / 2;
        keymap.entries.reserve(keymap.capacity + 1);
    }
    keymap.entries.push_back({key, row, column, flags});
}

void keymap_remove_first(int key)
{
    for (size_t i = 0; i < keymap.entries.size(); i++) {
        if (keymap.entries[i].key == key) {
            // The last entry fills the gap, so nothing is shifted but the table order changes.
            // Only the first entry of the key is removed.
            keymap.entries[i] = keymap.entries.back();
            keymap.entries.pop_back();
            return;
        }
    }
}

// Special keys of negative rows; false when the pair means nothing.
bool set_special_key(int key, int row, int column)
{
    if (row == -3 && column == 0) {
        keymap.restore_key1 = key;
    } else if (row == -3 && column == 1) {
        keymap.restore_key2 = key;
    } else if (row == -4 && column == 0) {
        keymap.key_40_80 = key;
    } else if (row == -4 && column == 1) {
        keymap.key_caps = key;
    } else {
        return false;
    }
    return true;
}

// strtok without its hidden state: skips leading delimiters, ends the token at the next one.
class line_tokens {
public:
    // Works in the caller's buffer and writes terminators into it, so the tokens live no longer
    // than that buffer.
    explicit line_tokens(char *text) : p_(text) {}
    char *next(const char *delims)
    {
        // Null marks the end of the text, and each later call returns null as well.
        if (p_ == nullptr) {
            return nullptr;
        }
        p_ += strspn(p_, delims);
        if (*p_ == '\0') {
            p_ = nullptr;
            return nullptr;
        }
        char *start = p_;
        // In "Return 0 1 8" the first call yields "Return" and leaves the position at "0 1 8". A
        // call may use other delimiters than the one before it.
        p_ += strcspn(p_, delims);
        if (*p_ != '\0') {
            *p_++ = '\0';
        } else {
            p_ = nullptr;
        }
        return start;
    }

private:
    char *p_;
};

// Decimal like atoi, but clamped to int instead of overflowing.
int to_int(const char *text)
{
    // Text without digits gives 0, and conversion stops at the first other character, so a
    // carriage return at the line end does no harm.
    long v = strtol(text, nullptr, 10);
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    return (int)v;
}

// Declared ahead because parse_keyword calls it for an include while parse_file calls
// parse_keyword.
int parse_file(const char *filename, int depth);

void parse_shift_position(line_tokens &t, int &row, int &col, const char *keyword)
{
    // Starts from the current position, so a missing number keeps its old value. The pair is
    // stored only if both parts fit the matrix.
    int r = row;
    int c = col;
    if (const char *p = t.next(" \t,")) {
        r = to_int(p);
        if (const char *q = t.next(" \t,")) {
            c = to_int(q);
        }
    }
    if (!in_matrix(r, c)) {
        log_error(keyboard_log, "Bad row/column value (%d/%d) for `!%s'.", r, c, keyword);
        return;
    }
    row = r;
    col = c;
}

void parse_keyword(char *text, int depth)
{
    line_tokens t(text);
    const char *kw = t.next(" \t:");
    if (kw == nullptr) {
        kw = "";
    }
    if (!strcmp(kw, "LSHIFT")) {
        parse_shift_position(t, keymap.lshift_row, keymap.lshift_col, kw);
    } else if (!strcmp(kw, "RSHIFT")) {
        parse_shift_position(t, keymap.rshift_row, keymap.rshift_col, kw);
    } else if (!strcmp(kw, "VSHIFT")) {
        const char *p = t.next(" \t,\r");
        if (p != nullptr && !strcmp(p, "RSHIFT")) {
            keymap.vshift = 1;
        } else if (p != nullptr && !strcmp(p, "LSHIFT")) {
            keymap.vshift = 2;
        } else {
            // A missing or unknown name switches the virtual shift off.
            keymap.vshift = 0;
        }
    } else if (!strcmp(kw, "CLEAR")) {
        // Entries, special keys and the virtual shift are reset, but the positions of the two
        // shift keys remain.
        keymap.entries.clear();
        keymap.restore_key1 = -1;
        keymap.restore_key2 = -1;
        keymap.key_40_80 = -1;
        keymap.key_caps = -1;
        keymap.vshift = 0;
    } else if (!strcmp(kw, "INCLUDE")) {
        if (const char *name = t.next(" \t\r")) {
            // The result is ignored, so the outer file is read on when an include fails. The name
            // ends at a blank, which rules out names with spaces.
            parse_file(name, depth + 1);
        }
    } else if (!strcmp(kw, "UNDEF")) {
        if (const char *name = t.next(" \t\r")) {
            // An unknown name gives a negative number, which keyboard_set_unmap_any ignores.
            keyboard_set_unmap_any(kbd_arch_keyname_to_keynum(name));
        }
    }
    // Done after each keyword line, even an unknown one: the held flags of the key sets are
    // dropped.
    joystick_joypad_clear();
}

void parse_key_line(char *text)
{
    line_tokens t(text);
    const char *name = t.next(" \t:");
    if (name == nullptr) {
        return;
    }
    int key = kbd_arch_keyname_to_keynum(name);
    if (key < 0) {
        log_error(keyboard_log, "Could not find key `%s'!", name);
        return;
    }
    const char *p_row = t.next(" \t,");
    const char *p_col = p_row ? t.next(" \t,") : nullptr;
    // A line with fewer than three fields is skipped without a message.
    if (p_row == nullptr || p_col == nullptr) {
        return;
    }
    const char *p_flags = t.next(" \t");
    int row = to_int(p_row);
    int col = to_int(p_col);
    if (row >= 0) {
        // The flags are required for matrix keys only; a special key needs just its negative row
        // and its column.
        if (p_flags == nullptr) {
            return;
        }
        if (!in_matrix(row, col)) {
            log_error(keyboard_log, "Bad row/column value (%d/%d) for keysym `%s'.", row, col, name);
            return;
        }
        keymap_add_entry(key, row, col, to_int(p_flags));
    } else if (!set_special_key(key, row, col)) {
        log_error(keyboard_log, "Bad row/column value (%d/%d) for keysym `%s'.", row, col, name);
    }
}

// Files being read, outermost first: an "!INCLUDE" of one of them would loop.
struct open_keymap_t {
    dev_t dev;
    ino_t ino;
};
// Works as a stack. Device and inode identify a file, so it is recognised even when reached by
// another path.
std::vector<open_keymap_t> open_keymaps;

int parse_file(const char *filename, int depth)
{
    // The outermost file has depth 0, so sixteen levels of includes below it are accepted.
    if (depth > KEYMAP_MAX_INCLUDE_DEPTH) {
        log_error(keyboard_log, "Keymap `%s' not read: includes nested deeper than %d files.",
                  filename, KEYMAP_MAX_INCLUDE_DEPTH);
        return -1;
    }
    char *complete = nullptr;
    FILE *raw = sysfile_open(filename, &complete, "r");
    if (raw == nullptr) {
        lib_free(complete);
        return -1;
    }
    // Closes the file on each return path below.
    std::unique_ptr<FILE, decltype(&fclose)> fp(raw, &fclose);
    struct stat st;
    if (fstat(fileno(fp.get()), &st) == 0) {
        for (const open_keymap_t &k : open_keymaps) {
            if (k.dev == st.st_dev && k.ino == st.st_ino) {
                log_error(keyboard_log, "Keymap `%s' includes itself; not read again.", complete);
                lib_free(complete);
                return -1;
            }
        }
    } else {
        // Without file data the include check cannot recognise this file, but an entry is still
        // pushed so that the pop at the end matches.
        st.st_dev = 0;
        st.st_ino = 0;
    }
    log_message(keyboard_log, "Loading keymap `%s'.", complete);
    lib_free(complete);
    open_keymaps.push_back({st.st_dev, st.st_ino});

    char buffer[KEYMAP_LINE_BUFFER];
    // A line that begins with a zero byte ends the reading, which also keeps len - 1 below from
    // going under zero.
    while (fgets(buffer, sizeof buffer, fp.get()) != nullptr && buffer[0] != '\0') {
        size_t len = strlen(buffer);
        if (buffer[len - 1] == '\n') {
            buffer[len - 1] = '\0';
        } else if (!feof(fp.get())) {
            // Longer than a line may be: the rest would otherwise read as a line of its own.
            int c;
            while ((c = fgetc(fp.get())) != EOF && c != '\n') {
            }
        }
        // A comment may start anywhere in a line, and only the part before it is parsed.
        if (char *hash = strchr(buffer, '#')) {
            *hash = '\0';
        }
        if (buffer[0] == '\0') {
            continue;
        }
        if (buffer[0] == '!') {
            parse_keyword(buffer + 1, depth);
        } else {
            parse_key_line(buffer);
        }
    }
    open_keymaps.pop_back();
    return 0;
}

// Written at the top of each dumped keymap. All its lines are comments or blank, so reading a dump
// back skips it.
const char keymap_header[] =
    "# ZUVO keyboard mapping file\n"
    "#\n"
    "# A Keyboard map is read in as patch to the current map.\n"
    "#\n"
    "# File format:\n"
    "# - comment lines start with '#'\n"
    "# - keyword lines start with '!keyword'\n"
    "# - normal line has 'keysym/scancode row column shiftflag'\n"
    "#\n"
    "# Keywords and their lines are:\n"
    "# '!CLEAR'               clear whole table\n"
    "# '!INCLUDE filename'    read file as mapping file\n"
    "# '!LSHIFT row col'      left shift keyboard row/column\n"
    "# '!RSHIFT row col'      right shift keyboard row/column\n"
    "# '!VSHIFT shiftkey'     virtual shift key (RSHIFT or LSHIFT)\n"
    "# '!UNDEF keysym'        remove keysym from table\n"
    "#\n"
    "# Shiftflag can have the values:\n"
    "# 0      key is not shifted for this keysym/scancode\n"
    "# 1      key is shifted for this keysym/scancode\n"
    "# 2      left shift\n"
    "# 4      right shift\n"
    "# 8      key can be shifted or not with this keysym/scancode\n"
    "# 16     deshift key for this keysym/scancode\n"
    "# 32     another definition for this keysym/scancode follows\n"
    "# 256    key is used for an alternative keyboard mapping\n"
    "#\n"
    "# Negative row values:\n"
    "# 'keysym -1 n' joystick #1, direction n\n"
    "# 'keysym -2 n' joystick #2, direction n\n"
    "# 'keysym -3 0' first RESTORE key\n"
    "# 'keysym -3 1' second RESTORE key\n"
    "# 'keysym -4 0' 40/80 column key\n"
    "# 'keysym -4 1' CAPS (ASCII/DIN) key\n"
    "#\n"
    "\n";
// sizeof counts the closing zero byte, hence the minus one. Whoever edits the text must adjust the
// number or the build stops.
static_assert(sizeof keymap_header - 1 == 1242, "keymap header length");

// Lets the compiler check the arguments: the format is the second parameter and its values start
// at the third.
void append_line(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));

void append_line(std::string &out, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    // The formatted text is a heap string of its own, so it is freed once it has been appended.
    char *text = lib_mvsprintf(format, ap);
    va_end(ap);
    out += text;
    lib_free(text);
}

std::string key_name(int key)
{
    const char *name = kbd_arch_keynum_to_keyname(key);
    // A std::string cannot be built from null, so a key without a name becomes empty text.
    return name != nullptr ? name : "";
}

} // namespace

// Changes the pending matrix only and leaves scheduling the latch to the caller, so that several
// bits can change in one step.
int keyboard_set_matrix_key(int row, int column, int on)
{
    if (!in_matrix(row, column)) {
        return -1;
    }
    if (on) {
        // Row 1, column 7 sets 0x80 in row word 1 and 0x02 in column word 7.
        pending_keyarr[row] |= 1 << column;
        pending_rev_keyarr[column] |= 1 << row;
    } else {
        pending_keyarr[row] &= ~(1 << column);
        pending_rev_keyarr[column] &= ~(1 << row);
    }
    return 0;
}

void keyboard_clear_keymatrix(void)
{
    memset(keyarr, 0, sizeof keyarr);
    memset(rev_keyarr, 0, sizeof rev_keyarr);
    // The pending copies are cleared as well, or the next latch would bring the old keys back.
    memset(pending_keyarr, 0, sizeof pending_keyarr);
    memset(pending_rev_keyarr, 0, sizeof pending_rev_keyarr);
}

void keyboard_key_clear(void)
{
    // Releasing everything would disturb the recorded matrix during playback.
    if (event_playback_active()) {
        return;
    }
    keyboard_clear_keymatrix();
    joystick_clear_all();
    lshift_down = 0;
    rshift_down = 0;
    vshift_down = 0;
    joystick_joypad_clear();
}

void keyboard_register_machine(void (*func)(void))
{
    keyboard_machine_func = func != nullptr ? func : machine_callback_none;
}

void keyboard_set_random_source(int (*func)(void))
{
    keyboard_rand = func != nullptr ? func : rand;
}

void keyboard_set_keyarr(int row, int column, int value)
{
    // A position outside the matrix changes nothing and arms no alarm.
    if (keyboard_set_matrix_key(row, column, value) == 0) {
        schedule_latch();
    }
}

void keyboard_set_keyarr_any(int row, int column, int value)
{
    if (row >= 0) {
        keyboard_set_keyarr(row, column, value);
        return;
    }
    int key;
    // Negative rows name special keys. They are turned back into the assigned host key and sent
    // through the normal press and release path.
    if (row == -3 && column == 0) {
        key = keymap.restore_key1;
    } else if (row == -3 && column == 1) {
        key = keymap.restore_key2;
    } else if (row == -4 && column == 0) {
        key = keymap.key_40_80;
    } else if (row == -4 && column == 1) {
        key = keymap.key_caps;
    } else {
        return;
    }
    if (value) {
        keyboard_key_pressed(key);
    } else {
        keyboard_key_released(key);
    }
}

void keyboard_key_pressed(int key)
{
    if (event_playback_active()) {
        return;
    }
    if (is_restore_key(key)) {
        if (!restore_held) {
            restore_press_pending = 1;
            // A new press withdraws a release that is still waiting, so a fast release and press
            // merge into one long press.
            restore_release_pending = 0;
            schedule_restore();
        }
        restore_held = 1;
        return;
    }
    // No 40/80 or CAPS handler on this machine.
    if (key == keymap.key_40_80 || key == keymap.key_caps) {
        return;
    }
    // Key sets come before the keymap: a key used as a joystick does not type as well.
    if (keyset_takes(key, true)) {
        return;
    }
    bool stopped = false;
    bool continued = false;
    for (const keymap_entry_t &e : keymap.entries) {
        if (!usable(e, key)) {
            continue;
        }
        // Such a key must arrive unshifted even while the host's shift is down. The held flags
        // stay set, and the release handler uses them to put the shift back.
        if (e.flags == KBD_SHIFT_NONE || (e.flags & KBD_SHIFT_DESHIFT)) {
            set_lshift(0);
            set_rshift(0);
        } else {
            if (e.flags & KBD_SHIFT_VIRTUAL) {
                // The entry needs a shift that the host key does not supply itself; the keymap's
                // virtual shift setting decides which matrix shift is pressed for it.
                vshift_down = 1;
            }
            if (e.flags & KBD_SHIFT_LEFT) {
                lshift_down = 1;
            }
            if (e.flags & KBD_SHIFT_RIGHT) {
                rshift_down = 1;
            }
            if (lshift_down || (vshift_down && keymap.vshift == 2)) {
                set_lshift(1);
            }
            if (rshift_down || (vshift_down && keymap.vshift == 1)) {
                set_rshift(1);
            }
        }
        last_row = e.row;
        last_col = e.column;
        // With a shift held, an entry that allows another one gives way to the next for the same
        // key; with none held, it is taken. The first thus describes the unshifted key and the
        // second the shifted one.
        if ((e.flags & KBD_SHIFT_ALLOW_OTHER) && (lshift_down || rshift_down)) {
            continued = true;
            continue;
        }
        stopped = true;
        break;
    }
    if (stopped || continued) {
        // One position is pressed however many entries were visited: the one that stopped the
        // search or, failing that, the last one seen.
        keyboard_set_matrix_key(last_row, last_col, 1);
        schedule_latch();
    }
}

void keyboard_key_released(int key)
{
    if (event_playback_active()) {
        return;
    }
    if (is_restore_key(key)) {
        if (restore_held) {
            if (restore_press_pending) {
                // The press is still waiting for its alarm. Scheduling now would only move that
                // alarm, so the release is noted and follows after it.
                restore_release_pending = 1;
            } else {
                // No press is pending here, so the alarm will report a release.
                schedule_restore();
            }
            restore_held = 0;
        }
        return;
    }
    if (keyset_takes(key, false)) {
        return;
    }
    bool handled = false;
    for (const keymap_entry_t &e : keymap.entries) {
        if (!usable(e, key)) {
            continue;
        }
        if (e.flags & KBD_SHIFT_VIRTUAL) {
            vshift_down = 0;
        }
        if (e.flags & KBD_SHIFT_LEFT) {
            lshift_down = 0;
        }
        if (e.flags & KBD_SHIFT_RIGHT) {
            rshift_down = 0;
        }
        // The shifts are rebuilt from the held flags. If left shift is down and a deshifting key
        // goes up, lshift_down is still 1 and the matrix bit returns.
        set_rshift(rshift_down || (vshift_down && keymap.vshift == 1));
        set_lshift(lshift_down || (vshift_down && keymap.vshift == 2));
        keyboard_set_matrix_key(e.row, e.column, 0);
        last_row = e.row;
        last_col = e.column;
        handled = true;
        // Unlike a press, this ignores the state of the shifts. A shift may have changed since the
        // press, so each position the key could have set is cleared.
        if (!(e.flags & KBD_SHIFT_ALLOW_OTHER)) {
            break;
        }
    }
    if (handled) {
        schedule_latch();
    }
}

void keyboard_set_map_any(int key, int row, int column, int flags)
{
    if (row >= 0) {
        // A position outside the matrix is ignored without a message, unlike in a keymap file.
        if (in_matrix(row, column)) {
            keymap_add_entry(key, row, column, flags);
        }
    } else {
        set_special_key(key, row, column);
    }
}

void keyboard_set_unmap_any(int key)
{
    if (key >= 0) {
        keymap_remove_first(key);
    }
}

int keyboard_parse_keymap(const char *filename)
{
    if (filename == nullptr) {
        return -1;
    }
    // Adds to the current table instead of replacing it; a caller who wants a fresh map empties
    // the table first.
    return parse_file(filename, 0);
}

int keyboard_keymap_dump(const char *filename)
{
    if (filename == nullptr) {
        return -1;
    }
    std::string out = keymap_header;
    // Placed before all settings, so reading the dump back replaces the current map instead of
    // patching it.
    out += "!CLEAR\n";
    append_line(out, "!LSHIFT %d %d\n", keymap.lshift_row, keymap.lshift_col);
    append_line(out, "!RSHIFT %d %d\n", keymap.rshift_row, keymap.rshift_col);
    // May be left out when 0, because the clear line above already resets it.
    if (keymap.vshift != 0) {
        append_line(out, "!VSHIFT %s\n", keymap.vshift == 1 ? "RSHIFT" : "LSHIFT");
    }
    out += "\n";
    for (const keymap_entry_t &e : keymap.entries) {
        append_line(out, "%s %d %d %d\n", key_name(e.key).c_str(), e.row, e.column, e.flags);
    }
    out += "\n";
    if (keymap.restore_key1 != -1 || keymap.restore_key2 != -1) {
        out += "#\n# Restore key mappings\n#\n";
        if (keymap.restore_key1 != -1) {
            append_line(out, "%s -3 0\n", key_name(keymap.restore_key1).c_str());
        }
        if (keymap.restore_key2 != -1) {
            append_line(out, "%s -3 1\n", key_name(keymap.restore_key2).c_str());
        }
        out += "\n";
    }
    if (keymap.key_40_80 != -1) {
        out += "#\n# 40/80 column key mapping\n#\n";
        append_line(out, "%s -4 0\n", key_name(keymap.key_40_80).c_str());
        out += "\n";
    }
    if (keymap.key_caps != -1) {
        out += "#\n# CAPS (ASCII/DIN) key mapping\n#\n";
        append_line(out, "%s -4 1\n", key_name(keymap.key_caps).c_str());
        out += "\n";
    }
    // Rewritten through a temporary file: a failed dump leaves an older keymap whole.
    return util_file_save(filename, (const BYTE *)out.data(), out.size()) < 0 ? -1 : 0;
}

int keyboard_set_keymap_index(int index, void *param)
{
    (void)param;
    if (index < 0 || index > 2) {
        return -1;
    }
    const char *name = nullptr;
    if (resources_get_string(keymap_res_names[index], &name) < 0) {
        return -1;
    }
    // Key names cannot be looked up before the host keyboard is set up. keyboard_init loads the
    // map of the index stored here.
    if (!keyboard_initialised) {
        machine_keymap_index = index;
        return 0;
    }
    if (name == nullptr) {
        log_error(keyboard_log, "Cannot load keymap `%s'.", "(null)");
        return -1;
    }
    // The name may be the setting's own string; keep a copy across the reload.
    std::string file = name;
    // Parsing only adds entries, so the old ones must go first. If the load then fails, they are
    // not restored and the index keeps its old value.
    keymap_reset_table();
    if (keyboard_parse_keymap(file.c_str()) < 0) {
        log_error(keyboard_log, "Cannot load keymap `%s'.", file.c_str());
        return -1;
    }
    machine_keymap_index = index;
    return 0;
}

int keyboard_set_keymap_file(const char *name, void *param)
{
    // The parameter carries the number of the keymap slot, 0 to 2, and is not an address to read
    // from.
    intptr_t index = (intptr_t)param;
    if (index < 0 || index >= 3) {
        return -1;
    }
    int current;
    if (resources_get_int("KeymapIndex", &current) < 0) {
        return -1;
    }
    // A nonzero result ends the call with success and without a reload.
    if (util_string_set(&machine_keymap_file_list[index], name) != 0) {
        return 0;
    }
    // Only the active keymap needs loading; setting the index to the value it already has brings
    // that about.
    if (current == index) {
        resources_set_int("KeymapIndex", current);
    }
    return 0;
}

int keyboard_init(void)
{
    keyboard_log = log_open("Keyboard");
    // Each alarm is created once. Without an alarm context both stay null, and the schedule
    // functions then do nothing.
    if (keyboard_alarm == nullptr && maincpu_alarm_context != nullptr) {
        keyboard_alarm = alarm_new(maincpu_alarm_context, "Keyboard", keyboard_latch_alarm, nullptr);
    }
    if (restore_alarm == nullptr && maincpu_alarm_context != nullptr) {
        restore_alarm = alarm_new(maincpu_alarm_context, "Restore", keyboard_restore_alarm, nullptr);
    }
    // Has to come before the keymap is loaded, since parsing asks the host layer for key numbers.
    kbd_arch_init();
    // Set before the call below, which would otherwise just store the index and return.
    keyboard_initialised = 1;
    // A keymap that cannot be loaded is logged; the machine still runs without keys.
    keyboard_set_keymap_index(machine_keymap_index, nullptr);
    return 0;
}

void keyboard_shutdown(void)
{
    keymap.entries.clear();
    keymap.entries.shrink_to_fit();
    keymap.capacity = KEYMAP_FIRST_CAPACITY;
    // The alarms belong to the main CPU's context, which frees them.
    keyboard_alarm = nullptr;
    restore_alarm = nullptr;
    // From here on a change of keymap index is again only stored.
    keyboard_initialised = 0;
}

void keyboard_event_playback(CLOCK offset, void *data)
{
    (void)offset;
    const BYTE *p = (const BYTE *)data;
    for (int r = 0; r < KBD_ROWS; r++) {
        // The data must hold four bytes for each row, as recorded by keyboard_latch_alarm.
        pending_keyarr[r] = (int)get_le32(p + 4 * r);
    }
    memset(pending_rev_keyarr, 0, sizeof pending_rev_keyarr);
    for (int r = 0; r < KBD_ROWS; r++) {
        for (int c = 0; c < KBD_COLS; c++) {
            // Turns the rows into columns: 0x10 in row 2 sets 0x04 in column word 4.
            if (pending_keyarr[r] & (1 << c)) {
                pending_rev_keyarr[c] |= 1 << r;
            }
        }
    }
    // Applied at once, as the recording already contains the random delay.
    latch_matrix();
}

void keyboard_restore_event_playback(CLOCK offset, void *data)
{
    (void)offset;
    // Goes straight to the machine, past the alarm and the pending flags.
    machine_set_restore_key((int)get_le32((const BYTE *)data));
}

int keyboard_snapshot_write_module(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, SNAP_MODULE_NAME, 1, 0);
    if (m == nullptr) {
        return -1;
    }
    // Rows first, then columns; the read function relies on this order. The pending matrix is not
    // part of the module.
    for (int row : keyarr) {
        if (snapshot_module_write_dword(m, (DWORD)row) < 0) {
            snapshot_module_close(m);
            return -1;
        }
    }
    for (int col : rev_keyarr) {
        if (snapshot_module_write_dword(m, (DWORD)col) < 0) {
            snapshot_module_close(m);
            return -1;
        }
    }
    return snapshot_module_close(m) < 0 ? -1 : 0;
}

// A missing module leaves the matrix as it is; a short one changes nothing and fails.
int keyboard_snapshot_read_module(snapshot_t *s)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, SNAP_MODULE_NAME, &major, &minor);
    if (m == nullptr) {
        return 0;
    }
    // Both arrays are read in full before the matrix is touched, so rows and columns cannot come
    // from different states.
    DWORD rows[KBD_ROWS];
    DWORD cols[KBD_COLS];
    if (snapshot_module_read_dword_array(m, rows, KBD_ROWS) < 0
        || snapshot_module_read_dword_array(m, cols, KBD_COLS) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);
    for (int i = 0; i < KBD_ROWS; i++) {
        keyarr[i] = (int)rows[i];
    }
    for (int i = 0; i < KBD_COLS; i++) {
        rev_keyarr[i] = (int)cols[i];
    }
    return 0;
}

void c64keyboard_init(void)
{
    // The number is requested once and kept, so a second call does not register another interrupt
    // source.
    if (restore_int_num < 0 && maincpu_int_status != nullptr) {
        restore_int_num = interrupt_cpu_status_int_new(maincpu_int_status, "RestoreKEY");
    }
    keyboard_register_machine(cia1_check_lightpen);
    joystick_register_machine(cia1_check_lightpen);
}

// One NMI edge per press; the release does nothing.
void c64keyboard_restore_key(int pressed)
{
    // A valid number also means that the interrupt status exists, because it was obtained from it.
    if (pressed && restore_int_num >= 0) {
        interrupt_set_nmi(maincpu_int_status, restore_int_num, IK_NMI, maincpu_clk);
        // Dropped again in the same cycle. If the line stayed active, the next press would bring
        // no new edge.
        interrupt_set_nmi(maincpu_int_status, restore_int_num, 0, maincpu_clk);
    }
}
