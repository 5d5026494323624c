; Capture: off until the first freeze; the NMI vector comes from the Kernal and the cartridge's
; ROM shows from the handler's first fetch in page $FE00 on. A read of $FFF7 leaves.
.define FREEZER_TAG "CAP"
FREEZER_KERNAL_NMI = 1
.macro COLD_EXIT
.endmacro
.macro FREEZE_EXIT
        lda $fff7
.endmacro
.include "freezer.inc"
.segment "CODE"
        FREEZER_BANK 0
