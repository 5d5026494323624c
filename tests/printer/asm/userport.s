; Prints "HI" and a RETURN on the userport printer the way a Centronics cable drives it: the byte
; on port B, then PA2 pulled low and released. The first byte's data goes out while port B is
; still an input; its direction follows. After each byte CIA2's FLAG bit must be set (the
; printer's acknowledge). Reports "UP OK" or "UP BAD" on the screen. SYS 49152.
        .segment "CODE"
        .word $C000

CHROUT  = $FFD2
CIA2PRA = $DD00
CIA2PRB = $DD01
CIA2DDRA = $DD02
CIA2DDRB = $DD03
CIA2ICR = $DD0D
FLAG    = $10

        lda CIA2DDRA
        ora #$04
        sta CIA2DDRA
        lda CIA2PRA
        ora #$04
        sta CIA2PRA
        lda #0
        sta CIA2DDRB
        lda CIA2ICR
        ldx #0
next:   lda text,x
        beq ok
        sta CIA2PRB
        cpx #0
        bne strobe
        lda #$ff
        sta CIA2DDRB
strobe: lda CIA2PRA
        and #<~$04
        sta CIA2PRA
        ora #$04
        sta CIA2PRA
        lda CIA2ICR
        and #FLAG
        beq bad
        inx
        bne next
ok:     ldy #msg_ok - msgs
        .byte $2c
bad:    ldy #msg_bad - msgs
print:  lda msgs,y
        beq done
        jsr CHROUT
        iny
        bne print
done:   rts

text:   .byte "HI", 13, 0
msgs:
msg_ok: .byte "UP OK", 13, 0
msg_bad: .byte "UP BAD", 13, 0
