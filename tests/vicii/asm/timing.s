; Bad-line and sprite-DMA timing measured with CIA2 timer A, interrupts off, started with
; SYS 49152. Prints the line length and lines per frame, then the cycles each case takes from the
; CPU (the block's timer cycles minus the same block's on a line without DMA), then DONE.
;
; Cycles below are the beam's: cycle 0 is the first of a line, a read happens in the last cycle
; of its instruction, and the chip sees a store one cycle after its write cycle.

chrout  = $ffd2
linprt  = $bdcd     ; BASIC: prints A (high) X (low) in decimal

extra   = $fb       ; line length - 63
den_val = $fc       ; $D011 for the measured frame: $1B, or $0B blanked before line 48
t0      = $fd
t1      = $fe
d011_test = $f7     ; $D011 that makes line 50 a bad line ($1A), or the same blanked
maxlo   = $f8
cyc_lo  = $f9
cyc_hi  = $fa
lines_lo = $f5
lines_hi = $f6
quot    = $f4
div_lo  = $f2
div_hi  = $f3
res_a   = $f0
res_ref = $f1
results = $0340     ; the eight cases in the order printed

        .segment "LOADADDR"
        .word $c000
        .segment "CODE"
        jmp start

; ---- delays -------------------------------------------------------------------------------------

; n cycles (n >= 2); an odd n changes the flags.
.macro wait n
  .if (n) < 2
    .error "wait: too short"
  .endif
  .if ((n) .mod 2) = 1
        bit $ea
    .repeat ((n) - 3) / 2
        nop
    .endrepeat
  .else
    .repeat (n) / 2
        nop
    .endrepeat
  .endif
.endmacro

; Line length - k cycles; A and flags changed.
.macro line_wait k
        lda extra
        cmp #1
        bcs *+2
        cmp #2
        bcs *+2
        wait 52 - (k)
.endmacro

.macro same_page label
        .assert >(label) = >*, error, "branch crosses a page"
.endmacro

; ---- the measured blocks ------------------------------------------------------------------------

.macro body_reads
  .repeat 40
        nop
  .endrepeat
.endmacro

.macro body_inc
        inc a:scratch
.endmacro

.macro body_short_reads
  .repeat 20
        nop
  .endrepeat
.endmacro

.macro body_brk
        brk
        .byte $ea
.endmacro

.macro body_store
        stx $d011
.endmacro

; Runs body with its first cycle at (line, cyc) of the next frame; A = its timer cycles (mod 256).
; The numbers on the right are the cycles in which the next instruction starts.
.macro measure line, cyc, body
        jsr frame_sync      ; returns in cycle 9 of line 27
        lda den_val         ; 12
        sta $d011           ; 16
        ldx d011_test       ; 19
        ldy #(line) - 28    ; 21
        jsr wait_lines      ; cycle 32 of line - 1
        line_wait 39 - (cyc) ; cycle cyc - 7 of line
        lda $dd04
        sta t0
        body
        lda $dd04
        sta t1
        lda #$1b
        sta $d011
        lda t0
        sec
        sbc t1
.endmacro

; body measured in a frame with bad lines minus the same in a blanked frame; A = the difference.
.macro pair line, cyc, body
        lda #$1b
        sta den_val
        lda #$1a
        sta d011_test
        measure line, cyc, body
        sta res_a
        lda #$0b
        sta den_val
        lda #$0a
        sta d011_test
        measure line, cyc, body
        sta res_ref
        lda res_a
        sec
        sbc res_ref
.endmacro

; The cycles the sprites of mask take on their first DMA line (Y = 100), the screen blanked:
; 20 NOPs from cycle 50 span the fetches, compared with the same on line 150 without DMA.
.macro sprite_dma mask, result
        lda #mask
        sta $d015
        lda #$0b
        sta den_val
        lda #$0a
        sta d011_test
        measure 100, 50, body_short_reads
        sta res_a
        measure 150, 50, body_short_reads
        sta res_ref
        lda res_a
        sec
        sbc res_ref
        sta result
        lda #0
        sta $d015
.endmacro

.macro print_value label, addr
        ldx #<label
        ldy #>label
        jsr print_text
        lda #0
        ldx addr
        jsr linprt
        lda #13
        jsr chrout
.endmacro

; Y lines (Y >= 1): Y x line length + 11 cycles with the call.
wait_lines:
@l:     line_wait 5
        dey
        bne @l
        same_page @l
        rts

; To cycle 9 of line 27, exactly: line 20 found to within 7 cycles, then each of seven reads of
; $D012 placed one line later on the latest phase left adds a cycle to the earlier phases.
frame_sync:
@top:   bit $d011
        bpl @top
@bottom: bit $d011
        bmi @bottom
        ldx #20
@l20:   cpx $d012
        bne @l20            ; cycle 3 to 9 of line 20
        same_page @l20
        line_wait 12
        cpx $d012           ; read in cycle 0 of line 21 for the latest phase
        beq *+2
  .repeat 6
        inx
        line_wait 8
        cpx $d012
        beq *+2
  .endrepeat
        rts                 ; cycle 3 of line 27

