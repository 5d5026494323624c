; Magic Formel: 64 KiB in eight banks at $E000, the ROM on at power-up, bank 1 frozen. CB2 high
; through control B ($3C: output, level 1, data register) drops the latch, then port B with
; PB7 0 takes the ROM out of the map.
.define FREEZER_TAG "MF"
.macro COLD_EXIT
        lda #0
        sta $dffc
        sta $df80
.endmacro
.macro FREEZE_EXIT
        lda #0
        sta $dffc
        sta $df80
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
        FREEZER_BANK 1
        FREEZER_BANK 2
        FREEZER_BANK 3
        FREEZER_BANK 4
        FREEZER_BANK 5
        FREEZER_BANK 6
        FREEZER_BANK 7
