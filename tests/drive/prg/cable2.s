; The Dolphin DOS 3 cable on an MC6821 at $5000: CA1 is the computer's strobe (cleared by a read
; of port A), and a port A read with CA2 as strobe output (control bits 5 and 3) acknowledges.
        .include "cable.inc"

drivecode:
        .org $0500
        sei
        lda #$28
        sta $5001               ; DDRA
        lda #$00
        sta $5000               ; port A in
        lda #$2c
        sta $5001               ; data register, CA2 strobe
        lda $5000               ; ready
        ldy #0
dloop:  jsr waitca1
        lda $5000               ; the computer's byte, acknowledged
        eor #$ff
        tax
        jsr waitca1
        lda #$28
        sta $5001
        lda #$ff
        sta $5000               ; port A out
        lda #$2c
        sta $5001
        stx $5000
        lda $5000               ; acknowledged
        jsr waitca1
        lda #$28
        sta $5001
        lda #$00
        sta $5000               ; released
        lda #$2c
        sta $5001
        lda $5000               ; acknowledged
        iny
        bne dloop
        cli
        rts
waitca1:
        bit $5001
        bpl waitca1
        rts
        .reloc
DRIVELEN = (* - drivecode + 31) & $e0
        .res DRIVELEN - (* - drivecode), $ea
