; The Final Cartridge: ROML and ROMH; a read of $DE00 switches it off.
.define FREEZER_TAG "FC1"
.macro COLD_EXIT
        lda $de00
.endmacro
.macro FREEZE_EXIT
        lda $de00
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
        FREEZER_BANK 0
