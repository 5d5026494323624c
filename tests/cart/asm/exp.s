; Expert Cartridge: 8 KiB of RAM, the switch in its on position. After reset the reset vector
; comes from the RAM; the cold start wipes the CBM80 mark (the Kernal would start the piece
; again at $8000) and hides the high RAM with a read of $DE00, so the Kernal runs. Every NMI
; brings the high RAM back: the vector comes from RAM $1FFA, and $DE00 hides it again.
.define FREEZER_TAG "EXP"
.macro COLD_EXIT
        lda #0
        sta $8004
        lda $de00
.endmacro
.macro FREEZE_EXIT
        lda $de00
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
