; An ultimax cartridge without the Kernal: it sets the VIC-II up itself, with the character set at
; VIC $3000, which ultimax mode maps to the cartridge's $F000 (the test puts glyphs there), writes
; "ZUVO ULTIMAX" on the first row, lets two frames pass and stops at `done'.
SCREEN = $0400
COLOURS = $d800

.segment "CODE"
        jmp reset
done:   jmp done                ; $F803

reset:  sei
        cld
        ldx #$ff
        txs
        lda #$03                ; VIC bank 0
        sta $dd02
        sta $dd00
        lda #$1b
        sta $d011
        lda #$08
        sta $d016
        lda #$1c                ; screen $0400, characters $3000
        sta $d018
        lda #$06
        sta $d020
        sta $d021
        lda #0
        sta $d015
        ldx #0
@clear: lda #$20
        sta SCREEN,x
        sta SCREEN + $100,x
        sta SCREEN + $200,x
        sta SCREEN + $2e8,x
        lda #$01
        sta COLOURS,x
        sta COLOURS + $100,x
        sta COLOURS + $200,x
        sta COLOURS + $2e8,x
        inx
        bne @clear
        ldx #message_end - message - 1
@text:  lda message,x
        sta SCREEN,x
        dex
        bpl @text
        ldx #2
@frame: lda $d011
        bpl @frame
@top:   lda $d011
        bmi @top
        dex
        bne @frame
        jmp done

nmi:    rti

message:                        ; screen codes
        .byte 26, 21, 22, 15, 32, 21, 12, 20, 9, 13, 1, 24
message_end:

.segment "VECTORS"
        .word nmi, reset, nmi
