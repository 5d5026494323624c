; Action Replay V5: four banks; off at power-up, bit 6 at $DE00 leaves the freeze.
.define FREEZER_TAG "AR5"
.macro COLD_EXIT
        lda #$02
        sta $de00
.endmacro
.macro FREEZE_EXIT
        lda #$42
        sta $de00
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
        FREEZER_BANK 1
        FREEZER_BANK 2
        FREEZER_BANK 3
