; A 4 KiB ROM for the IEEE-488 interface, started from BASIC (no CBM80):
;   SYS 32768  as controller, lists the directory of unit 8: LISTEN 8 and OPEN 0 ($F0) under ATN,
;              "$", UNLISTEN; TALK 8 and channel 0 ($60), read to EOI, UNTALK; then the lines as
;              LIST shows them.
;   SYS 32771  sends "ZUVO 2031 ECHO!!" to unit 8 channel 2 and prints what the same channel gives
;              back.
; The TPI's port A: bit 0 device role, bit 1 talk, bit 3 ATN, 4 DAV, 5 EOI, 6 NDAC, 7 NRFD, each
; line pulled by a 0; port B the data byte, inverted on the bus.
.include "kernal.inc"

TPI_PA   = $df00
TPI_PB   = $df01
TPI_DDPA = $df03
TPI_DDPB = $df04

ATN  = $08
DAV  = $10
EOI  = $20
NDAC = $40
NRFD = $80

; Port A as controller
T_ATN   = $f2               ; talking, ATN pulled
T_IDLE  = $fa               ; talking, ATN released
L_HOLD  = $38               ; listening, NRFD and NDAC pulled
L_READY = $b8               ; listening, ready for a byte: NDAC pulled
L_TAKEN = $78               ; listening, byte taken: NRFD pulled

LINPRT  = $bdcd             ; BASIC: prints A (high) X (low) as a number

ptr     = $fb               ; the bytes to send, then the receive pointer
src     = $fd
buffer  = $c000
BUFEND  = $cf               ; the buffer ends below this page
pa_base = $cf00             ; port A while talking: T_ATN or T_IDLE
pa_dav  = $cf01
idx     = $cf02
len     = $cf03
last    = $cf04
end_lo  = $cf05
end_hi  = $cf06

.segment "CODE"
        jmp listing
        jmp echo

; ---- the bus ---------------------------------------------------------------------------------

init:   lda #$ff
        sta TPI_DDPA
        sta TPI_DDPB
        sta TPI_PB
        lda #T_IDLE
        sta pa_base
        sta TPI_PA
        rts

; Sends A as talker, with EOI when the carry is set. Carry set on return: nobody listens.
send:   eor #$ff
        sta TPI_PB
        lda pa_base
        bcc @noeoi
        and #<~EOI
@noeoi: and #<~DAV
        sta pa_dav
        ldx #0
        ldy #0
@ready: lda TPI_PA              ; a listener holds NDAC and lets NRFD go when ready
        and #NDAC | NRFD
        cmp #NRFD
        beq @go
        dex
        bne @ready
        dey
        bne @ready
        sec
        rts
@go:    lda pa_dav
        sta TPI_PA
@taken: lda TPI_PA              ; taken when every listener let NDAC go
        and #NDAC
        beq @taken
        lda pa_base
        sta TPI_PA
        lda #$ff
        sta TPI_PB
        clc
        rts

; The len bytes at (ptr) under ATN; ATN stays pulled. Carry set: no device.
attn:   lda #T_ATN
        sta pa_base
        sta TPI_PA
        ldy #0
@next:  sty idx
        lda (ptr),y
        clc
        jsr send
        bcs @out
        ldy idx
        iny
        cpy len
        bne @next
        clc
@out:   rts

release:
        lda #T_IDLE
        sta pa_base
        sta TPI_PA
        rts

command:
        jsr attn
        jmp release

; TALK under ATN, then the turn-around: the listener lines held before ATN goes.
talk:   jsr attn
        bcs release
        lda #L_HOLD & <~ATN
        sta TPI_PA
        lda #L_HOLD
        sta TPI_PA
        clc
        rts

; The len bytes at (ptr), the last with EOI.
data:   ldy #0
@next:  sty idx
        lda (ptr),y
        iny
        cpy len                 ; carry set on the last byte
        jsr send
        bcs @out
        ldy idx
        iny
        cpy len
        bne @next
        clc
@out:   rts

