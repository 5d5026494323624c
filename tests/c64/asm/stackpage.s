; Pushes and pulls reach the RAM a RAM expansion maps at page 1, as absolute accesses of page 1
; do: the Kernal's IRQ entry reads the pushed status with TSX / LDA $0104,X, BASIC's NEXT finds
; its FOR frame the same way. SYS 49152 maps another 256K segment over $0000-$3FFF, SYS 49155
; another +256K low bank over $0000-$0FFF; each then checks a pushed byte read through $0101,X
; (two markers), a byte stored through $0101,X and pulled, and prints PAGE1 OK or PAGE1 BAD.
; Loaded at $C000 (the 256K's segment 15, the +256K's bank 0, neither of them swapped here).

chrout  = $ffd2
PRA     = $df80         ; 256K port A: the segment at $0000 in the low nibble
PLUSREG = $d100         ; +256K: the low bank in bits 0-1
SEG12   = $dc           ; the 256K's segments after reset: 12 at $0000, 13 at $4000
SEG8    = $d8
result  = $c1f0         ; outside both mapped ranges

        .segment "CODE"
        jmp     with256k
        jmp     withplus

with256k:
        sei
        lda     #SEG8
        sta     PRA
        jsr     probe
        lda     #SEG12
        sta     PRA
        jmp     report

withplus:
        sei
        lda     #$01
        sta     PLUSREG
        jsr     probe
        lda     #$00
        sta     PLUSREG
        jmp     report

probe:  lda     #$a5
        pha
        tsx
        lda     $0101,x
        sta     result
        pla
        lda     #$5a
        pha
        tsx
        lda     $0101,x
        sta     result+1
        pla
        pha
        tsx
        lda     #$3c
        sta     $0101,x
        pla
        sta     result+2
        rts

report: cli
        ldx     #0
        lda     result
        cmp     #$a5
        bne     bad
        lda     result+1
        cmp     #$5a
        bne     bad
        lda     result+2
        cmp     #$3c
        bne     bad
print:  lda     okmsg,x
        beq     done
        jsr     chrout
        inx
        bne     print
bad:    lda     badmsg,x
        beq     done
        jsr     chrout
        inx
        bne     bad
done:   rts

okmsg:  .byte   13, "PAGE1 OK", 13, 0
badmsg: .byte   13, "PAGE1 BAD", 13, 0
