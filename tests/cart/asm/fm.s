; Freeze Machine: two 16 KiB banks (ROML n, ROMH n), the bank changing at every reset; a read
; of $DF00 switches it off.
.define FREEZER_TAG "FM"
.macro COLD_EXIT
        lda $df00
.endmacro
.macro FREEZE_EXIT
        lda $df00
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
        FREEZER_BANK 0
        FREEZER_BANK 1
        FREEZER_BANK 1