; Bytes to EOI into the buffer; ptr ends after the last one.
receive:
        lda #<buffer
        sta ptr
        lda #>buffer
        sta ptr + 1
@byte:  lda #L_READY
        sta TPI_PA
@dav:   lda TPI_PA
        and #DAV
        bne @dav
        lda TPI_PB
        eor #$ff
        ldy #0
        sta (ptr),y
        lda TPI_PA
        sta last                ; EOI comes with the byte
        lda #L_TAKEN
        sta TPI_PA
@gone:  lda TPI_PA
        and #DAV
        beq @gone
        lda #L_HOLD
        sta TPI_PA
        inc ptr
        bne @more
        inc ptr + 1
        lda ptr + 1
        cmp #BUFEND
        beq @done
@more:  lda last
        and #EOI
        bne @byte
@done:  rts

; Sets ptr to X (low), Y (high) and len to A.
bytes:  stx ptr
        sty ptr + 1
        sta len
        rts

.macro  jcs target
        bcc :+
        jmp target
:
.endmacro

.macro  SEND how, what, count
        ldx #<what
        ldy #>what
        lda #count
        jsr bytes
        jsr how
.endmacro

; ---- the programs ----------------------------------------------------------------------------

listing:
        jsr init
        SEND command, cmd_open, 2
        jcs nodev
        SEND data, dollar, 1
        SEND command, cmd_unlisten, 1
        SEND talk, cmd_talk0, 2
        jcs nodev
        jsr receive
        jsr untalk
        jmp print_listing

echo:   jsr init
        SEND command, cmd_listen2, 2
        jcs nodev
        SEND data, echo_text, 16
        SEND command, cmd_unlisten, 1
        SEND talk, cmd_talk2, 2
        jcs nodev
        jsr receive
        jsr untalk
        lda #13
        jsr CHROUT
        lda #<buffer
        sta src
        lda #>buffer
        sta src + 1
@out:   lda src
        cmp ptr
        bne @char
        lda src + 1
        cmp ptr + 1
        beq @end
@char:  ldy #0
        lda (src),y
        jsr CHROUT
        inc src
        bne @out
        inc src + 1
        bne @out
@end:   lda #13
        jmp CHROUT

untalk: lda ptr                 ; keeps where the received bytes end
        sta end_lo
        lda ptr + 1
        sta end_hi
        SEND command, cmd_untalk, 1
        lda end_lo
        sta ptr
        lda end_hi
        sta ptr + 1
        rts

nodev:  jsr release
        ldy #0
@next:  lda msg_nodev,y
        beq @done
        jsr CHROUT
        iny
        bne @next
@done:  rts

; The listing as LIST shows it: after the load address, per line a link, the blocks and the text.
print_listing:
        lda #13
        jsr CHROUT
        lda #<(buffer + 2)
        sta src
        lda #>(buffer + 2)
        sta src + 1
@line:  lda src + 1             ; never past what came
        cmp end_hi
        bcc @in
        lda src
        cmp end_lo
        bcs @end
@in:    ldy #1
        lda (src),y             ; a link of 0 ends the listing
        beq @end
        ldy #2
        lda (src),y
        tax
        iny
        lda (src),y
        jsr LINPRT
        lda #' '
        jsr CHROUT
        ldy #4
@text:  lda (src),y
        beq @eol
        jsr CHROUT
        iny
        bne @text
@eol:   lda #13
        jsr CHROUT
        iny
        tya
        clc
        adc src
        sta src
        bcc @line
        inc src + 1
        bne @line
@end:   rts

cmd_open:     .byte $28, $f0
cmd_unlisten: .byte $3f
cmd_talk0:    .byte $48, $60
cmd_untalk:   .byte $5f
cmd_listen2:  .byte $28, $62
cmd_talk2:    .byte $48, $62
dollar:       .byte "$"
echo_text:    .byte "ZUVO 2031 ECHO!!"
msg_nodev:    .byte 13, "?DEVICE NOT PRESENT", 13, 0
