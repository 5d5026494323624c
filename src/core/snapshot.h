#ifndef ZUVO_CORE_SNAPSHOT_H
#define ZUVO_CORE_SNAPSHOT_H

// Snapshot files: a header and a sequence of named, versioned modules. Every number is
// little-endian; a module's size counts its 22 header bytes.
//
// A snapshot being written lives in a temporary file beside the target and replaces it only
// when snapshot_close finds every write succeeded; snapshot_abort drops it, so a failed write
// never costs the previous snapshot. Reading loads the whole (possibly gzipped) file, refuses it
// unless its modules fill it exactly, and checks every read against the module's end.

#include "frame/types.h"

#define SNAPSHOT_MAGIC_STRING "ZUVO Snapshot File\032"
#define SNAPSHOT_MAGIC_LEN 19
#define SNAPSHOT_MACHINE_NAME_LEN 16
#define SNAPSHOT_MODULE_NAME_LEN 16
#define SNAPSHOT_HEADER_LEN (SNAPSHOT_MAGIC_LEN + 2 + SNAPSHOT_MACHINE_NAME_LEN)
#define SNAPSHOT_MODULE_HEADER_LEN (SNAPSHOT_MODULE_NAME_LEN + 2 + 4)

struct snapshot_s;
struct snapshot_module_s;
typedef struct snapshot_s snapshot_t;
typedef struct snapshot_module_s snapshot_module_t;

snapshot_t *snapshot_create(const char *filename, BYTE major_version, BYTE minor_version,
                            const char *machine_name);
snapshot_t *snapshot_open(const char *filename, BYTE *major_version_return, BYTE *minor_version_return,
                          const char *machine_name);
int snapshot_close(snapshot_t *s);
// Gives up a snapshot being written: the temporary file goes, an older file at the path stays.
void snapshot_abort(snapshot_t *s);

// A snapshot written to memory through the same module writers, for keeping the running
// machine where no file may be written.
snapshot_t *snapshot_memory_create(BYTE major_version, BYTE minor_version, const char *machine_name);
// Turns a memory snapshot whose every write succeeded into one read from its first module;
// null (and the snapshot freed) after a failed write. Freed by snapshot_close.
snapshot_t *snapshot_memory_open(snapshot_t *written);

snapshot_module_t *snapshot_module_create(snapshot_t *s, const char *name, BYTE major_version,
                                          BYTE minor_version);
snapshot_module_t *snapshot_module_open(snapshot_t *s, const char *name, BYTE *major_version_return,
                                        BYTE *minor_version_return);
// The module after n others of the same name (0: the first), for owners that write one name twice.
snapshot_module_t *snapshot_module_open_nth(snapshot_t *s, const char *name, int n, BYTE *major_version_return,
                                            BYTE *minor_version_return);
int snapshot_module_close(snapshot_module_t *m);

int snapshot_module_write_byte(snapshot_module_t *m, BYTE data);
int snapshot_module_write_word(snapshot_module_t *m, WORD data);
int snapshot_module_write_dword(snapshot_module_t *m, DWORD data);
int snapshot_module_write_byte_array(snapshot_module_t *m, const BYTE *data, unsigned int num);
int snapshot_module_write_word_array(snapshot_module_t *m, const WORD *data, unsigned int num);
int snapshot_module_write_dword_array(snapshot_module_t *m, const DWORD *data, unsigned int num);

int snapshot_module_read_byte(snapshot_module_t *m, BYTE *b_return);
int snapshot_module_read_byte_into_int(snapshot_module_t *m, int *value_return);
int snapshot_module_read_word(snapshot_module_t *m, WORD *w_return);
int snapshot_module_read_word_into_int(snapshot_module_t *m, int *value_return);
int snapshot_module_read_dword(snapshot_module_t *m, DWORD *dw_return);
int snapshot_module_read_dword_into_int(snapshot_module_t *m, int *value_return);
int snapshot_module_read_dword_into_uint(snapshot_module_t *m, unsigned int *value_return);
int snapshot_module_read_dword_into_ulong(snapshot_module_t *m, unsigned long *value_return);
int snapshot_module_read_byte_array(snapshot_module_t *m, BYTE *b_return, unsigned int num);
int snapshot_module_read_word_array(snapshot_module_t *m, WORD *w_return, unsigned int num);
int snapshot_module_read_dword_array(snapshot_module_t *m, DWORD *dw_return, unsigned int num);

#endif
