; A 16 KiB ROM for the Magic Voice. At reset (chip 2 at $E000, chip 1 at $A000) it copies its
; driver to $C000 and hands over to the Kernal from there: CA high selects a mapping row without
; outputs, so the computer's own ROMs and RAM show and the cartridge behind stays hidden.
;   SYS 49152  speaks once: power up (4), condition 2 = 0 (7, 0), START (1), 50 voiced frames
;              (energy 31, pitch 20, every K 0) through the FIFO as DIR asks, then a stop code.
;   SYS 49155  speaks in a loop, each time waiting for the chip to stop.
;   SYS 49158  only polls DIR, for ever.
;   SYS 49161  shows the cartridge behind for one read: its $8004 goes to location 2.
; The TPI: port A bits 0-3 the FIFO nibble, bit 4 the strobe, bit 7 DIR; port B bits 0-3 the
; chip's nibble, bit 4 WR, bit 5 a mapping input; CR bits 5-4 drive CA.

TPI_PA   = $df80
TPI_PB   = $df81
TPI_DDPA = $df83
TPI_DDPB = $df84
TPI_CR   = $df86
TPI_AIR  = $df87

STROBE   = $10
WR       = $10
PB5      = $20
CA_HIGH  = $30
PLAYING  = $08              ; in the active-interrupt register's view

FRAMES   = 50

.import __DRIVER_LOAD__, __DRIVER_RUN__

.segment "CHIP1"
        .byte "ZUVO MAGIC VOICE CHIP 1"

.segment "CODE"
reset:  sei
        cld
        ldx #$ff
        txs
        ldx #0
copy:   lda __DRIVER_LOAD__,x
        sta __DRIVER_RUN__,x
        lda __DRIVER_LOAD__+$100,x
        sta __DRIVER_RUN__+$100,x
        inx
        bne copy
        jmp handover
nmi:    rti

.segment "DRIVER"
        jmp speak               ; 49152
        jmp speak_loop          ; 49155
        jmp only_wait           ; 49158
        jmp show_behind         ; 49161

; From RAM, since the next fetch already comes from the Kernal.
handover:
        lda #CA_HIGH
        sta TPI_CR
        jmp ($fffc)

speak_loop:
        jsr speak
@busy:  lda TPI_AIR
        and #PLAYING
        bne @busy
        jmp speak_loop

only_wait:
        bit TPI_PA
        jmp only_wait

show_behind:
        sei
        lda #$7f
        sta TPI_DDPB
        lda #PB5
        sta TPI_PB
        lda $8004
        ldx #0
        stx TPI_PB
        sta $02
        cli
        rts

speak:  lda #$1f
        sta TPI_DDPA
        lda #$7f
        sta TPI_DDPB
        lda #0
        sta acc
        sta nbits
        lda #4
        jsr command
        lda #7
        jsr command
        lda #0
        jsr command
        lda #1
        jsr command
        ldx #FRAMES
@frame: ldy #0
@bit:   lda frame_bits,y
        jsr put_bit
        iny
        cpy #frame_end - frame_bits
        bne @bit
        dex
        bne @frame
        ldy #0
@stop:  lda stop_bits,y
        jsr put_bit
        iny
        cpy #stop_end - stop_bits
        bne @stop
        rts

; A: the nibble, taken on WR's rising edge.
command:
        sta TPI_PB
        ora #WR
        sta TPI_PB
        rts

; A: bit 0 the next speech bit; every fourth goes out as a nibble, the first bit in bit 0.
put_bit:
        lsr a
        ror acc
        inc nbits
        lda nbits
        cmp #4
        bne @done
        lda #0
        sta nbits
        lda acc
        lsr a
        lsr a
        lsr a
        lsr a
        sta TPI_PA              ; the nibble, strobe clear
@dir:   bit TPI_PA
        bpl @dir
        lda #STROBE
        sta TPI_PA              ; pushes it
@done:  rts

acc:    .byte 0
nbits:  .byte 0

; Energy 31, pitch 20 (five bits each), K1-K10 all 0 (5+5+5+4+4+4+3+3+3+3 bits).
frame_bits:
        .byte 1, 1, 1, 1, 1
        .byte 0, 0, 1, 0, 1
        .res 39, 0
frame_end:
; Energy 0, then the stop bit.
stop_bits:
        .byte 0, 0, 0, 0, 0, 1
stop_end:

.assert frame_end - frame_bits = 49, error, "a voiced frame of table 0 is 49 bits"
.assert (FRAMES * 49 + 6) .mod 4 = 0, error, "the speech must end on a whole nibble"

.segment "VECTORS"
        .word nmi, reset, nmi
