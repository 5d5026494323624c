; The Magic Formel benchmark: bank 0 of its ROM starts from the reset vector and loops at $E000
; (every fetch a cartridge read with its mapping check), reading ROM and writing the screen with
; the display on.
.segment "CODE"
cold:
        sei
        ldx #$ff
        txs
        lda #$1b                ; display on: bad lines as under BASIC
        sta $d011
        lda #$14
        sta $d018
        ldx #0
        jmp loop
.segment "LOOP"
loop:   lda $f800,x
        eor $fc00,x
        sta $0400,x
        inx
        jmp loop
.segment "VECTORS"
        .word cold, cold, cold
