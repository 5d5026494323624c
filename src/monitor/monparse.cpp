// The command language: a hand-written scanner with context states and a recursive-descent
// parser. The parser tells the scanner which state it expects, rescanning a lookahead taken in
// another state, so the context switches of the language need no global scanner state.
// Expressions and conditions are parsed with explicit stacks: no input can exhaust the C stack.
#include "monitor/monparse.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "frame/lib.h"
#include "monitor/moncond.h"
#include "monitor/mondata.h"
#include "monitor/monhelp.h"
#include "monitor/monops.h"

// Non-zero makes peek(), take() and command() trace their tokens on stderr. The yydebug command
// sets it and no command here clears it, so the trace also covers later lines.
int yydebug = 0;

namespace {

// ---- Errors -------------------------------------------------------------------------------

enum {
    ERR_ILLEGAL_INPUT = 1,
    // Thrown where expression() or condition() goes past MAX_STACK_ENTRIES;
    // parse_and_execute_line() picks its "memory exhausted" text for stderr by this code.
    ERR_RANGE_BAD_START = 2,
    ERR_EXPECT_CHECKNUM = 5,
    ERR_EXPECT_END_CMD = 6,
    ERR_MISSING_CLOSE_PAREN = 7,
    ERR_INCOMPLETE_COMPARE_OP = 8,
    ERR_EXPECT_FILENAME = 9,
    ERR_ADDR_TOO_BIG = 10,
    ERR_EXPECT_STRING = 12,
    ERR_UNDEFINED_LABEL = 13,
    ERR_EXPECT_DEVICE_NUM = 14,
    ERR_EXPECT_ADDRESS = 15
};

// Indexed by the ERR_ codes, so the order is fixed and the codes the enum leaves out (3, 4 and 11)
// still need their entries. Slot 0 belongs to no code.
const char *const error_messages[] = {
    nullptr,
    "Wrong syntax:\n",
    "Bad first address in range:\n",
    "Bad second address in range:\n",
    "Bad command:\n",
    "Checkpoint number expected:\n",
    "Unexpected token:\n",
    "')' expected:\n",
    "Compare operation missing an operand:\n",
    "Expecting a filename:\n",
    "Address too large:\n",
    "Immediate argument too large:\n",
    "Expecting a string.\n",
    "Found an undefined label.\n",
    "Expecting a device number.\n",
    "Expecting an address.\n",
};

// A parser stack this deep is refused, as the language's own parser would run out of room.
constexpr size_t MAX_STACK_ENTRIES = 10000;

// Thrown by value from any depth of the parser and caught in parse_and_execute_line(), which turns
// the code into a message and the position into a column.
struct parse_error {
    int code;
    size_t pos;   // where the token the error was found at starts
};

// ---- Tokens -------------------------------------------------------------------------------

enum tok_kind_t {
    TK_EOF,
    TK_TRAIL,      // line end
    TK_CHAR,       // any other character, value the character
    TK_NUM,        // value, radix
    TK_RANGE_GUESS,
    TK_GUESS,      // value GUESS_*, text the digits
    TK_MEMSPACE,   // value 1-5
    TK_LABEL,
    TK_MASK,
    TK_RADIX_TYPE, // value 1-4
    TK_TOGGLE,     // value 0 off, 1 on, 2 toggle
    TK_MEMOP,      // value 0 load, 1 store
    TK_IF,
    TK_EQUALS,
    TK_COMMA,
    TK_SEP,        // ";" between commands
    TK_STRING,
    TK_INPUT_SPEC,
    TK_FILENAME,
    TK_REST,       // the rest of the line
    TK_COMMENT,    // ";" and the rest of the line after a label assignment
    TK_CMD,        // value the command
    TK_WORD,       // a free word at command start
    TK_REG,        // value the register number
    TK_COMPARE,    // value the operator
    TK_LPAREN,
    TK_RPAREN,
    TK_MNEMONIC,
    TK_HASH,
    TK_REG_A,
    TK_REG_X,
    TK_REG_Y,
    TK_FOREIGN_REG,   // a register of another CPU family
    TK_COLON,
    TK_BANKNAME,
    TK_CPUTYPE,
    TK_RADIX       // value 1-4
};

// Indexed by tok_kind_t for the trace output: a new token kind needs its name at the same place
// here, or the names after it shift.
const char *const tok_names[] = {
    "end of input", "TRAIL", "character", "number", "range guess", "number guess", "memspace", "label", "mask",
    "radix type", "toggle", "memory operation", "if", "'='", "','", "';'", "string", "input spec", "filename",
    "rest of line", "comment", "command", "word", "register", "compare operator", "'('", "')'", "mnemonic", "'#'",
    "A", "X", "Y", "register", "':'", "bank name", "CPU type", "radix",
};

// The same characters mean different things by state. A lone "a" is the assemble command in
// S_COMMAND, the number $A in S_ARG, a mnemonic in S_ASM_INSTR, the accumulator in S_ASM_OPERAND
// and a register name in S_REG.
enum scan_state_t {
    S_COMMAND,
    S_ARG,
    S_FILENAME,
    S_REST,
    S_ASM_INSTR,     // the start of an instruction: its mnemonic
    S_ASM_OPERAND,
    S_ASM_OPERAND_HEXA,   // after "#" or "(": "a" is the digit $A
    S_COND,
    S_REG,
    S_LABEL_ASSIGN,
    S_BANK,
    S_CPU,
    S_RADIX
};

// One scanned token. For TK_GUESS and TK_RANGE_GUESS the digits stay in text, because their value
// depends on default_radix at the moment the parser uses them.
struct token_t {
    int kind = TK_EOF;
    int value = 0;
    int radix = 0;
    std::string text;
    // First character after the skipped blanks; error positions are taken from here.
    size_t pos = 0;
    // Where scanning goes on once the token is taken. TK_EOF has end equal to pos, so taking it
    // again and again never runs off the buffer.
    size_t end = 0;
    // The state the token was read in, which peek() compares before it reuses the token; -1
    // matches none of the states.
    int state = -1;
};

// ---- Commands -----------------------------------------------------------------------------

enum cmd_t {
    CMD_BANK, CMD_GOTO, CMD_IO, CMD_CPU, CMD_CPUHISTORY, CMD_RETURN, CMD_DUMP, CMD_UNDUMP, CMD_STEP, CMD_NEXT,
    CMD_SCREEN, CMD_REGISTERS, CMD_LOAD_LABELS, CMD_SAVE_LABELS, CMD_ADD_LABEL, CMD_DEL_LABEL, CMD_SHOW_LABELS,
    CMD_ASSEMBLE, CMD_DISASS, CMD_MOVE, CMD_COMPARE, CMD_FILL, CMD_HUNT, CMD_MEM, CMD_MEMCHAR, CMD_MEMSPRITE,
    CMD_TEXT, CMD_SCREENCODE, CMD_MEMMAPZAP, CMD_MEMMAPSHOW, CMD_MEMMAPSAVE, CMD_BREAK, CMD_UNTIL, CMD_WATCH,
    CMD_TRACE, CMD_ENABLE, CMD_DISABLE, CMD_IGNORE, CMD_DELETE, CMD_CONDITION, CMD_COMMAND, CMD_SIDEFX,
    CMD_RADIX, CMD_DEVICE, CMD_EXPORT, CMD_QUIT, CMD_EXIT, CMD_DISK, CMD_PRINT, CMD_HELP, CMD_CONVERT, CMD_CD,
    CMD_KEYBUF, CMD_BACKTRACE, CMD_DIR, CMD_PWD, CMD_SCREENSHOT, CMD_RESGET, CMD_RESSET, CMD_RESET, CMD_TAPECTRL,
    CMD_CARTFREEZE, CMD_COMMENT, CMD_LOAD, CMD_BLOAD, CMD_SAVE, CMD_BSAVE, CMD_BLOCK_READ, CMD_BLOCK_WRITE,
    CMD_LIST, CMD_ATTACH, CMD_DETACH, CMD_RECORD, CMD_STOP, CMD_PLAYBACK, CMD_WRITE, CMD_YYDEBUG
};

struct cmd_word_t {
    const char *word;
    int cmd;
};

// Searched from the top for a whole word in any case, so "bl" never hides "bload" and the order of
// entries has no effect as long as no word occurs twice. Aliases share one code. The one-character
// commands, such as ">" and "@", are in scanner_t::command() because they are not words.
const cmd_word_t cmd_words[] = {
    {"bank", CMD_BANK}, {"goto", CMD_GOTO}, {"g", CMD_GOTO}, {"io", CMD_IO}, {"cpu", CMD_CPU},
    {"cpuhistory", CMD_CPUHISTORY}, {"chis", CMD_CPUHISTORY}, {"return", CMD_RETURN}, {"ret", CMD_RETURN},
    {"dump", CMD_DUMP}, {"undump", CMD_UNDUMP}, {"step", CMD_STEP}, {"z", CMD_STEP}, {"next", CMD_NEXT},
    {"n", CMD_NEXT}, {"screen", CMD_SCREEN}, {"sc", CMD_SCREEN}, {"registers", CMD_REGISTERS}, {"r", CMD_REGISTERS},
    {"load_labels", CMD_LOAD_LABELS}, {"ll", CMD_LOAD_LABELS}, {"save_labels", CMD_SAVE_LABELS},
    {"sl", CMD_SAVE_LABELS}, {"add_label", CMD_ADD_LABEL}, {"al", CMD_ADD_LABEL}, {"delete_label", CMD_DEL_LABEL},
    {"dl", CMD_DEL_LABEL}, {"show_labels", CMD_SHOW_LABELS}, {"shl", CMD_SHOW_LABELS}, {"a", CMD_ASSEMBLE},
    {"disass", CMD_DISASS}, {"d", CMD_DISASS}, {"move", CMD_MOVE}, {"t", CMD_MOVE}, {"compare", CMD_COMPARE},
    {"c", CMD_COMPARE}, {"fill", CMD_FILL}, {"f", CMD_FILL}, {"hunt", CMD_HUNT}, {"h", CMD_HUNT}, {"mem", CMD_MEM},
    {"m", CMD_MEM}, {"memchar", CMD_MEMCHAR}, {"mc", CMD_MEMCHAR}, {"memsprite", CMD_MEMSPRITE},
    {"ms", CMD_MEMSPRITE}, {"i", CMD_TEXT}, {"ii", CMD_SCREENCODE}, {"memmapzap", CMD_MEMMAPZAP},
    {"mmzap", CMD_MEMMAPZAP}, {"memmapshow", CMD_MEMMAPSHOW}, {"mmsh", CMD_MEMMAPSHOW},
    {"memmapsave", CMD_MEMMAPSAVE}, {"mmsave", CMD_MEMMAPSAVE}, {"break", CMD_BREAK}, {"until", CMD_UNTIL},
    {"un", CMD_UNTIL}, {"watch", CMD_WATCH}, {"w", CMD_WATCH}, {"trace", CMD_TRACE}, {"tr", CMD_TRACE},
    {"enable", CMD_ENABLE}, {"disable", CMD_DISABLE}, {"ignore", CMD_IGNORE}, {"delete", CMD_DELETE},
    {"del", CMD_DELETE}, {"condition", CMD_CONDITION}, {"cond", CMD_CONDITION}, {"command", CMD_COMMAND},
    {"sidefx", CMD_SIDEFX}, {"sfx", CMD_SIDEFX}, {"radix", CMD_RADIX}, {"rad", CMD_RADIX}, {"device", CMD_DEVICE},
    {"dev", CMD_DEVICE}, {"export", CMD_EXPORT}, {"exp", CMD_EXPORT}, {"quit", CMD_QUIT}, {"exit", CMD_EXIT},
    {"x", CMD_EXIT}, {"print", CMD_PRINT}, {"p", CMD_PRINT}, {"help", CMD_HELP}, {"cd", CMD_CD},
    {"keybuf", CMD_KEYBUF}, {"backtrace", CMD_BACKTRACE}, {"bt", CMD_BACKTRACE}, {"dir", CMD_DIR}, {"ls", CMD_DIR},
    {"pwd", CMD_PWD}, {"screenshot", CMD_SCREENSHOT}, {"scrsh", CMD_SCREENSHOT}, {"resourceget", CMD_RESGET},
    {"resget", CMD_RESGET}, {"resourceset", CMD_RESSET}, {"resset", CMD_RESSET}, {"reset", CMD_RESET},
    {"tapectrl", CMD_TAPECTRL}, {"cartfreeze", CMD_CARTFREEZE}, {"load", CMD_LOAD}, {"l", CMD_LOAD},
    {"bload", CMD_BLOAD}, {"bl", CMD_BLOAD}, {"save", CMD_SAVE}, {"s", CMD_SAVE}, {"bsave", CMD_BSAVE},
    {"bs", CMD_BSAVE}, {"block_read", CMD_BLOCK_READ}, {"br", CMD_BLOCK_READ}, {"block_write", CMD_BLOCK_WRITE},
    {"bw", CMD_BLOCK_WRITE}, {"list", CMD_LIST}, {"attach", CMD_ATTACH}, {"detach", CMD_DETACH},
    {"record", CMD_RECORD}, {"rec", CMD_RECORD}, {"stop", CMD_STOP}, {"playback", CMD_PLAYBACK},
    {"pb", CMD_PLAYBACK}, {"yydebug", CMD_YYDEBUG},
};

struct name_value_t {
    const char *name;
    int value;
};

// Registers 18-32 belong to CPU families this system lacks; the grammar knows them all the same.
const name_value_t reg_names[] = {
    {"a", e_A}, {"x", e_X}, {"y", e_Y}, {"pc", e_PC}, {"sp", e_SP}, {"fl", e_FLAGS},
    {"r3", 18}, {"r4", 19}, {"r5", 20}, {"r6", 21}, {"r7", 22}, {"r8", 23}, {"r9", 24}, {"r10", 25},
    {"r11", 26}, {"r12", 27}, {"r13", 28}, {"r14", 29}, {"r15", 30}, {"acm", 31}, {"yxm", 32},
};

// Registers as a condition names them, behind a dot. There is no "fl" here, so ".fl" is scanned as
// a plain "." character and condition() refuses it.
const name_value_t cond_reg_names[] = {
    {"a", e_A}, {"x", e_X}, {"y", e_Y}, {"pc", 3}, {"sp", 4},
    {"r3", 18}, {"r4", 19}, {"r5", 20}, {"r6", 21}, {"r7", 22}, {"r8", 23}, {"r9", 24}, {"r10", 25},
    {"r11", 26}, {"r12", 27}, {"r13", 28}, {"r14", 29}, {"r15", 30}, {"acm", 31}, {"yxm", 32},
};

// Compared as prefixes, the first hit winning, so the two-character operators must stay before ">"
// and "<": otherwise ">=" would be read as ">" followed by a stray "=".
const name_value_t compare_ops[] = {
    {"==", e_EQU}, {"!=", e_NEQ}, {">=", e_GTE}, {"<=", e_LTE}, {"&&", e_AND}, {"||", e_OR}, {">", e_GT}, {"<", e_LT},
};

// Register names of another CPU family in an operand.
const char *const foreign_regs[] = {"b", "c", "d", "e", "h", "l", "af", "bc", "de", "hl", "ix", "iy", "sp"};

// Answer of the commands that are parsed in full but do no work: cpuhistory, memmapzap, memmapshow
// and memmapsave. Bad arguments to them are still reported as errors.
const char *const memmap_disabled = "Disabled. configure with --enable-memmap and recompile.\n";

// Finds a name in any case, by whole word. Since -1 means not found, a table must not hold
// negative values.
template <size_t N>
int lookup(const name_value_t (&table)[N], const std::string &word)
{
    for (const name_value_t &e : table) {
        if (strcasecmp(e.name, word.c_str()) == 0) {
            return e.value;
        }
    }
    return -1;
}

bool is_word_char(char c)
{
    // The cast matters: isalnum() and its relatives are undefined for negative values, which a
    // plain char can have for characters above 127.
    return isalnum((unsigned char)c) || c == '_';
}

bool is_hex(char c)
{
    return isxdigit((unsigned char)c) != 0;
}

// Converts the leading digits valid in the base and keeps the low 32 bits, so nine hexadecimal
// digits such as 123456789 give $23456789. It reports no overflow; callers that need 16 bits check
// the result themselves.
uint32_t parse_digits(const std::string &text, int base)
{
    return (uint32_t)strtoull(text.c_str(), nullptr, base);
}

// ---- Scanner ------------------------------------------------------------------------------

class scanner_t {
public:
    // Keeps a reference, not a copy: the buffer must outlive the scanner and must not change while
    // it is in use.
    explicit scanner_t(const std::string &buf) : buf_(buf) {}

