// The computer's side of the IEEE-488 bus for tests.
#include "support/ieee488host.h"

#include "drive/ieee/parallel.h"

// While non-null, each line change made through ieee488host_line appends two bytes, the operation
// and then its value, the same pairs that ieee488host_replay reads.
std::vector<BYTE> *ieee488host_trace;

namespace {

constexpr BYTE ME = PARALLEL_CPU;
// The set calls take the computer's own bit and the clr calls this complement, so that releasing a
// line names only the computer's hold on it.
constexpr BYTE NOT_ME = static_cast<BYTE>(~PARALLEL_CPU);

void (*runner)(void);
unsigned int runner_steps;

// The bus traps answer at once; a true drive only as its CPU runs.
template <class F> bool wait_for(F cond)
{
    if (cond()) {
        return true;
    }
    // Without a runner the condition gets just the one test above; with one, it is tested again
    // after each step, up to runner_steps times.
    for (unsigned int i = 0; runner != nullptr && i < runner_steps; i++) {
        runner();
        if (cond()) {
            return true;
        }
    }
    return false;
}

}  // namespace

void ieee488host_set_runner(void (*run)(void), unsigned int max_steps)
{
    runner = run;
    runner_steps = max_steps;
}

void ieee488host_line(ieee488host_op_t op, BYTE value)
{
    if (ieee488host_trace != nullptr) {
        ieee488host_trace->push_back(static_cast<BYTE>(op));
        ieee488host_trace->push_back(value);
    }
    switch (op) {
        case IEEE488HOST_ATN:
            // Control lines look only at bit 0 of the value, while the bus takes all eight bits.
            parallel_cpu_set_atn(value & 1);
            break;
        case IEEE488HOST_BUS:
            parallel_cpu_set_bus(value);
            break;
        case IEEE488HOST_DAV:
            value & 1 ? parallel_set_dav(ME) : parallel_clr_dav(NOT_ME);
            break;
        case IEEE488HOST_NRFD:
            value & 1 ? parallel_set_nrfd(ME) : parallel_clr_nrfd(NOT_ME);
            break;
        case IEEE488HOST_NDAC:
            value & 1 ? parallel_set_ndac(ME) : parallel_clr_ndac(NOT_ME);
            break;
        case IEEE488HOST_EOI:
            value & 1 ? parallel_set_eoi(ME) : parallel_clr_eoi(NOT_ME);
            break;
        case IEEE488HOST_OPS:
            break;
    }
}

void ieee488host_replay(const BYTE *data, size_t size)
{
    // An odd last byte has no value to go with it and is ignored: with size 3 only the pair at 0
    // runs.
    for (size_t i = 0; i + 1 < size; i += 2) {
        ieee488host_line(static_cast<ieee488host_op_t>(data[i] % IEEE488HOST_OPS), data[i + 1]);
    }
}

void ieee488host_release(void)
{
    // Unlike the other functions here this bypasses ieee488host_line, so a trace does not record
    // it, and ATN stays as it was.
    parallel_cpu_set_bus(0xff);
    parallel_clr_dav(NOT_ME);
    parallel_clr_nrfd(NOT_ME);
    parallel_clr_ndac(NOT_ME);
    parallel_clr_eoi(NOT_ME);
}

int ieee488host_send(BYTE b, bool eoi)
{
    // A listener holds NDAC until it has taken a byte; NRFD is released once it is ready.
    if (!wait_for([] { return parallel_ndac && !parallel_nrfd; })) {
        // No line has been touched yet, so there is nothing to undo.
        return -1;
    }
    // Data lines are active low: 0x41 goes out as 0xbe, and 0xff is the idle bus.
    ieee488host_line(IEEE488HOST_BUS, static_cast<BYTE>(~b));
    ieee488host_line(IEEE488HOST_EOI, eoi);
    // DAV comes last because it tells listeners that the data and EOI are valid.
    ieee488host_line(IEEE488HOST_DAV, 1);
    // The result is kept rather than returned, so the lines are released after a timeout too.
    int result = wait_for([] { return !parallel_ndac; }) ? 0 : -1;
    ieee488host_line(IEEE488HOST_DAV, 0);
    ieee488host_line(IEEE488HOST_EOI, 0);
    ieee488host_line(IEEE488HOST_BUS, 0xff);
    return result;
}

