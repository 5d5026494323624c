; Diashow-Maker: 8 KiB at $8000; frozen in 8 KiB game mode, so the Kernal's NMI handler enters
; it by the CBM80 warm start. A read of $DE00 switches it off.
.define FREEZER_TAG "DSM"
.macro COLD_EXIT
        lda $de00
.endmacro
.macro FREEZE_EXIT
        lda $de00
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_WARM 0
