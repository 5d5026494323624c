; The Final Cartridge III: four 16 KiB banks (ROML n, ROMH n); $72 at $DFFF is off in bank 2, NMI line high.
.define FREEZER_TAG "FC3"
.macro COLD_EXIT
        lda #$72
        sta $dfff
.endmacro
.macro FREEZE_EXIT
        lda #$72
        sta $dfff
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
