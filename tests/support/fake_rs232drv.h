#ifndef ZUVO_TESTS_SUPPORT_FAKE_RS232DRV_H
#define ZUVO_TESTS_SUPPORT_FAKE_RS232DRV_H

// fake_rs232drv: a host serial driver over file descriptors the test hands it. A device number
// maps to a descriptor to read from and one to write to (the same for a pseudo-terminal, the two
// ends of pipes for a unit test); opening an unmapped number fails. The handle is the device
// number; closing leaves the descriptors to the test.

#include <vector>

#include "frame/types.h"

void fake_rs232drv_map(int device, int read_fd, int write_fd);
// Forgets every mapping and what was recorded.
void fake_rs232drv_clear(void);

// Device numbers opened and handles closed, in order.
extern std::vector<int> fake_rs232drv_opened;
extern std::vector<int> fake_rs232drv_closed;

#endif
