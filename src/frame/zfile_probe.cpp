// In-process readers of zipcode sector records and of the Lynx archive header. Every byte comes
// from an untrusted file: each read is checked and nothing is written past the sector buffer.

#include <cstring>

#include "frame/zfile.h"

namespace {

constexpr int sector_size = 256;

} // namespace

int zipcode_read_sector(FILE *zip_fd, int track, int *sector, char *buf)
{
    int trk = fgetc(zip_fd);
    int sec = fgetc(zip_fd);
    *sector = sec;
    if (trk == EOF || (trk & 0x3f) != track || sec == EOF) {
        return -1;
    }

    if (trk & 0x80) {
        int length = fgetc(zip_fd);
        int marker = fgetc(zip_fd);
        if (length == EOF || marker == EOF) {
            return -2;
        }
        int out = 0;
        for (int i = 0; i < length; i++) {
            int b = fgetc(zip_fd);
            if (b == EOF) {
                return -3;
            }
            if (b != marker) {
                if (out >= sector_size) {
                    return -6;
                }
                buf[out++] = (char)b;
                continue;
            }
            int count = fgetc(zip_fd);
            int value = fgetc(zip_fd);
            if (count == EOF || value == EOF) {
                return 1;
            }
            i += 2;
            if (out + count > sector_size) {
                return -6;
            }
            memset(buf + out, value, (size_t)count);
            out += count;
        }
    } else if (trk & 0x40) {
        int fill = fgetc(zip_fd);
        if (fill == EOF) {
            return -4;
        }
        memset(buf, fill, sector_size);
    } else if (fread(buf, 1, sector_size, zip_fd) < (size_t)sector_size) {
        return -5;
    }
    return 0;
}

int zipcode_check_set(FILE *fd)
{
    if (fseek(fd, 4, SEEK_SET) != 0) {
        return -1;
    }
    bool seen[21] = {};
    char buf[sector_size];
    for (int i = 0; i < 20; i++) {
        int sector;
        if (zipcode_read_sector(fd, 1, &sector, buf) != 0 || sector < 0 || sector > 20 || seen[sector]) {
            return -1;
        }
        seen[sector] = true;
    }
    return 0;
}

int lynx_check_archive(FILE *fd)
{
    if (fseek(fd, 0, SEEK_SET) != 0 || fgetc(fd) != 0x01 || fgetc(fd) != 0x08) {
        return -1;
    }
    // The BASIC loader ends with three zero bytes in a row.
    int zeros = 0;
    while (zeros < 3) {
        int c = fgetc(fd);
        if (c == EOF) {
            return -1;
        }
        zeros = c == 0 ? zeros + 1 : 0;
    }
    if (fgetc(fd) != 0x0d) {
        return -1;
    }
    // The directory size in blocks, as decimal text ending in a carriage return.
    char text[255];
    int n = 0;
    for (;;) {
        if (n == 254) {
            return -1;
        }
        int c = fgetc(fd);
        if (c == EOF) {
            return -1;
        }
        text[n++] = (char)c;
        if (c == 0x0d) {
            break;
        }
    }
    int i = 0;
    while (i < n && text[i] == ' ') {
        i++;
    }
    long value = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9' && value < 100000) {
        value = value * 10 + (text[i++] - '0');
    }
    return value != 0 ? 0 : -1;
}
