; The EasyFlash benchmark's boot: from ROMH bank 0 in ultimax mode a stub in RAM selects 8K mode
; and starts the ROML image's cold start (bench8k.s in ROML bank 0).
STUB = $0340

.segment "CODE"
        .org $e000
reset:  sei
        ldx #$ff
        txs
        ldx #stub_end - stub - 1
@copy:  lda stub,x
        sta STUB,x
        dex
        bpl @copy
        jmp STUB
stub:   lda #$06
        sta $de02
        jmp ($8000)
stub_end:
irq:    rti
        .res $fffa - *, $ff
        .word irq, reset, irq
