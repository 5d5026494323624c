; Bank 0 of the bank-switched cartridge checks. A CBM80 start sets up the Kernal and copies the
; selector to $C000, which runs the steps of its table (patched in per cartridge type) with the
; cartridge's banks switched under it. Before the first step and after each it prints the bytes
; at $8010, $A010 and the step's probe in hex, then "DONE". Every 8 KiB bank holds its number at
; $10; RAM under ROML holds $EE at $8010 and $E9 at $9F10.
;
; A step is six bytes: kind (0 nothing, 1 store, 2 read, $FF end of the table), address (low,
; high), value, probe address (low, high). $A010 is read before $8010 and the probe last, so a
; cartridge that switches ROMH on ROML reads shows the bank the step left.
.include "kernal.inc"

.import __SELECTOR_LOAD__, __SELECTOR_RUN__

BLNSW = $cc
PTR   = $fb

.segment "CODE"
base:   .word cold
        .word cold
        .byte $c3, $c2, $cd, $38, $30   ; "CBM80"
        .res $10 - 9, $ea
        .byte $00                       ; bank 0
        .res $20 - $11, $ea
cold:
        kernal_start
        lda #1
        sta BLNSW                       ; no cursor in the screen text
        lda #$ee
        sta $8010                       ; RAM under ROML
        lda #$e9
        sta $9f10
        ldx #0
@copy:  lda __SELECTOR_LOAD__,x
        sta __SELECTOR_RUN__,x
        lda __SELECTOR_LOAD__ + $100,x
        sta __SELECTOR_RUN__ + $100,x
        inx
        bne @copy
        jmp __SELECTOR_RUN__
        .res $200 - (* - base), $00     ; the selector at $8200

.segment "SELECTOR"
run:    lda #<steps
        sta PTR
        lda #>steps
        sta PTR + 1
next:  ldy #0
        lda (PTR),y
        cmp #$ff
        beq finish
        tax
        ldy #1
        lda (PTR),y
        sta store + 1
        sta load + 1
        iny
        lda (PTR),y
        sta store + 2
        sta load + 2
        iny
        lda (PTR),y
        cpx #1
        bne isread
store:  sta $ffff
        jmp show
isread:  cpx #2
        bne show
load:   lda $ffff
show:  ldy #4
        lda (PTR),y
        sta probe + 1
        iny
        lda (PTR),y
        sta probe + 2
        lda $a010
        sta high
        lda $8010
        sta low
probe:  lda $ffff
        sta third
        lda low
        jsr hex
        lda high
        jsr hex
        lda third
        jsr hex
        lda #13
        jsr CHROUT
        clc
        lda PTR
        adc #6
        sta PTR
        bcc next
        inc PTR + 1
        bne next
finish:  ldy #0
print: lda done,y
        beq wait
        jsr CHROUT
        iny
        bne print
wait:  jmp wait

; The byte in hex and a space.
hex:    pha
        lsr
        lsr
        lsr
        lsr
        jsr digit
        pla
        and #$0f
        jsr digit
        lda #' '
        jmp CHROUT
digit:  tax
        lda digits,x
        jmp CHROUT

digits: .byte "0123456789ABCDEF"

low:    .byte 0
high:   .byte 0
third:  .byte 0
done:   .byte "DONE", 13, 0

; At $C100 ($8300 in the image): filled in by the script.
        .res $100 - (* - run), $00
steps:  .byte $ff
