; Retro Replay: one bank of the test freezer; off at power-up with the registers still on, bit 6
; at $DE00 leaves the freeze.
.define FREEZER_TAG "RR"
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
