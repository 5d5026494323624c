; Times REU transfers with CIA2 timer A, with the screen blanked so no badline steals a cycle.
; Each line: kind, length, then the cycles beyond a one-byte transfer of that kind, $DF00 after
; the transfer and the length register after it, all in hex. The last line is the extra cost of
; a RAM store at $FF00 with a kind-0 transfer of 256 bytes armed. Ends with DONE.

CHROUT = $ffd2
REU    = $df00
DATA   = $2000
ptr    = $fb

        .segment "LOADADDR"
        .word $c000

        .segment "CODE"
start:  sei
        ; Blanked from a line past 255 on: the next frame has no badlines at all.
@w1:    bit $d011
        bpl @w1
        lda $d011
        and #$ef
        sta $d011
@w2:    bit $d011
        bmi @w2
        ldx #0
@fill:  txa
        sta DATA,x
        eor #$55
        sta DATA+$100,x
        eor #$a5
        sta DATA+$200,x
        eor #$3c
        sta DATA+$300,x
        inx
        bne @fill
        lda #13
        jsr CHROUT

        ldy #0
next:   lda tests,y
        bne @run
        jmp ff00test
@run:
        sta cmd
        lda tests+1,y
        sta len
        lda tests+2,y
        sta len+1
        lda tests+3,y
        sta flip1
        lda tests+4,y
        sta flip1+1
        lda tests+5,y
        sta flip2
        lda tests+6,y
        sta flip2+1
        tya
        pha
        jsr flip
        jsr setregs
        jsr timed_df01
        jsr flip
        lda cmd
        and #3
        tax
        lda len
        cmp #1
        bne @show
        lda len+1
        bne @show
        lda el               ; a one-byte transfer: the kind's base
        sta base_lo,x
        lda el+1
        sta base_hi,x
        jmp @done
@show:  txa
        jsr hexnib
        lda #' '
        jsr CHROUT
        lda len+1
        jsr hexbyte
        lda len
        jsr hexbyte
        lda #':'
        jsr CHROUT
        lda #' '
        jsr CHROUT
        sec
        lda el
        sbc base_lo,x
        sta el
        lda el+1
        sbc base_hi,x
        jsr hexbyte
        lda el
        jsr hexbyte
        lda #' '
        jsr CHROUT
        lda stat
        jsr hexbyte
        lda #' '
        jsr CHROUT
        lda rlen+1
        jsr hexbyte
        lda rlen
        jsr hexbyte
        lda #13
        jsr CHROUT
@done:  pla
        clc
        adc #7
        tay
        jmp next

ff00test:
        lda #0
        sta len+1
        sta len
        inc len+1            ; 256 bytes
        jsr setregs
        jsr timed_ff00
        lda el
        sta base_lo
        lda el+1
        sta base_hi
        jsr setregs
        lda #$80             ; kind 0, armed for $FF00
        sta REU+1
        jsr timed_ff00
        lda #'F'
        jsr CHROUT
        lda #':'
        jsr CHROUT
        lda #' '
        jsr CHROUT
        sec
        lda el
        sbc base_lo
        tax
        lda el+1
        sbc base_hi
        jsr hexbyte
        txa
        jsr hexbyte
        lda #13
        jsr CHROUT
        ldx #0
@msg:   lda done,x
        beq @end
        jsr CHROUT
        inx
        bne @msg
@end:   cli
        rts

; Flips the bytes at flip1 and flip2 (0: none) in place; twice puts them back.
flip:   lda flip1+1
        beq @second
        sta ptr+1
        lda flip1
        sta ptr
        jsr flipone
@second:
        lda flip2+1
        beq @out
        sta ptr+1
        lda flip2
        sta ptr
        jsr flipone
@out:   rts
flipone:
        ldy #0
        lda (ptr),y
        eor #$ff
        sta (ptr),y
        rts

setregs:
        lda #<DATA
        sta REU+2
        lda #>DATA
        sta REU+3
        lda #0
        sta REU+4
        sta REU+5
        sta REU+6
        lda len
        sta REU+7
        lda len+1
        sta REU+8
        rts

; The timer runs from $FFFF across the one store; el = cycles counted, the same overhead each time.
timed_df01:
        jsr timer_load
        ldx cmd
        lda #$11
        sta $dd0e
        stx REU+1
        lda #$00
        sta $dd0e
        jmp timer_read

timed_ff00:
        jsr timer_load
        lda #$11
        sta $dd0e
        stx $ff00
        lda #$00
        sta $dd0e
        jmp timer_read

; The Kernal's screen output lets interrupts in again: keep them out of each measurement.
timer_load:
        sei
        lda #0
        sta $dd0e
        lda #$ff
        sta $dd04
        sta $dd05
        rts

timer_read:
        sec
        lda #$ff
        sbc $dd04
        sta el
        lda #$ff
        sbc $dd05
        sta el+1
        lda REU
        sta stat
        lda REU+7
        sta rlen
        lda REU+8
        sta rlen+1
        rts

hexbyte:
        pha
        lsr
        lsr
        lsr
        lsr
        jsr hexnib
        pla
        and #$0f
hexnib: cmp #10
        bcc @digit
        adc #'A'-10-1
        jmp CHROUT
@digit: adc #'0'
        jmp CHROUT

; command, length, two addresses to flip during the transfer (0: none); 0 ends the table.
        .macro test cmd_, len_, f1, f2
        .byte cmd_
        .word len_, f1, f2
        .endmacro
tests:
        test $90, 1, 0, 0
        test $90, 2, 0, 0
        test $90, 256, 0, 0
        test $90, 1001, 0, 0
        test $91, 1, 0, 0
        test $91, 2, 0, 0
        test $91, 256, 0, 0
        test $91, 1001, 0, 0
        test $92, 1, 0, 0
        test $92, 2, 0, 0
        test $92, 256, 0, 0
        test $92, 1001, 0, 0
        test $93, 1, 0, 0
        test $93, 2, 0, 0
        test $93, 256, 0, 0
        test $93, 1001, 0, 0
        test $93, 1001, DATA+1000, 0
        test $93, 1001, DATA+999, 0
        test $93, 1001, DATA+999, DATA+1000
        test $93, 1001, DATA+9, 0
        .byte 0

done:   .byte "DONE", 13, 0

        .segment "BSS"
cmd:    .res 1
len:    .res 2
flip1:  .res 2
flip2:  .res 2
el:     .res 2
stat:   .res 1
rlen:   .res 2
base_lo: .res 4
base_hi: .res 4
