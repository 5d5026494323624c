#ifndef ZUVO_FRAME_FILEREPLACE_H
#define ZUVO_FRAME_FILEREPLACE_H

// Replacing a file the user owns without ever leaving half of it behind.
//
// The new contents go to a temporary file in the target's folder; only a commit that finds every
// write, the flush and the fsync succeeded renames it over the target (and fsyncs the folder), so
// a failure leaves the old file byte for byte. A symbolic link is followed: the file it names is
// replaced and the link stays. A device or FIFO has nothing to replace and is written directly.
// An existing target keeps its permissions; a new one gets those a plain create would give.

#include <cstdio>

struct filereplace_s;
typedef struct filereplace_s filereplace_t;

// Null when the target cannot be written (no folder, a directory, a write-protected file).
filereplace_t *filereplace_open(const char *path);
FILE *filereplace_file(filereplace_t *fr);
// With backup_suffix ("~"), the old file is kept under the target's name plus the suffix.
// 0, or -1 with the old file untouched. Always frees fr.
int filereplace_commit(filereplace_t *fr, const char *backup_suffix);
// Drops the new contents; the old file stays. Frees fr.
void filereplace_abort(filereplace_t *fr);

#endif
