; An MMC64 BIOS for the tests: prints $DF12, sets the card up (CMD0, then trigger mode 1), checks
; the boot sector's 55 AA and prints HELLO.TXT's first sector from the FAT16 card. When the card
; also holds NEW.TXT, that file's first sector is first written over HELLO.TXT's with CMD24.
; Ends with "MMC64 DONE" and waits.
.include "kernal.inc"

MMC_DATA   = $df10
MMC_CTRL   = $df11
MMC_STATUS = $df12
CTRL_TRIGGER1 = $40             ; ROM on, card selected, trigger mode 1

FAT_ZP  = $02
fat_buf = $c000
wr_buf  = $c200
src     = $30                   ; 2 bytes
count   = $32                   ; 2 bytes
tmp     = $34

.segment "CODE"
        .word cold
        .word cold
        .byte $c3, $c2, $cd, $38, $30   ; "CBM80"
cold:
        kernal_start
        ldx #<t_status
        ldy #>t_status
        jsr print
        lda MMC_STATUS
        jsr print_hex
        jsr newline
        jsr card_init
        jsr fat_mount
        bcc mounted
        ldx #<t_noboot
        ldy #>t_noboot
        jsr print
        jmp done
mounted:
        ldx #<t_boot
        ldy #>t_boot
        jsr print
        lda #<n_new
        sta fat_name
        lda #>n_new
        sta fat_name+1
        jsr fat_find
        bcs show
        jsr fat_first_sector
        jsr read_sector
        ldx #0
@copy:  lda fat_buf,x
        sta wr_buf,x
        lda fat_buf+256,x
        sta wr_buf+256,x
        inx
        bne @copy
        jsr find_hello
        bcs missing
        jsr fat_first_sector
        jsr write_sector
        ldx #<t_wrote
        ldy #>t_wrote
        bcc :+
        ldx #<t_wfail
        ldy #>t_wfail
:       jsr print
show:
        jsr find_hello
        bcs missing
        jsr fat_first_sector
        jsr read_sector
        jsr print_file
        jmp done
missing:
        ldx #<t_missing
        ldy #>t_missing
        jsr print
done:
        ldx #<t_done
        ldy #>t_done
        jsr print
        jmp *

find_hello:
        lda #<n_hello
        sta fat_name
        lda #>n_hello
        sta fat_name+1
        jmp fat_find

; CMD24 of wr_buf to sector fat_lba: the token, 512 bytes, two CRC bytes; $FF says done.
write_sector:
        ldx #$58
        jsr send_command
        lda #$fe
        sta MMC_DATA
        ldx #0
@lo:    lda wr_buf,x
        sta MMC_DATA
        inx
        bne @lo
@hi:    lda wr_buf+256,x
        sta MMC_DATA
        inx
        bne @hi
        lda #$ff
        sta MMC_DATA
        sta MMC_DATA
        lda MMC_DATA
        cmp #$ff
        beq :+
        sec
        rts
:       clc
        rts

.include "fat16.inc"
.include "spicard.inc"

n_hello:   .byte "HELLO   TXT"
n_new:     .byte "NEW     TXT"
t_status:  .byte "MMC64 STATUS ", 0
t_boot:    .byte "BOOT SECTOR 55 AA", 13, 0
t_noboot:  .byte "NO BOOT SECTOR", 13, 0
t_wrote:   .byte "WROTE HELLO.TXT", 13, 0
t_wfail:   .byte "WRITE FAILED", 13, 0
t_missing: .byte "NO HELLO.TXT", 13, 0
t_done:    .byte "MMC64 DONE", 13, 0
