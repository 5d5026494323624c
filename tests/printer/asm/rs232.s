; The userport RS232 lines driven by hand, as a terminal program would.
; SYS 49152 drops DTR (PB2) and sends "HELLO" on the transmit line (PA2) at 300 baud, one bit
; per underflow of CIA2's timer A (3284 cycles). SYS 49155 sets CIA2's serial port to input,
; takes FLAG and serial-register interrupts on the NMI and, for each of four received bytes,
; stores timer B's value at the FLAG edge and at the byte's arrival. Both set `done` at the end.

pra     = $dd00
prb     = $dd01
ddrb    = $dd03
tal     = $dd04
tah     = $dd05
tbl     = $dd06
tbh     = $dd07
sdr     = $dd0c
icr     = $dd0d
cra     = $dd0e
crb     = $dd0f
nminv   = $0318
vic_ctrl = $d011

PA_TXD  = $04
PB_DTR  = $04
PB_RTS  = $02
BIT_LEN = 3284

shift   = $fb
tb_lo   = $fc
tb_hi   = $fd

        .segment "LOADADDR"
        .word $c000
        .segment "CODE"
        .org $c000
        jmp send
        jmp receive

        .res $c010 - *
done:   .byte 0             ; $c010
count:  .byte 0             ; $c011
        .res $c020 - *
bytes:  .res 4              ; $c020
flag_lo: .res 4             ; $c024
flag_hi: .res 4             ; $c028
sdr_lo: .res 4              ; $c02c
sdr_hi: .res 4              ; $c030

msg:    .byte "HELLO", 0

send:   sei
        lda #0
        sta done
        lda pra
        ora #PA_TXD         ; the line idles high
        sta pra
        lda #PB_RTS         ; DTR low: the interface opens the host line
        sta prb
        lda #PB_DTR | PB_RTS
        sta ddrb
        lda #<(BIT_LEN - 1)
        sta tal
        lda #>(BIT_LEN - 1)
        sta tah
        lda #$7f
        sta icr
        lda #$11            ; continuous, loaded, started
        sta cra
        ldy #0
@byte:  lda msg,y
        beq @end
        sta shift
        jsr wait_ta         ; start bit
        lda pra
        and #<~PA_TXD
        sta pra
        ldx #8
@bit:   jsr wait_ta
        lsr shift
        lda pra
        and #<~PA_TXD
        bcc @low
        ora #PA_TXD
@low:   sta pra
        dex
        bne @bit
        jsr wait_ta         ; stop bit
        lda pra
        ora #PA_TXD
        sta pra
        iny
        bne @byte
@end:   jsr wait_ta         ; the last stop bit's full length
        lda #0
        sta cra
        lda #1
        sta done
        cli
        rts

wait_ta:
        lda icr
        and #$01
        beq wait_ta
        rts

receive:
        sei
        lda #0
        sta done
        sta count
        lda vic_ctrl        ; screen off: no bad lines to hold the NMI back
        and #$ef
        sta vic_ctrl
        lda #<nmi
        sta nminv
        lda #>nmi
        sta nminv + 1
        lda #$7f
        sta icr
        lda #$ff
        sta tbl
        sta tbh
        lda #$11            ; timer B counts every cycle from $ffff
        sta crb
        lda #0              ; serial port input
        sta cra
        lda icr
        lda #$98            ; FLAG and serial port interrupts
        sta icr
        lda #PB_DTR | PB_RTS ; DTR up and down again: the interface polls the host
        sta prb
        sta ddrb
        lda #PB_RTS
        sta prb
@wait:  lda count
        cmp #4
        bne @wait
        lda #$7f
        sta icr
        lda #$47
        sta nminv
        lda #$fe
        sta nminv + 1
        lda vic_ctrl
        ora #$10
        sta vic_ctrl
        lda #1
        sta done
        cli
        rts

; Entered from the Kernal's NMI entry (SEI, JMP ($0318)), the same number of cycles after every
; NMI; timer B is read first so both kinds of interrupt read it at the same point.
nmi:    pha
        txa
        pha
        tya
        pha
        ldx tbh
        lda tbl
        ldy tbh
        sta tb_lo
        cmp #$80            ; low byte just wrapped: the second high byte goes with it
        bcc @hi1
        tya
        tax
@hi1:   stx tb_hi
        ldx count
        lda icr
        tay
        and #$10
        beq @nof
        lda tb_lo
        sta flag_lo,x
        lda tb_hi
        sta flag_hi,x
@nof:   tya
        and #$08
        beq @out
        lda sdr
        sta bytes,x
        lda tb_lo
        sta sdr_lo,x
        lda tb_hi
        sta sdr_hi,x
        inc count
@out:   pla
        tay
        pla
        tax
        pla
        rti
