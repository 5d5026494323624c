#ifndef ZUVO_DRIVE_DRIVETYPES_H
#define ZUVO_DRIVE_DRIVETYPES_H

// Drive type numbers: the values of the Drive%iType settings.
enum {
    DRIVE_TYPE_NONE = 0,
    DRIVE_TYPE_1541 = 1541,
    DRIVE_TYPE_1541II = 1542,
    DRIVE_TYPE_1551 = 1551,
    DRIVE_TYPE_1570 = 1570,
    DRIVE_TYPE_1571 = 1571,
    DRIVE_TYPE_1571CR = 1573,
    DRIVE_TYPE_1581 = 1581,
    DRIVE_TYPE_2031 = 2031,
    DRIVE_TYPE_2040 = 2040,
    DRIVE_TYPE_3040 = 3040,
    DRIVE_TYPE_4040 = 4040,
    DRIVE_TYPE_1001 = 1001,
    DRIVE_TYPE_8050 = 8050,
    DRIVE_TYPE_8250 = 8250,
    DRIVE_TYPE_ANY = 9999,  // the ROM check's "any drive ROM"
};

// Bus kinds of iec_available_busses and drive_check_bus.
enum {
    IEC_BUS_IEC = 0x01,
    IEC_BUS_IEEE = 0x02,
    IEC_BUS_TCBM = 0x04,
};

enum {
    DRIVE_IDLE_NO_IDLE = 0,
    DRIVE_IDLE_SKIP_CYCLES = 1,
    DRIVE_IDLE_TRAP_IDLE = 2,
};

enum {
    DRIVE_EXTEND_NEVER = 0,
    DRIVE_EXTEND_ASK = 1,
    DRIVE_EXTEND_ACCESS = 2,
};

#endif
