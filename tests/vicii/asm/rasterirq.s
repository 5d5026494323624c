; Raster interrupts on lines 30 and 280 taken from a loop of NOPs: each handler stores $D020
; a fixed 30 cycles after it starts (9 or 10 cycles into the line; the chip sees the store one
; cycle after its write cycle, in cycle 40 or 41), and gives the next line its border back. After three frames the handler of line 280 returns to the final loop.

        .include "common.inc"

frames   = $03

start:  machine_setup
        lda #0
        sta frames
        lda #<irq
        sta $fffe
        lda #>irq
        sta $ffff
        lda #$1b
        sta $d011
        lda #30
        sta $d012
        lda #1
        sta $d01a
        lda #$ff
        sta $d019
        cli
loop:   .repeat 250
        nop
        .endrepeat
        jmp loop

irq:    pha                 ; cycle 9 or 10 of the line
        .repeat 10
        nop
        .endrepeat
        lda colour
        sta $d020           ; written 30 cycles after the start
        lda #border
        .repeat 14
        nop
        .endrepeat
        sta $d020           ; cycle 11 or 12 of the next line
        bit $d011
        bmi late
        lda #5
        sta colour
        lda #<280
        sta $d012
        lda #$9b            ; compare bit 8
        sta $d011
        jmp ack
late:   lda #2
        sta colour
        lda #30
        sta $d012
        lda #$1b
        sta $d011
        inc frames
        lda frames
        cmp #3
        bcc ack
        txa
        pha
        tsx
        lda #<done          ; return to the final loop
        sta $0104,x
        lda #>done
        sta $0105,x
        pla
        tax
ack:    lda #$ff
        sta $d019
        pla
        rti

colour: .byte 2
