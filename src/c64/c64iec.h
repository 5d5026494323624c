#ifndef ZUVO_C64_C64IEC_H
#define ZUVO_C64_C64IEC_H

// The C64's side of the drive buses: which bus kinds it offers to drives.

int iec_available_busses(void);

// What the bus offer asks of the cartridge port.
int cartridge_type_enabled(int type);

#endif
