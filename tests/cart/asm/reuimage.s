; SYS 49152 fills a 128 KB REU with an address pattern (the byte at REU address A is
; A + A/256 + A/65536, modulo 256) and prints "REU FILLED"; SYS 49155 verifies the REU against
; the same pattern and prints "REU IMAGE OK" or "REU IMAGE BAD".

CHROUT = $ffd2
REU    = $df00
BUF    = $3000

        .segment "LOADADDR"
        .word $c000

        .segment "CODE"
        jmp fill
        jmp check

fill:   lda #$90             ; computer to REU, now
        jsr each_page
        ldx #filled - texts
        jmp print

check:  lda #$93             ; verify, now
        jsr each_page
        ldx #ok - texts
        lda bad
        beq print
        ldx #wrong - texts
print:  lda texts,x
        beq @end
        jsr CHROUT
        inx
        bne print
@end:   rts

; Runs the command on every page of banks 0 and 1 with BUF holding that page's pattern.
each_page:
        sta cmd
        lda #0
        sta bad
        sta bank
@bank:  lda #0
        sta page
@page:  clc
        lda page
        adc bank
        ldx #0
@fill:  sta BUF,x
        clc
        adc #1
        inx
        bne @fill
        lda #<BUF
        sta REU+2
        lda #>BUF
        sta REU+3
        lda #0
        sta REU+4
        lda page
        sta REU+5
        lda bank
        sta REU+6
        lda #0
        sta REU+7
        lda #1
        sta REU+8
        lda cmd
        sta REU+1
        lda REU
        and #$20
        ora bad
        sta bad
        inc page
        bne @page
        inc bank
        lda bank
        cmp #2
        bne @bank
        rts

texts:
filled: .byte "REU FILLED", 13, 0
ok:     .byte "REU IMAGE OK", 13, 0
wrong:  .byte "REU IMAGE BAD", 13, 0

        .segment "BSS"
cmd:    .res 1
bad:    .res 1
bank:   .res 1
page:   .res 1
