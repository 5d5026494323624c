#ifndef ZUVO_MONITOR_MONDATA_H
#define ZUVO_MONITOR_MONDATA_H

// The bytes of a data or hunt list while it is parsed, with a mask per byte ($FF must match,
// $00 any byte); the command that uses them empties the buffer.

#include "frame/types.h"

constexpr unsigned int MON_DATA_BUF_SIZE = 256;

extern BYTE data_buf[MON_DATA_BUF_SIZE];
extern BYTE data_mask_buf[MON_DATA_BUF_SIZE];
extern unsigned int data_buf_len;

// 0, or -1 when the bytes do not fit (at most 255: the last cell stays a terminating zero).
int mon_add_number_to_buffer(int number);
int mon_add_number_masked_to_buffer(int number, int mask);
int mon_add_string_to_buffer(const char *str);
void mon_clear_buffer(void);

#endif