    // Reads one token at pos by the rules of the given state and changes nothing in the scanner,
    // so the parser can read the same place again in another state. Blanks in front are skipped in
    // each state; line end and buffer end are recognised before the state is looked at.
    token_t scan(size_t pos, int state) const
    {
        while (buf_[pos] == ' ' || buf_[pos] == '\t') {
            pos++;
        }
        token_t t;
        t.pos = pos;
        t.state = state;
        char c = buf_[pos];
        if (c == '\0') {
            t.kind = TK_EOF;
            t.end = pos;
            return t;
        }
        if (c == '\n') {
            t.kind = TK_TRAIL;
            t.end = pos + 1;
            return t;
        }
        switch (state) {
        case S_REST:
            return rest(t);
        case S_FILENAME:
            if (c == '"') {
                size_t nl = buf_.find('\n', pos);
                // Searches backwards from the line end, so a name may itself contain quotes: "a"b"
                // gives a"b. The search relies on the newline that parse_and_execute_line()
                // appends.
                size_t last = buf_.rfind('"', nl);
                // At least one character must lie between the quotes. An empty pair, or a quote
                // that is never closed, comes out as a plain character, which filename() reports
                // as a missing filename.
                if (last != std::string::npos && last > pos + 1) {
                    t.kind = TK_FILENAME;
                    t.text = buf_.substr(pos + 1, last - pos - 1);
                    t.end = last + 1;
                    return t;
                }
            }
            return single(t);
        case S_COMMAND:
            return command(t);
        case S_ARG:
            return argument(t);
        case S_ASM_INSTR:
            // At the start of an instruction any run of letters is a mnemonic, even one that would
            // be a register in an operand. Whether the mnemonic exists is left to the CPU's
            // assembler.
            if (isalpha((unsigned char)c)) {
                return letters(t, TK_MNEMONIC);
            }
            return asm_common(t, false);
        case S_ASM_OPERAND:
        case S_ASM_OPERAND_HEXA:
            return asm_common(t, state == S_ASM_OPERAND_HEXA);
        case S_COND:
            return condition(t);
        case S_REG:
            return reg(t);
        case S_LABEL_ASSIGN:
            if (c == '=') {
                return fixed(t, TK_EQUALS, 1);
            }
            // After a label assignment ";" opens a comment instead of separating commands. The
            // token stops before the newline, which stays behind as the end of the command.
            if (c == ';') {
                t.kind = TK_COMMENT;
                t.end = buf_.find('\n', pos);
                return t;
            }
            // No memspace prefix is recognised here, so an assigned label gets a bare number;
            // hexadecimal digits may start with a letter, as in "foo = c000".
            return number(t, true, false);
        case S_BANK:
            // Tried before the bank name, since the "c" of "c:" or the "8" of "8:" would otherwise
            // be taken as a name.
            if (memspace(t)) {
                return t;
            }
            if (is_word_char(c)) {
                return word(t, TK_BANKNAME);
            }
            return punctuation(t);
        case S_CPU:
            if (isalnum((unsigned char)c)) {
                size_t e = pos;
                while (isalnum((unsigned char)buf_[e])) {
                    e++;
                }
                t.kind = TK_CPUTYPE;
                t.text = buf_.substr(pos, e - pos);
                t.end = e;
                return t;
            }
            return punctuation(t);
        case S_RADIX:
            if (is_word_char(c)) {
                // The whole word is read first so that only a single letter counts. "radix hex"
                // therefore gives no radix token but the plain character "h", and the command
                // fails with "Unexpected token" instead of quietly using the first letter.
                token_t w = word(t, TK_CHAR);
                const char *p = w.text.size() == 1 ? strchr("hdob", tolower((unsigned char)c)) : nullptr;
                if (p != nullptr && *p != '\0') {
                    t.kind = TK_RADIX;
                    t.value = (int)(p - "hdob") + 1;
                    t.end = pos + 1;
                    return t;
                }
            }
            return punctuation(t);
        default:
            return single(t);
        }
    }

private:
    const std::string &buf_;

    // Fills in kind and length and leaves value alone, which is why callers set t.value before
    // they call it.
    token_t fixed(token_t t, int kind, size_t len) const
    {
        t.kind = kind;
        t.end = t.pos + len;
        return t;
    }

    // The scanner raises no errors: what it can't place becomes a TK_CHAR holding the character,
    // and the parser decides whether that is an operator, a parenthesis or a mistake.
    token_t single(token_t t) const
    {
        t.kind = TK_CHAR;
        t.value = (unsigned char)buf_[t.pos];
        t.end = t.pos + 1;
        return t;
    }

    // Last resort of most states. It gives ";", "," and "=" their own kinds, so end_command() and
    // the optional commas work alike in those states.
    token_t punctuation(token_t t) const
    {
        switch (buf_[t.pos]) {
        case ';':
            return fixed(t, TK_SEP, 1);
        case ',':
            return fixed(t, TK_COMMA, 1);
        case '=':
            return fixed(t, TK_EQUALS, 1);
        default:
            return single(t);
        }
    }

