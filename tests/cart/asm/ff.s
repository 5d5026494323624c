; Freeze Frame: one 8 KiB ROM at $8000 and, frozen, at $E000; a read of $DF00 switches it off.
.define FREEZER_TAG "FF"
.macro COLD_EXIT
        lda $df00
.endmacro
.macro FREEZE_EXIT
        lda $df00
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
