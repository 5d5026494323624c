; A test DOS for the 2031 (16 KB at $C000): unit 8 on the IEEE-488 bus through its VIA1. What it
; is sent as listener (up to 128 bytes) it sends back as talker, EOI on the last byte.

VIA1_PB   = $1800
VIA1_PA   = $1801
VIA1_DDRB = $1802
VIA1_DDRA = $1803

; Port B
ATNA      = $01         ; ATN acknowledge
NRFD      = $02         ; listener: 0 holds NRFD; talker: 0 while NRFD is pulled
NDAC      = $04         ; listener: 0 holds NDAC; talker: 0 while NDAC is pulled
EOI       = $08         ; talker: 0 = EOI
TALK      = $10         ; 1 = talk mode
DAV       = $40         ; talker: 0 = data valid; listener: 0 while DAV is pulled
ATN_IN    = $80         ; 1 while ATN is pulled

mode    = $00           ; 0 idle, 1 listen, 2 talk
count   = $01
byte    = $02
buffer  = $0200

; Listen mode: ATNA, NRFD, NDAC and TALK are outputs
LISTEN_DDR = ATNA | NRFD | NDAC | TALK
; Talk mode: ATNA, EOI, TALK and DAV
TALK_DDR = ATNA | EOI | TALK | DAV

        .segment "CODE"
reset:  sei
        cld
        ldx #$ff
        txs
        lda #0
        sta mode
        sta count
        sta VIA1_DDRA
        jsr idle

main:   lda VIA1_PB
        bpl main
        jsr attention
        lda mode
        cmp #1
        beq @l
        cmp #2
        bne main
        jsr talk
        jmp main
@l:     jsr listen
        jmp main

; Listener lines released, not talking
idle:   lda #NRFD | NDAC
        sta VIA1_PB
        lda #LISTEN_DDR
        sta VIA1_DDRB
        rts

attention:
        lda #LISTEN_DDR
        sta VIA1_DDRB
        lda #ATNA | NRFD        ; ready, NDAC held
        sta VIA1_PB
@next:  lda VIA1_PB
        bpl @done
        and #DAV
        bne @next
        lda VIA1_PA
        eor #$ff
        sta byte
        lda #ATNA | NDAC        ; NRFD held, NDAC let go
        sta VIA1_PB
@dav:   lda VIA1_PB
        and #DAV
        beq @dav
        lda #ATNA | NRFD
        sta VIA1_PB
        lda byte
        cmp #$28
        beq @listen
        cmp #$48
        beq @talk
        and #$e0
        cmp #$20
        beq @other
        cmp #$40
        beq @other
        jmp @next
@listen:
        lda #1
        sta mode
        lda #0
        sta count
        jmp @next
@talk:  lda #2
        sta mode
        jmp @next
@other: lda #0
        sta mode
        jmp @next
@done:  lda mode
        cmp #1
        bne @i
        lda #NRFD               ; listening: ready, NDAC held
        sta VIA1_PB
        rts
@i:     jmp idle

listen:
@next:  lda VIA1_PB
        bmi @end
        and #DAV
        bne @next
        lda VIA1_PA
        eor #$ff
        ldx count
        sta buffer,x
        cpx #$80
        bcs @full
        inc count
@full:  lda #NDAC
        sta VIA1_PB
@dav:   lda VIA1_PB
        and #DAV
        beq @dav
        lda #NRFD
        sta VIA1_PB
        jmp @next
@end:   rts

talk:   lda #$ff
        sta VIA1_DDRA
        lda #TALK | EOI | DAV
        sta VIA1_PB
        lda #TALK_DDR
        sta VIA1_DDRB
        ldx #0
        cpx count
        beq @out
@byte:  lda buffer,x
        eor #$ff
        sta VIA1_PA
        ldy #TALK | EOI | DAV
        inx
        cpx count
        bne @ready
        ldy #TALK | DAV
@ready: lda VIA1_PB
        bmi @out
        and #NRFD
        beq @ready
        tya
        and #<~DAV
        sta VIA1_PB
@taken: lda VIA1_PB
        bmi @out
        and #NDAC
        beq @taken
        sty VIA1_PB
        lda #TALK | EOI | DAV
        sta VIA1_PB
        cpx count
        bne @byte
@out:   lda #TALK | EOI | DAV
        sta VIA1_PB
        lda #$ff
        sta VIA1_PA
        lda #0
        sta VIA1_DDRA
        sta mode
        jmp idle

nmi:
irq:    rti

        .segment "VECTORS"
        .word nmi, reset, irq
