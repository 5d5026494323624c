; An MMC Replay BIOS for the tests, run from banks 56-63 in BIOS mode: prints a marker, the card
; bits of $DF12, HELLO.TXT's first sector from the FAT16 card, then writes $55 to EEPROM byte $10
; over the $DF12 lines and prints what reads back from there. Ends with "MMCR DONE" and waits.
.include "kernal.inc"

MMC_DATA   = $df10
MMC_CTRL   = $df11
MMC_STATUS = $df12
CTRL_TRIGGER1 = $40             ; BIOS mode, card selected, trigger mode 1

; $DF12 in BIOS mode: EEPROM clock in bit 7, data in bit 5.
C0D0 = $00
C0D1 = $20
C1D0 = $80
C1D1 = $a0

FAT_ZP  = $02
fat_buf = $c000
src     = $30                   ; 2 bytes
count   = $32                   ; 2 bytes
tmp     = $34
bits    = $35

.segment "CODE"
        .word cold
        .word cold
        .byte $c3, $c2, $cd, $38, $30   ; "CBM80"
cold:
        kernal_start
        ldx #<t_marker
        ldy #>t_marker
        jsr print
        ldx #<t_status
        ldy #>t_status
        jsr print
        lda MMC_STATUS
        and #$18
        jsr print_hex
        jsr newline
        jsr card_init
        jsr fat_mount
        bcs no_file
        lda #<n_hello
        sta fat_name
        lda #>n_hello
        sta fat_name+1
        jsr fat_find
        bcs no_file
        jsr fat_first_sector
        jsr read_sector
        ldx #<t_file
        ldy #>t_file
        jsr print
        jsr print_file
        jmp eeprom
no_file:
        ldx #<t_nofile
        ldy #>t_nofile
        jsr print
eeprom:
        jsr ee_wake
        jsr ee_start
        lda #$a0
        jsr ee_write
        lda #$10
        jsr ee_write
        lda #$55
        jsr ee_write
        jsr ee_stop
        ; Reads begin at byte 0: the 17th byte is byte $10.
        jsr ee_start
        lda #$a1
        jsr ee_write
        ldx #17
:       jsr ee_read
        dex
        bne :-
        pha
        jsr ee_stop
        ldx #<t_eeprom
        ldy #>t_eeprom
        jsr print
        pla
        jsr print_hex
        jsr newline
        ldx #<t_done
        ldy #>t_done
        jsr print
        jmp *

; Sixteen clocks with data high wake the EEPROM's decoder.
ee_wake:
        lda #C0D1
        sta MMC_STATUS
        ldy #16
:       lda #C1D1
        sta MMC_STATUS
        lda #C0D1
        sta MMC_STATUS
        dey
        bne :-
        rts

ee_start:
        ldy #0
        beq ee_seq
ee_stop:
        ldy #5
ee_seq:
        lda #4
        sta bits
:       lda ee_lines,y
        sta MMC_STATUS
        iny
        dec bits
        bne :-
        rts

; A byte out, most significant bit first: data set, clock high, clock low.
ee_write:
        ldy #8
@bit:   asl a
        pha
        lda #0
        bcc :+
        lda #C0D1
:       sta MMC_STATUS
        ora #C1D0
        sta MMC_STATUS
        and #C0D1
        sta MMC_STATUS
        pla
        dey
        bne @bit
        rts

; A byte in, the bit taken while the clock is high, then the acknowledge (a clocked 0).
ee_read:
        ldy #8
@bit:   lda #C0D1
        sta MMC_STATUS
        lda #C1D1
        sta MMC_STATUS
        lda MMC_STATUS
        and #$20
        cmp #$20
        rol tmp
        lda #C0D1
        sta MMC_STATUS
        dey
        bne @bit
        lda #C0D0
        sta MMC_STATUS
        lda #C1D0
        sta MMC_STATUS
        lda #C0D0
        sta MMC_STATUS
        lda tmp
        rts

.include "fat16.inc"
.include "spicard.inc"

ee_lines:  .byte C0D1, C1D1, C1D0, C0D0, 0, C0D0, C1D0, C1D1, C0D1
n_hello:   .byte "HELLO   TXT"
t_marker:  .byte "ZUVO MMCR BIOS", 13, 0
t_status:  .byte "MMCR STATUS ", 0
t_file:    .byte "HELLO.TXT:", 13, 0
t_nofile:  .byte "NO HELLO.TXT", 13, 0
t_eeprom:  .byte "EEPROM 10: ", 0
t_done:    .byte "MMCR DONE", 13, 0
