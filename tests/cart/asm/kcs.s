; KCS Power Cartridge: ROML and ROMH; a read of $DF80 lets go of the NMI, a read of $DE02
; switches it off.
.define FREEZER_TAG "KCS"
.macro COLD_EXIT
        lda $de02
.endmacro
.macro FREEZE_EXIT
        lda $df80
        lda $de02
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
        FREEZER_BANK 0
