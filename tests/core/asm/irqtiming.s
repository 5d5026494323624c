; Interrupt acceptance timing. The test raises IRQ and NMI lines at chosen cycles while one of
; the scenarios below runs from its entry in the table at $1000, and checks the clock at which
; each handler starts. The handlers log 'I' and 'N' in order at $0300 and release their line
; through the test's device at $DE00 (IRQ) and $DE01 (NMI).

LOGIDX  = $10
LOG     = $0300
ACK_IRQ = $DE00
ACK_NMI = $DE01

        .segment "CODE"
        jmp     sled            ; $1000: I clear, two-cycle instructions
        jmp     held_off        ; $1003: SEI ... CLI, NOP
        jmp     branch          ; $1006: a taken branch within its page
        jmp     sei_late        ; $1009: SEI while the IRQ becomes due
        jmp     slow_sled       ; $100C: I clear, four-cycle instructions
        jmp     done            ; $100F

sled:   cli
        .repeat 60
        nop
        .endrepeat
        jmp     done

held_off:
        sei
        .repeat 10
        nop
        .endrepeat
        cli
        .repeat 20
        nop
        .endrepeat
        jmp     done

branch: clv
        bvc     :+
:       .repeat 20
        nop
        .endrepeat
        jmp     done

sei_late:
        .repeat 5
        nop
        .endrepeat
        sei
        .repeat 20
        nop
        .endrepeat
        jmp     done

slow_sled:
        cli
        .repeat 20
        lda     $2000
        .endrepeat
        jmp     done

done:   jmp     done

irq:    pha
        txa
        pha
        lda     #'I'
        jsr     log
        sta     ACK_IRQ
        pla
        tax
        pla
        rti

nmi:    pha
        txa
        pha
        lda     #'N'
        jsr     log
        sta     ACK_NMI
        pla
        tax
        pla
        rti

log:    ldx     LOGIDX
        sta     LOG,x
        inc     LOGIDX
        rts

        .segment "VECTORS"
        .word   nmi, $1000, irq
