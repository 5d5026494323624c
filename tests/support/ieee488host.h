#ifndef ZUVO_TESTS_SUPPORT_IEEE488HOST_H
#define ZUVO_TESTS_SUPPORT_IEEE488HOST_H

// The computer's side of the IEEE-488 bus for tests, driving as bit 0x02: ATN, LISTEN and TALK with
// secondary addresses, OPEN with a name, bytes out and in with the three-wire handshake and EOI,
// UNLISTEN and UNTALK. Every line change it makes can be recorded as a pair of bytes (operation,
// value) that ieee488host_replay plays back.

#include <string>
#include <vector>

#include "frame/types.h"

enum ieee488host_op_t {
    IEEE488HOST_ATN = 0,  // value 1 pulls, 0 releases
    IEEE488HOST_BUS = 1,  // value is the driver byte (1 = high)
    IEEE488HOST_DAV = 2,
    IEEE488HOST_NRFD = 3,
    IEEE488HOST_NDAC = 4,
    IEEE488HOST_EOI = 5,
    IEEE488HOST_OPS = 6,
};

// When set, every line change is appended here.
extern std::vector<BYTE> *ieee488host_trace;

// A true drive answers only as its CPU runs: with a runner set, each wait for the other side
// calls it (it runs the machine a little) until the lines answer, at most max_steps times.
// Without one (the bus traps) the answer must be there at once.
void ieee488host_set_runner(void (*run)(void), unsigned int max_steps);

// Releases every line of the computer (without recording).
void ieee488host_release(void);
// One line change as the computer makes it.
void ieee488host_line(ieee488host_op_t op, BYTE value);
// Plays back recorded pairs; the operation is taken modulo the count.
void ieee488host_replay(const BYTE *data, size_t size);

// As talker: 0 when a listener took the byte, -1 when nobody listens (NDAC released before DAV)
// or the byte was not accepted (NDAC still pulled after DAV).
int ieee488host_send(BYTE b, bool eoi);
// As listener (holding NRFD and NDAC): 0 and the byte when a talker offered one, -1 otherwise.
int ieee488host_receive(BYTE *b, bool *eoi);

// Command bytes under ATN, then ATN released. Each returns 0 or -1 as ieee488host_send.
int ieee488host_attention(const std::vector<BYTE> &bytes);
int ieee488host_listen(unsigned int unit, unsigned int secondary);
// TALK and the secondary address, then the computer turns to listener.
int ieee488host_talk(unsigned int unit, unsigned int secondary);
int ieee488host_unlisten(void);
int ieee488host_untalk(void);
// LISTEN, OPEN secondary, the name with EOI on its last byte, UNLISTEN.
int ieee488host_open(unsigned int unit, unsigned int secondary, const std::string &name);
int ieee488host_close(unsigned int unit, unsigned int secondary);
// Bytes out after a listen, EOI on the last.
int ieee488host_write(const std::string &bytes);
// As listener after a talk: the bytes until EOI (or until the talker stops, or max bytes).
std::vector<BYTE> ieee488host_read(size_t max, bool *saw_eoi);

#endif
