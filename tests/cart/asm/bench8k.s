; The ROML benchmark: an 8 KiB cartridge whose loop runs in ROML and reads ROML, with the screen
; on and the Kernal's interrupt running.
.include "kernal.inc"

.segment "CODE"
        .word cold
        .word cold
        .byte $c3, $c2, $cd, $38, $30   ; "CBM80"
cold:
        sei
        stx $d016
        jsr IOINIT
        jsr RESTOR
        lda #$04                ; the screen's page, which RAMTAS would set
        sta $0288
        jsr CINT
        cli
        ldx #0
loop:   lda $8000,x
        eor $9000,x
        sta $0400,x
        inx
        jmp loop
