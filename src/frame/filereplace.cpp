#include "frame/filereplace.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct filereplace_s {
    FILE *file = nullptr;
    std::string target;   // the file replaced, links resolved
    std::string temp;     // empty when the target is written directly
};

namespace {

constexpr int max_link_hops = 40;
constexpr int max_name_tries = 100;

// Follows links one hop at a time (realpath fails on a link whose file does not exist yet,
// which a save should create). A relative link is read from the link's own folder.
bool resolve_links(const char *path, std::string &out)
{
    std::string p = path;
    for (int hop = 0; hop < max_link_hops; hop++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = p;
            return true;
        }
        char buf[PATH_MAX];
        ssize_t n = readlink(p.c_str(), buf, sizeof buf);
        if (n <= 0 || (size_t)n >= sizeof buf) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string link(buf, (size_t)n);
        size_t slash = p.rfind('/');
        p = (link[0] == '/' || slash == std::string::npos) ? link : p.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return false;
}

std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The kernel applies the umask to the create mode, so a new file gets what a plain create gives
// without reading the umask (umask() would change it for every thread for a moment).
int create_temp(const std::string &target, mode_t mode, std::string &name)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned int counter = 0;
    for (int attempt = 0; attempt < max_name_tries; attempt++) {
        unsigned char random[6];
        if (getentropy(random, sizeof random) != 0) {
            unsigned int seed = (unsigned int)getpid() * 2654435761u + ++counter * 40503u;
            for (unsigned char &r : random) {
                seed = seed * 1103515245u + 12345u;
                r = (unsigned char)(seed >> 16);
            }
        }
        name = target + ".";
        for (unsigned char r : random) {
            name += letters[r % (sizeof letters - 1)];
        }
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Keeps the old file under the backup name. A hard link leaves the target in place throughout;
// where the file system has none, the target moves aside and *moved tells the caller to put it
// back if the final rename fails.
bool make_backup(const std::string &target, const std::string &backup, bool *moved)
{
    *moved = false;
    struct stat st;
    if (lstat(target.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    if (unlink(backup.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    if (link(target.c_str(), backup.c_str()) == 0) {
        return true;
    }
    if (rename(target.c_str(), backup.c_str()) == 0) {
        *moved = true;
        return true;
    }
    return false;
}

bool sync_folder(const std::string &path)
{
    int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

} // namespace

filereplace_t *filereplace_open(const char *path)
{
    if (path == nullptr || *path == '\0') {
        errno = EINVAL;
        return nullptr;
    }
    std::unique_ptr<filereplace_t> fr(new (std::nothrow) filereplace_t);
    if (!fr || !resolve_links(path, fr->target)) {
        return nullptr;
    }
    const char *target = fr->target.c_str();

    struct stat st;
    bool exists = stat(target, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        fr->file = fopen(target, "wb");
        return fr->file != nullptr ? fr.release() : nullptr;
    }
    // A write-protected file is the user's way of keeping it; renaming over it would not ask.
    if (exists && access(target, W_OK) != 0) {
        return nullptr;
    }

    // The temporary file never allows more than the old file did, even before the fchmod.
    int fd = create_temp(fr->target, exists ? (st.st_mode & 0666) : 0666, fr->temp);
    if (fd < 0) {
        return nullptr;
    }
    if (exists) {
        // Only root may give the file to its old owner; anyone else's replacement becomes theirs,
        // as any file they create.
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            errno = 0;
        }
        if (fchmod(fd, st.st_mode & 07777) != 0) {
            int err = errno;
            close(fd);
            unlink(fr->temp.c_str());
            errno = err;
            return nullptr;
        }
    }
    fr->file = fdopen(fd, "wb");
    if (fr->file == nullptr) {
        int err = errno;
        close(fd);
        unlink(fr->temp.c_str());
        errno = err;
        return nullptr;
    }
    return fr.release();
}

FILE *filereplace_file(filereplace_t *fr)
{
    return fr != nullptr ? fr->file : nullptr;
}

int filereplace_commit(filereplace_t *fr, const char *backup_suffix)
{
    if (fr == nullptr) {
        return -1;
    }
    std::unique_ptr<filereplace_t> owner(fr);
    FILE *f = fr->file;
    fr->file = nullptr;
    const bool direct = fr->temp.empty();

    bool ok = !ferror(f);
    ok = fflush(f) == 0 && ok;
    // A device or pipe may refuse fsync; for those the flush is all there is.
    if (!direct) {
        ok = fsync(fileno(f)) == 0 && ok;
    }
    ok = fclose(f) == 0 && ok;
    if (direct) {
        return ok ? 0 : -1;
    }

    const char *temp = fr->temp.c_str();
    const char *target = fr->target.c_str();
    std::string backup = backup_suffix != nullptr ? fr->target + backup_suffix : std::string();
    bool moved = false;
    if (!ok || (backup_suffix != nullptr && !make_backup(fr->target, backup, &moved))) {
        int err = errno;
        unlink(temp);
        errno = err;
        return -1;
    }
    if (rename(temp, target) != 0) {
        int err = errno;
        unlink(temp);
        if (moved) {
            rename(backup.c_str(), target);
        }
        errno = err;
        return -1;
    }
    // The new file is in place by now; a failing folder sync still counts, as the rename may not
    // survive a crash.
    return sync_folder(fr->target) ? 0 : -1;
}

void filereplace_abort(filereplace_t *fr)
{
    if (fr == nullptr) {
        return;
    }
    if (fr->file != nullptr) {
        fclose(fr->file);
    }
    if (!fr->temp.empty()) {
        unlink(fr->temp.c_str());
    }
    delete fr;
}
