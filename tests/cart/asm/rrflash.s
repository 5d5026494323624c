; Retro Replay in flash mode: programs TEXT into flash bank 3 at $8100, each byte after the
; unlock cycles at $5555 and $2AAA, which lie in banks 2 and 1: $DE01 switches banks between the
; cycles. Then the cartridge goes off and "DONE" is printed.
CHROUT = $ffd2

.segment "CODE"
        .word $c000
        .org $c000
        lda #$00                ; 8K game mode, RAM off
        sta $de00
        ldy #0
@prog:  lda #$10                ; bank 2: $9555 is flash $5555
        sta $de01
        lda #$aa
        sta $9555
        lda #$08                ; bank 1: $8AAA is flash $2AAA
        sta $de01
        lda #$55
        sta $8aaa
        lda #$10
        sta $de01
        lda #$a0
        sta $9555
        lda #$18                ; bank 3
        sta $de01
        lda text,y
        sta $8100,y
        iny
        cpy #text_end - text
        bne @prog
        lda #$02
        sta $de00
        ldx #0
@done:  lda done,x
        beq @out
        jsr CHROUT
        inx
        bne @done
@out:   rts
text:   .byte "ZUVO RETRO FLASH"
text_end:
done:   .byte 13, "DONE", 13, 0
