#ifndef ZUVO_DRIVE_IEC_IECROM_H
#define ZUVO_DRIVE_IEC_IECROM_H

// The family's ROM store, for the family's settings.

enum {
    IEC_ROM_1541 = 0,
    IEC_ROM_1541II = 1,
    IEC_ROM_1570 = 2,
    IEC_ROM_1571 = 3,
    IEC_ROM_1581 = 4,
    IEC_ROM_COUNT = 5,
};

void iecrom_init(void);
int iecrom_load(int which);
// Marks every ROM as not loaded (shutdown, and tests that start over).
void iecrom_forget(void);

#endif
