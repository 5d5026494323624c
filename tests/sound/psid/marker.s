; Three songs; the 50th play call of song n reaches marker n at $1100 + 16 * (n - 1). Padded to
; 4096 bytes at $1000.
        .code
        .org $1000
        jmp init
        jmp play
init:   sta song
        lda #0
        sta count
        rts
play:   inc count
        lda count
        cmp #50
        bne done
        ldx song
        beq m1
        dex
        beq m2
        jmp marker3
m1:     jmp marker1
m2:     jmp marker2
done:   rts
song:   .byte 0
count:  .byte 0
        .res $1100 - *, 0
marker1:
        rts
        .res $1110 - *, 0
marker2:
        rts
        .res $1120 - *, 0
marker3:
        rts
        .res $2000 - *, 0
