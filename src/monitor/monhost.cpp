#include "monitor/monhost.h"

#include "frame/sysfile.h"

FILE *monhost_open_command_file(const char *name)
{
    FILE *f = fopen(name, "r");
    if (f == nullptr) {
        f = sysfile_open(name, nullptr, "r");
    }
    return f;
}

FILE *monhost_create(const char *name)
{
    FILE *f = fopen(name, "w");
    if (f != nullptr) {
        setbuf(f, nullptr);
    }
    return f;
}

int monhost_close(FILE *f)
{
    return fclose(f) == 0 ? 0 : -1;
}
