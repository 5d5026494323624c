// Host services for Linux: SDL start-up, the executable's location, default file names, paths,
// temporary files, child processes and shared libraries.

#include "frame/archdep.h"

#include <SDL/SDL.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

extern char **environ;

namespace {

char *exe_path = nullptr;
char *program_dir = nullptr;
char *config_dir = nullptr;
char *sysfile_pathlist = nullptr;

constexpr size_t exe_path_size = 4096;

// Reads "/proc/self/exe"; 0 or -1.
int read_exe_path()
{
    char buf[exe_path_size];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        return -1;
    }
    buf[n] = '\0';
    lib_free(exe_path);
    exe_path = lib_stralloc(buf);
    return 0;
}

// Without a readable executable link the working directory stands in, so that default files and
// temporary files still have a home instead of landing in the root.
const char *get_program_dir()
{
    if (program_dir == nullptr) {
        if (exe_path == nullptr) {
            read_exe_path();
        }
        const char *slash = exe_path ? strrchr(exe_path, '/') : nullptr;
        if (slash == nullptr) {
            program_dir = lib_stralloc(".");
        } else if (slash == exe_path) {
            program_dir = lib_stralloc("/");
        } else {
            program_dir = lib_stralloc(std::string(exe_path, slash - exe_path).c_str());
        }
    }
    return program_dir;
}

const char *get_config_dir()
{
    if (config_dir == nullptr) {
        config_dir = lib_stralloc(get_program_dir());
    }
    return config_dir;
}

char *config_file(const char *prefix, const char *suffix)
{
    return util_concat(get_config_dir(), prefix, resources_machine_name(), suffix, NULL);
}

bool ends_with_nocase(const char *name, size_t len, const char *tail)
{
    size_t n = strlen(tail);
    return len >= n && strcasecmp(name + len - n, tail) == 0;
}

int open_redirect(const char *name)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        log_error(LOG_DEFAULT, "freopen(\"%s\") failed: %s.", name, strerror(errno));
    }
    return fd;
}

// Errors of the exec itself, which a forking child would report as its exit status -1.
bool is_exec_error(int err)
{
    switch (err) {
    case ENOENT: case EACCES: case ENOEXEC: case ENOTDIR: case ELOOP: case ENAMETOOLONG:
    case E2BIG: case ETXTBSY: case EPERM: case EISDIR:
        return true;
    default:
        return false;
    }
}

// SDL's own order of its video drivers, without the two that draw the picture as text into the
// terminal: they take it over (alternate screen, mouse reporting) and wipe what was printed
// there, the help listing included. They start only when SDL_VIDEODRIVER names them.
const char *const window_drivers[] = {"x11", "dga", "nanox", "fbcon", "directfb", "ps3", "ggi", "svgalib"};

// Without a driver the video part stays down; the window start reports it.
int init_video()
{
    const char *named = getenv("SDL_VIDEODRIVER");
    if (named != nullptr && *named != '\0') {
        return SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    for (const char *driver : window_drivers) {
        setenv("SDL_VIDEODRIVER", driver, 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            // Kept, so that nothing started later falls back to the text drivers either.
            return 0;
        }
    }
    unsetenv("SDL_VIDEODRIVER");
    return 0;
}

} // namespace

int archdep_init(int *argc, char **argv)
{
    (void)argc;
    (void)argv;
    if (SDL_Init(SDL_INIT_TIMER) < 0 || init_video() < 0) {
        fprintf(stderr, "SDL error: %s\n", SDL_GetError());
        return 1;
    }
    if (read_exe_path() < 0) {
        return 1;
    }
    lib_free(program_dir);
    program_dir = nullptr;
    lib_free(config_dir);
    config_dir = lib_stralloc(get_program_dir());
    return 0;
}

void archdep_shutdown(void)
{
    SDL_Quit();
    lib_free(exe_path);
    exe_path = nullptr;
    lib_free(program_dir);
    program_dir = nullptr;
    lib_free(config_dir);
    config_dir = nullptr;
    lib_free(sysfile_pathlist);
    sysfile_pathlist = nullptr;
}

