; Super Snapshot V5: four 16 KiB banks (ROML n, ROMH n); bit 0 at $DE00 with bit 1 clear is off
; and lets go of the NMI.
.define FREEZER_TAG "SS5"
.macro COLD_EXIT
        lda #$01
        sta $de00
.endmacro
.macro FREEZE_EXIT
        lda #$01
        sta $de00
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
        FREEZER_BANK 0
        FREEZER_BANK 1
        FREEZER_BANK 1
        FREEZER_BANK 2
        FREEZER_BANK 2
        FREEZER_BANK 3
        FREEZER_BANK 3
