; Super Snapshot V4: two 16 KiB banks (ROML n, ROMH n), bank 1 at power-up; bit 3 at $DF00
; switches it off, bit 1 lets go of the NMI.
.define FREEZER_TAG "SS4"
.macro COLD_EXIT
        lda #$08
        sta $df00
.endmacro
.macro FREEZE_EXIT
        lda #$0a
        sta $df00
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
        FREEZER_BANK 0
        FREEZER_BANK 1
        FREEZER_BANK 1
