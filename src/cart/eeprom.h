#ifndef ZUVO_CART_EEPROM_H
#define ZUVO_CART_EEPROM_H

// A 1024-byte serial EEPROM driven bit by bit over two port lines (clock and data), as on the
// MMC Replay: line samples become start and stop conditions and data bits, and those a write
// transaction ($A0, word address, byte) or a sequential read ($A1). Backed by a raw image file.

#include "frame/types.h"

#define EEPROM_SIZE 1024

// One sample of both lines, each 0 or 1.
void eeprom_port_write(BYTE clock, BYTE data);
BYTE eeprom_data_read(void);

// 0, or -1 when the file cannot be opened at all.
int eeprom_open_image(const char *name, int writable);
// With write_back the memory replaces the file, when it was opened writable and is a whole image.
void eeprom_close_image(int write_back);

// For tests: the memory and the protocol state.
BYTE *eeprom_memory(void);
int eeprom_state(void);

#endif
