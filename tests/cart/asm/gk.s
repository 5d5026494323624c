; Game Killer: 8 KiB at $E000 in ultimax mode from power-up; the second I/O store switches it off.
.define FREEZER_TAG "GK"
.macro COLD_EXIT
        sta $de00
        sta $de00
.endmacro
.macro FREEZE_EXIT
        sta $df00
        sta $de00
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
