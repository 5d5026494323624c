; The bank-switching benchmark: bank 0 of an Ocean cartridge copies a loop to RAM that switches
; the bank at $DE00 and reads both windows, with the screen on and the Kernal's interrupt running.
.include "kernal.inc"

LOOP = $c000

.segment "CODE"
        .word cold
        .word cold
        .byte $c3, $c2, $cd, $38, $30   ; "CBM80"
cold:
        kernal_start_quick
        ldx #loop_end - loop - 1
copy:   lda loop,x
        sta LOOP,x
        dex
        bpl copy
        jmp LOOP

; Runs at $C000.
loop:   ldx #0
body:   stx $de00               ; bank x & $3f in both windows
        lda $8000,x
        eor $a000,x
        sta $0400,x
        inx
        jmp LOOP + (body - loop)
loop_end:
