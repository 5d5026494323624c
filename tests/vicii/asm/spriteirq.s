; All eight sprites on screen and a raster interrupt that moves between lines 100 and 200,
; changing the border colour and sprite 0's X each time; started with SYS 49152, returns to BASIC.

        .segment "LOADADDR"
        .word $c000
        .segment "CODE"

start:  sei
        lda #<irq
        sta $0314
        lda #>irq
        sta $0315
        lda #$7f            ; only the VIC-II interrupts
        sta $dc0d
        lda $dc0d
        ldx #63
@data:  txa
        eor #$a5
        sta $0340,x
        dex
        bpl @data
        ldx #15
@pos:   lda positions,x
        sta $d000,x
        dex
        bpl @pos
        ldx #7
        lda #13             ; sprite data at $0340
@ptr:   sta $07f8,x
        dex
        bpl @ptr
        lda #$0f
        sta $d01c           ; sprites 0-3 multicolour
        lda #$30
        sta $d01d
        lda #$c0
        sta $d017
        lda #$81
        sta $d01b
        lda #$ff
        sta $d015
        lda #$1b
        sta $d011
        lda #100
        sta $d012
        lda #$01
        sta $d01a
        cli
        rts

irq:    lda $d019
        sta $d019
        inc $d020
        inc $d000
        lda $d012
        cmp #150
        lda #100
        bcc @set
        lda #200
@set:   eor #$ac            ; 100 <-> 200
        sta $d012
        jmp $ea81

positions:
        .byte 40, 60, 70, 66, 100, 72, 130, 80, 160, 90, 190, 100, 220, 110, 250, 120
