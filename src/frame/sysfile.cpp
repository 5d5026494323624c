// System files: the search path built from the machine name and the Directory setting, and
// ROM loading with the size rules every ROM loader shares.

#include "frame/sysfile.h"

#include <cstring>
#include <memory>
#include <string>

#include "frame/archdep.h"
#include "frame/cmdline.h"
#include "frame/findpath.h"
#include "frame/ioutil.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

namespace {

// What "$$" in the Directory setting stands for. It is read only while set_system_path runs, so
// sysfile_init has to come before Directory is set, and a later change shows only after Directory
// is set again.
char *default_path = nullptr;
// Derived from system_path by set_system_path. The file lookups use this expanded form, not the
// raw setting.
char *expanded_system_path = nullptr;
char *system_path = nullptr;

using file_ptr = std::unique_ptr<FILE, decltype(&fclose)>;

// The working directory of this moment is bound into relative elements, so a later change of
// directory does not move the search path.
int set_system_path(const char *val, void *param)
{
    (void)param;
    util_string_set(&system_path, val);
    lib_free(expanded_system_path);
    expanded_system_path = nullptr;

    char *subst = util_subst(system_path ? system_path : "", "$$", default_path ? default_path : "");
    char *cwd = ioutil_current_dir();
    std::string out;
    const std::string text = subst;
    size_t i = 0;
    for (;;) {
        size_t j = text.find(':', i);
        std::string elem = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
        // i is 0 only for the first element, since it later holds j + 1, so the separator goes
        // between elements and not in front.
        if (i > 0) {
            out += ':';
        }
        // With the working directory /w, "a:/b" becomes "/w/a:/b". An empty element also counts as
        // relative, so "a::b" gives "/w/a:/w/:/w/b".
        if (elem.empty() || elem[0] != '/') {
            out += std::string(cwd ? cwd : "") + "/";
        }
        out += elem;
        if (j == std::string::npos) {
            break;
        }
        i = j + 1;
    }
    lib_free(cwd);
    lib_free(subst);
    expanded_system_path = lib_stralloc(out.c_str());
    return 0;
}

const resource_string_t resources_string[] = {
    {"Directory", "$$", RES_EVENT_NO, nullptr, &system_path, set_system_path, nullptr},
    RESOURCE_STRING_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    {"-directory", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Directory", nullptr,
     CMDLINE_USE_STRING, CMDLINE_USE_STRING, 0, 0, "<path>", "Define search path to locate system files"},
    CMDLINE_LIST_END
};

} // namespace

// Run again (each test fixture starts afresh), it replaces the path it made before.
int sysfile_init(const char *emu_id)
{
    lib_free(default_path);
    default_path = lib_stralloc(archdep_default_sysfile_pathlist(emu_id));
    return 0;
}

void sysfile_shutdown(void)
{
    lib_free(default_path);
    default_path = nullptr;
    lib_free(expanded_system_path);
    expanded_system_path = nullptr;
}

int sysfile_resources_init(void)
{
    return resources_register_string(resources_string);
}

void sysfile_resources_shutdown(void)
{
    lib_free(system_path);
    system_path = nullptr;
}

int sysfile_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

// A missing name returns before complete_path_return is written, so callers should set their
// pointer to null first, as sysfile_load does. On the later failures the pointer is set to null,
// and on success it receives a path that the caller must release.
FILE *sysfile_open(const char *name, char **complete_path_return, const char *open_mode)
{
    if (name == nullptr || *name == '\0') {
        log_error(LOG_DEFAULT, "Missing name for system file.");
        return nullptr;
    }
    char *p = findpath(name, expanded_system_path, IOUTIL_ACCESS_R_OK);
    if (p == nullptr) {
        if (complete_path_return != nullptr) {
            *complete_path_return = nullptr;
        }
        return nullptr;
    }
    FILE *f = fopen(p, open_mode);
    if (f == nullptr) {
        lib_free(p);
        p = nullptr;
    }
    if (complete_path_return != nullptr) {
        *complete_path_return = p;
    } else {
        lib_free(p);
    }
    return f;
}

int sysfile_load(const char *name, BYTE *dest, int minsize, int maxsize)
{
    char *complete_path = nullptr;
    FILE *raw = sysfile_open(name, &complete_path, "r");
    // The second try names the file relative to the working directory. A null name becomes "./"
    // here, which keeps the string construction valid.
    if (raw == nullptr) {
        std::string local = std::string("./") + (name ? name : "");
        raw = sysfile_open(local.c_str(), &complete_path, "r");
    }
    if (raw == nullptr) {
        return -1;
    }
    // From here both owners clean up on each return. The path is not null, because sysfile_open
    // returns a stream only together with its path.
    file_ptr fp(raw, &fclose);
    std::unique_ptr<char, decltype(&lib_free)> path(complete_path, &lib_free);

    log_message(LOG_DEFAULT, "Loading system file `%s'.", path.get());

    if (fseeko(fp.get(), 0, SEEK_END) < 0) {
        return -1;
    }
    off_t len = ftello(fp.get());
    if (len < 0 || fseeko(fp.get(), 0, SEEK_SET) < 0) {
        return -1;
    }
    if (len < minsize) {
        log_error(LOG_DEFAULT, "ROM %s: short file.", path.get());
        return -1;
    }
    // With maxsize 8192, a file of 8194 bytes has its first two bytes read and dropped, and the
    // remaining 8192 are loaded. The test must precede the long-file case, which would keep those
    // two bytes and cut the end instead.
    if (len == (off_t)maxsize + 2) {
        log_warning(LOG_DEFAULT, "ROM `%s': two bytes too large - removing assumed start address.", path.get());
        BYTE skip[2];
        if (fread(skip, 1, 2, fp.get()) < 2) {
            return -1;
        }
        len = maxsize;
    }
    // With maxsize 8192 and a file of 4096 bytes, dest moves on by 4096, so the image ends where
    // the buffer ends. The bytes in front are left as they were.
    if (len < maxsize) {
        dest += maxsize - len;
    } else if (len > maxsize) {
        log_warning(LOG_DEFAULT, "ROM `%s': long file, discarding end.", path.get());
        len = maxsize;
    }
    size_t n = fread(dest, 1, (size_t)len, fp.get());
    // The length check above used the file size; this one covers a read that delivers fewer bytes
    // than that.
    if (n < (size_t)minsize) {
        return -1;
    }
    return (int)n;
}

namespace {

bool readable(const char *name)
{
    std::unique_ptr<char, decltype(&lib_free)> p(findpath(name, expanded_system_path, IOUTIL_ACCESS_R_OK),
                                                 &lib_free);
    return p != nullptr && ioutil_access(p.get(), IOUTIL_ACCESS_R_OK) == 0;
}

} // namespace

void sysfile_log_searched(log_t log, const char *name)
{
    if (name == nullptr || *name == '\0') {
        return;
    }
    std::string local = std::string("./") + name;
    // Both places that sysfile_load tries are probed again. If either holds a readable file, the
    // search was not the problem and the hint is left out.
    if (readable(name) || readable(local.c_str())) {
        return;
    }
    if (strchr(name, '/') != nullptr) {
        log_message(log, "`%s' names its folder itself: no folder of the search path was tried.", name);
        return;
    }
    std::unique_ptr<char, decltype(&lib_free)> cwd(ioutil_current_dir(), &lib_free);
    log_message(log, "Searched %s and the working directory %s: name the folder that holds `%s' with "
                "\"-directory\", or put it in one of the folders the README lists.",
                expanded_system_path ? expanded_system_path : "(no search path)", cwd ? cwd.get() : "?", name);
}
