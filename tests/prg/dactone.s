; A 250 Hz square wave on an 8-bit sound cartridge DAC, timed by CIA1 timer A (1970 cycles per
; half wave at PAL's 985248 Hz). The mode byte at $02, poked before RUN, picks the DAC: 0 a
; byte at $DE00 (DigiMAX DAC 0, or the SFX Sound Sampler), 1 the DigiMAX on the userport (CIA2
; port B with port A bits 2-3 low: DAC 2). Runs with interrupts off until reset.

HALF    = 1970
mode    = $02
CIA1TAL = $dc04
CIA1TAH = $dc05
CIA1ICR = $dc0d
CIA1CRA = $dc0e
CIA2PRA = $dd00
CIA2PRB = $dd01
CIA2DDRA = $dd02
CIA2DDRB = $dd03
LEVEL   = $7f

        .export __LOADADDR__ = $0801
        .segment "LOADADDR"
        .word __LOADADDR__

        .segment "CODE"
        .word @next, 10
        .byte $9e, "2061", 0
@next:  .word 0

        sei
        lda #$7f
        sta CIA1ICR
        lda CIA1ICR
        lda #<HALF
        sta CIA1TAL
        lda #>HALF
        sta CIA1TAH
        lda #$11                ; load and start, continuous
        sta CIA1CRA
        lda mode
        beq ioloop
        lda CIA2DDRA
        ora #$0c
        sta CIA2DDRA
        lda CIA2PRA
        and #$f3
        sta CIA2PRA
        lda #$ff
        sta CIA2DDRB
        ldx #0
uploop: jsr wait
        lda #LEVEL
        sta CIA2PRB
        jsr wait
        stx CIA2PRB
        jmp uploop

ioloop: ldx #0
@loop:  jsr wait
        lda #LEVEL
        sta $de00
        jsr wait
        stx $de00
        jmp @loop

wait:   lda CIA1ICR
        and #$01
        beq wait
        rts