    // Takes everything to the newline, ";" included, so no second command can follow on the line.
    // When nothing but blanks is left, scan() has already returned TK_TRAIL and this is not
    // reached.
    token_t rest(token_t t) const
    {
        size_t nl = buf_.find('\n', t.pos);
        t.kind = TK_REST;
        t.text = buf_.substr(t.pos, nl - t.pos);
        t.end = nl;
        return t;
    }

    token_t word(token_t t, int kind) const
    {
        size_t e = t.pos;
        while (is_word_char(buf_[e])) {
            e++;
        }
        t.kind = kind;
        t.text = buf_.substr(t.pos, e - t.pos);
        t.end = e;
        return t;
    }

    // Unlike word(), stops at digits and underscores, so "lda10" splits into the mnemonic "lda"
    // and the number 10.
    token_t letters(token_t t, int kind) const
    {
        size_t e = t.pos;
        while (isalpha((unsigned char)buf_[e])) {
            e++;
        }
        t.kind = kind;
        t.text = buf_.substr(t.pos, e - t.pos);
        t.end = e;
        return t;
    }

    token_t command(token_t t) const
    {
        char c = buf_[t.pos];
        static const struct {
            char c;
            int cmd;
        } symbols[] = {{';', CMD_COMMENT}, {'>', CMD_WRITE}, {'@', CMD_DISK}, {'~', CMD_CONVERT}, {'?', CMD_HELP}};
        for (const auto &s : symbols) {
            if (c == s.c) {
                t.value = s.cmd;
                return fixed(t, TK_CMD, 1);
            }
        }
        // A command starts with a letter, "_" or one of the symbols above. A leading digit becomes
        // a plain character, which the parser refuses.
        if (!isalpha((unsigned char)c) && c != '_') {
            return single(t);
        }
        // The longest word is taken before the table is searched, so "m1000" is not "m" with an
        // address but one unknown word. It stays TK_WORD, which the parser treats as the start of
        // a label assignment.
        t = word(t, TK_WORD);
        for (const cmd_word_t &w : cmd_words) {
            if (strcasecmp(w.word, t.text.c_str()) == 0) {
                t.kind = TK_CMD;
                t.value = w.cmd;
                break;
            }
        }
        return t;
    }

    // "c:", "8:", "9:", "10:", "11:" where no longer number matches.
    bool memspace(token_t &t) const
    {
        static const char *const prefixes[] = {"c:", "8:", "9:", "10:", "11:"};
        size_t hex = 0;
        while (is_hex(buf_[t.pos + hex])) {
            hex++;
        }
        // The position in the list gives the memspace number: "c:" is 1 and "8:" to "11:" are 2 to
        // 5, so "10:" yields 4.
        for (int i = 0; i < 5; i++) {
            size_t len = strlen(prefixes[i]);
            if (strncasecmp(buf_.c_str() + t.pos, prefixes[i], len) == 0 && len > hex) {
                t.kind = TK_MEMSPACE;
                t.value = i + 1;
                t.end = t.pos + len;
                return true;
            }
        }
        return false;
    }

    // The number rows shared by several states; letters_are_digits: a hex run may start with a
    // letter.
    token_t number(token_t t, bool letters_are_digits, bool with_memspace) const
    {
        const char *p = buf_.c_str() + t.pos;
        // A prefix settles the radix, whatever the default is: $10 is 16, +10 is 10, &10 is 8 and
        // %10 is 2. Such a number is also never split into a range, even with eight digits.
        static const struct {
            char prefix;
            const char *digits;
            int radix;
        } prefixed[] = {{'$', "0123456789abcdefABCDEF", 16}, {'+', "0123456789", 10}, {'&', "01234567", 8},
                        {'%', "01", 2}};
        for (const auto &pr : prefixed) {
            if (*p == pr.prefix) {
                size_t n = strspn(p + 1, pr.digits);
                // A prefix without a digit behind it is an ordinary character. That is how "+"
                // reaches expression() as an operator in "1 + 2", while in "+2" the sign belongs
                // to the number.
                if (n == 0) {
                    return punctuation(t);
                }
                t.kind = TK_NUM;
                t.radix = pr.radix;
                t.value = (int)parse_digits(std::string(p + 1, n), pr.radix);
                t.end = t.pos + 1 + n;
                return t;
            }
        }
        // Must come before the digits are read: otherwise "8:" would be the number 8 followed by a
        // stray colon.
        if (with_memspace && memspace(t)) {
            return t;
        }
        if (!isdigit((unsigned char)*p) && !(letters_are_digits && is_hex(*p))) {
            return punctuation(t);
        }
        // Hexadecimal digits are collected whatever the radix, so "1f" stays one token. The
        // classification below then works on the complete run.
        size_t n = 0;
        while (is_hex(p[n])) {
            n++;
        }
        std::string digits(p, n);
        t.end = t.pos + n;
        t.text = digits;
        // Eight digits may be two addresses run together, such as 10002000 for $1000 to $2000.
        // range_guess() decides, as that depends on the default radix.
        if (n == 8) {
            t.kind = TK_RANGE_GUESS;
        } else if (digits[0] == '1' && digits.find_first_not_of("01") == std::string::npos) {
            // The guess names the narrowest radix the digits fit: 101 is binary, 17 octal and 19
            // decimal. A leading zero rules binary out, so 0101 counts as octal. Digits with a
            // letter, such as 1f, can only be hexadecimal and get their value at once.
            t.kind = TK_GUESS;
            t.value = GUESS_BINARY;
        } else if (digits.find_first_not_of("01234567") == std::string::npos) {
            t.kind = TK_GUESS;
            t.value = GUESS_OCTAL;
        } else if (digits.find_first_not_of("0123456789") == std::string::npos) {
            t.kind = TK_GUESS;
            t.value = GUESS_DECIMAL;
        } else {
            t.kind = TK_NUM;
            t.radix = 16;
            t.value = (int)parse_digits(digits, 16);
        }
        return t;
    }

    // Recognises a dot followed by a letter, "_" or ":", then any word characters and colons. On
    // failure the token is left untouched, so the caller can try another reading of the dot.
    bool label(token_t &t) const
    {
        const char *p = buf_.c_str() + t.pos;
        if (p[0] != '.' || !(isalpha((unsigned char)p[1]) || p[1] == '_' || p[1] == ':')) {
            return false;
        }
        size_t n = 2;
        while (is_word_char(p[n]) || p[n] == ':') {
            n++;
        }
        t.kind = TK_LABEL;
        // The dot stays part of the text, matching mon_prepend_dot_to_name(): a label assigned as
        // "foo" is looked up as ".foo".
        t.text = std::string(p, n);
        t.end = t.pos + n;
        return true;
    }

    token_t argument(token_t t) const
    {
        char c = buf_[t.pos];
        if (c == '"') {
            size_t e = t.pos + 1;
            // A string ends at the next quote, so one line can hold several, as resourceset needs.
            // A missing closing quote is no error: the string then runs to the line end.
            while (buf_[e] != '"' && buf_[e] != '\n' && buf_[e] != '\0') {
                e++;
            }
            if (e == t.pos + 1) {
                return single(t);
            }
            t.kind = TK_STRING;
            t.text = buf_.substr(t.pos + 1, e - t.pos - 1);
            t.end = buf_[e] == '"' ? e + 1 : e;
            return t;
        }
        if (c == '.') {
            if (label(t)) {
                return t;
            }
            const char *spec = strchr("$+&%", buf_[t.pos + 1]);
            if (buf_[t.pos + 1] != '\0' && spec != nullptr) {
                t.kind = TK_INPUT_SPEC;
                return fixed(t, TK_INPUT_SPEC, 2);
            }
            return single(t);
        }
        if (isalpha((unsigned char)c)) {
            // Keywords are tested against the whole word before numbers, so "D" is a radix type
            // while "D000" falls through and is read as the address $D000.
            token_t w = word(t, TK_CHAR);
            static const struct {
                const char *word;
                int kind;
                int value;
                bool exact_case;
            } keywords[] = {
                {"on", TK_TOGGLE, 1, false}, {"off", TK_TOGGLE, 0, false}, {"toggle", TK_TOGGLE, 2, false},
                {"load", TK_MEMOP, 0, false}, {"store", TK_MEMOP, 1, false}, {"if", TK_IF, 0, false},
                {"xx", TK_MASK, 0, false}, {"h", TK_RADIX_TYPE, 1, false}, {"o", TK_RADIX_TYPE, 3, false},
                {"D", TK_RADIX_TYPE, 2, true}, {"B", TK_RADIX_TYPE, 4, true},
            };
            for (const auto &k : keywords) {
                if (k.exact_case ? w.text == k.word : strcasecmp(w.text.c_str(), k.word) == 0) {
                    w.kind = k.kind;
                    w.value = k.value;
                    return w;
                }
            }
        }
        return number(t, true, true);
    }

    // Tokens of assembler text. A letter never starts a number here, apart from the lone "a"
    // below, so operands such as $ab need their prefix.
    token_t asm_common(token_t t, bool a_is_digit) const
    {
        char c = buf_[t.pos];
        switch (c) {
        case '#':
            return fixed(t, TK_HASH, 1);
        case '(':
            return fixed(t, TK_LPAREN, 1);
        case ')':
            return fixed(t, TK_RPAREN, 1);
        case ':':
            return fixed(t, TK_COLON, 1);
        default:
            break;
        }
        if (c == '.' && label(t)) {
            return t;
        }
        if (isalpha((unsigned char)c)) {
            token_t w = letters(t, TK_MNEMONIC);
            std::string lower = w.text;
            for (char &ch : lower) {
                ch = (char)tolower((unsigned char)ch);
            }
            if (lower == "a") {
                // "lda #a" means the value $A, while in "asl a" the letter is the accumulator. The
                // parser chooses by asking for S_ASM_OPERAND_HEXA after "#" and "(".
                if (a_is_digit) {
                    w.kind = TK_NUM;
                    w.radix = 16;
                    w.value = 0xa;
                } else {
                    w.kind = TK_REG_A;
                }
            } else if (lower == "x") {
                w.kind = TK_REG_X;
            } else if (lower == "y") {
                w.kind = TK_REG_Y;
            } else {
                // Letters that match no register keep the kind TK_MNEMONIC, which asm_operand()
                // has no use for and refuses as a missing number.
                for (const char *r : foreign_regs) {
                    if (lower == r) {
                        w.kind = TK_FOREIGN_REG;
                    }
                }
            }
            return w;
        }
        // Memspace prefixes are switched off so that ":" can separate instructions: in "lda
        // 10:rts" the digits must give 10 and leave the colon, not become the prefix "10:".
        return number(t, false, false);
    }

