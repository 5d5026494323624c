; Loaded at $8000 over the driver's start signature: init reaches $8100 when the tune's own bytes
; of $8000-$8008 are back, $8110 when they are not.
        .code
        .org $8000
first:  .byte $11, $22, $33, $44, $55, $66, $77, $88, $99
        .res $8010 - *, 0
init:   ldx #8
check:  lda first,x
        cmp copy,x
        bne bad
        dex
        bpl check
        jmp good
bad:    jmp wrong
copy:   .byte $11, $22, $33, $44, $55, $66, $77, $88, $99
        .res $8100 - *, 0
good:   rts
        .res $8110 - *, 0
wrong:  rts
