; Channel 0 of the SFX Sound Expander's FM chip held at F-number 580, block 4 (440 Hz): the
; modulator silent (level 63), the carrier at full level with sustain. With the mode byte at $02
; non-zero (poked before RUN) the waveform select is on and the carrier plays waveform 1, the
; half sine. Then loops until reset.

mode    = $02
INDEX   = $df40
DATA    = $df50

        .export __LOADADDR__ = $0801
        .segment "LOADADDR"
        .word __LOADADDR__

        .segment "CODE"
        .word @next, 10
        .byte $9e, "2061", 0
@next:  .word 0

        ldx #0
@reg:   lda regs,x
        beq @wave
        sta INDEX
        lda regs+1,x
        sta DATA
        inx
        inx
        bne @reg
@wave:  lda mode
        beq @key
        lda #$01
        sta INDEX
        lda #$20
        sta DATA
        lda #$e3
        sta INDEX
        lda #$01
        sta DATA
@key:   lda #$b0
        sta INDEX
        lda #$32                ; key on, block 4, F-number bits 8-9 = 2
        sta DATA
loop:   jmp loop

regs:   .byte $20, $01, $23, $21    ; multiplier 1; the carrier sustains
        .byte $40, $3f, $43, $00    ; modulator silent, carrier full
        .byte $60, $f0, $63, $f0    ; attack 15, no decay
        .byte $80, $00, $83, $00
        .byte $c0, $00
        .byte $a0, $44              ; F-number 580 = $244
        .byte 0
