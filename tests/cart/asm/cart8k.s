; An 8 KiB cartridge that starts itself: the Kernal's and BASIC's set-up as at power-on, then its
; own line and BASIC's READY. (with the cartridge's 8 KiB taken from BASIC's memory).
.include "kernal.inc"

BASIC_VECTORS = $e453
BASIC_RAM     = $e3bf
BASIC_BANNER  = $e422
BASIC_READY   = $e386

.segment "CODE"
        .word cold
        .word cold
        .byte $c3, $c2, $cd, $38, $30   ; "CBM80"
cold:
        sei
        stx $d016
        jsr IOINIT
        jsr RAMTAS
        jsr RESTOR
        jsr CINT
        cli
        jsr BASIC_VECTORS
        jsr BASIC_RAM
        jsr BASIC_BANNER
        ldy #0
@print: lda message,y
        beq @done
        jsr CHROUT
        iny
        bne @print
@done:  ldx #$fb
        txs
        jmp BASIC_READY

message:
        .byte "ZUVO CART 8K", 13, 0
