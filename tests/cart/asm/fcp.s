; Final Cartridge Plus: an unused 8 KiB, ROMH, then 16 KiB of ROML; $40 at $DF00 is off. It starts by the ultimax reset vector.
.define FREEZER_TAG "FCP"
.macro COLD_EXIT
        lda #$40
        sta $df00
.endmacro
.macro FREEZE_EXIT
        lda #$40
        sta $df00
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
        FREEZER_BANK 0
        FREEZER_BANK 0
        FREEZER_BANK 0
