; Snapshot 64: 4 KiB, off at power-up and seen at $F000 only frozen; a store to $DF00 switches it off.
.define FREEZER_TAG "S64"
.macro COLD_EXIT
        sta $df00
.endmacro
.macro FREEZE_EXIT
        sta $df00
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_HI 0
