; An MMC Replay BIOS for the flash tests, run from banks 56-63 in BIOS mode. When bank 60 is blank
; at SLOT it programs TEXT there from RAM in cartridge mode (ultimax hides the Kernal and $1000 up),
; each byte after the unlock cycles at chip $5555 (bank 2) and $2AAA (bank 1), and polls until the
; byte reads back. Then it prints what bank 60 holds at SLOT and "MMCR FLASH DONE". A flash that
; already holds the text is only read, so a second run changes nothing.
.include "kernal.inc"

SLOT     = $9f00                ; offset $1F00: past the code, erased in every bank
BANK     = 60
RAMCODE  = $0c00
buf      = $0b00
ptr      = $fb                  ; 2 bytes

.segment "CODE"
        .word cold
        .word cold
        .byte $c3, $c2, $cd, $38, $30   ; "CBM80"
cold:
        kernal_start
        ldx #<t_marker
        ldy #>t_marker
        jsr print
        ldx #ram_end - ram_start
:       lda ram_image - 1,x
        sta RAMCODE - 1,x
        dex
        bne :-
        jsr read_slot
        lda buf
        cmp #$ff
        bne show
        ldx #<t_prog
        ldy #>t_prog
        jsr print
        sei
        jsr program
        cli
        bcc :+
        ldx #<t_fail
        ldy #>t_fail
        jsr print
:       jsr read_slot
show:
        ldx #<t_bank
        ldy #>t_bank
        jsr print
        ldx #<buf
        ldy #>buf
        jsr print
        ldx #<t_done
        ldy #>t_done
        jsr print
        jmp *

print:
        stx ptr
        sty ptr+1
        ldy #0
@loop:  lda (ptr),y
        beq @end
        jsr CHROUT
        iny
        bne @loop
@end:   rts

; $DE00 bank bits: B bits 0-1 in bits 3-4, B bit 2 in bit 7.
.define BBITS(b) (((b) & 4) << 5) | (((b) & 3) << 3)

ram_image:
.org RAMCODE
ram_start:
; BIOS mode, bank 60 at $8000 (the code goes on in the same place of its copy), then bank 56 again.
read_slot:
        lda #BBITS(BANK - 56)
        sta $de00
        ldx #0
:       lda SLOT,x
        sta buf,x
        inx
        cpx #text_end - text
        bne :-
        lda #0
        sta buf,x
        sta $de00
        rts

; Cartridge mode with the card registers open (E = 1), ultimax with flash bank H x 8 + B at $8000.
; Carry set when a byte did not read back.
program:
        lda #$40
        sta $df12
        lda #$00
        sta $de01
        lda #$01
        sta $df11
        ldy #0
@byte:  lda #0                  ; H = 0: chip $5555 is bank 2 at $9555, $2AAA bank 1 at $8AAA
        sta $df13
        lda #$03 | BBITS(2)
        sta $de00
        lda #$aa
        sta $9555
        lda #$03 | BBITS(1)
        sta $de00
        lda #$55
        sta $8aaa
        lda #$03 | BBITS(2)
        sta $de00
        lda #$a0
        sta $9555
        lda #BANK >> 3
        sta $df13
        lda #$03 | BBITS(BANK & 7)
        sta $de00
        lda text,y
        sta SLOT,y
        ldx #0
@poll:  lda SLOT,y
        cmp text,y
        beq @next
        dex
        bne @poll
        sec
        bcs @out
@next:  iny
        cpy #text_end - text
        bne @byte
        clc
@out:   lda #7                  ; back to BIOS mode, H as after reset, bank 56
        sta $df13
        lda #0
        sta $de00
        sta $df11
        rts
text:   .byte "ZUVO FLASH"
text_end:
ram_end:
.reloc

t_marker:  .byte "ZUVO MMCR FLASH", 13, 0
t_prog:    .byte "PROGRAMMING BANK 60", 13, 0
t_fail:    .byte "FLASH FAIL", 13, 0
t_bank:    .byte "BANK 60: ", 0
t_done:    .byte 13, "MMCR FLASH DONE", 13, 0