    token_t condition(token_t t) const
    {
        const char *p = buf_.c_str() + t.pos;
        // The whole run of letters and digits is looked up, so ".r10" can't be mistaken for a
        // shorter name followed by digits. A name that is not found falls through to the rules
        // below.
        if (*p == '.' && isalnum((unsigned char)p[1])) {
            size_t n = 1;
            while (isalnum((unsigned char)p[n])) {
                n++;
            }
            int r = lookup(cond_reg_names, std::string(p + 1, n - 1));
            if (r >= 0) {
                t.value = r;
                return fixed(t, TK_REG, n);
            }
        }
        // Operators are tried before numbers because "&" also introduces octal numbers: "&&" must
        // be seen as an operator, while "&7" matches none and is read as a number.
        for (const name_value_t &op : compare_ops) {
            size_t len = strlen(op.name);
            if (strncmp(p, op.name, len) == 0) {
                t.value = op.value;
                return fixed(t, TK_COMPARE, len);
            }
        }
        if (*p == '(') {
            return fixed(t, TK_LPAREN, 1);
        }
        if (*p == ')') {
            return fixed(t, TK_RPAREN, 1);
        }
        return number(t, true, true);
    }

    token_t reg(token_t t) const
    {
        // A word that names a register wins over its reading as digits. In "r a=ac" the "ac" is no
        // register and becomes $AC, but the value $A has to be written 0a or $a.
        if (isalpha((unsigned char)buf_[t.pos])) {
            token_t w = word(t, TK_CHAR);
            int r = lookup(reg_names, w.text);
            if (r >= 0) {
                w.kind = TK_REG;
                w.value = r;
                return w;
            }
        }
        return number(t, true, false);
    }
};

// ---- Parser -------------------------------------------------------------------------------

class parser_t {
public:
    // The parser and its scanner share the caller's buffer by reference, so that string has to be
    // declared before the parser and live longer.
    explicit parser_t(const std::string &buf) : buf_(buf), scanner_(buf) {}

    // Runs the commands of a line one after another, each as soon as it is parsed. An error later
    // in the line therefore does not undo the commands before it.
    void parse_line()
    {
        for (;;) {
            cmd_base_ = pos_;
            // Checked on each pass, not just at the line's start: after "a 1000;" the rest of the
            // same line is already read as an instruction. The mode also outlasts the line, until
            // an empty line or an error ends it.
            if (asm_mode) {
                assembly_line();
                return;
            }
            const token_t &t = peek(S_COMMAND);
            // Covers an empty line as well as a ";" with nothing behind it.
            if (t.kind == TK_TRAIL || t.kind == TK_EOF) {
                return;
            }
            // command() returns the state of its last lookahead, so end_command() can usually
            // reuse that token instead of reading the same text by other rules.
            int state = command();
            if (!end_command(state)) {
                return;
            }
        }
    }

    size_t column(size_t pos) const
    {
        return pos >= cmd_base_ ? pos - cmd_base_ : 0;
    }

    // Frees the nodes of a condition that failed half way. The list holds each node once, so they
    // are freed one by one without following child pointers, and a deeply nested condition costs
    // no C stack.
    ~parser_t()
    {
        for (mon_cond_node_t *n : nodes_) {
            lib_free(n);
        }
    }

private:
    const std::string &buf_;
    scanner_t scanner_;
    // End of the last token taken. Code that moves it back to undo a take() must also clear
    // have_look_, or the next peek() could return a token from the abandoned position.
    size_t pos_ = 0;
    size_t cmd_base_ = 0;
    // The single token of lookahead; it counts only while have_look_ is set and its state is the
    // one asked for.
    token_t look_;
    bool have_look_ = false;
    // Condition nodes not yet handed over, freed when the line fails.
    std::vector<mon_cond_node_t *> nodes_;

    // Ends the parse by exception. Being noreturn, it lets functions with a result finish on a
    // call to it.
    [[noreturn]] void fail(int code, const token_t &t)
    {
        throw parse_error{code, t.pos};
    }

    // Looks without consuming. The reference is to look_, which the next scan overwrites, so
    // callers that need the token after another peek() copy it.
    const token_t &peek(int state)
    {
        // A token read in another state is dropped and its text scanned again from pos_, which
        // peek() never moves. This is what allows the rules to change between two tokens.
        if (!have_look_ || look_.state != state) {
            look_ = scanner_.scan(pos_, state);
            have_look_ = true;
            if (yydebug) {
                fprintf(stderr, "Next token is %s (%s)\n", tok_names[look_.kind],
                        buf_.substr(look_.pos, look_.end - look_.pos).c_str());
            }
        }
        return look_;
    }

    // Consumes the token and returns a copy, which stays valid when the lookahead is refilled.
    token_t take(int state)
    {
        token_t t = peek(state);
        pos_ = t.end;
        have_look_ = false;
        if (yydebug) {
            fprintf(stderr, "Shifting token %s\n", tok_names[t.kind]);
        }
        return t;
    }

    // Consumes the token only on a match and otherwise changes nothing but the lookahead, so it
    // serves for optional tokens and for mandatory ones whose absence the caller reports.
    bool accept(int state, int kind)
    {
        if (peek(state).kind == kind) {
            take(state);
            return true;
        }
        return false;
    }

    // After a complete command: ";" or the line end; false at the line end.
    bool end_command(int state)
    {
        // In these states ";" would be text, a plain character or the start of a comment. S_ARG
        // reads it as the separator.
        int s = state == S_REST || state == S_FILENAME || state == S_LABEL_ASSIGN ? S_ARG : state;
        const token_t &t = peek(s);
        if (t.kind == TK_SEP || (t.kind == TK_CHAR && t.value == ';')) {
            take(s);
            return true;
        }
        if (t.kind == TK_TRAIL || t.kind == TK_EOF) {
            take(s);
            return false;
        }
        fail(ERR_EXPECT_END_CMD, t);
    }

    // The command is complete only with its end: a command followed by anything else is refused
    // before it runs.
    void finish(int state)
    {
        // Only looks: the token is left for end_command() to take. S_LABEL_ASSIGN is replaced
        // because it would read ";" as a comment and refuse a second command.
        const token_t &t = peek(state == S_LABEL_ASSIGN ? S_ARG : state);
        if (t.kind != TK_SEP && t.kind != TK_TRAIL && t.kind != TK_EOF && !(t.kind == TK_CHAR && t.value == ';')) {
            fail(ERR_EXPECT_END_CMD, t);
        }
    }

    bool at_end(int state)
    {
        const token_t &t = peek(state);
        return t.kind == TK_TRAIL || t.kind == TK_EOF || t.kind == TK_SEP;
    }

    // ---- Numbers, addresses, ranges ----

    static bool is_number(const token_t &t)
    {
        return t.kind == TK_NUM || t.kind == TK_GUESS;
    }

    // Digits without a prefix get their value here, at the time of use, so a radix command earlier
    // on the same line already counts: "rad d; p 10" prints 10.
    static int number_value(const token_t &t)
    {
        return t.kind == TK_GUESS ? mon_resolve_guess_number(t.value, t.text.c_str()) : t.value;
    }

    int number(int state)
    {
        const token_t &t = peek(state);
        if (!is_number(t)) {
            fail(ERR_ILLEGAL_INPUT, t);
        }
        return number_value(take(state));
    }

    // A run of eight digits is not included, since address() can't read it. Callers that accept a
    // range test for TK_RANGE_GUESS on their own.
    static bool starts_address(const token_t &t)
    {
        return is_number(t) || t.kind == TK_MEMSPACE || t.kind == TK_LABEL;
    }

    MON_ADDR address()
    {
        // A copy, because the token is still needed for the error position after it has been
        // taken.
        token_t t = peek(S_ARG);
        if (t.kind == TK_LABEL) {
            take(S_ARG);
            int a = mon_symbol_table_lookup_addr(e_default_space, t.text.c_str());
            if (a < 0) {
                fail(ERR_UNDEFINED_LABEL, t);
            }
            // Keeps only the low 16 bits of the lookup's result.
            return (MON_ADDR)a & 0xffff;
        }
        int mem = e_default_space;
        if (t.kind == TK_MEMSPACE) {
            mem = take(S_ARG).value;
            // The comma between memspace and number is optional: "8:1000" and "8:,1000" are the
            // same. Only a number may follow, so a label can't carry a memspace prefix.
            accept(S_ARG, TK_COMMA);
            t = peek(S_ARG);
        }
        if (!is_number(t)) {
            fail(ERR_ILLEGAL_INPUT, t);
        }
        take(S_ARG);
        // Compared as unsigned, so a number with its top bit set is also too big rather than
        // negative. $ffff is the last value accepted.
        unsigned int v = (unsigned int)number_value(t);
        if (v > 0xffff) {
            fail(ERR_ADDR_TOO_BIG, t);
        }
        return new_addr(mem, v);
    }

    // A range guess: two addresses in hexadecimal, else one number in the default radix.
    void range_guess(const token_t &t, int mem, MON_ADDR *start, MON_ADDR *end)
    {
        static const int bases[] = {16, 16, 10, 8, 2};
        // With the hexadecimal default, 10002000 becomes $1000 and $2000, both in the given
        // memspace.
        if (default_radix == 1) {
            *start = new_addr(mem, parse_digits(t.text.substr(0, 4), 16));
            *end = new_addr(mem, parse_digits(t.text.substr(4, 4), 16));
            return;
        }
        // In another radix all eight digits form one address and the end stays BAD_ADDR: 10101010
        // is 170 with the binary default. A decimal 12345678 goes over 16 bits and is refused.
        // Entry 1 also serves for a radix outside 1 to 4.
        uint32_t v = parse_digits(t.text, bases[default_radix >= 1 && default_radix <= 4 ? default_radix : 1]);
        if (v > 0xffff) {
            fail(ERR_ADDR_TOO_BIG, t);
        }
        *start = new_addr(mem, v);
        *end = BAD_ADDR;
    }

    // range, or with allow_single one address; false when nothing of the kind follows.
    bool opt_range(MON_ADDR *start, MON_ADDR *end, bool allow_single)
    {
        *start = *end = BAD_ADDR;
        token_t t = peek(S_ARG);
        if (t.kind == TK_RANGE_GUESS) {
            range_guess(take(S_ARG), e_default_space, start, end);
            return true;
        }
        if (t.kind == TK_MEMSPACE) {
            // One token of lookahead is not enough here: only what follows the memspace shows
            // whether this is a run of eight digits. If not, the position is put back and
            // address() reads the memspace again.
            size_t save = pos_;
            token_t m = take(S_ARG);
            accept(S_ARG, TK_COMMA);
            if (peek(S_ARG).kind == TK_RANGE_GUESS) {
                range_guess(take(S_ARG), m.value, start, end);
                return true;
            }
            pos_ = save;
            have_look_ = false;
        }
        if (!starts_address(t)) {
            return false;
        }
        *start = address();
        // Remembered before the comma, which either joins the two addresses or belongs to whatever
        // follows the range. A second number, with or without comma, is always taken as the end
        // address.
        size_t save = pos_;
        bool comma = accept(S_ARG, TK_COMMA);
        if (starts_address(peek(S_ARG))) {
            *end = address();
        } else if (!allow_single) {
            fail(ERR_ILLEGAL_INPUT, peek(S_ARG));
        } else if (comma) {
            // A comma after a lone address belongs to what follows.
            pos_ = save;
            have_look_ = false;
        }
        return true;
    }

