// The monitor's host files in memory.
// replaces src/monitor/monhost.cpp in zuvo_monitor
// replaces src/monitor/moncmds.cpp in zuvo_monitor
// replaces src/monitor/monbreak.cpp in zuvo_monitor
#include "support/fake_monhost.h"

#include <cstdlib>
#include <cstring>

#include "monitor/monhost.h"

std::map<std::string, std::string> fake_monhost_files;
std::map<std::string, std::string> fake_monhost_sysfiles;

namespace {

// Files being written: what open_memstream fills, and the name it lands under on close.
struct writing_t {
    char *data = nullptr;
    size_t size = 0;
    std::string name;
};
std::map<FILE *, writing_t *> writing;
// Files being read own a copy, so the map may change while they are open.
std::map<FILE *, std::string *> reading;

FILE *open_copy(const std::string &text)
{
    // fmemopen refuses a zero size; an empty file is read from an empty stream.
    if (text.empty()) {
        return fopen("/dev/null", "r");
    }
    std::string *copy = new std::string(text);
    FILE *f = fmemopen(copy->data(), copy->size(), "r");
    if (f == nullptr) {
        delete copy;
        return nullptr;
    }
    reading[f] = copy;
    return f;
}

}  // namespace

FILE *monhost_open_command_file(const char *name)
{
    auto f = fake_monhost_files.find(name);
    if (f != fake_monhost_files.end()) {
        return open_copy(f->second);
    }
    auto s = fake_monhost_sysfiles.find(name);
    return s != fake_monhost_sysfiles.end() ? open_copy(s->second) : nullptr;
}

FILE *monhost_create(const char *name)
{
    if (*name == '\0' || strchr(name, '/') != nullptr) {
        return nullptr;
    }
    writing_t *w = new writing_t;
    w->name = name;
    FILE *f = open_memstream(&w->data, &w->size);
    if (f == nullptr) {
        delete w;
        return nullptr;
    }
    fake_monhost_files[name] = "";
    writing[f] = w;
    return f;
}

int monhost_close(FILE *f)
{
    auto it = writing.find(f);
    auto r = reading.find(f);
    int result = fclose(f) == 0 ? 0 : -1;
    if (r != reading.end()) {
        delete r->second;
        reading.erase(r);
    }
    if (it != writing.end()) {
        fake_monhost_files[it->second->name].assign(it->second->data, it->second->size);
        free(it->second->data);
        delete it->second;
        writing.erase(it);
    }
    return result;
}

// A replaced file lands only at a commit that finds the stream sound.
struct monhost_replace_s {
    FILE *f;
    char *data;
    size_t size;
    std::string name;
};

monhost_replace_t *monhost_replace_open(const char *name)
{
    if (*name == '\0' || strchr(name, '/') != nullptr) {
        return nullptr;
    }
    monhost_replace_t *r = new monhost_replace_t{nullptr, nullptr, 0, name};
    r->f = open_memstream(&r->data, &r->size);
    if (r->f == nullptr) {
        delete r;
        return nullptr;
    }
    return r;
}

FILE *monhost_replace_file(monhost_replace_t *r)
{
    return r->f;
}

int monhost_replace_commit(monhost_replace_t *r)
{
    bool ok = !ferror(r->f);
    ok = fclose(r->f) == 0 && ok;
    if (ok) {
        fake_monhost_files[r->name].assign(r->data, r->size);
    }
    free(r->data);
    delete r;
    return ok ? 0 : -1;
}

// The disk, file and machine commands do nothing here: they would reach the machine and the
// host folder, which the fuzzer and the console tests keep away from.
#include "monitor/monops.h"

void mon_drive_execute_disk_cmd(const char *)
{
}

void mon_drive_block_cmd(int, int, int, MON_ADDR)
{
}

void mon_drive_list(int)
{
}

void mon_file_load(const char *, int, MON_ADDR, bool)
{
}

void mon_file_save(const char *, int, MON_ADDR, MON_ADDR, bool)
{
}

void mon_attach(const char *, int)
{
}

void mon_detach(int)
{
}

void mon_reset_machine(int)
{
}

void mon_tape_ctrl(int)
{
}

void mon_resource_get(const char *)
{
}

void mon_resource_set(const char *, const char *)
{
}

void mon_screenshot_save(const char *, int)
{
}

void mon_keyboard_feed(const char *)
{
}

void mon_cart_freeze(void)
{
}

void mon_export(void)
{
}

void mon_change_dir(const char *)
{
}

void mon_show_pwd(void)
{
}

void mon_show_dir(const char *)
{
}

void mon_write_snapshot(const char *)
{
}

void mon_read_snapshot(const char *)
{
}
