; Action Replay MK2: two 8 KiB banks, bank 1 at power-up; 162 reads of $DFxx switch it off. At
; the second exit the stub also checks that 64 reads of $DE00 leave it off and the 65th maps
; bank 1 ($8004 shows the CBM80 header's "C"), switches it off again and prints "MK2 65 OK" on
; row 23. The stub runs from RAM: branches only, no absolute address inside it.
.define FREEZER_TAG "AR2"
.macro SWITCH_OFF
        .local loop
        ldx #162
loop:   lda $df00
        dex
        bne loop
.endmacro
.macro COLD_EXIT
        SWITCH_OFF
.endmacro
.macro FREEZE_EXIT
        .local reads, done
        SWITCH_OFF
        lda COUNT
        cmp #2
        bne done
        lda #0
        sta $8004
        ldx #64
reads:  lda $de00
        dex
        bne reads
        lda $8004
        bne done
        lda $de00
        lda $8004
        cmp #$c3
        bne done
        SWITCH_OFF
        .repeat 9, i
        lda #.strat("MK2 65 OK", i) & $3f
        sta SCREEN_ROW20 + 120 + i
        .endrepeat
done:
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
        FREEZER_BANK 1
