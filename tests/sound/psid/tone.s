; A held sawtooth on voice 1 at 440 Hz; with SECOND set, a second one on the chip at SECOND at
; 330 Hz. Play does nothing.
.macro  voice base, freq
        lda #<freq
        sta base
        lda #>freq
        sta base + 1
        lda #$00
        sta base + 5
        lda #$f0
        sta base + 6
        lda #$21
        sta base + 4
        lda #$0f
        sta base + $18
.endmacro
        .code
        .org $1000
        jmp init
        jmp play
init:   voice $d400, 7493
.ifdef SECOND
        voice SECOND, 5619
.endif
play:   rts
