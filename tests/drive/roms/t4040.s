; A test DOS for the 3040/4040 (12 KB at $D000): the start-up handshake with the floppy
; controller ($3F from it, $D0 from the DOS, 0 from the DOS, $0F from it), then the execute job
; over a copy of the 256 bytes at $D2F8, after which the controller starts once more. The job's
; result is kept at $10 and $11 becomes 1 when all is done.

        .include "jobcode.inc"

execres = $10
done    = $11

        .segment "CODE"
reset:  sei
        cld
        ldx #$ff
        txs
        lda #0
        sta done
        lda #$3f
        jsr wait_hs
        jsr start

        ldx #0
@copy:  lda code,x
        sta BUF0,x
        inx
        bne @copy
        lda #JOB_EXEC
        sta JOB0
@wait:  lda JOB0
        bmi @wait
        sta execres
        jsr init                ; after the job the controller initialises again
        lda #1
        sta done
idle:   jmp idle

; $D0 in job slot 0 until the controller takes it; then 0 until it answers $0F (init: only the
; second half)
start:  lda #JOB_EXEC
        sta JOB0
@taken: lda JOB0
        bne @taken
init:   lda #0
        sta HANDSHAKE
        lda #$0f
        jmp wait_hs

wait_hs:
        cmp HANDSHAKE
        bne wait_hs
        rts

        .res $2f8 - (* - reset), $ea
; The controller code the execute job is known to start
code:
        .repeat 256, I
        .byte <(I * 13 + 7)
        .endrep

nmi:
irq:    rti

        .segment "VECTORS"
        .word nmi, reset, irq
