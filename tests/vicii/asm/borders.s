; $D020 and $D016 stores at exact cycles of a line, synchronised by a double raster interrupt.
; The first interrupt of each pair sits on line N, the second on N + 1 catches the CPU in NOPs
; (start 9 or 10 cycles into the line) and removes that last cycle by reading $D012 across the
; line end; every effect then begins at cycle 8 of line N + 2, in PAL and NTSC alike.

        .include "common.inc"

frames   = $03
index    = $04      ; offset of the current effect in the table
line1    = $05      ; N + 1 of the current pair
vector   = $06      ; the effect's code

start:  machine_setup
        lda #0
        sta frames
        sta index
        lda #<irq1
        sta $fffe
        lda #>irq1
        sta $ffff
        lda #$1b
        sta $d011
        ldx #table_end - table - 3  ; "arm" moves on to the first entry
        stx index
        lda #1
        sta $d01a
        lda #$ff
        sta $d019
        jsr arm
        cli
wait:   lda frames
        cmp #3
        bcc wait
        jmp done

table:  .byte 38
        .word split_line_40
        .byte 98
        .word open_line_100
        .byte 108
        .word csel_55_line_110
        .byte 118
        .word csel_57_line_120
        .byte 127
        .word csel_17_line_130
table_end:

irq1:   pha                 ; short enough to reach the NOPs before line N + 1
        txa
        pha
        lda line1
        sta $d012
        lda #<irq2
        sta $fffe
        lda #>irq2
        sta $ffff
        lda #$ff
        sta $d019
        tsx
        cli
        .repeat 30
        nop
        .endrepeat

irq2:   txs                 ; start: cycle 9 or 10 of line N + 1
        ldx #6
@delay: dex
        bne @delay
        nop
        nop
        lda ntsc            ; two cycles more on a 65-cycle line
        bne :+
:       lda ntsc
        bne :+
:       lda line1
        cmp $d012           ; read in cycle 62 (64 NTSC) of N + 1, or in cycle 0 of N + 2
        beq :+
:       jmp (vector)        ; cycle 3 of N + 2

; A store is seen by the chip in the cycle after its write cycle; the cycles below are the
; chip's.
; Border colour stores in cycles 20, 40 and 60; the next line gets the border back.
split_line_40:
        lda #2
        nop
        nop
        nop
        sta $d020           ; 20
        lda #5
        .repeat 7
        nop
        .endrepeat
        sta $d020           ; 40
        lda #7
        .repeat 7
        nop
        .endrepeat
        sta $d020           ; 60
        lda #border
        sta $d020           ; cycle 3 (1 NTSC) of the next line
        jmp next

; CSEL cleared in cycle 56 opens the right border; set again later in the line.
open_line_100:
        lda #$c0
        .repeat 21
        nop
        .endrepeat
        sta $d016           ; 56
        lda #$c8
        sta $d016           ; 62
        jmp next

csel_55_line_110:
        lda #$c0
        .repeat 19
        nop
        .endrepeat
        bit $00
        sta $d016           ; 55
        lda #$c8
        sta $d016           ; 61
        jmp next

csel_57_line_120:
        lda #$c0
        .repeat 20
        nop
        .endrepeat
        bit $00
        sta $d016           ; 57
        lda #$c8
        sta $d016
        jmp next

; CSEL cleared in line 129, set in cycle 17 of line 130: that line is all border.
csel_17_line_130:
        lda #$c0
        sta $d016           ; cycle 14 of line 129
        lda #$c8
        ldx ntsc
        bne :+
:       ldx ntsc
        bne :+
:       .repeat 25
        nop
        .endrepeat
        sta $d016           ; cycle 17 of line 130
        inc frames

next:   jsr arm
        pla
        tax
        pla
        rti

; The next entry of the table: its first interrupt armed, its line and code ready for the second.
arm:    lda index
        clc
        adc #3
        cmp #table_end - table
        bcc :+
        lda #0
:       sta index
        tax
        lda table,x
        sta $d012
        pha
        clc                 ; no bad line from N to N + 3: the fine scroll makes N + 4 one
        adc #4
        and #7
        ora #$18
        sta $d011
        pla
        clc
        adc #1
        sta line1
        lda table+1,x
        sta vector
        lda table+2,x
        sta vector+1
        lda #<irq1
        sta $fffe
        lda #>irq1
        sta $ffff
        lda #$ff
        sta $d019
        rts
