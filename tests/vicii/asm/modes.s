; One video mode over fixed memory contents, started with SYS 49152 after POKE 2,mode (0-7) and
; POKE 3,variant: 0 draws 40 columns, 25 rows, fine scroll 0 and 3; 1 draws 38 columns, 24 rows,
; fine scroll 3 and 5. Stops in the loop at $C003 once two whole frames show the mode.
;
; Contents (i counts from the first byte): bitmap and character set $2000 + i = (7i + 13(i >> 8))
; AND $FF; screen $0400 + i = (3i + (i >> 5)) AND $FF; colour RAM $D800 + i = (5i + (i >> 3))
; AND 15. Colours: border 14, $D021-$D024 = 6, 2, 5, 7.

mode    = $02
variant = $03
ptr     = $fb

        .segment "LOADADDR"
        .word $c000
        .segment "CODE"
        jmp start
stop:   jmp stop            ; $C003

start:  sei
        lda #$7f
        sta $dc0d
        lda $dc0d

        ; $2000-$3FFF: (7i + 13(i >> 8)) AND $FF, i = 0..$1FFF
        lda #$00
        sta ptr
        lda #$20
        sta ptr + 1
        ldx #0              ; i >> 8
@page:  txa                 ; A = 13 x (i >> 8), the row's start
        asl
        asl
        asl
        sta $fd
        txa
        asl
        asl
        clc
        adc $fd
        sta $fd
        txa
        clc
        adc $fd             ; 8 + 4 + 1 = 13
        ldy #0
@byte:  sta (ptr),y
        clc
        adc #7
        iny
        bne @byte
        inc ptr + 1
        inx
        cpx #$20
        bne @page

        ; Screen and colour RAM, i = 0..999
        lda #$00
        sta ptr
        lda #$04
        sta ptr + 1
        lda #$00
        sta $f8             ; i low
        sta $f9             ; i high
@cell:  lda $f8             ; (i >> 5) = (high << 3) | (low >> 5)
        lsr
        lsr
        lsr
        lsr
        lsr
        sta $fd
        lda $f9
        asl
        asl
        asl
        ora $fd
        sta $fd
        lda $f8             ; 3i + (i >> 5)
        asl
        clc
        adc $f8
        clc
        adc $fd
        ldy #0
        sta (ptr),y
        lda $f8             ; (i >> 3) = (high << 5) | (low >> 3)
        lsr
        lsr
        lsr
        sta $fd
        lda $f9
        asl
        asl
        asl
        asl
        asl
        ora $fd
        sta $fd
        lda $f8             ; 5i + (i >> 3)
        asl
        asl
        clc
        adc $f8
        clc
        adc $fd
        and #$0f
        pha
        lda ptr + 1         ; colour RAM lies $D400 above the screen
        clc
        adc #$d4
        sta ptr + 1
        pla
        sta (ptr),y
        lda ptr + 1
        sec
        sbc #$d4
        sta ptr + 1
        inc ptr
        bne :+
        inc ptr + 1
:       inc $f8
        bne :+
        inc $f9
:       lda $f9
        cmp #>1000
        bne @cell
        lda $f8
        cmp #<1000
        bne @cell

        lda #14
        sta $d020
        lda #6
        sta $d021
        lda #2
        sta $d022
        lda #5
        sta $d023
        lda #7
        sta $d024
        lda #$18            ; screen $0400, bitmap and characters $2000
        sta $d018

        ; $D011: ECM (mode bit 2), BMM (mode bit 1), display on, rows and fine scroll by variant
        lda mode
        and #$06
        asl
        asl
        asl
        asl
        ora #$1b
        ldx variant
        beq :+
        and #$f0
        ora #$15            ; 24 rows, fine scroll 5
:       sta $d011
        ; $D016: MCM (mode bit 0), columns and fine scroll by variant
        lda mode
        and #$01
        asl
        asl
        asl
        asl
        ora #$08
        ldx variant
        beq :+
        and #$f0
        ora #$03            ; 38 columns, fine scroll 3
:       sta $d016

        ldx #3              ; two whole frames after the stores
@frame: bit $d011
        bpl @frame
@top:   bit $d011
        bmi @top
        dex
        bne @frame
        jmp stop
