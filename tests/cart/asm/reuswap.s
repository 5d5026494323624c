; 10 SYS 2061: exchanges 64 KiB of REU bank 0 with the byte at $2000, again and again, the
; registers reloaded by autoload each time. The REU benchmark's load.

REU = $df00

        .segment "LOADADDR"
        .word $0801

        .segment "CODE"
        .word last, 10
        .byte $9e, "2061", 0
last:   .word 0
        lda #$80             ; the computer address stays put
        sta REU+10
        lda #$00
        sta REU+2
        sta REU+4
        sta REU+5
        sta REU+6
        sta REU+7            ; length 0: 65536 bytes
        sta REU+8
        lda #$20
        sta REU+3
swap:   lda #$b2             ; execute now, autoload, exchange
        sta REU+1
        jmp swap