    // For commands whose next argument would be ambiguous without both ends. A lone address is
    // refused, and so is an eight-digit number that range_guess() turned into a single address.
    void range(MON_ADDR *start, MON_ADDR *end)
    {
        if (!opt_range(start, end, true) || !mon_is_valid_addr(*start)) {
            fail(ERR_ILLEGAL_INPUT, peek(S_ARG));
        }
        if (*end == BAD_ADDR) {
            fail(ERR_ILLEGAL_INPUT, peek(S_ARG));
        }
    }

    // Checkpoint numbers are decimal whatever the default radix: 12 means twelve even where an
    // address 12 would be $12. A "+" prefix is accepted; $c, or digits with letters such as 1f,
    // are refused.
    int checknum()
    {
        const token_t &t = peek(S_ARG);
        if ((t.kind == TK_NUM && t.radix == 10) || t.kind == TK_GUESS || t.kind == TK_RANGE_GUESS) {
            token_t n = take(S_ARG);
            return n.kind == TK_NUM ? n.value : (int)parse_digits(n.text, 10);
        }
        fail(ERR_EXPECT_CHECKNUM, t);
    }

    std::string filename()
    {
        const token_t &t = peek(S_FILENAME);
        if (t.kind != TK_FILENAME) {
            fail(ERR_EXPECT_FILENAME, t);
        }
        return take(S_FILENAME).text;
    }

    // A label that ends the command, as the label commands take it.
    std::string last_label()
    {
        const token_t &l = peek(S_ARG);
        if (l.kind != TK_LABEL) {
            fail(ERR_ILLEGAL_INPUT, l);
        }
        std::string text = take(S_ARG).text;
        finish(S_ARG);
        return text;
    }

    // ---- Expressions: "*" and "/" before "+" and "-", all from the left ----

    static bool starts_expression(const token_t &t)
    {
        return is_number(t) || (t.kind == TK_CHAR && t.value == '(');
    }

    // Adds, subtracts and multiplies as unsigned, where overflow wraps at 32 bits; in signed
    // arithmetic it would be undefined. The result is then seen as signed, so 0 - 1 gives -1.
    static int apply(int op, int a, int b)
    {
        uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
        switch (op) {
        case '+':
            return (int)(ua + ub);
        case '-':
            return (int)(ua - ub);
        case '*':
            return (int)(ua * ub);
        default:
            // Division by zero is no error here but gives 1.
            if (b == 0) {
                return 1;
            }
            // The smallest int divided by -1 does not fit an int and can trap. Negating as
            // unsigned gives the wrapped result instead.
            if (b == -1) {
                return (int)(0u - ua);
            }
            return a / b;
        }
    }

    static int precedence(int op)
    {
        return op == '*' || op == '/' ? 2 : op == '(' ? 0 : 1;
    }

    // Operands and operators wait on two stacks until an operator of no higher rank, a ")" or the
    // end releases them. In 2 + 3 * 4 the "*" outranks the waiting "+", so both wait and the end
    // computes 12, then 14. It stops at the first token that can't continue the expression and
    // leaves it, which lets two expressions stand side by side.
    int expression()
    {
        std::vector<int> values;
        std::vector<int> ops;   // '(' marks an open parenthesis
        // Replaces the top two values by their result. There must be an operator on top that is
        // not "(", and the order matters: the value popped first is the right operand.
        auto reduce = [&]() {
            int b = values.back();
            values.pop_back();
            values.back() = apply(ops.back(), values.back(), b);
            ops.pop_back();
        };
        for (;;) {
            // An operand.
            const token_t &t = peek(S_ARG);
            // Limits both stacks together, so a line of endless "(" ends in an error rather than
            // in growing memory.
            if (values.size() + ops.size() > MAX_STACK_ENTRIES) {
                fail(ERR_RANGE_BAD_START, t);
            }
            if (t.kind == TK_CHAR && t.value == '(') {
                take(S_ARG);
                ops.push_back('(');
                continue;
            }
            if (!is_number(t)) {
                fail(ERR_ILLEGAL_INPUT, t);
            }
            values.push_back(number_value(take(S_ARG)));
            // Operators and closing parentheses.
            for (;;) {
                const token_t &o = peek(S_ARG);
                // The scanner returns TK_EOF for a NUL, so a TK_CHAR never has the value 0, which
                // strchr() would match with the string's terminator.
                if (o.kind == TK_CHAR && strchr("+-*/", o.value) != nullptr) {
                    int op = take(S_ARG).value;
                    // "Greater or equal" makes operators of one rank work from the left: in 8 - 2
                    // - 1 the second "-" first turns 8 - 2 into 6, and the result is 5. A "("
                    // stops the loop, so nothing outside it is touched.
                    while (!ops.empty() && ops.back() != '(' && precedence(ops.back()) >= precedence(op)) {
                        reduce();
                    }
                    ops.push_back(op);
                    break;
                }
                bool open = false;
                for (int op : ops) {
                    open = open || op == '(';
                }
                // Taken only when a "(" is waiting. A surplus ")" ends the expression and is left
                // for finish() to refuse.
                if (o.kind == TK_CHAR && o.value == ')' && open) {
                    take(S_ARG);
                    while (ops.back() != '(') {
                        reduce();
                    }
                    ops.pop_back();
                    // The value in parentheses now counts as an operand, so an operator or another
                    // ")" must follow, not a number.
                    continue;
                }
                if (open) {
                    fail(ERR_MISSING_CLOSE_PAREN, o);
                }
                while (!ops.empty()) {
                    reduce();
                }
                return values.back();
            }
        }
    }

    // Tests for an expression first, only to report a missing device with its own message. The
    // number follows the default radix like others: 10 is device 16 with the hexadecimal default,
    // +10 is device ten.
    int device()
    {
        if (!starts_expression(peek(S_ARG))) {
            fail(ERR_EXPECT_DEVICE_NUM, peek(S_ARG));
        }
        return expression();
    }

    // [[","] expression]; dflt when none follows.
    int opt_expression(int dflt)
    {
        size_t save = pos_;
        bool comma = accept(S_ARG, TK_COMMA);
        if (starts_expression(peek(S_ARG))) {
            return expression();
        }
        // A comma without an expression is not swallowed: it is given back, and finish() then
        // reports it.
        if (comma) {
            pos_ = save;
            have_look_ = false;
        }
        return dflt;
    }

    // ---- Conditions: one precedence, from the left ----

    mon_cond_node_t *new_node()
    {
        mon_cond_node_t *n = (mon_cond_node_t *)lib_calloc(1, sizeof(mon_cond_node_t));
        // Registered at once, so an error anywhere later in the condition still finds the node and
        // frees it.
        nodes_.push_back(n);
        return n;
    }

    // Builds a leaf, marked by e_INV in place of an operator. A register packs the memspace above
    // bit 16: memspace 2 and register 1 give $20001. The default memspace is fixed at parsing, so
    // a later change of default does not alter this value.
    mon_cond_node_t *cond_operand_leaf(const token_t &t)
    {
        mon_cond_node_t *n = new_node();
        n->operation = e_INV;
        if (t.kind == TK_REG) {
            n->is_reg = 1;
            n->reg_num = (default_memspace << 16) | t.value;
        } else {
            n->value = number_value(t);
        }
        return n;
    }

    // Builds the tree strictly from the left, with comparisons and && or || of equal rank. ".a ==
    // 1 && .x == 2" becomes ((.a == 1) && .x) == 2, so each comparison needs its own parentheses
    // to be joined as one would expect.
    mon_cond_node_t *condition()
    {
        struct frame_t {
            mon_cond_node_t *left;
            int op;
        };
        std::vector<frame_t> stack;   // open parentheses: what stood before them
        mon_cond_node_t *left = nullptr;
        int pending_op = -1;
        for (;;) {
            // An operand.
            token_t t = peek(S_COND);
            if (stack.size() > MAX_STACK_ENTRIES) {
                fail(ERR_RANGE_BAD_START, t);
            }
            mon_cond_node_t *operand = nullptr;
            if (t.kind == TK_LPAREN) {
                take(S_COND);
                // Saves the left side and operator that wait outside, then starts afresh inside
                // the parentheses. The heap-based stack replaces recursion.
                stack.push_back({left, pending_op});
                left = nullptr;
                pending_op = -1;
                continue;
            }
            if (t.kind == TK_MEMSPACE) {
                int mem = take(S_COND).value;
                t = peek(S_COND);
                if (t.kind != TK_REG) {
                    // The message depends on whether an operator is waiting: ".a ==" lacks an
                    // operand, whereas a condition that starts with something else is a plain
                    // syntax error.
                    fail(pending_op >= 0 ? ERR_INCOMPLETE_COMPARE_OP : ERR_ILLEGAL_INPUT, t);
                }
                operand = cond_operand_leaf(take(S_COND));
                // Replaces the default memspace that cond_operand_leaf() filled in by the one
                // written before the register. Only a register may follow a memspace prefix here.
                operand->reg_num = (mem << 16) | t.value;
            } else if (t.kind == TK_REG || is_number(t)) {
                operand = cond_operand_leaf(take(S_COND));
            } else {
                fail(pending_op >= 0 ? ERR_INCOMPLETE_COMPARE_OP : ERR_ILLEGAL_INPUT, t);
            }
            for (;;) {
                // Joins the waiting operator with its two sides. The first operand of a condition
                // or of a parenthesis has none waiting and simply becomes the left side.
                if (pending_op >= 0) {
                    mon_cond_node_t *n = new_node();
                    n->operation = pending_op;
                    n->child1 = left;
                    n->child2 = operand;
                    operand = n;
                    pending_op = -1;
                }
                left = operand;
                const token_t &o = peek(S_COND);
                if (o.kind == TK_COMPARE) {
                    pending_op = take(S_COND).value;
                    break;
                }
                if (o.kind == TK_RPAREN && !stack.empty()) {
                    take(S_COND);
                    // The finished parenthesis becomes the operand of the operator saved at its
                    // "(", and the loop joins them on its next round. Several ")" in a row are
                    // unwound the same way.
                    left->is_parenthesized = 1;
                    operand = left;
                    left = stack.back().left;
                    pending_op = stack.back().op;
                    stack.pop_back();
                    continue;
                }
                // Neither an operator nor a ")" follows while a parenthesis is still open. With
                // none open, the token simply ends the condition and stays for finish().
                if (!stack.empty()) {
                    fail(ERR_MISSING_CLOSE_PAREN, o);
                }
                return left;
            }
        }
    }

    // ---- Data lists ----