int ieee488host_receive(BYTE *b, bool *eoi)
{
    // Expects NRFD and NDAC held, as ieee488host_talk leaves them; letting NRFD go asks the talker
    // for a byte.
    ieee488host_line(IEEE488HOST_NRFD, 0);
    if (!wait_for([] { return parallel_dav != 0; })) {
        ieee488host_line(IEEE488HOST_NRFD, 1);
        return -1;
    }
    *b = static_cast<BYTE>(~parallel_bus);
    *eoi = parallel_eoi != 0;
    ieee488host_line(IEEE488HOST_NRFD, 1);
    // Accepts the byte, which must already be copied, since the talker may then change the bus.
    ieee488host_line(IEEE488HOST_NDAC, 0);
    // The talker lets DAV go before the next byte's handshake starts.
    int result = wait_for([] { return !parallel_dav; }) ? 0 : -1;
    ieee488host_line(IEEE488HOST_NDAC, 1);
    return result;
}

int ieee488host_attention(const std::vector<BYTE> &bytes)
{
    // Under ATN every device listens; the computer stops listening and talks.
    ieee488host_line(IEEE488HOST_ATN, 1);
    // The computer's own hold on these lines would otherwise keep ieee488host_send waiting on
    // itself.
    ieee488host_line(IEEE488HOST_NRFD, 0);
    ieee488host_line(IEEE488HOST_NDAC, 0);
    int result = 0;
    for (BYTE b : bytes) {
        if (ieee488host_send(b, false) != 0) {
            // A failed byte doesn't end the loop: the rest are still tried and ATN is still
            // dropped.
            result = -1;
        }
    }
    ieee488host_line(IEEE488HOST_ATN, 0);
    return result;
}

int ieee488host_listen(unsigned int unit, unsigned int secondary)
{
    // Unit 8 with secondary 2 sends 0x28, 0x62.
    return ieee488host_attention({static_cast<BYTE>(0x20 | unit), static_cast<BYTE>(0x60 | secondary)});
}

int ieee488host_talk(unsigned int unit, unsigned int secondary)
{
    ieee488host_line(IEEE488HOST_ATN, 1);
    ieee488host_line(IEEE488HOST_NRFD, 0);
    ieee488host_line(IEEE488HOST_NDAC, 0);
    int result = 0;
    for (BYTE b : {static_cast<BYTE>(0x40 | unit), static_cast<BYTE>(0x60 | secondary)}) {
        if (ieee488host_send(b, false) != 0) {
            result = -1;
        }
    }
    // Turn around: listener lines held before ATN goes away, so the talker sees us at once.
    ieee488host_line(IEEE488HOST_NRFD, 1);
    ieee488host_line(IEEE488HOST_NDAC, 1);
    ieee488host_line(IEEE488HOST_ATN, 0);
    return result;
}

// 0x3f is 0x20 | 31, so 31 cannot serve as a unit number; 0x5f is likewise 0x40 | 31.
int ieee488host_unlisten(void) { return ieee488host_attention({0x3f}); }
int ieee488host_untalk(void) { return ieee488host_attention({0x5f}); }

int ieee488host_write(const std::string &bytes)
{
    int result = 0;
    for (size_t i = 0; i < bytes.size(); i++) {
        // EOI marks the last byte; an empty string sends nothing and returns 0.
        if (ieee488host_send(static_cast<BYTE>(bytes[i]), i + 1 == bytes.size()) != 0) {
            result = -1;
        }
    }
    return result;
}

int ieee488host_open(unsigned int unit, unsigned int secondary, const std::string &name)
{
    int result = ieee488host_attention({static_cast<BYTE>(0x20 | unit), static_cast<BYTE>(0xf0 | secondary)});
    if (ieee488host_write(name) != 0) {
        result = -1;
    }
    // Unlisten is sent even after a failure, so the device is not left listening.
    if (ieee488host_unlisten() != 0) {
        result = -1;
    }
    return result;
}

int ieee488host_close(unsigned int unit, unsigned int secondary)
{
    int result = ieee488host_attention({static_cast<BYTE>(0x20 | unit), static_cast<BYTE>(0xe0 | secondary)});
    if (ieee488host_unlisten() != 0) {
        result = -1;
    }
    return result;
}

std::vector<BYTE> ieee488host_read(size_t max, bool *saw_eoi)
{
    std::vector<BYTE> out;
    *saw_eoi = false;
    while (out.size() < max) {
        BYTE b;
        bool eoi;
        // A byte whose handshake fails at the end is dropped, and saw_eoi stays false even if it
        // carried EOI.
        if (ieee488host_receive(&b, &eoi) != 0) {
            break;
        }
        out.push_back(b);
        if (eoi) {
            *saw_eoi = true;
            break;
        }
    }
    return out;
}
