// Directories and plain file operations of the host.

#include "frame/ioutil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "frame/archdep.h"
#include "frame/lib.h"

namespace {

// Remembered between calls so that a deep working directory is found in one try next time.
size_t current_dir_size = 128;

// Sorts the caller's list in place and copies each name to the heap. The extra slot holds a
// closing null and keeps the request above zero bytes, so even an empty list gives a real array.
char **to_array(std::vector<std::string> &names)
{
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return strcmp(a.c_str(), b.c_str()) < 0; });
    char **arr = static_cast<char **>(lib_malloc((names.size() + 1) * sizeof(char *)));
    for (size_t i = 0; i < names.size(); i++) {
        arr[i] = lib_stralloc(names[i].c_str());
    }
    arr[names.size()] = nullptr;
    return arr;
}

} // namespace

int ioutil_maxpathlen(void)
{
    return 4096;
}

int ioutil_access(const char *pathname, int mode)
{
    // The mode bits are translated one by one to the host's own. With none set the check is for
    // existence only, so mode 6 asks for read and write, and mode 0 asks whether the name is
    // there.
    int m = 0;
    if (mode & IOUTIL_ACCESS_R_OK) {
        m |= R_OK;
    }
    if (mode & IOUTIL_ACCESS_W_OK) {
        m |= W_OK;
    }
    if (mode & IOUTIL_ACCESS_X_OK) {
        m |= X_OK;
    }
    return access(pathname, m == 0 ? F_OK : m);
}

int ioutil_chdir(const char *path)
{
    return chdir(path) < 0 ? -1 : 0;
}

char *ioutil_getcwd(char *buf, int size)
{
    return getcwd(buf, (size_t)size);
}

// The buffer doubles as long as getcwd reports ERANGE: from 128 bytes, a path of 300 characters is
// found at 512. Any other error gives null. The caller releases the result with lib_free.
char *ioutil_current_dir(void)
{
    for (;;) {
        char *buf = static_cast<char *>(lib_malloc(current_dir_size));
        if (getcwd(buf, current_dir_size) != nullptr) {
            return buf;
        }
        lib_free(buf);
        if (errno != ERANGE) {
            return nullptr;
        }
        current_dir_size *= 2;
    }
}

// Reads the errno of the moment, so it has to be called straight after the failing call, before
// another one can change it.
int ioutil_errno(unsigned int check)
{
    switch (check) {
    case IOUTIL_ERRNO_EPERM: return errno == EPERM;
    case IOUTIL_ERRNO_EEXIST: return errno == EEXIST;
    case IOUTIL_ERRNO_EACCES: return errno == EACCES;
    case IOUTIL_ERRNO_ENOENT: return errno == ENOENT;
    case IOUTIL_ERRNO_ERANGE: return errno == ERANGE;
    default: return 0;
    }
}

int ioutil_mkdir(const char *pathname, int mode)
{
    return archdep_mkdir(pathname, mode) < 0 ? -1 : 0;
}

// unlink removes files and links, not directories.
int ioutil_remove(const char *name)
{
    return unlink(name) < 0 ? -1 : 0;
}

int ioutil_rename(const char *oldpath, const char *newpath)
{
    return rename(oldpath, newpath) < 0 ? -1 : 0;
}

int ioutil_stat(const char *file_name, off_t *len, unsigned int *isdir)
{
    return archdep_stat(file_name, len, isdir);
}

// One pass into growable lists, so entries created while listing cannot overflow anything.
ioutil_dir_t *ioutil_opendir(const char *path)
{
    DIR *dir = opendir(path);
    if (dir == nullptr) {
        return nullptr;
    }
    std::vector<std::string> dirs;
    std::vector<std::string> files;
    const std::string base = std::string(path) + "/";
    while (struct dirent *e = readdir(dir)) {
        off_t len;
        unsigned int isdir;
        // An entry whose stat fails, for instance one deleted since readdir returned it, is left
        // out of both lists and so out of the counts.
        if (archdep_stat((base + e->d_name).c_str(), &len, &isdir) < 0) {
            continue;
        }
        (isdir ? dirs : files).emplace_back(e->d_name);
    }
    closedir(dir);

    ioutil_dir_t *d = static_cast<ioutil_dir_t *>(lib_malloc(sizeof(ioutil_dir_t)));
    d->dir_count = (int)dirs.size();
    d->file_count = (int)files.size();
    d->dirs = to_array(dirs);
    d->files = to_array(files);
    d->next = 0;
    return d;
}

// One index runs over both arrays. With 2 directories and next at 3, the subtraction gives
// files[1]. At the end the index stays put, so further calls return null again. The strings belong
// to the listing and are gone after ioutil_closedir.
char *ioutil_readdir(ioutil_dir_t *ioutil_dir)
{
    int i = ioutil_dir->next;
    if (i < ioutil_dir->dir_count) {
        ioutil_dir->next++;
        return ioutil_dir->dirs[i];
    }
    i -= ioutil_dir->dir_count;
    if (i < ioutil_dir->file_count) {
        ioutil_dir->next++;
        return ioutil_dir->files[i];
    }
    return nullptr;
}

// Releases what to_array allocated, the names before the arrays that point to them.
void ioutil_closedir(ioutil_dir_t *ioutil_dir)
{
    if (ioutil_dir == nullptr) {
        return;
    }
    for (int i = 0; i < ioutil_dir->dir_count; i++) {
        lib_free(ioutil_dir->dirs[i]);
    }
    for (int i = 0; i < ioutil_dir->file_count; i++) {
        lib_free(ioutil_dir->files[i]);
    }
    lib_free(ioutil_dir->dirs);
    lib_free(ioutil_dir->files);
    lib_free(ioutil_dir);
}
