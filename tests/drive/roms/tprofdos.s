; A stand-in for a Professional DOS ROM: 8 KB for $6000-$7FFF of a 1570/1571. At $6000 a routine
; reads eight bytes through the $7000 and $7800 windows (each read sets the address latch the
; next one uses) into drive RAM $0300-$0307; the upper 4 KB hold byte i = <(i * 7 + (i / 256) * 3)
; for ROM offset i.
        .segment "CODE"
start:
        lda $7005
        sta $0300
        lda $7123
        sta $0301
        lda $78a0
        sta $0302
        lda $7ff3
        sta $0303
        lda $7456
        sta $0304
        lda $7800
        sta $0305
        lda $7a5c
        sta $0306
        lda $7001
        sta $0307
        rts
        .res $1000 - (* - start), $ff
        .repeat $1000, I
        .byte <((I + $1000) * 7 + ((I + $1000) / 256) * 3)
        .endrep
