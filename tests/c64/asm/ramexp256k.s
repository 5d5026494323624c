; The 256K expansion, bank by bank: a pattern goes into the last page of each of the sixteen
; segments through the window at $4000 (the high nibble of port A at $DF80), and every segment is
; read back. The low nibble keeps segment 12 at $0000 (zero page, stack, screen); the program
; itself runs from segment 15 at $C000. Result at $C180: $01 pass, $FF fail with the segment in
; $C181 and the offset in $C182.

PRA     = $DF80
CRA     = $DF81
WINDOW  = $7F00
SEG     = $FB
RESULT  = $C180

        .segment "CODE"
start:  lda     #$04            ; control A: the port register, not the direction
        sta     CRA
        ldx     #0
wseg:   jsr     select
        ldy     #0
wbyte:  tya
        eor     SEG
        sta     WINDOW,y
        iny
        bne     wbyte
        inx
        cpx     #16
        bne     wseg

        ldx     #0
rseg:   jsr     select
        ldy     #0
rbyte:  tya
        eor     SEG
        cmp     WINDOW,y
        bne     fail
        iny
        bne     rbyte
        inx
        cpx     #16
        bne     rseg

        lda     #$01
        bne     done
fail:   stx     RESULT+1
        sty     RESULT+2
        lda     #$ff
done:   ldx     #$dc            ; the segments the machine started with
        stx     PRA
        sta     RESULT
        rts

; Segment X at $4000; the pattern key is X times 17.
select: txa
        asl     a
        asl     a
        asl     a
        asl     a
        sta     SEG
        ora     #$0c
        sta     PRA
        txa
        ora     SEG
        sta     SEG
        rts
