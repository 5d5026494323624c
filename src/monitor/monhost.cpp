/*
 * Wraps stdio and the program's file helpers; a replacement's record lives from
 * monhost_replace_open until monhost_replace_commit.
 */
#include "monitor/monhost.h"

#include "frame/filereplace.h"
#include "frame/sysfile.h"

FILE *monhost_open_command_file(const char *name)
{
    FILE *f = fopen(name, "r");
    if (f == nullptr) {
        // Tried only when the plain name does not open.
        f = sysfile_open(name, nullptr, "r");
    }
    return f;
}

FILE *monhost_open_read(const char *name)
{
    return fopen(name, "rb");
}

FILE *monhost_create(const char *name)
{
    FILE *f = fopen(name, "w");
    if (f != nullptr) {
        // Must come before the first write to the stream.
        setbuf(f, nullptr);
    }
    return f;
}

int monhost_close(FILE *f)
{
    return fclose(f) == 0 ? 0 : -1;
}

struct monhost_replace_s {
    filereplace_t *fr;
};

monhost_replace_t *monhost_replace_open(const char *name)
{
    filereplace_t *fr = filereplace_open(name);
    if (fr == nullptr) {
        return nullptr;
    }
    return new monhost_replace_t{fr};
}

FILE *monhost_replace_file(monhost_replace_t *r)
{
    return filereplace_file(r->fr);
}

int monhost_replace_commit(monhost_replace_t *r)
{
    int result = filereplace_commit(r->fr, nullptr);
    // Freed whether the commit worked or not, so r is dead after this call.
    delete r;
    return result;
}
