// Arbitrary bytes as a settings file: read it, then save over it (the writer copies the foreign
// sections of the same bytes).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "frame/resources.h"
#include "frame/util.h"

namespace {

int number;
int refusing;
char *text;
std::string dir;
std::string file;

int set_number(int value, void *)
{
    number = value;
    return 0;
}

int set_refusing(int value, void *)
{
    if (value < 0 || value > 3) {
        return -1;
    }
    refusing = value;
    return 0;
}

int set_text(const char *value, void *)
{
    util_string_set(&text, value);
    return 0;
}

const resource_int_t int_rows[] = {
    { "Number", 5, RES_EVENT_NO, 0, &number, set_number, nullptr },
    { "Small", 0, RES_EVENT_NO, 0, &refusing, set_refusing, nullptr },
    RESOURCE_INT_LIST_END
};

const resource_string_t string_rows[] = {
    { "Text", "factory", RES_EVENT_NO, nullptr, &text, set_text, nullptr },
    RESOURCE_STRING_LIST_END
};

void remove_dir()
{
    unlink(file.c_str());
    unlink((file + "~").c_str());
    rmdir(dir.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The reader logs every bad line on the standard output.
    if (freopen("/dev/null", "w", stdout) == nullptr) {
        abort();
    }
    char tmpl[] = "/tmp/zuvo-fuzz-resources-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        abort();
    }
    dir = tmpl;
    file = dir + "/sdl-zuvorc";
    atexit(remove_dir);
    resources_init("C64");
    resources_register_int(int_rows);
    resources_register_string(string_rows);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen(file.c_str(), "wb");
    if (f == nullptr) {
        abort();
    }
    fwrite(data, 1, size, f);
    fclose(f);
    resources_set_defaults();
    resources_load(file.c_str());
    resources_save(file.c_str());
    return 0;
}
