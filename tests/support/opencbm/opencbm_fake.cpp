// A stand-in for the host's serial-bus library, built as libopencbm.so for tests and found
// through LD_LIBRARY_PATH. Every call is appended with its arguments to the file named by
// ZUVO_OPENCBM_LOG; reads serve the bytes of the file named by ZUVO_OPENCBM_DATA, with end of
// file on the last. Built once more without cbm_reset, to be refused.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<unsigned char> data;
size_t pos;
bool loaded;
bool eoi;

void note(const char *format, int a = -1, int b = -1)
{
    const char *path = getenv("ZUVO_OPENCBM_LOG");
    if (path == nullptr) {
        return;
    }
    FILE *f = fopen(path, "a");
    if (f == nullptr) {
        return;
    }
    fprintf(f, format, a, b);
    fputc('\n', f);
    fclose(f);
}

void load_data(void)
{
    if (loaded) {
        return;
    }
    loaded = true;
    const char *path = getenv("ZUVO_OPENCBM_DATA");
    FILE *f = path != nullptr ? fopen(path, "rb") : nullptr;
    if (f == nullptr) {
        return;
    }
    int c;
    while ((c = fgetc(f)) != EOF) {
        data.push_back((unsigned char)c);
    }
    fclose(f);
}

}  // namespace

extern "C" {

int cbm_driver_open(int *f, int port)
{
    note("cbm_driver_open(%d)", port);
    *f = 3;
    return 0;
}

void cbm_driver_close(int)
{
    note("cbm_driver_close");
}

const char *cbm_get_driver_name(int)
{
    return "fake bus";
}

int cbm_listen(int, unsigned char dev, unsigned char sa)
{
    note("cbm_listen(%d,%d)", dev, sa);
    return 0;
}

int cbm_talk(int, unsigned char dev, unsigned char sa)
{
    note("cbm_talk(%d,%d)", dev, sa);
    return 0;
}

int cbm_open(int, unsigned char dev, unsigned char sa, const void *, size_t)
{
    note("cbm_open(%d,%d)", dev, sa);
    load_data();
    pos = 0;
    eoi = false;
    return 0;
}

int cbm_close(int, unsigned char dev, unsigned char sa)
{
    note("cbm_close(%d,%d)", dev, sa);
    return 0;
}

int cbm_raw_read(int, void *buf, size_t size)
{
    if (size == 0 || pos >= data.size()) {
        note("cbm_raw_read -> none");
        return 0;
    }
    *(unsigned char *)buf = data[pos++];
    eoi = pos == data.size();
    note("cbm_raw_read -> %d", *(unsigned char *)buf);
    return 1;
}

int cbm_raw_write(int, const void *buf, size_t size)
{
    if (size == 0) {
        return 0;
    }
    note("cbm_raw_write(\"%c\")", *(const unsigned char *)buf);
    return 1;
}

int cbm_unlisten(int)
{
    note("cbm_unlisten");
    return 0;
}

int cbm_untalk(int)
{
    note("cbm_untalk");
    return 0;
}

int cbm_get_eoi(int)
{
    return eoi ? 1 : 0;
}

#ifndef OPENCBM_FAKE_NO_RESET
int cbm_reset(int)
{
    note("cbm_reset");
    return 0;
}
#endif
}
