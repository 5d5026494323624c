; A test DOS for the 8050 (given as the 1001/8050/8250 ROM, 16 KB at $C000). It runs the start-up
; handshake with the floppy controller, reads track 39 sector 0 with a seek and a read job, and
; then serves unit 8 on the IEEE-488 bus: on TALK it reads the sector again and sends its 256
; bytes, EOI on the last; on LISTEN it takes 256 bytes and writes them to track 1 sector 1.
; Zero page $00-$0F holds its state; the last job results are kept at $10 (read) and $11 (write).

        .include "jobcode.inc"

mode    = $00           ; 0 idle, 1 addressed to listen, 2 addressed to talk
count   = $01
byte    = $02
readres = $10
writeres = $11

IDLE    = NRFD_OUT | EOI_OUT | DAV_OUT
LISTENING = NDAC_OUT | NRFD_OUT | EOI_OUT | DAV_OUT

        .segment "CODE"
reset:  sei
        cld
        ldx #$ff
        txs
        lda #$00
        sta RIOT1_DDRA
        lda #$ff
        sta RIOT1_PB
        sta RIOT1_DDRB
        lda #IDLE
        sta RIOT2_PA
        lda #$1f
        sta RIOT2_DDRA
        lda #$38
        sta RIOT2_DDRB
        lda #$00
        sta mode

        ; the controller: 2, answered with 0; 1, answered with 0; then 3 when it runs
        lda #2
        jsr wait_hs
        lda #0
        sta HANDSHAKE
        lda #1
        jsr wait_hs
        lda #0
        sta HANDSHAKE
        lda #3
        jsr wait_hs

        lda #JOB_SEEK
        sta JOB0
        jsr wait_job0
        jsr read_sector

main:   lda RIOT2_PA
        and #ATN_IN
        beq main
        jsr attention
        lda mode
        cmp #1
        beq do_listen
        cmp #2
        bne main
        jsr read_sector
        jsr talk
        jmp main
do_listen:
        jsr listen
        jmp main

wait_hs:
        cmp HANDSHAKE
        bne wait_hs
        rts

wait_job0:
        lda JOB0
        bmi wait_job0
        rts

; T39 S0 into buffer 0, with the ID the seek found
read_sector:
        lda #39
        sta HDR0 + 2
        lda #0
        sta HDR0 + 3
        lda #JOB_READ
        sta JOB0
        jsr wait_job0
        sta readres
        rts

; Command bytes under ATN, until ATN goes away
attention:
        lda #LISTENING | ATNA
        sta RIOT2_PA
@next:  lda RIOT2_PA
        bpl @done               ; ATN released
        and #DAV_IN
        bne @next
        lda RIOT1_PA
        eor #$ff
        sta byte
        lda #EOI_OUT | DAV_OUT | ATNA    ; hold NRFD, let NDAC go
        sta RIOT2_PA
@dav:   lda RIOT2_PA
        and #DAV_IN
        beq @dav
        lda #LISTENING | ATNA
        sta RIOT2_PA
        lda byte
        cmp #$28
        beq @listen
        cmp #$48
        beq @talk
        and #$e0
        cmp #$20
        beq @other              ; LISTEN/UNLISTEN of another unit or all
        cmp #$40
        beq @other
        jmp @next
@listen:
        lda #1
        sta mode
        jmp @next
@talk:  lda #2
        sta mode
        jmp @next
@other: lda #0
        sta mode
        jmp @next
@done:  lda mode
        cmp #1
        beq @l
        lda #IDLE
        sta RIOT2_PA
        rts
@l:     lda #LISTENING
        sta RIOT2_PA
        rts

; 256 bytes of buffer 0, EOI on the last; ATN ends it early
talk:   ldy #0
@byte:  lda BUF0,y
        eor #$ff
        sta RIOT1_PB
        ldx #IDLE
        cpy #$ff
        bne @ready
        ldx #IDLE & ~EOI_OUT
@ready: lda RIOT2_PA
        bmi @abort
        lda RIOT2_PB
        and #NRFD_IN
        beq @ready
        txa
        and #<~DAV_OUT
        sta RIOT2_PA
@taken: lda RIOT2_PA
        bmi @abort
        lda RIOT2_PB
        and #NDAC_IN
        beq @taken
        lda #IDLE
        sta RIOT2_PA
        iny
        bne @byte
@abort: lda #IDLE
        sta RIOT2_PA
        lda #$ff
        sta RIOT1_PB
        lda #0
        sta mode
        rts

; 256 bytes into buffer 1, then a write job for T1 S1; ATN ends it early
listen: ldy #0
@next:  lda RIOT2_PA
        bmi @abort
        and #DAV_IN
        bne @next
        lda RIOT1_PA
        eor #$ff
        sta BUF1,y
        lda #EOI_OUT | DAV_OUT
        sta RIOT2_PA
@dav:   lda RIOT2_PA
        and #DAV_IN
        beq @dav
        lda #LISTENING
        sta RIOT2_PA
        iny
        bne @next
        lda HDR0
        sta HDR1
        lda HDR0 + 1
        sta HDR1 + 1
        lda #1
        sta HDR1 + 2
        sta HDR1 + 3
        lda #JOB_WRITE
        sta JOB0 + 1
@wait:  lda JOB0 + 1
        bmi @wait
        sta writeres
@abort: lda #0
        sta mode
        rts

nmi:
irq:    rti

        .segment "VECTORS"
        .word nmi, reset, irq
