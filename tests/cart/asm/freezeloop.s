; A program to freeze: at $C000 interrupts off, then NOPs and one JMP, so nearly every press of
; the button lands before a two-cycle instruction.
.segment "CODE"
        .word $c000
        .org $c000
        sei
loop:
        .repeat 200
        nop
        .endrepeat
        jmp loop
