; The Epyx FastLoad check. The ROM switches itself off 512 cycles after the last read of ROM or
; $DE00, so the start runs in the $DF00 window (always visible): every Kernal call returns there
; and reads $DE00 before going on. Then, from RAM: $33 into the RAM under ROML, reads of $8010
; 400 cycles after the last recharge (still ROM: $5A) and 600 cycles after (RAM: $33), of $DF10
; (the ROM's $1F10, $A5, without recharging), then $DE00 and $8010 (ROM again). The screen shows
; "EPYX 5A 33 A5 5A DONE".
.include "kernal.inc"

.import __RAMCODE_LOAD__, __RAMCODE_RUN__, __RAMCODE_SIZE__

BLNSW = $cc

.segment "CODE"
        .word cold
        .word cold
        .byte $c3, $c2, $cd, $38, $30   ; "CBM80"
        .res $10 - 9, $ea
        .byte $5a                       ; ROM $0010
cold:   sei
        jmp start

.segment "WINDOW"
        .res $10, $00
        .byte $a5                       ; ROM $1F10
start:  stx $d016
        jsr IOINIT
        bit $de00
        jsr RAMTAS
        bit $de00
        jsr RESTOR
        bit $de00
        jsr CINT
        bit $de00
        lda #1
        sta BLNSW
        ldx #0
@copy:  lda __RAMCODE_LOAD__,x          ; ROM reads: each recharges
        sta __RAMCODE_RUN__,x
        inx
        cpx #<__RAMCODE_SIZE__
        bne @copy
        jmp check

.segment "RAMCODE"
check:  lda #$33
        sta $8010                       ; the RAM under ROML
        bit $de00                       ; recharge
        ldx #75                         ; 400 cycles in all up to the read
@d1:    dex
        bne @d1
        lda $8010
        sta got
        ldx #120                        ; 600 cycles after that read's recharge
@d2:    dex
        bne @d2
        lda $8010
        sta got + 1
        lda $df10
        sta got + 2
        bit $de00
        lda $8010
        sta got + 3
        cli
        ldy #0
@text:  lda epyx,y
        jsr CHROUT
        iny
        cpy #5
        bne @text
        ldy #0
@show:  lda got,y
        jsr hex
        iny
        cpy #4
        bne @show
        ldy #0
@done:  lda done,y
        beq wait
        jsr CHROUT
        iny
        bne @done
wait:   jmp wait

hex:    pha
        lsr
        lsr
        lsr
        lsr
        jsr digit
        pla
        and #$0f
        jsr digit
        lda #' '
        jmp CHROUT
digit:  tax
        lda digits,x
        jmp CHROUT

digits: .byte "0123456789ABCDEF"
epyx:   .byte "EPYX "
done:   .byte "DONE", 13, 0
got:    .res 4, 0