    void data_list(bool hunt)
    {
        // Items go straight into the monitor's data buffer, from which the fill and hunt
        // operations take them. At least one is required. If the line fails later,
        // parse_and_execute_line() empties the buffer again.
        bool any = false;
        for (;;) {
            // Commas may separate the data of a fill or write, not that of a hunt.
            if (any && !hunt) {
                accept(S_ARG, TK_COMMA);
            }
            const token_t &t = peek(S_ARG);
            int r;
            if (is_number(t)) {
                r = mon_add_number_to_buffer(number_value(t));
            } else if (t.kind == TK_STRING) {
                r = mon_add_string_to_buffer(t.text.c_str());
            } else if (hunt && t.kind == TK_MASK) {
                // "xx" in a hunt pattern is stored as value 0 with mask 0. A fill does not accept
                // it, so there it ends the list.
                r = mon_add_number_masked_to_buffer(0, 0);
            } else {
                if (!any) {
                    fail(ERR_ILLEGAL_INPUT, t);
                }
                return;
            }
            // The token is taken only after the buffer has accepted it, so t still refers to the
            // current lookahead for the error position.
            if (r < 0) {
                fail(ERR_EXPECT_END_CMD, t);
            }
            take(S_ARG);
            any = true;
        }
    }

    // ---- Assembly ----

    // mnemonic and operand; false when no mnemonic starts here.
    bool instruction()
    {
        const token_t &m = peek(S_ASM_INSTR);
        if (m.kind != TK_MNEMONIC) {
            return false;
        }
        // Copied out before the operand is read, since asm_operand() refills the lookahead.
        std::string mnemonic = take(S_ASM_INSTR).text;
        unsigned int operand = asm_operand();
        monitor_cpu_type_t *t = monitor_cpu_for_memspace[default_memspace];
        if (t != nullptr && t->mon_assemble_instr != nullptr) {
            // Assembled as soon as the operand is complete, before anything behind it is checked.
            // In a list joined by ":", the instructions before a faulty one have already been
            // handed over.
            t->mon_assemble_instr(mnemonic.c_str(), operand);
        }
        return true;
    }

    // Packs the addressing mode above bit 16 and the value below, the form mon_assemble_instr()
    // receives: "#$12" is mode 2 and gives $20012. Higher bits of the value are cut off.
    static unsigned int op_word(int mode, int value)
    {
        return ((unsigned int)mode << 16) | ((unsigned int)value & 0xffff);
    }

    int asm_number(int state)
    {
        const token_t &t = peek(state);
        if (!is_number(t)) {
            fail(ERR_ILLEGAL_INPUT, t);
        }
        return number_value(take(state));
    }

    // Recognises the operand by its first token and returns mode and value in one word. The end
    // tokens are only looked at, not taken, so the caller still sees the ":" or the line end.
    unsigned int asm_operand()
    {
        const token_t &t = peek(S_ASM_OPERAND);
        switch (t.kind) {
        case TK_TRAIL:
        case TK_EOF:
        case TK_COLON:
        case TK_SEP:
            return op_word(0, 0);
        case TK_REG_A:
            take(S_ASM_OPERAND);
            return op_word(1, 0);
        case TK_FOREIGN_REG:
            take(S_ASM_OPERAND);
            return op_word(13, 0);
        case TK_HASH: {
            take(S_ASM_OPERAND);
            int v = asm_number(S_ASM_OPERAND_HEXA);
            // An immediate value of up to 255 has mode 2, a larger one mode 18: "#$1234" gives
            // $121234. Comparing as unsigned sends values with the top bit set to mode 18 as well.
            return op_word((unsigned int)v < 256 ? 2 : 18, v);
        }
        case TK_LPAREN: {
            take(S_ASM_OPERAND);
            // Registers in parentheses, such as (hl), must be tried before a number, as
            // asm_number() would refuse them.
            if (peek(S_ASM_OPERAND_HEXA).kind == TK_FOREIGN_REG) {
                take(S_ASM_OPERAND_HEXA);
                if (!accept(S_ASM_OPERAND, TK_RPAREN)) {
                    fail(ERR_ILLEGAL_INPUT, peek(S_ASM_OPERAND));
                }
                return op_word(14, 0);
            }
            int v = asm_number(S_ASM_OPERAND_HEXA);
            // A comma inside the parentheses allows only "(n,X)". The forms with the register
            // outside are handled after the ")".
            if (accept(S_ASM_OPERAND, TK_COMMA)) {
                if (!accept(S_ASM_OPERAND, TK_REG_X) || !accept(S_ASM_OPERAND, TK_RPAREN)) {
                    fail(ERR_ILLEGAL_INPUT, peek(S_ASM_OPERAND));
                }
                return op_word(10, v);
            }
            if (!accept(S_ASM_OPERAND, TK_RPAREN)) {
                fail(ERR_ILLEGAL_INPUT, peek(S_ASM_OPERAND));
            }
            // "(n),Y" is mode 11; another register in that place gives mode 15, and without a
            // comma the operand is "(n)", mode 9.
            if (accept(S_ASM_OPERAND, TK_COMMA)) {
                const token_t &r = peek(S_ASM_OPERAND);
                if (r.kind == TK_REG_Y) {
                    take(S_ASM_OPERAND);
                    return op_word(11, v);
                }
                if (r.kind == TK_FOREIGN_REG || r.kind == TK_REG_X || r.kind == TK_REG_A) {
                    take(S_ASM_OPERAND);
                    return op_word(15, v);
                }
                fail(ERR_ILLEGAL_INPUT, r);
            }
            return op_word(9, v);
        }
        default: {
            int v = asm_number(S_ASM_OPERAND);
            // The value picks the short or the long mode, not the number of digits typed: $0012
            // gives mode 3 just as $12 does, and $1234 gives mode 6.
            bool zp = (unsigned int)v < 256;
            if (accept(S_ASM_OPERAND, TK_COMMA)) {
                const token_t &r = peek(S_ASM_OPERAND);
                if (r.kind == TK_REG_X) {
                    take(S_ASM_OPERAND);
                    return op_word(zp ? 4 : 7, v);
                }
                if (r.kind == TK_REG_Y) {
                    take(S_ASM_OPERAND);
                    return op_word(zp ? 5 : 8, v);
                }
                if (r.kind == TK_FOREIGN_REG || r.kind == TK_REG_A) {
                    take(S_ASM_OPERAND);
                    return op_word(16, v);
                }
                fail(ERR_ILLEGAL_INPUT, r);
            }
            return op_word(zp ? 3 : 6, v);
        }
        }
    }

    void assembly_line()
    {
        // In assemble mode an empty line means the end of input, and the next line is a command
        // again.
        const token_t &t = peek(S_ASM_INSTR);
        if (t.kind == TK_TRAIL || t.kind == TK_EOF) {
            take(S_ASM_INSTR);
            asm_mode = 0;
            return;
        }
        if (!instruction()) {
            fail(ERR_ILLEGAL_INPUT, peek(S_ASM_INSTR));
        }
        const token_t &e = peek(S_ASM_OPERAND);
        // One instruction per line in this mode: neither ":" nor ";" may follow. The error leaves
        // assemble mode, although the instruction itself has already been passed on.
        if (e.kind != TK_TRAIL && e.kind != TK_EOF) {
            fail(ERR_ILLEGAL_INPUT, e);
        }
        take(S_ASM_OPERAND);
    }

    // "a" address [instruction {":" instruction} [":"]]
    int assemble_command()
    {
        MON_ADDR addr = address();
        // Comes before the instruction, because it sets the address where assembling starts. With
        // no instruction on the line the mode stays on, and the following lines are read as
        // instructions.
        mon_start_assemble_mode(addr);
        if (!instruction()) {
            return S_ASM_OPERAND;
        }
        bool list = false;
        while (accept(S_ASM_OPERAND, TK_COLON)) {
            list = true;
            // A colon with nothing behind it is allowed and simply ends the list.
            if (!instruction()) {
                break;
            }
        }
        // A list written with ":" is complete in itself and returns to commands. After a single
        // instruction the mode stays on, so the user can go on with the next line.
        if (list) {
            asm_mode = 0;
        }
        return S_ASM_OPERAND;
    }

    // ---- Commands ----

    void registers_command()
    {
        if (at_end(S_REG)) {
            finish(S_REG);
            // Register access goes through the CPU type of the default memspace. Where there is no
            // type or it lacks the function, the command does nothing.
            monitor_cpu_type_t *t = monitor_cpu_for_memspace[default_memspace];
            if (t != nullptr && t->mon_register_print != nullptr) {
                t->mon_register_print(default_memspace);
            }
            return;
        }
        do {
            const token_t &r = peek(S_REG);
            if (r.kind != TK_REG) {
                fail(ERR_EXPECT_END_CMD, r);
            }
            int reg = take(S_REG).value;
            if (!accept(S_REG, TK_EQUALS)) {
                fail(ERR_ILLEGAL_INPUT, peek(S_REG));
            }
            int value = number(S_REG);
            monitor_cpu_type_t *t = monitor_cpu_for_memspace[default_memspace];
            if (t != nullptr && t->mon_register_set_val != nullptr) {
                // Each assignment takes effect before the next is parsed, so an error in "r a=1,
                // x=?" leaves A changed. The cast keeps the low 16 bits: $12345 is passed as
                // $2345.
                t->mon_register_set_val(default_memspace, reg, (WORD)value);
            }
        } while (accept(S_REG, TK_COMMA));
    }

    // Handles break, until, watch and trace. Without an address they list the checkpoints, and
    // "until" then does not leave the monitor.
    void checkpoint_command(int cmd)
    {
        MON_ADDR start, end;
        if (cmd == CMD_WATCH) {
            // Both kinds of access are watched unless the command names one; "watch store 1000"
            // clears load and keeps store.
            bool load = true, store = true;
            const token_t &t = peek(S_ARG);
            bool op = t.kind == TK_MEMOP;
            if (op) {
                bool is_store = take(S_ARG).value == 1;
                load = !is_store;
                store = is_store;
                accept(S_ARG, TK_COMMA);
            }
            if (!opt_range(&start, &end, true)) {
                // A bare "watch" is a request for the list, but "watch load" without an address is
                // an unfinished command.
                if (op) {
                    fail(ERR_ILLEGAL_INPUT, peek(S_ARG));
                }
                finish(S_ARG);
                mon_breakpoint_print_checkpoints();
                return;
            }
            finish(S_ARG);
            mon_breakpoint_add_checkpoint(start, end, false, load, store, false);
            return;
        }
        if (!opt_range(&start, &end, true)) {
            finish(S_ARG);
            mon_breakpoint_print_checkpoints();
            return;
        }
        switch (cmd) {
        case CMD_BREAK: {
            mon_cond_node_t *cond = nullptr;
            if (accept(S_ARG, TK_IF)) {
                cond = condition();
                finish(S_COND);
            } else {
                finish(S_ARG);
            }
            // From here on the condition belongs to the checkpoint. The list has to be emptied
            // before the hand-over, or the destructor would free nodes in use, and after finish(),
            // which can still fail and needs the nodes freed.
            nodes_.clear();
            int num = mon_breakpoint_add_checkpoint(start, end, false, false, false, false);
            if (cond != nullptr) {
                mon_breakpoint_set_checkpoint_condition(num, cond);
            }
            break;
        }
        case CMD_UNTIL:
            finish(S_ARG);
            mon_breakpoint_add_checkpoint(start, end, false, false, false, true);
            // The same value as the exit command sets, so "until" also leaves the monitor.
            exit_mon = 1;
            break;
        default:
            finish(S_ARG);
            mon_breakpoint_add_checkpoint(start, end, true, false, false, false);
            break;
        }
    }

