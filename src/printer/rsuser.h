#ifndef ZUVO_PRINTER_RSUSER_H
#define ZUVO_PRINTER_RSUSER_H

// The userport RS232 interface at bit level: what the computer puts on its transmit line (PA2) is
// sampled at the bit rate, framed (start bit, eight data bits lowest first, stop bit) and sent to
// the host serial driver; a byte from the host is announced by a FLAG edge and delivered one
// character time later through CIA2's serial register. The line operations below are for a
// userport glue; the machine itself only starts, resets and configures the module.

#include "frame/types.h"

// start_bit signals CIA2's FLAG input; byte_rx loads CIA2's serial register with a shifted-in byte.
void rsuser_init(long cycles_per_sec, void (*start_bit)(void), void (*byte_rx)(BYTE data));
void rsuser_reset(void);
int rsuser_resources_init(void);
int rsuser_cmdline_options_init(void);

// The receive line in bit 0, 0x10 at 2400 baud or less, 0x40 always.
BYTE rsuser_get_status(void);
// The computer's write of the control lines: bit 2 (DTR) and bit 1 (RTS). A falling DTR with the
// interface enabled opens the host device and starts polling it.
void rsuser_set_lines(BYTE b);
// The transmit line's level (0 or not).
void rsuser_send_bit(int b);
// Eight bits as the CIA's serial register shifts them out, bit 7 first.
void rsuser_send_byte(BYTE b);

#endif
