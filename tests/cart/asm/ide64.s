; An IDE64 test ROM (16 KiB, the code in its low half): starts BASIC like an 8 KiB cartridge and
; offers its checks through SYS. Each talks to the drive in the register protocol $DE32 names
; (version 4: data and registers at $DE20-$DE27 with $DE31 for the high byte; earlier: every
; value goes through the $DE30/$DE31 latches).
;   SYS 32777  identify: "ID" model words 27-30, word 49, non-zero bytes after the first 128,
;              status before and after the last word
;   SYS 32780  read the sector at the LBA in $02A7-$02A9: "SEC" its last two bytes, then the
;              length ($02AC) bytes from the offset ($02AA/$02AB) as text
;   SYS 32783  the same sector with "ZUVO WROTE THIS SECTOR OK" over the bytes at the offset,
;              written back: "WR" status and error
;   SYS 32786  the clock: "RTC" a clock burst's eight bytes, then after write protect off and hour
;              $08, "HR" the hour register
.include "kernal.inc"

BASIC_VECTORS = $e453
BASIC_RAM     = $e3bf
BASIC_BANNER  = $e422
BASIC_READY   = $e386

DATA    = $de20
ERROR   = $de21
COUNT   = $de22
SECTOR  = $de23
CYL_LO  = $de24
CYL_HI  = $de25
DEVHEAD = $de26
COMMAND = $de27
STATUS  = $de27
LATCH_LO = $de30
LATCH_HI = $de31
VERSION = $de32
CLOCK   = $de5f
CONTROL = $defb

LBA     = $02a7
OFFSET  = $02aa
LENGTH  = $02ac
V4      = $02ad
TMP     = $02ae
BITS    = $02af

PTR     = $fb
BUF     = $c000

.segment "CODE"
        .word cold
        .word cold
        .byte $c3, $c2, $cd, $38, $30   ; "CBM80"
        jmp identify
        jmp readsec
        jmp writesec
        jmp clock

cold:
        kernal_start
        jsr BASIC_VECTORS
        jsr BASIC_RAM
        jsr BASIC_BANNER
        ldx #<banner
        ldy #>banner
        jsr print
        ldx #$fb
        txs
        jmp BASIC_READY

; ---- Register access ----------------------------------------------------------------------

; V4 bit 7: version 4, tested with BIT whatever A holds.
protocol:
        lda VERSION
        and #$20
        beq @old
        lda #$80
@old:   sta V4
        rts

; A to register X ($DE20 + X).
setreg:
        bit V4
        bmi @v4
        sta LATCH_LO
@v4:    sta DATA,x
        rts

; Register X into A.
getreg:
        lda DATA,x
        bit V4
        bmi @v4
        lda LATCH_LO
@v4:    rts

; One data word into A (low) and TMP (high).
getword:
        bit V4
        bmi @v4
        lda DATA
        lda LATCH_HI
        sta TMP
        lda LATCH_LO
        rts
@v4:    lda DATA
        pha
        lda LATCH_HI
        sta TMP
        pla
        rts

; A (low) and TMP (high) as one data word.
putword:
        bit V4
        bmi @v4
        sta LATCH_LO
        lda TMP
        sta LATCH_HI
        sta DATA
        rts
@v4:    pha
        lda TMP
        sta LATCH_HI
        pla
        sta DATA
        rts

; The task file for one sector at LBA, then command A.
task:
        pha
        lda #$e0
        ldx #6
        jsr setreg
        lda LBA + 2
        ldx #5
        jsr setreg
        lda LBA + 1
        ldx #4
        jsr setreg
        lda LBA
        ldx #3
        jsr setreg
        lda #1
        ldx #2
        jsr setreg
        pla
        ldx #7
        jmp setreg

; 256 words from the drive into BUF.
readbuf:
        lda #<BUF
        sta PTR
        lda #>BUF
        sta PTR + 1
        ldy #0
@loop:  jsr getword
        sta (PTR),y
        iny
        lda TMP
        sta (PTR),y
        iny
        bne @loop
        inc PTR + 1
        lda PTR + 1
        cmp #>BUF + 2
        bne @loop
        rts

; ---- Identify ----------------------------------------------------------------------------

identify:
        jsr protocol
        lda #$ec
        ldx #7
        jsr setreg
        ; 255 words, the status, the last word, the status.
        lda #<BUF
        sta PTR
        lda #>BUF
        sta PTR + 1
        ldy #0
@loop:  jsr getword
        sta (PTR),y
        iny
        lda TMP
        sta (PTR),y
        iny
        bne @next
        inc PTR + 1
@next:  lda PTR + 1
        cmp #>BUF + 1
        bne @loop
        cpy #$fe
        bne @loop
        ldx #7
        jsr getreg
        sta BITS
        jsr getword
        sta BUF + $1fe
        lda TMP
        sta BUF + $1ff
        ldx #<id_text
        ldy #>id_text
        jsr print
        ; Words 27-30: the first character in the high byte.
        ldx #54
