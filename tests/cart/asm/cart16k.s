; A 16 KiB cartridge: prints the bytes at $A010 and $B010 (in ROMH) in hex, then "DONE". A 12 KiB
; image's 4 KiB ROMH shows at $B000 too: "A1 A1" in place of "A1 B1".
.include "kernal.inc"

.segment "CODE"
        .word cold
        .word cold
        .byte $c3, $c2, $cd, $38, $30   ; "CBM80"
cold:
        sei
        stx $d016
        jsr IOINIT
        jsr RAMTAS
        jsr RESTOR
        jsr CINT
        cli
        lda $a010
        jsr hex
        lda #' '
        jsr CHROUT
        lda $b010
        jsr hex
        ldy #0
@print: lda done,y
        beq @wait
        jsr CHROUT
        iny
        bne @print
@wait:  jmp @wait

hex:    pha
        lsr
        lsr
        lsr
        lsr
        jsr digit
        pla
        and #$0f
digit:  cmp #10
        bcc @num
        adc #'A' - 10 - 1 - '0'
@num:   adc #'0'
        jmp CHROUT

done:   .byte 13, "DONE", 13, 0

.segment "ROMH"
        .res $10, $ea
        .byte $a1
        .res $1000 - $11, $ea
        .res $10, $ea
        .byte $b1
