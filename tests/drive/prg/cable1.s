; The standard cable on the 1541's VIA1 port A: CB1 is the computer's strobe, reads and writes
; of port A through register 1 pulse CA2 towards the computer.
        .include "cable.inc"

drivecode:
        .org $0500
        sei
        lda $180c
        pha
        and #$e1
        ora #$0a                ; CA2 pulse output, CB1 on the falling edge
        sta $180c
        lda #$00
        sta $1803               ; port A in
        lda $1801               ; ready
        ldy #0
dloop:  jsr waitcb1
        lda $1801               ; the computer's byte, acknowledged
        eor #$ff
        tax
        jsr waitcb1
        lda #$ff
        sta $1803
        stx $1801               ; the reply, acknowledged
        jsr waitcb1
        lda #$00
        sta $1803
        lda $1801               ; released, acknowledged
        iny
        bne dloop
        pla
        sta $180c
        cli
        rts
waitcb1:
        lda #$10
wcb:    bit $180d
        beq wcb
        sta $180d
        rts
        .reloc
DRIVELEN = (* - drivecode + 31) & $e0
        .res DRIVELEN - (* - drivecode), $ea
