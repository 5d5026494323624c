/*
 * Wraps host file calls behind its own mode bits and error codes. A directory is read completely
 * by ioutil_opendir, walked with ioutil_readdir and released with ioutil_closedir, so later
 * changes on disk do not show in an open listing.
 */
#ifndef ZUVO_FRAME_IOUTIL_H
#define ZUVO_FRAME_IOUTIL_H

#include <sys/types.h>

// A directory listing: sub-directories first, then every other entry, each sorted by strcmp.
struct ioutil_dir_t {
    char **dirs;
    char **files;
    int dir_count;
    int file_count;
    // Position across both arrays, from 0 to dir_count + file_count.
    int next;
};

// Bits that may be combined with "|".
enum {
    IOUTIL_ACCESS_R_OK = 4,
    IOUTIL_ACCESS_W_OK = 2,
    IOUTIL_ACCESS_X_OK = 1,
    IOUTIL_ACCESS_F_OK = 0
};

enum {
    IOUTIL_ERRNO_EPERM = 0,
    IOUTIL_ERRNO_EEXIST = 1,
    IOUTIL_ERRNO_EACCES = 2,
    IOUTIL_ERRNO_ENOENT = 3,
    IOUTIL_ERRNO_ERANGE = 4
};

int ioutil_maxpathlen(void);
int ioutil_access(const char *pathname, int mode);
int ioutil_chdir(const char *path);
char *ioutil_getcwd(char *buf, int size);
char *ioutil_current_dir(void);
int ioutil_errno(unsigned int check);
int ioutil_mkdir(const char *pathname, int mode);
int ioutil_remove(const char *name);
int ioutil_rename(const char *oldpath, const char *newpath);
int ioutil_stat(const char *file_name, off_t *len, unsigned int *isdir);

ioutil_dir_t *ioutil_opendir(const char *path);
char *ioutil_readdir(ioutil_dir_t *ioutil_dir);
void ioutil_closedir(ioutil_dir_t *ioutil_dir);

#endif
