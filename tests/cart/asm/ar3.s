; Action Replay MK3: two banks, bank 1 at power-up; bit 3 clear at $DE00 is off.
.define FREEZER_TAG "AR3"
.macro COLD_EXIT
        lda #$00
        sta $de00
.endmacro
.macro FREEZE_EXIT
        lda #$00
        sta $de00
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
        FREEZER_BANK 1
