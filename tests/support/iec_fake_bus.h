#ifndef ZUVO_TESTS_SUPPORT_IEC_FAKE_BUS_H
#define ZUVO_TESTS_SUPPORT_IEC_FAKE_BUS_H

// A scripted IEC bus for one line-level device: the computer's side bit-bangs the serial bus
// protocol one microsecond at a time (the device is told one cycle per microsecond) and polls the
// device at every step. Lines combine as on the wire: low when either side pulls.

#include <functional>
#include <utility>
#include <vector>

#include "storage/iecdevice.h"

struct iec_fake_bus_t {
    unsigned int unit = 8;
    bool atn = true;  // the computer's lines, true = released
    bool clk = true;
    bool data = true;
    BYTE drive = 0xc0;  // the device's lines (bit 7 DATA, bit 6 CLK, 1 released)
    CLOCK clock = 1000;
    std::vector<std::pair<CLOCK, BYTE>> changes;  // when the device changed its lines

    bool clk_line() const { return clk && (drive & 0x40); }
    bool data_line() const { return data && (drive & 0x80); }
    BYTE lines() const { return (BYTE)((atn ? 0x80 : 0) | (clk_line() ? 0x04 : 0) | (data_line() ? 0x01 : 0)); }

    void poll()
    {
        BYTE out;
        if (serial_iec_device_exec_unit(unit, lines(), clock, &out)) {
            if (out != drive) {
                changes.emplace_back(clock, out);
            }
            drive = out;
        }
    }

    void tick(unsigned int us = 1)
    {
        for (unsigned int i = 0; i < us; i++) {
            clock++;
            poll();
        }
    }

    bool wait(const std::function<bool()> &condition, unsigned int max_us)
    {
        for (unsigned int i = 0; i < max_us; i++) {
            if (condition()) {
                return true;
            }
            tick();
        }
        return condition();
    }

    // As talker: CLK is held low between bytes. True when the listener acknowledged.
    bool send_byte(BYTE b, bool eoi)
    {
        clk = true;
        if (!wait([this] { return data_line(); }, 1000)) {
            return false;
        }
        if (eoi) {
            if (!wait([this] { return !data_line(); }, 1000) || !wait([this] { return data_line(); }, 1000)) {
                return false;
            }
        }
        for (int i = 0; i < 8; i++) {
            clk = false;
            data = ((b >> i) & 1) != 0;
            tick(20);
            clk = true;
            tick(20);
        }
        clk = false;
        data = true;
        return wait([this] { return !data_line(); }, 1000);
    }

    // ATN with the bytes under it; one acknowledgement per byte. present: the device answered
    // the attention itself by pulling DATA.
    std::vector<bool> attention(const std::vector<BYTE> &bytes, bool *present = nullptr)
    {
        atn = false;
        clk = false;
        data = true;
        tick(1000);
        if (present != nullptr) {
            *present = !data_line();
        }
        std::vector<bool> acks;
        for (BYTE b : bytes) {
            acks.push_back(send_byte(b, false));
        }
        return acks;
    }

    // End of an attention after which the computer talks (LISTEN) or stays idle (UNLISTEN).
    void release_atn()
    {
        atn = true;
        tick(20);
    }

    void release_all()
    {
        atn = clk = data = true;
        tick(20);
    }

    // After TALK: the computer becomes listener; true when the device took CLK over.
    bool turnaround()
    {
        data = false;
        atn = true;
        clk = true;
        return wait([this] { return !clk_line(); }, 1000);
    }

    // As listener, DATA held low between bytes; the caller acknowledges with ack().
    bool receive_byte(BYTE *b, bool *eoi)
    {
        if (!wait([this] { return clk_line(); }, 2000)) {
            return false;
        }
        data = true;
        *eoi = false;
        if (!wait([this] { return !clk_line(); }, 250)) {
            *eoi = true;
            data = false;
            tick(60);
            data = true;
            if (!wait([this] { return !clk_line(); }, 1000)) {
                return false;
            }
        }
        BYTE v = 0;
        for (int i = 0; i < 8; i++) {
            if (!wait([this] { return clk_line(); }, 1000)) {
                return false;
            }
            if (data_line()) {
                v = (BYTE)(v | (1 << i));
            }
            if (!wait([this] { return !clk_line(); }, 1000)) {
                return false;
            }
        }
        *b = v;
        return true;
    }

    void ack()
    {
        data = false;
        tick(5);
    }
};

#endif
