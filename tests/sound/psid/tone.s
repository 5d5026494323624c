; A held sawtooth on voice 1 at 440 Hz; with SECOND set, a second one on the chip at SECOND at
; 330 Hz. Play does nothing.
        .code
        .org $1000
        jmp init
        jmp play
init:   ldx #0
        jsr voice
.ifdef SECOND
        ldx #SECOND - $d400
        lda #<5619
        sta $d400,x
        lda #>5619
        sta $d401,x
        jsr gate
.endif
play:   rts

voice:  lda #<7493
        sta $d400,x
        lda #>7493
        sta $d401,x
gate:   lda #$00
        sta $d405,x
        lda #$f0
        sta $d406,x
        lda #$21
        sta $d404,x
        lda #$0f
        sta $d418,x
        rts
