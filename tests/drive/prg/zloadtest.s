; 10 SYS2061, then a check of 8 KB of data that loads with the program (33 blocks in all):
; byte i of the data is the low byte of i plus its page number. Prints ZUVO LOAD OK or BAD.
        .segment "CODE"
        .word $0801
        .word next
        .word 10
        .byte $9e, "2061", 0
next:   .word 0
start:  lda #<data
        sta $fb
        lda #>data
        sta $fc
        ldx #0
page:   stx $fd
        ldy #0
byte:   tya
        clc
        adc $fd
        cmp ($fb),y
        bne bad
        iny
        bne byte
        inc $fc
        inx
        cpx #32
        bne page
        ldx #0
ok:     lda oktext,x
        beq done
        jsr $ffd2
        inx
        bne ok
done:   rts
bad:    ldx #0
badch:  lda badtext,x
        beq done
        jsr $ffd2
        inx
        bne badch
oktext: .byte "ZUVO LOAD OK", 13, 0
badtext:
        .byte "ZUVO LOAD BAD", 13, 0
data:
        .repeat 8192, I
        .byte <(I + I / 256)
        .endrep