    std::string rest_of_line(bool required)
    {
        const token_t &t = peek(S_REST);
        // With nothing left on the line the token is the line end, not TK_REST. It is not taken,
        // so end_command() still finds it.
        if (t.kind != TK_REST) {
            if (required) {
                fail(ERR_ILLEGAL_INPUT, t);
            }
            return std::string();
        }
        return take(S_REST).text;
    }

    std::string string_arg(int code)
    {
        const token_t &t = peek(S_ARG);
        if (t.kind != TK_STRING) {
            fail(code, t);
        }
        return take(S_ARG).text;
    }

    // A command of a filename alone, and one of a number read before.
    void with_filename(void (*op)(const char *))
    {
        std::string name = filename();
        finish(S_ARG);
        op(name.c_str());
    }

    // The value is parsed while the caller evaluates the argument, hence before finish() looks at
    // the token behind it. The operation runs only once the end is confirmed.
    void with_number(void (*op)(int), int value)
    {
        finish(S_ARG);
        op(value);
    }

    // Runs one command; the state its arguments were read in.
    int command()
    {
        token_t c = take(S_COMMAND);
        // An unknown word can only be a label assignment, so a mistyped command is reported at the
        // place where the "=" is missing.
        if (c.kind == TK_WORD) {
            return label_assignment(c.text);
        }
        if (c.kind != TK_CMD) {
            fail(ERR_ILLEGAL_INPUT, c);
        }
        if (yydebug) {
            fprintf(stderr, "Reducing command %s\n", c.kind == TK_CMD ? buf_.substr(c.pos, c.end - c.pos).c_str() : "");
        }
        // opt_range() sets both to BAD_ADDR before it reads anything. Commands that ignore its
        // result, such as disass and mem, thus pass BAD_ADDR for what was left out.
        MON_ADDR start, end;
        std::string text;
        int value;
        switch (c.value) {
        case CMD_BANK: {
            int mem = e_default_space;
            if (peek(S_BANK).kind == TK_MEMSPACE) {
                mem = take(S_BANK).value;
            }
            accept(S_BANK, TK_COMMA);
            std::string name;
            bool named = peek(S_BANK).kind == TK_BANKNAME;
            if (named) {
                name = take(S_BANK).text;
            }
            finish(S_BANK);
            mon_bank(mem, named ? name.c_str() : nullptr);
            return S_BANK;
        }
        case CMD_GOTO:
            start = address();
            finish(S_ARG);
            mon_jump(start);
            break;
        case CMD_IO: {
            MON_ADDR a = starts_address(peek(S_ARG)) ? address() : 0;
            finish(S_ARG);
            mon_display_io_regs(a);
            break;
        }
        case CMD_CPU: {
            std::string name;
            if (peek(S_CPU).kind == TK_CPUTYPE) {
                name = take(S_CPU).text;
            }
            finish(S_CPU);
            monitor_cpu_type_set(name.c_str());
            return S_CPU;
        }
        case CMD_CPUHISTORY:
            // The count is parsed only to check the syntax; its value is dropped.
            opt_expression(-1);
            finish(S_ARG);
            mon_out("%s", memmap_disabled);
            break;
        case CMD_RETURN:
            finish(S_ARG);
            mon_instruction_return();
            break;
        case CMD_DUMP:
            with_filename(mon_write_snapshot);
            break;
        case CMD_UNDUMP:
            with_filename(mon_read_snapshot);
            break;
        case CMD_STEP:
            with_number(mon_instructions_step, opt_expression(-1));
            break;
        case CMD_NEXT:
            with_number(mon_instructions_next, opt_expression(-1));
            break;
        case CMD_SCREEN:
            finish(S_ARG);
            mon_display_screen();
            break;
        case CMD_REGISTERS:
            registers_command();
            return S_REG;
        case CMD_LOAD_LABELS:
            // Labels are loaded by playing the file back as commands, with the same call that
            // playback uses.
            with_filename(mon_playback_init);
            break;
        case CMD_SAVE_LABELS:
            text = filename();
            finish(S_ARG);
            mon_save_symbols(default_memspace, text.c_str());
            break;
        case CMD_ADD_LABEL: {
            MON_ADDR a = address();
            accept(S_ARG, TK_COMMA);
            text = last_label();
            // The symbol table takes over the text, so it gets its own allocated copy; the
            // std::string keeps and frees its own characters.
            mon_add_name_to_symbol_table(a, lib_stralloc(text.c_str()));
            break;
        }
        case CMD_DEL_LABEL: {
            int mem = e_default_space;
            if (peek(S_ARG).kind == TK_MEMSPACE) {
                mem = take(S_ARG).value;
                accept(S_ARG, TK_COMMA);
            }
            text = last_label();
            mon_remove_name_from_symbol_table(mem, lib_stralloc(text.c_str()));
            break;
        }
        case CMD_SHOW_LABELS: {
            int mem = peek(S_ARG).kind == TK_MEMSPACE ? take(S_ARG).value : e_default_space;
            finish(S_ARG);
            mon_print_symbol_table(mem);
            break;
        }
        case CMD_ASSEMBLE:
            return assemble_command();
        case CMD_DISASS:
            opt_range(&start, &end, true);
            finish(S_ARG);
            mon_disassemble_lines(start, end);
            break;
        case CMD_MOVE:
        case CMD_COMPARE: {
            // Both ends are required because the destination is a plain address too: with "t 1000
            // 2000" there would be no telling an end from a destination.
            range(&start, &end);
            accept(S_ARG, TK_COMMA);
            MON_ADDR dest = address();
            finish(S_ARG);
            if (c.value == CMD_MOVE) {
                mon_memory_move(start, end, dest);
            } else {
                mon_memory_compare(start, end, dest);
            }
            break;
        }
        case CMD_FILL:
        case CMD_HUNT:
            range(&start, &end);
            accept(S_ARG, TK_COMMA);
            // The data does not appear in the calls below: it is waiting in the monitor's buffer,
            // so it must be read before them.
            data_list(c.value == CMD_HUNT);
            finish(S_ARG);
            if (c.value == CMD_FILL) {
                mon_memory_fill(start, end);
            } else {
                mon_memory_hunt(start, end);
            }
            break;
        case CMD_MEM:
            // With a radix type the address is mandatory; without one a bare "m" is allowed and
            // the default radix applies.
            if (peek(S_ARG).kind == TK_RADIX_TYPE) {
                int radix = take(S_ARG).value;
                accept(S_ARG, TK_COMMA);
                if (!opt_range(&start, &end, true)) {
                    fail(ERR_ILLEGAL_INPUT, peek(S_ARG));
                }
                finish(S_ARG);
                mon_memory_display(radix, start, end, 0);
                break;
            }
            opt_range(&start, &end, true);
            finish(S_ARG);
            mon_memory_display(default_radix, start, end, 0);
            break;
        case CMD_MEMCHAR:
        case CMD_MEMSPRITE:
            opt_range(&start, &end, true);
            finish(S_ARG);
            if (c.value == CMD_MEMCHAR) {
                // One character is 8 by 8 dots, one sprite 24 by 21.
                mon_memory_display_data(start, end, 8, 8);
            } else {
                mon_memory_display_data(start, end, 24, 21);
            }
            break;
        case CMD_TEXT:
        case CMD_SCREENCODE:
            opt_range(&start, &end, true);
            finish(S_ARG);
            // Radix 0 asks for text rather than numbers; the last argument selects screen codes.
            mon_memory_display(0, start, end, c.value == CMD_SCREENCODE);
            break;
        case CMD_MEMMAPZAP:
            finish(S_ARG);
            mon_out("%s", memmap_disabled);
            break;
        case CMD_MEMMAPSHOW:
            if (accept(S_ARG, TK_COMMA) || starts_expression(peek(S_ARG))) {
                expression();
                opt_range(&start, &end, true);
            }
            finish(S_ARG);
            mon_out("%s", memmap_disabled);
            break;
        case CMD_MEMMAPSAVE:
            filename();
            accept(S_ARG, TK_COMMA);
            expression();
            finish(S_ARG);
            mon_out("%s", memmap_disabled);
            break;
        case CMD_BREAK:
        case CMD_UNTIL:
        case CMD_WATCH:
        case CMD_TRACE:
            checkpoint_command(c.value);
            break;
        case CMD_ENABLE:
        case CMD_DISABLE:
            value = checknum();
            finish(S_ARG);
            mon_breakpoint_switch_checkpoint(c.value == CMD_ENABLE ? 1 : 0, value);
            break;
        case CMD_IGNORE: {
            int num = checknum();
            value = opt_expression(-1);
            finish(S_ARG);
            mon_breakpoint_set_ignore_count(num, value);
            break;
        }
        case CMD_DELETE: {
            const token_t &t = peek(S_ARG);
            // Anything but a decimal number leaves -1, which means all checkpoints. finish() then
            // refuses whatever is still on the line, so "del $5" ends in an error and does not
            // delete everything.
            bool num = (t.kind == TK_NUM && t.radix == 10) || t.kind == TK_GUESS;
            value = num ? checknum() : -1;
            finish(S_ARG);
            mon_breakpoint_delete_checkpoint(value);
            break;
        }
        case CMD_CONDITION: {
            int num = checknum();
            if (!accept(S_ARG, TK_IF)) {
                fail(ERR_ILLEGAL_INPUT, peek(S_ARG));
            }
            mon_cond_node_t *cond = condition();
            finish(S_COND);
            // As for break: finish() may still fail and needs the nodes listed, while the call
            // below takes them over.
            nodes_.clear();
            mon_breakpoint_set_checkpoint_condition(num, cond);
            break;
        }
        case CMD_COMMAND: {
            int num = checknum();
            accept(S_ARG, TK_COMMA);
            std::string text = string_arg(ERR_EXPECT_STRING);
            finish(S_ARG);
            mon_breakpoint_set_checkpoint_command(num, lib_stralloc(text.c_str()));
            break;
        }
        case CMD_SIDEFX: {
            const token_t &t = peek(S_ARG);
            if (t.kind == TK_TOGGLE) {
                int v = take(S_ARG).value;
                finish(S_ARG);
                sidefx = v == 2 ? !sidefx : v;
            } else {
                finish(S_ARG);
                mon_out("I/O side effects are %s\n", sidefx ? "enabled" : "disabled");
            }
            break;
        }
        case CMD_RADIX: {
            static const char *const names[] = {"", "Hexadecimal", "Decimal", "Octal", "Binary"};
            if (peek(S_RADIX).kind == TK_RADIX) {
                value = take(S_RADIX).value;
                finish(S_RADIX);
                // Set only after the end of the command is confirmed. Numbers later on the same
                // line are already read in the new radix.
                default_radix = value;
            } else {
                finish(S_RADIX);
                mon_out("Default radix is %s\n", names[default_radix >= 1 && default_radix <= 4 ? default_radix : 1]);
            }
            return S_RADIX;
        }
        case CMD_DEVICE: {
            const token_t &t = peek(S_ARG);
            if (t.kind != TK_MEMSPACE) {
                fail(ERR_ILLEGAL_INPUT, t);
            }
            value = take(S_ARG).value;
            finish(S_ARG);
            monitor_change_device(value);
            break;
        }
        case CMD_EXPORT:
            finish(S_ARG);
            mon_export();
            break;
        case CMD_QUIT:
            finish(S_ARG);
            exit_mon = 2;
            break;
        case CMD_EXIT:
            finish(S_ARG);
            exit_mon = 1;
            break;
        case CMD_DISK:
            // Everything to the line end goes to the drive, ";" included, so no other command can
            // follow. Without any text the command is refused.
            mon_drive_execute_disk_cmd(rest_of_line(true).c_str());
            return S_REST;
        case CMD_PRINT:
            value = expression();
            finish(S_ARG);
            mon_out("\t%d\n", value);
            break;
        case CMD_HELP: {
            std::string word = rest_of_line(false);
            mon_command_print_help(word.empty() ? nullptr : word.c_str());
            return S_REST;
        }
        case CMD_CONVERT:
            with_number(mon_print_convert, expression());
            break;
        case CMD_CD:
            mon_change_dir(rest_of_line(true).c_str());
            return S_REST;
        case CMD_KEYBUF:
            mon_keyboard_feed(rest_of_line(true).c_str());
            return S_REST;
        case CMD_BACKTRACE:
            finish(S_ARG);
            mon_backtrace();
            break;
        case CMD_DIR: {
            std::string dir = rest_of_line(false);
            mon_show_dir(dir.empty() ? nullptr : dir.c_str());
            return S_REST;
        }
        case CMD_PWD:
            finish(S_ARG);
            mon_show_pwd();
            break;
        case CMD_SCREENSHOT: {
            std::string name = filename();
            value = opt_expression(-1);
            finish(S_ARG);
            mon_screenshot_save(name.c_str(), value);
            break;
        }
        case CMD_RESGET:
            text = string_arg(ERR_ILLEGAL_INPUT);
            finish(S_ARG);
            mon_resource_get(text.c_str());
            break;
        case CMD_RESSET: {
            // Read as strings, not with filename(), whose search for the last quote of the line
            // would merge the two arguments into one.
            std::string name = string_arg(ERR_ILLEGAL_INPUT);
            std::string value = string_arg(ERR_ILLEGAL_INPUT);
            finish(S_ARG);
            mon_resource_set(name.c_str(), value.c_str());
            break;
        }
        case CMD_RESET:
            with_number(mon_reset_machine, opt_expression(-1));
            break;
        case CMD_TAPECTRL:
            accept(S_ARG, TK_COMMA);
            with_number(mon_tape_ctrl, expression());
            break;
        case CMD_CARTFREEZE:
            finish(S_ARG);
            mon_cart_freeze();
            break;
        case CMD_COMMENT:
            // A comment at the start of a command swallows the rest of the line, further ";"
            // included.
            rest_of_line(false);
            return S_REST;
        case CMD_LOAD:
        case CMD_BLOAD: {
            std::string name = filename();
            int dev = device();
            // The address is optional. A comma with no address behind it is given back, so that
            // finish() reports it.
            size_t save = pos_;
            bool comma = accept(S_ARG, TK_COMMA);
            MON_ADDR a = BAD_ADDR;
            if (starts_address(peek(S_ARG))) {
                a = address();
            } else if (comma) {
                pos_ = save;
                have_look_ = false;
            }
            finish(S_ARG);
            mon_file_load(name.c_str(), dev, a, c.value == CMD_BLOAD);
            break;
        }
        case CMD_SAVE:
        case CMD_BSAVE: {
            std::string name = filename();
            int dev = device();
            // Tested ahead of range() to give the message about a missing address instead of a
            // general syntax error. Eight run-together digits are accepted too.
            if (!starts_address(peek(S_ARG)) && peek(S_ARG).kind != TK_RANGE_GUESS) {
                fail(ERR_EXPECT_ADDRESS, peek(S_ARG));
            }
            range(&start, &end);
            finish(S_ARG);
            mon_file_save(name.c_str(), dev, start, end, c.value == CMD_BSAVE);
            break;
        }
        case CMD_BLOCK_READ:
        case CMD_BLOCK_WRITE: {
            // Two expressions in a row need no separator, since the first stops at the next
            // number. With the hexadecimal default, "br 12 1" reads track 18, sector 1.
            int track = expression();
            int sector = expression();
            MON_ADDR a = BAD_ADDR;
            // Writing needs the address of the data; for reading it may be left out, which passes
            // BAD_ADDR.
            if (c.value == CMD_BLOCK_WRITE) {
                a = address();
            } else {
                size_t save = pos_;
                bool comma = accept(S_ARG, TK_COMMA);
                if (starts_address(peek(S_ARG))) {
                    a = address();
                } else if (comma) {
                    pos_ = save;
                    have_look_ = false;
                }
            }
            finish(S_ARG);
            mon_drive_block_cmd(c.value == CMD_BLOCK_WRITE, track, sector, a);
            break;
        }
        case CMD_LIST:
            value = starts_expression(peek(S_ARG)) ? expression() : -1;
            finish(S_ARG);
            mon_drive_list(value);
            break;
        case CMD_ATTACH: {
            std::string name = filename();
            value = expression();
            finish(S_ARG);
            mon_attach(name.c_str(), value);
            break;
        }
        case CMD_DETACH:
            with_number(mon_detach, expression());
            break;
        case CMD_RECORD: {
            std::string name = filename();
            finish(S_ARG);
            // The call wants a writable char *, which data() provides; the characters exist only
            // until this block is left.
            mon_record_commands(name.data());
            break;
        }
        case CMD_STOP:
            finish(S_ARG);
            mon_end_recording();
            break;
        case CMD_PLAYBACK:
            with_filename(mon_playback_init);
            break;
        case CMD_WRITE: {
            // A single address, not a range, because the second number is already data: "> 1000 1
            // 2" stores 1 and 2. The end is passed as BAD_ADDR.
            MON_ADDR a = address();
            data_list(false);
            finish(S_ARG);
            mon_memory_fill(a, BAD_ADDR);
            break;
        }
        case CMD_YYDEBUG:
            finish(S_ARG);
            yydebug = 1;
            break;
        default:
            fail(ERR_ILLEGAL_INPUT, c);
        }
        return S_ARG;
    }

