; Runs the Professional DOS stand-in's routine at $6000 of the 1571 with M-E, then brings drive
; RAM $0300-$0307 back with M-R and compares it with the bytes the address latch selects.
        .segment "CODE"
        .word $0801
        .word basend
        .word 10
        .byte $9e, "2061", 0
basend: .word 0

CHROUT  = $ffd2
CHRIN   = $ffcf
SETLFS  = $ffba
SETNAM  = $ffbd
OPEN    = $ffc0
CLOSE   = $ffc3
CHKIN   = $ffc6
CHKOUT  = $ffc9
CLRCHN  = $ffcc
errors  = $fe

start:  lda #15
        ldx #8
        ldy #15
        jsr SETLFS
        lda #0
        jsr SETNAM
        jsr OPEN
        ldx #0
        jsr command             ; M-E $6000
        ldx #me_len
        jsr command             ; M-R $0300, 8 bytes
        ldx #15
        jsr CHKIN
        lda #0
        sta errors
        ldy #0
read:   jsr CHRIN
        cmp expected,y
        beq same
        inc errors
same:   iny
        cpy #8
        bne read
        jsr CLRCHN
        lda #15
        jsr CLOSE
        ldx #0
        lda errors
        beq print
        ldx #badtext - oktext
print:  lda oktext,x
        beq done
        jsr CHROUT
        inx
        bne print
done:   rts

; Sends the command at cmds + X (length first) on channel 15.
command:
        txa
        pha
        ldx #15
        jsr CHKOUT
        pla
        tax
        ldy cmds,x
cmd:    inx
        lda cmds,x
        jsr CHROUT
        dey
        bne cmd
        jmp CLRCHN

cmds:   .byte 5, "M-E", $00, $60
me_len = * - cmds
        .byte 6, "M-R", $00, $03, 8
expected:
        .byte $53, $78, $de, $26, $f6, $e8, $71, $67
oktext: .byte "ZUVO PROFDOS OK", 13, 0
badtext:
        .byte "ZUVO PROFDOS BAD", 13, 0
