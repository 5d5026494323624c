#ifndef ZUVO_STORAGE_CBMDOS_H
#define ZUVO_STORAGE_CBMDOS_H

// The Commodore DOS language shared by every file-level device: status texts, file-type names,
// 16-byte directory names padded with $A0 and their wildcards, and the split of a file name as
// the computer sends it ("0:NAME,S,W") into drive, name, type, mode and record length.

#include "frame/types.h"

#define CBMDOS_FT_DEL 0
#define CBMDOS_FT_SEQ 1
#define CBMDOS_FT_PRG 2
#define CBMDOS_FT_USR 3
#define CBMDOS_FT_REL 4
#define CBMDOS_FT_CBM 5

#define CBMDOS_FAM_READ 0
#define CBMDOS_FAM_WRITE 1
#define CBMDOS_FAM_APPEND 2

#define CBMDOS_SLOT_NAME_LENGTH 16
#define CBMDOS_NAME_FILL 0xa0

// Status codes the devices use by name.
#define CBMDOS_IPE_OK 0
#define CBMDOS_IPE_DELETED 1
#define CBMDOS_IPE_SEL_PARTN 2
#define CBMDOS_IPE_UNIMPL 3
#define CBMDOS_IPE_READ_ERROR_BNF 20
#define CBMDOS_IPE_READ_ERROR_SYNC 21
#define CBMDOS_IPE_READ_ERROR_DATA 22
#define CBMDOS_IPE_READ_ERROR_CHK 23
#define CBMDOS_IPE_READ_ERROR_GCR 24
#define CBMDOS_IPE_WRITE_ERROR_VER 25
#define CBMDOS_IPE_WRITE_PROTECT_ON 26
#define CBMDOS_IPE_READ_ERROR_BCHK 27
#define CBMDOS_IPE_WRITE_ERROR_BIG 28
#define CBMDOS_IPE_DISK_ID_MISMATCH 29
#define CBMDOS_IPE_SYNTAX 30
#define CBMDOS_IPE_INVAL 31
#define CBMDOS_IPE_LONG_LINE 32
#define CBMDOS_IPE_BAD_NAME 33
#define CBMDOS_IPE_NO_NAME 34
#define CBMDOS_IPE_PATH_NOT_FOUND 39
#define CBMDOS_IPE_RECORD_NOT_RESENT 50
#define CBMDOS_IPE_OVERFLOW 51
#define CBMDOS_IPE_TOOLARGE 52
#define CBMDOS_IPE_NOT_WRITE 60
#define CBMDOS_IPE_NOT_OPEN 61
#define CBMDOS_IPE_NOT_FOUND 62
#define CBMDOS_IPE_FILE_EXISTS 63
#define CBMDOS_IPE_BAD_TYPE 64
#define CBMDOS_IPE_NO_BLOCK 65
#define CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR 66
#define CBMDOS_IPE_ILLEGAL_SYSTEM_T_OR_S 67
#define CBMDOS_IPE_NO_CHANNEL 70
#define CBMDOS_IPE_DISK_FULL 72
#define CBMDOS_IPE_DOS_VERSION 73
#define CBMDOS_IPE_NOT_READY 74
#define CBMDOS_IPE_BAD_PARTN 77
#define CBMDOS_IPE_NOT_EMPTY 80
#define CBMDOS_IPE_PERMISSION 81

// A file name split up. The caller fills cmd, cmdlength, secondary and presets drive (-1 for
// none); the parser allocates parsecmd (zero-terminated), which the caller frees.
typedef struct cbmdos_cmd_parse_s {
    const BYTE *cmd;
    unsigned int cmdlength;
    char *parsecmd;
    unsigned int secondary;
    unsigned int parselength;
    unsigned int readmode;
    unsigned int filetype;
    unsigned int recordlength;
    int drive;
} cbmdos_cmd_parse_t;

const char *cbmdos_errortext(unsigned int code);
// "DEL" .. "CBM", null above 5.
const char *cbmdos_filetype_get(unsigned int filetype);
int cbmdos_parse_wildcard_check(const char *name, unsigned int len);
// Both are 16-byte names padded with $A0.
int cbmdos_parse_wildcard_compare(const BYTE *pattern, const BYTE *name);
// 0, or the status 31, 34 or 51.
unsigned int cbmdos_command_parse(cbmdos_cmd_parse_t *cmd_parse);
// A new 16-byte name; the caller frees it.
BYTE *cbmdos_dir_slot_create(const char *name, unsigned int len);

#endif