char *archdep_program_name(void)
{
    if (exe_path == nullptr) {
        read_exe_path();
    }
    if (exe_path == nullptr) {
        return lib_stralloc("");
    }
    const char *slash = strrchr(exe_path, '/');
    return lib_stralloc(slash ? slash + 1 : exe_path);
}

int archdep_require_vkbd(void)
{
    return 1;
}

char *archdep_default_resource_file_name(void)
{
    return util_concat(get_config_dir(), "/sdl-zuvorc", NULL);
}

char *archdep_default_save_resource_file_name(void)
{
    const char *dir = get_config_dir();
    struct stat st;
    if (stat(dir, &st) < 0) {
        mkdir(dir, 0700);
    }
    return util_concat(dir, "/sdl-zuvorc", NULL);
}

char *archdep_default_joymap_file_name(void)
{
    return config_file("/sdl-joymap-", ".zjm");
}

char *archdep_default_hotkey_file_name(void)
{
    return config_file("/sdl-hotkey-", ".zkm");
}

char *archdep_default_autostart_disk_image_file_name(void)
{
    return config_file("/autostart-", ".d64");
}

char *archdep_default_fliplist_file_name(void)
{
    return config_file("/fliplist-", ".zfl");
}

const char *archdep_default_sysfile_pathlist(const char *emu_id)
{
    if (sysfile_pathlist == nullptr) {
        static const char lib_root[] = "/usr/local/lib/zuvo";
        const std::string d = get_program_dir();
        std::string list;
        for (const char *sub : {emu_id, "DRIVES", "PRINTER"}) {
            if (!list.empty()) {
                list += ':';
            }
            list += std::string(lib_root) + "/" + sub + ":" + d + "/.zuvo/" + sub + ":" + d + "/" + sub;
        }
        sysfile_pathlist = lib_stralloc(list.c_str());
    }
    return sysfile_pathlist;
}

int archdep_path_is_relative(const char *path)
{
    return path != nullptr && path[0] != '/';
}

int archdep_expand_path(char **return_path, const char *filename)
{
    if (filename[0] == '/') {
        *return_path = lib_stralloc(filename);
    } else {
        char *cwd = getcwd(nullptr, 0);
        *return_path = util_concat(cwd ? cwd : ".", "/", filename, NULL);
        free(cwd);
    }
    return 0;
}

char *archdep_make_backup_filename(const char *fname)
{
    return util_concat(fname, "~", NULL);
}

int archdep_file_is_gzip(const char *name)
{
    size_t l = strlen(name);
    if (l < 3) {
        return 0;
    }
    if (l == 3) {
        return ends_with_nocase(name, l, ".z");
    }
    if (ends_with_nocase(name, l, ".gz") || ends_with_nocase(name, l, ".z")) {
        return 1;
    }
    return (name[l - 1] == 'z' || name[l - 1] == 'Z') && name[l - 4] == '.';
}

int archdep_file_set_gzip(const char *name)
{
    (void)name;
    return 0;
}

char *archdep_quote_parameter(const char *name)
{
    return lib_stralloc(name);
}

char *archdep_filename_parameter(const char *name)
{
    return lib_stralloc(name);
}

int archdep_stat(const char *file_name, off_t *len, unsigned int *isdir)
{
    struct stat st;
    if (stat(file_name, &st) < 0) {
        *len = 0;
        *isdir = 0;
        return -1;
    }
    *len = st.st_size;
    *isdir = S_ISDIR(st.st_mode) ? 1 : 0;
    return 0;
}

int archdep_mkdir(const char *pathname, int mode)
{
    return mkdir(pathname, (mode_t)mode);
}

