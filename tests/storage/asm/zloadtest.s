; 10 PRINT"ZUVO LOAD OK" as a PRG: load address, then the tokenised BASIC line.
        .segment "CODE"
        .word $0801
line10: .word next
        .word 10
        .byte $99, $22, "ZUVO LOAD OK", $22, 0
next:   .word 0
