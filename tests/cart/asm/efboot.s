; EasyFlash boot test, in the high chip's bank 0: the ultimax reset copies a routine to $0800 and
; runs it there. It erases sector 1 of the low chip (banks 8-15), programs TEXT into ROML bank 8
; byte by byte, each time polling DQ6 until it stops toggling, reads the chip's ids and prints
; them ("01 A4") on screen row 0 and what ROML bank 8 holds on row 1, then waits.

EF_BANK  = $de00
EF_CTRL  = $de02
SCREEN   = $0400
TOGGLE   = $fb
ROUTINE  = $0800

.segment "CODE"
        .org $e000
reset:
        sei
        cld
        ldx #$ff
        txs
        ldx #0
@copy:  lda routine_image,x
        sta ROUTINE,x
        lda routine_image + $100,x
        sta ROUTINE + $100,x
        inx
        bne @copy
        jmp ROUTINE

routine_image:
        .org ROUTINE
        lda #$15                ; the screen at $0400 in VIC bank 0
        sta $d018
        ldx #79
        lda #' '
@clear: sta SCREEN,x
        dex
        bpl @clear

        lda #8
        sta EF_BANK
        jsr unlock
        lda #$80
        sta $8555
        jsr unlock
        lda #$30
        sta $8000
        jsr settle

        ldy #0
@prog:  lda text,y
        beq @ids
        jsr unlock
        lda #$a0
        sta $8555
        lda text,y
        sta $8000,y
        jsr settle
        iny
        bne @prog

@ids:   jsr unlock
        lda #$90
        sta $8555
        ldx #0
        lda $8000
        jsr hex
        lda #' '
        sta SCREEN,x
        inx
        lda $8001
        jsr hex
        lda #$f0
        sta $8000

        ldy #0
@show:  lda $8000,y
        cmp #$ff
        beq @done
        and #$3f
        sta SCREEN + 40,y
        iny
        bne @show
@done:  jmp @done

unlock: lda #$aa
        sta $8555
        lda #$55
        sta $82aa
        rts

; Waits until two reads in a row agree in DQ6: the erase or program is over.
settle: lda $8000
        and #$40
        sta TOGGLE
@again: lda $8000
        and #$40
        cmp TOGGLE
        beq @over
        sta TOGGLE
        jmp @again
@over:  rts

hex:    pha
        lsr
        lsr
        lsr
        lsr
        jsr @digit
        pla
        and #$0f
@digit: cmp #10
        bcc @num
        sbc #9                  ; carry set: 'A' is screen code 1
        bne @put
@num:   ora #$30
@put:   sta SCREEN,x
        inx
        rts

text:   .byte "ZUVO FLASH", 0
routine_end:
        .org routine_image + routine_end - ROUTINE

nmi:
irq:    rti
        .res $fffa - *, $ff
        .word nmi, reset, irq
