; The Epyx FastLoad benchmark: a loop in ROML that reads ROML, so every fetch recharges the
; cartridge's timer; the screen on and the Kernal's interrupt running, which never touch ROML.
; The start runs in the $DF00 window, which stays visible while the ROM is off during Kernal calls.
.include "kernal.inc"

.segment "CODE"
        .word cold
        .word cold
        .byte $c3, $c2, $cd, $38, $30   ; "CBM80"
cold:   sei
        jmp start
loop:   lda $8000,x
        eor $9000,x
        sta $0400,x
        inx
        jmp loop

.segment "WINDOW"
start:  stx $d016
        jsr IOINIT
        bit $de00
        jsr RESTOR
        bit $de00
        lda #$04                ; the screen's page, which RAMTAS would set
        sta $0288
        jsr CINT
        bit $de00
        cli
        ldx #0
        jmp loop

.segment "RAMCODE"
