; Action Replay MK4: four banks, bank 1 at power-up; $02 at $DE00 (bit 1 set: no GAME, bit 3 clear: no EXROM) is off.
.define FREEZER_TAG "AR4"
.macro COLD_EXIT
        lda #$02
        sta $de00
.endmacro
.macro FREEZE_EXIT
        lda #$02
        sta $de00
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
        FREEZER_BANK 1
        FREEZER_BANK 2
        FREEZER_BANK 3
