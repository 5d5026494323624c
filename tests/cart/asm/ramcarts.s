; The RAM cartridges through their windows. SYS 49152 writes an address pattern into all of the
; one device that is on, then checks it; SYS 49155 only checks (an image read back from its
; file). The byte at offset o of page p of unit u is o + 3p + 17u (modulo 256): GEO-RAM blocks
; 0-31 of 64 pages (a 512 KB unit) through $DE00, RamCart halves 0-1 of 256 pages through $DF00,
; the DQBB's 16 KB as pages 0-63 of unit 0 at $8000. After writing, the DQBB is switched off and
; the computer's RAM below it must hold the same pattern, which register $14 wrote there too.
; Prints "GEORAM OK", "RAMCART OK", "DQBB OK" (or BAD), or "NO DEVICE".

CHROUT = $ffd2
WIN    = $fb                 ; the window's address (zero page pointer)
GEO_PAGE  = $dffe
GEO_BLOCK = $dfff
RC_PAGE   = $de00
RC_HALF   = $de01
DQBB_REG  = $de00

        .segment "LOADADDR"
        .word $c000

        .segment "CODE"
        jmp fill
        jmp check

fill:   lda #1
        .byte $2c            ; skips the next lda
check:  lda #0
        sta writing
        sta check_below
        lda #0
        sta bad
        sei
        jsr detect
        stx device
        cpx #1
        bne @notgeo
        jsr georam
        jmp report
@notgeo:
        cpx #2
        bne @notrc
        jsr ramcart
        jmp report
@notrc: cpx #3
        bne report
        jsr dqbb
report: cli
        ldx device
        lda names,x
        tax
@name:  lda texts,x
        beq @status
        jsr CHROUT
        inx
        bne @name
@status:
        lda device
        beq @end
        ldx #ok - texts
        lda bad
        beq @word
        ldx #wrong - texts
@word:  lda texts,x
        beq @end
        jsr CHROUT
        inx
        bne @word
@end:   lda #13
        jmp CHROUT

; X: 2 RamCart (its registers mirror every two bytes), 1 GEO-RAM (two pages keep their own
; bytes), 3 DQBB (a store at $8000 does not show while it is read-only), 0 none. Each check puts
; back what it changed in the devices it does not find.
detect: lda $de00
        sta save0
        lda #$5a
        sta $de00
        lda $de02
        cmp #$5a
        bne @notrc
        lda #$a5
        sta $de00
        lda $de02
        cmp #$a5
        bne @notrc
        ldx #2
        rts
@notrc: lda save0
        sta $de00
        lda #0
        sta GEO_BLOCK
        sta GEO_PAGE
        lda $de00
        sta save0
        lda #1
        sta GEO_PAGE
        lda $de00
        sta save1
        eor #$ff
        sta $de00
        lda #0
        sta GEO_PAGE
        lda $de00
        cmp save0
        bne @notgeo
        lda #1
        sta GEO_PAGE
        lda save1
        eor #$ff
        cmp $de00
        bne @notgeo
        sta $de00
        lda save1
        sta $de00
        ldx #1
        rts
@notgeo:
        lda #0
        sta DQBB_REG
        lda $8000
        sta save0
        eor #$ff
        sta $8000
        lda $8000
        cmp save0
        bne @none
        ldx #3
        rts
@none:  lda save0
        sta $8000
        ldx #0
        rts

; The window at WIN as page `page` of unit `unit`: written when writing, then checked.
window: lda page
        asl
        clc
        adc page
        sta base
        lda unit
        asl
        asl
        asl
        asl
        clc
        adc unit
        clc
        adc base
        sta base
        ldy #0
        lda writing
        beq @check
@write: tya
        clc
        adc base
        sta (WIN),y
        iny
        bne @write
        rts
@check: tya
        clc
        adc base
        cmp (WIN),y
        beq @same
        ldx #1
        stx bad
@same:  iny
        bne @check
        rts

georam: lda #$00
        sta WIN
        lda #$de
        sta WIN + 1
        jsr @all
        lda writing
        beq @done
        lda #0
        sta writing
        jsr @all
@done:  rts
@all:   lda #0
        sta unit
@block: lda unit
        sta GEO_BLOCK
        lda #0
        sta page
@page:  lda page
        sta GEO_PAGE
        jsr window
        inc page
        lda page
        cmp #64
        bne @page
        inc unit
        lda unit
        cmp #32
        bne @block
        rts

ramcart:
        lda #$00
        sta WIN
        lda #$df
        sta WIN + 1
        jsr @all
        lda writing
        beq @done
        lda #0
        sta writing
        jsr @all
@done:  lda #0
        sta RC_HALF
        sta RC_PAGE
        rts
@all:   lda #0
        sta unit
@half:  lda unit
        sta RC_HALF
        lda #0
        sta page
@page:  lda page
        sta RC_PAGE
        jsr window
        inc page
        bne @page
        inc unit
        lda unit
        cmp #2
        bne @half
        rts

dqbb:   lda #0
        sta unit
        lda writing
        beq @check
        lda #$14             ; 16 KB, written through
        sta DQBB_REG
        jsr @all
        lda #0
        sta writing
@check: lda #$04             ; 16 KB, read-only
        sta DQBB_REG
        jsr @all
        lda #$80             ; off: the fill run also checks the RAM below, BASIC out of the way
        sta DQBB_REG
        lda check_below
        beq @done
        lda #$36
        sta $01
        jsr @all
        lda #$37
        sta $01
@done:  rts
@all:   lda #0
        sta page
        sta WIN
@page:  lda page
        clc
        adc #$80
        sta WIN + 1
        jsr window
        inc page
        lda page
        cmp #64
        bne @page
        rts

names:  .byte none - texts, geo - texts, rc - texts, dq - texts
texts:
none:   .byte "NO DEVICE", 0
geo:    .byte "GEORAM", 0
rc:     .byte "RAMCART", 0
dq:     .byte "DQBB", 0
ok:     .byte " OK", 0
wrong:  .byte " BAD", 0

writing:     .byte 0
check_below: .byte 0
bad:    .byte 0
device: .byte 0
save0:  .byte 0
save1:  .byte 0
page:   .byte 0
unit:   .byte 0
base:   .byte 0
