// Arbitrary bytes as a settings file: read it, then save over it (the writer copies the foreign
// sections of the same bytes).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "frame/resources.h"
#include "frame/util.h"
#include "support/fuzz_seeds.h"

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
    // Every save syncs the file and its folder: in memory (tmpfs) that costs nothing.
    char shm_tmpl[] = "/dev/shm/zuvo-fuzz-resources-XXXXXX";
    char tmpl[] = "/tmp/zuvo-fuzz-resources-XXXXXX";
    const char *made = mkdtemp(shm_tmpl);
    if (made == nullptr && (made = mkdtemp(tmpl)) == nullptr) {
        abort();
    }
    dir = made;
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

// A file with other machines' sections around ours, written over by the settings save, and one
// of hand-written lines of every kind the reader knows.
int fuzz_write_seeds(const char *dir)
{
    LLVMFuzzerInitialize(nullptr, nullptr);
    FILE *f = fopen(file.c_str(), "wb");
    if (f == nullptr) {
        return -1;
    }
    fputs("# comment\n[PET]\nNumber=9\n\n[C64]\nNumber=1\n[VIC20]\nText=\"other\"\n", f);
    fclose(f);
    if (resources_set_int("Number", -42) < 0 || resources_set_int("Small", 2) < 0
        || resources_set_string("Text", "with \"quotes\" and = sign") < 0 || resources_save(file.c_str()) < 0) {
        return -1;
    }
    const std::string lines = "[C64]\nNumber=7\nSmall=9\nText=\"quoted\"\nText=\nText=plain words\n"
                              "Unknown=1\nno equals sign\n  Number = 0x10  \n[C64]\nSmall=1\n";
    return fuzz_seed(dir, "saved.rc", fuzz_file_bytes(file)) && fuzz_seed(dir, "lines.rc", lines) ? 0 : -1;
}
