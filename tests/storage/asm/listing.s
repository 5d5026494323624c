; A directory listing as a drive sends it: load address $0401, the header line, one file and
; the blocks-free line.
        .segment "CODE"
        .word $0401
        .word $0101, 0
        .byte $12, $22, "FAKE BUS DISK   ", $22, " FB 2A", 0
        .word $0101, 3
        .byte "   ", $22, "REAL FILE", $22, "        PRG  ", 0
        .word $0101, 661
        .byte "BLOCKS FREE.             ", 0
        .word 0
