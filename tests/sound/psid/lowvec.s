; Loaded at $0300 with its own interrupt vectors at $0314-$0319 and no play address: its IRQ
; handler counts the CIA interrupts and reaches the marker at $0380 at the 50th.
        .code
        .org $0300
        .res $0314 - *, 0
        .word irq, $fe66, $fe47
init:   rts
irq:    inc count
        lda count
        cmp #50
        bne out
        jsr marker
out:    lda $dc0d
        pla
        tay
        pla
        tax
        pla
        rti
count:  .byte 0
        .res $0380 - *, 0
marker: rts