namespace {

// The creation mask, read without setting it: umask() changes the mask of every thread for a
// moment, and the sound and window threads create files too. Linux shows it in the process
// status; only where that is missing does the set-and-restore pair remain.
mode_t creation_mask()
{
    if (FILE *f = fopen("/proc/self/status", "r")) {
        char line[128];
        unsigned int mask;
        while (fgets(line, sizeof line, f) != nullptr) {
            if (sscanf(line, "Umask: %o", &mask) == 1) {
                fclose(f);
                return (mode_t)(mask & 0777);
            }
        }
        fclose(f);
    }
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

// The creation mask's bits are removed from 0666; an exclusive or would set bits the mask
// does not clear (umask 0137 would give 0551 in place of 0640).
int archdep_fix_permissions(const char *file_name)
{
    return chmod(file_name, 0666 & ~creation_mask());
}

// The "tmp" folder under the program directory is made on first need: a fresh installation
// has none, and without it no archive could ever be unpacked. An installed program run by a
// normal user may not write there; $TMPDIR and then the C library's folder serve instead.
FILE *archdep_mkstemp_fd(char **filename, const char *mode)
{
    std::string program_tmp = std::string(get_program_dir()) + "/tmp";
    mkdir(program_tmp.c_str(), 0700);
    const char *env = getenv("TMPDIR");
    const char *folders[] = {program_tmp.c_str(), env != nullptr && *env != '\0' ? env : nullptr, P_tmpdir};
    for (const char *dir : folders) {
        if (dir == nullptr) {
            continue;
        }
        char *tmp = util_concat(dir, "/zuvo.XXXXXX", NULL);
        // mkstemp makes the file 0600.
        int fd = mkstemp(tmp);
        if (fd < 0) {
            lib_free(tmp);
            continue;
        }
        FILE *fp = fdopen(fd, mode);
        if (fp == nullptr) {
            close(fd);
            unlink(tmp);
            lib_free(tmp);
            return nullptr;
        }
        *filename = tmp;
        return fp;
    }
    return nullptr;
}

char *archdep_tmpnam(void)
{
    char *name = nullptr;
    FILE *fp = archdep_mkstemp_fd(&name, "wb");
    if (fp == nullptr) {
        return lib_stralloc("");
    }
    fclose(fp);
    return name;
}

// posix_spawn in place of vfork: a vfork child shares the parent's memory and must not log or
// call exit. The redirection files are opened here first, so their failure is reported in the
// parent with the same result a failing child would give.
int archdep_spawn(const char *name, char **argv, char **pstdout_redir, const char *stderr_redir)
{
    if (pstdout_redir != nullptr && *pstdout_redir == nullptr) {
        *pstdout_redir = archdep_tmpnam();
    }
    const char *stdout_redir = pstdout_redir ? *pstdout_redir : nullptr;

    int out_fd = -1;
    int err_fd = -1;
    if (stdout_redir != nullptr && (out_fd = open_redirect(stdout_redir)) < 0) {
        return 255;
    }
    if (stderr_redir != nullptr && (err_fd = open_redirect(stderr_redir)) < 0) {
        if (out_fd >= 0) {
            close(out_fd);
        }
        return 255;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    }
    if (err_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    }
    pid_t pid;
    int rc = posix_spawnp(&pid, name, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out_fd >= 0) {
        close(out_fd);
    }
    if (err_fd >= 0) {
        close(err_fd);
    }
    if (rc != 0) {
        if (is_exec_error(rc)) {
            return 255;
        }
        log_error(LOG_DEFAULT, "posix_spawn() failed: %s.", strerror(rc));
        return -1;
    }

    int status;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            log_error(LOG_DEFAULT, "waitpid() failed: %s", strerror(errno));
            return -1;
        }
    }
    if (!WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

void *zuvo_dynlib_open(const char *path)
{
    return dlopen(path, RTLD_LAZY);
}

void *zuvo_dynlib_symbol(void *handle, const char *name)
{
    return dlsym(handle, name);
}

int zuvo_dynlib_close(void *handle)
{
    return dlclose(handle);
}
