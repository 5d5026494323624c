; Checkpoint and stepping targets: a stack round trip, a zero-page store and load, a border
; store and a counted loop in a subroutine. Started with SYS49152.
        .segment "LOADADDR"
        .word   $C000
        .segment "CODE"
        .org    $C000
start:  sei                     ; $C000
        lda     #$42            ; $C001
        pha                     ; $C003
        pla                     ; $C004
        sta     $FB             ; $C005
        lda     $FB             ; $C007
        sta     $D020           ; $C009
        jsr     count           ; $C00C
        cli                     ; $C00F
        rts                     ; $C010
        .res    $C020 - *, $EA
count:  ldx     #5              ; $C020
loop:   dex                     ; $C022
        bne     loop            ; $C023
        rts                     ; $C025
; A JSR to a routine of about 300000 cycles with the IRQs on. Started with SYS49200.
        .res    $C030 - *, $EA
slow:   cli                     ; $C030
        jsr     long            ; $C031
        rts                     ; $C034
        .res    $C040 - *, $EA
long:   ldy     #234            ; $C040: 234 x 1286 cycles
outer:  ldx     #0
inner:  dex
        bne     inner
        dey
        bne     outer
        rts
