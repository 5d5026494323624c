// Arbitrary bytes as a command line: the arguments are the bytes split at zero bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/cmdline.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "support/fuzz_seeds.h"

namespace {

int number;
int flag;
char *text;

int set_number(int value, void *)
{
    // Gives the parser a setting that can refuse its value: -1000 is stored, -1001 fails and
    // leaves the number as it was.
    if (value < -1000) {
        return -1;
    }
    number = value;
    return 0;
}

int set_flag(int value, void *)
{
    flag = value;
    return 0;
}

int set_text(const char *value, void *)
{
    util_string_set(&text, value);
    return 0;
}

int call(const char *value, void *)
{
    // Fails for an argument starting with x; the null test covers a call that comes without an
    // argument.
    return value != nullptr && value[0] == 'x' ? -1 : 0;
}

const resource_int_t int_rows[] = {
    { "Number", 5, RES_EVENT_NO, 0, &number, set_number, nullptr },
    { "Flag", 0, RES_EVENT_NO, 0, &flag, set_flag, nullptr },
    RESOURCE_INT_LIST_END
};

const resource_string_t string_rows[] = {
    { "Text", "", RES_EVENT_NO, nullptr, &text, set_text, nullptr },
    RESOURCE_STRING_LIST_END
};

#define PLAIN CMDLINE_USE_STRING, CMDLINE_USE_STRING, 0, 0

// The third column is the number of arguments the option takes. NoSuchSetting is in neither
// resource table, so -missing is a known option whose setting cannot be found.
const cmdline_option_t options[] = {
    { "-number", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Number", nullptr, PLAIN, "<n>", "n" },
    { "-flag", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "Flag", RESOURCE_INT(1), PLAIN, nullptr, "f" },
    { "+flag", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "Flag", RESOURCE_INT(0), PLAIN, nullptr, "f" },
    { "-text", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Text", nullptr, PLAIN, "<t>", "t" },
    { "-call", CMDLINE_CALL_FUNCTION, 1, call, nullptr, nullptr, nullptr, PLAIN, "<c>", "c" },
    { "-callnone", CMDLINE_CALL_FUNCTION, 0, call, nullptr, nullptr, nullptr, PLAIN, nullptr, "c" },
    { "-missing", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "NoSuchSetting", RESOURCE_INT(1), PLAIN, nullptr, "m" },
    CMDLINE_LIST_END
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (freopen("/dev/null", "w", stdout) == nullptr) {
        abort();
    }
    resources_init("C64");
    resources_register_int(int_rows);
    resources_register_string(string_rows);
    resources_set_defaults();
    cmdline_init();
    cmdline_register_options(options);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> args = { "zuvo" };
    std::string current;
    // The limit of 64 counts the program name, so at most 63 arguments come from the input. Two
    // zero bytes in a row give an empty argument; a last one without a zero byte is added after
    // the loop.
    for (size_t i = 0; i < size && args.size() < 64; i++) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += (char)data[i];
        }
    }
    if (!current.empty() && args.size() < 64) {
        args.push_back(current);
    }
    std::vector<char *> argv;
    // The pointers lead into the strings held by args, so args must not grow from here on: a
    // reallocation would leave them dangling.
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int argc = (int)args.size();
    int original = argc;
    // A successful parse must have taken at least the program name off the count: with no
    // arguments argc starts at 1 and has to end at 0. A failed parse is not held to this.
    if (cmdline_parse(&argc, argv.data()) == 0 && (argc < 0 || argc >= original)) {
        abort();
    }
    return 0;
}

// Every option kind with and without its argument; no writer makes command lines.
int fuzz_write_seeds(const char *dir)
{
    // The size less one drops only the literal's own closing zero, so disk.d64 ends without one
    // and is added after the split loop.
    static const char every[] = "-number\0-12\0-flag\0+flag\0-text\0some text\0-call\0y\0-callnone\0-missing\0disk.d64";
    static const char refused[] = "-number\0-5000\0-call\0x\0-number\0-nosuch\0-text";
    return fuzz_seed(dir, "every", std::string(every, sizeof every - 1))
                   && fuzz_seed(dir, "refused", std::string(refused, sizeof refused - 1))
               ? 0
               : -1;
}