start:  sei
        lda #$35            ; Kernal out: BRK goes through the RAM vector
        sta $01
        lda #<brk_handler
        sta $fffe
        lda #>brk_handler
        sta $ffff
        lda #$7f
        sta $dc0d
        sta $dd0d
        lda $dc0d
        lda $dd0d
        lda #0
        sta $d01a
        sta $d015
        lda #$1b
        sta $d011
        lda #$ff
        sta $dd04
        sta $dd05

        jsr count_lines
        jsr frame_cycles
        jsr line_length

        lda #$11            ; timer A runs on, through $FFFF
        sta $dd0e

        ; Reads across the bad line 51, and the same block on line 54 without DMA.
        lda #$1b
        sta den_val
        measure 50, 40, body_reads
        sta res_a
        measure 54, 40, body_reads
        sta res_ref
        lda res_a
        sec
        sbc res_ref
        sta results
        ; The screen blanked before line 48: no bad line in the frame.
        lda #$0b
        sta den_val
        measure 50, 40, body_reads
        sec
        sbc res_ref
        sta results + 1

        ; The fetch point (cycle 11 of line 51) on the second and the first write of INC abs,
        ; and on the first of BRK's three pushes.
        pair 51, 6, body_inc
        sta results + 2
        pair 51, 7, body_inc
        sta results + 3
        pair 51, 9, body_brk
        sta results + 4

        ; $D011 makes line 50 a bad line: stores seen in cycles 20, 12 and 13.
        pair 50, 16, body_store
        sta results + 5
        pair 50, 8, body_store
        sta results + 6
        pair 50, 9, body_store
        sta results + 7

        ; Sprite DMA: 2 cycles per sprite and 3 per run of sprites fetched together.
        lda #0
        sta $d017
        ldx #14
        lda #100
@sy:    sta $d001,x
        dex
        dex
        bpl @sy
        sprite_dma $01, results + 8
        sprite_dma $09, results + 9
        sprite_dma $05, results + 10
        sprite_dma $ff, results + 11

        lda #$1b
        sta $d011
        lda #$37
        sta $01
        cli

        ldx #<t_cycles
        ldy #>t_cycles
        jsr print_text
        lda #0
        ldx cyc_lo
        jsr linprt
        lda #13
        jsr chrout
        ldx #<t_lines
        ldy #>t_lines
        jsr print_text
        lda lines_hi
        ldx lines_lo
        jsr linprt
        lda #13
        jsr chrout
        print_value t_badline, results
        print_value t_blank, results + 1
        print_value t_inc2, results + 2
        print_value t_inc1, results + 3
        print_value t_brk, results + 4
        print_value t_c20, results + 5
        print_value t_c12, results + 6
        print_value t_c13, results + 7
        print_value t_spr0, results + 8
        print_value t_spr03, results + 9
        print_value t_spr02, results + 10
        print_value t_sprall, results + 11
        ldx #<t_done
        ldy #>t_done
        jsr print_text
        rts

brk_handler:
        rti

scratch: .byte 0

; Lines per frame: 257 + the highest $D012 seen with $D011 bit 7 set, over two frames.
count_lines:
        lda #0
        sta maxlo
        tax
        ldy #8
@poll:  bit $d011           ; bit 7 first: a line change between the reads only lowers the value
        bpl @next
        lda $d012
        cmp maxlo
        bcc @next
        sta maxlo
@next:  dex
        bne @poll
        dey
        bne @poll
        clc
        lda maxlo
        adc #1
        sta lines_lo
        lda #1
        adc #0
        sta lines_hi
        rts

wait100:
@out:   lda $d012
        cmp #100
        beq @out
@in:    lda $d012
        cmp #100
        bne @in
        rts

; Timer cycles over three frames, from line 100 to line 100.
frame_cycles:
        jsr wait100
        lda #$19            ; one-shot from $FFFF
        sta $dd0e
        jsr wait100
        jsr wait100
        jsr wait100
        lda #0
        sta $dd0e
        sec
        lda #$ff
        sbc $dd04
        sta cyc_lo
        lda #$ff
        sbc $dd05
        sta cyc_hi
        rts

; Line length = frame cycles / (3 x lines), rounded; extra = line length - 63.
line_length:
        lda lines_lo        ; divisor = 3 x lines
        asl
        sta div_lo
        lda lines_hi
        rol
        sta div_hi
        clc
        lda div_lo
        adc lines_lo
        sta div_lo
        lda div_hi
        adc lines_hi
        sta div_hi
        lda div_hi          ; rounding: + divisor / 2
        lsr
        tax
        lda div_lo
        ror
        clc
        adc cyc_lo
        sta cyc_lo
        txa
        adc cyc_hi
        sta cyc_hi
        lda #0
        sta quot
@sub:   sec
        lda cyc_lo
        sbc div_lo
        tax
        lda cyc_hi
        sbc div_hi
        bcc @end
        sta cyc_hi
        stx cyc_lo
        inc quot
        jmp @sub
@end:   lda quot
        sta cyc_lo          ; printed as the line length
        sec
        sbc #63
        sta extra
        rts

; Prints the zero-ended text at Y:X.
print_text:
        stx $22
        sty $23
        ldy #0
@ch:    lda ($22),y
        beq @end
        jsr chrout
        iny
        bne @ch
@end:   rts

t_cycles:  .byte "CYCLES ", 0
t_lines:   .byte "LINES ", 0
t_badline: .byte "BADLINE ", 0
t_blank:   .byte "BLANKED ", 0
t_inc2:    .byte "INCW2 ", 0
t_inc1:    .byte "INCW1 ", 0
t_brk:     .byte "BRKPUSH ", 0
t_c20:     .byte "D011C20 ", 0
t_c12:     .byte "D011C12 ", 0
t_c13:     .byte "D011C13 ", 0
t_spr0:    .byte "SPR0 ", 0
t_spr03:   .byte "SPR03 ", 0
t_spr02:   .byte "SPR02 ", 0
t_sprall:  .byte "SPRALL ", 0
t_done:    .byte "DONE", 13, 0
