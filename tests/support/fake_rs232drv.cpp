// A host serial driver over descriptors the test owns: putc writes the byte, getc reads one
// without blocking.
// replaces src/printer/rs232drv.cpp in zuvo_printer
#include "support/fake_rs232drv.h"

#include <map>
#include <poll.h>
#include <unistd.h>
#include <utility>

#include "printer/rs232drv.h"

// The driver's start-up, reset and settings as built; its four line operations are the ones below.
#define rs232drv_open real_rs232drv_open
#define rs232drv_close real_rs232drv_close
#define rs232drv_putc real_rs232drv_putc
#define rs232drv_getc real_rs232drv_getc
#include "printer/rs232drv.cpp"
#undef rs232drv_open
#undef rs232drv_close
#undef rs232drv_putc
#undef rs232drv_getc

std::vector<int> fake_rs232drv_opened;
std::vector<int> fake_rs232drv_closed;

namespace {

std::map<int, std::pair<int, int>> devices;

const std::pair<int, int> *lookup(int handle)
{
    auto it = devices.find(handle);
    return it != devices.end() ? &it->second : nullptr;
}

}  // namespace

void fake_rs232drv_map(int device, int read_fd, int write_fd)
{
    devices[device] = { read_fd, write_fd };
}

void fake_rs232drv_clear(void)
{
    devices.clear();
    fake_rs232drv_opened.clear();
    fake_rs232drv_closed.clear();
}

int rs232drv_open(int device)
{
    fake_rs232drv_opened.push_back(device);
    return lookup(device) != nullptr ? device : -1;
}

void rs232drv_close(int fd)
{
    fake_rs232drv_closed.push_back(fd);
}

int rs232drv_putc(int fd, BYTE b)
{
    const auto *dev = lookup(fd);
    return dev != nullptr && write(dev->second, &b, 1) == 1 ? 0 : -1;
}

int rs232drv_getc(int fd, BYTE *b)
{
    const auto *dev = lookup(fd);
    if (dev == nullptr) {
        return 0;
    }
    pollfd p = { dev->first, POLLIN, 0 };
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) && read(dev->first, b, 1) == 1 ? 1 : 0;
}