    // word "=" address [";" comment]
    int label_assignment(const std::string &word)
    {
        // The first token after the word is read in the state where ";" starts a comment. Only a
        // number is accepted as the address, neither a label nor a memspace prefix.
        if (!accept(S_LABEL_ASSIGN, TK_EQUALS)) {
            fail(ERR_ILLEGAL_INPUT, peek(S_LABEL_ASSIGN));
        }
        const token_t &t = peek(S_LABEL_ASSIGN);
        if (!is_number(t)) {
            fail(ERR_ILLEGAL_INPUT, t);
        }
        token_t n = take(S_LABEL_ASSIGN);
        unsigned int v = (unsigned int)number_value(n);
        if (v > 0xffff) {
            fail(ERR_ADDR_TOO_BIG, n);
        }
        accept(S_LABEL_ASSIGN, TK_COMMENT);
        finish(S_LABEL_ASSIGN);
        // Exactly one allocation survives: lib_stralloc() copies the word,
        // mon_prepend_dot_to_name() frees that copy and returns a new text, and the symbol table
        // takes this one over.
        mon_add_name_to_symbol_table(new_addr(e_default_space, v), mon_prepend_dot_to_name(lib_stralloc(word.c_str())));
        return S_LABEL_ASSIGN;
    }
};

}  // namespace

// Turns unprefixed digits into a number by the default radix, widening it when the digits don't
// fit. For radix 1 to 4, "12" gives 18, 12, 10 and 10: octal is used in the last case because 2 is
// no binary digit. "19" is decimal with both the octal and the binary default.
int mon_resolve_guess_number(int guess, const char *text)
{
    int base = 16;
    switch (default_radix) {
    case 2:
        base = 10;
        break;
    case 3:
        base = guess == GUESS_DECIMAL ? 10 : 8;
        break;
    case 4:
        base = guess == GUESS_BINARY ? 2 : guess == GUESS_OCTAL ? 8 : 10;
        break;
    default:
        break;
    }
    return (int)(uint32_t)strtoull(text, nullptr, base);
}

// Switches the parser to instructions for this and the following lines. A missing address is
// completed first, on the local copy, so the caller's value is unchanged.
void mon_start_assemble_mode(MON_ADDR addr)
{
    asm_mode = 1;
    mon_evaluate_default_addr(&addr);
    asm_mode_addr = addr;
}

// Takes over name and returns a new text for the caller to free or pass on. The old text must be
// freed after formatting, since the new one is made from it.
char *mon_prepend_dot_to_name(char *name)
{
    char *s = lib_msprintf(".%s", name);
    lib_free(name);
    return s;
}

void parse_and_execute_line(char *input)
{
    // The newline guarantees a line end for the scanner's searches, which use the found position
    // unchecked. The NUL characters behind it stop scans that look one character ahead.
    std::string buf = std::string(input) + "\n";
    buf.push_back('\0');
    buf.push_back('\0');
    // Declared outside the try block because the handler still needs column(). Unused condition
    // nodes are freed when it goes out of scope, after success and failure alike.
    parser_t parser(buf);
    try {
        parser.parse_line();
    } catch (const parse_error &e) {
        // An address that is too big or an unknown label is well-formed input, so only the other
        // errors are reported as syntax errors on stderr.
        bool syntax = e.code != ERR_ADDR_TOO_BIG && e.code != ERR_UNDEFINED_LABEL;
        if (syntax) {
            fprintf(stderr, "ERR:%s\n", e.code == ERR_RANGE_BAD_START ? "memory exhausted" : "syntax error");
        }
        const char *message = e.code >= 1 && e.code <= 15 ? error_messages[e.code] : error_messages[ERR_ILLEGAL_INPUT];
        mon_out("ERROR -- %s", message);
        mon_out("  %s\n", input);
        // The column is the field width of an empty string, and two more blanks match the indent
        // of the line printed above.
        mon_out("%*s  ^\n", (int)parser.column(e.pos), "");
        // After an error the next line is read as a command again, even if the failure happened
        // while assembling.
        asm_mode = 0;
        // Drops data that a failed fill, hunt or write had already collected; otherwise it would
        // end up in front of the next command's data.
        mon_clear_buffer();
    }
}