@model: lda BUF + 1,x
        jsr CHROUT
        lda BUF,x
        jsr CHROUT
        inx
        inx
        cpx #62
        bne @model
        lda #' '
        jsr CHROUT
        lda BUF + 99
        jsr hexout
        lda BUF + 98
        jsr hexout
        lda #' '
        jsr CHROUT
        ; Non-zero bytes from 128 on, counted in X (high) and Y (low).
        ldx #0
        ldy #0
        lda #<(BUF + 128)
        sta PTR
        lda #>(BUF + 128)
        sta PTR + 1
@count: sty TMP
        ldy #0
        lda (PTR),y
        ldy TMP
        cmp #0
        beq @zero
        iny
        bne @zero
        inx
@zero:  inc PTR
        bne @more
        inc PTR + 1
@more:  lda PTR + 1
        cmp #>(BUF + 512)
        bne @count
        txa
        jsr hexout
        tya
        jsr hexout
        lda #' '
        jsr CHROUT
        lda BITS
        jsr hexout
        lda #' '
        jsr CHROUT
        ldx #7
        jsr getreg
        jsr hexout
        jmp done

; ---- Sectors -----------------------------------------------------------------------------

readsec:
        jsr protocol
        lda #$20
        jsr task
        jsr readbuf
        ldx #<sec_text
        ldy #>sec_text
        jsr print
        lda BUF + $1fe
        jsr hexout
        lda #' '
        jsr CHROUT
        lda BUF + $1ff
        jsr hexout
        jsr newline
        jsr offset_ptr
        ldy #0
@text:  cpy LENGTH
        beq @done
        lda (PTR),y
        jsr CHROUT
        iny
        bne @text
@done:  jmp done

offset_ptr:
        clc
        lda #<BUF
        adc OFFSET
        sta PTR
        lda #>BUF
        adc OFFSET + 1
        sta PTR + 1
        rts

writesec:
        jsr protocol
        lda #$20
        jsr task
        jsr readbuf
        jsr offset_ptr
        ldy #0
@copy:  lda new_text,y
        beq @write
        sta (PTR),y
        iny
        bne @copy
@write: lda #$30
        jsr task
        lda #<BUF
        sta PTR
        lda #>BUF
        sta PTR + 1
        ldy #0
@loop:  lda (PTR),y
        pha
        iny
        lda (PTR),y
        sta TMP
        iny
        pla
        jsr putword
        cpy #0
        bne @loop
        inc PTR + 1
        lda PTR + 1
        cmp #>BUF + 2
        bne @loop
        ldx #<wr_text
        ldy #>wr_text
        jsr print
        ldx #7
        jsr getreg
        jsr hexout
        lda #' '
        jsr CHROUT
        ldx #1
        jsr getreg
        jsr hexout
        jmp done

; ---- Clock -------------------------------------------------------------------------------

; A new transfer: CE low, then high with the clock port on.
rtc_start:
        lda #0
        sta CONTROL
        lda #2
        sta CONTROL
        rts

; Eight bits of A into the chip, least significant first.
rtc_put:
        ldx #8
@bit:   sta CLOCK
        lsr a
        dex
        bne @bit
        rts

; Eight bits from the chip into A.
rtc_get:
        ldx #8
@bit:   lda CLOCK
        lsr a
        ror TMP
        dex
        bne @bit
        lda TMP
        rts

clock:
        jsr rtc_start
        lda #$bf
        jsr rtc_put
        ldx #<rtc_text
        ldy #>rtc_text
        jsr print
        ldy #8
@burst: jsr rtc_get
        jsr hexout
        lda #' '
        jsr CHROUT
        dey
        bne @burst
        jsr newline
        jsr rtc_start
        lda #$8e
        jsr rtc_put
        lda #$00
        jsr rtc_put
        jsr rtc_start
        lda #$84
        jsr rtc_put
        lda #$08
        jsr rtc_put
        jsr rtc_start
        lda #$85
        jsr rtc_put
        ldx #<hr_text
        ldy #>hr_text
        jsr print
        jsr rtc_get
        jsr hexout
        lda #0
        sta CONTROL
        jmp done

; ---- Output ------------------------------------------------------------------------------

print:
        stx PTR
        sty PTR + 1
        ldy #0
@loop:  lda (PTR),y
        beq @done
        jsr CHROUT
        iny
        bne @loop
@done:  rts

newline:
        lda #13
        jmp CHROUT

done:
        ldx #<done_text
        ldy #>done_text
        jmp print

hexout:
        pha
        lsr a
        lsr a
        lsr a
        lsr a
        jsr @digit
        pla
        and #$0f
@digit: cmp #10
        bcc @num
        adc #6
@num:   adc #'0'
        jmp CHROUT

banner:   .byte "ZUVO IDE64 TEST", 13, 0
id_text:  .byte "ID ", 0
sec_text: .byte "SEC ", 0
wr_text:  .byte "WR ", 0
rtc_text: .byte "RTC ", 0
hr_text:  .byte "HR ", 0
done_text: .byte 13, "DONE", 13, 0
new_text: .byte "ZUVO WROTE THIS SECTOR OK", 0
