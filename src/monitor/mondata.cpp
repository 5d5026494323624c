/*
 * Fills one shared buffer and its mask in step: every append goes through add_byte, which keeps a
 * zero after the last byte.
 */
#include "monitor/mondata.h"

#include <cstring>

BYTE data_buf[MON_DATA_BUF_SIZE];
BYTE data_mask_buf[MON_DATA_BUF_SIZE];
unsigned int data_buf_len = 0;

namespace {

int add_byte(BYTE value, BYTE mask)
{
    // At 254 the byte takes cell 254 and the zero cell 255; at 255 it is refused.
    if (data_buf_len >= MON_DATA_BUF_SIZE - 1) {
        return -1;
    }
    data_buf[data_buf_len] = value;
    data_mask_buf[data_buf_len] = mask;
    data_buf[++data_buf_len] = 0;
    return 0;
}

}  // namespace

int mon_add_number_to_buffer(int number)
{
    if (add_byte((BYTE)(number & 0xff), 0xff) < 0) {
        return -1;
    }
    // $1234 goes in as $34, then $12.
    if (number > 0xff) {
        return add_byte((BYTE)((number >> 8) & 0xff), 0xff);
    }
    return 0;
}

int mon_add_number_masked_to_buffer(int number, int mask)
{
    return add_byte((BYTE)(number & 0xff), (BYTE)mask);
}

int mon_add_string_to_buffer(const char *str)
{
    for (size_t i = 0; str[i] != '\0'; i++) {
        if (add_byte((BYTE)str[i], 0xff) < 0) {
            return -1;
        }
    }
    return 0;
}

void mon_clear_buffer(void)
{
    data_buf_len = 0;
    data_buf[0] = 0;
}
