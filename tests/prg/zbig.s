; "ZBIG": 150 blocks on disk, for load-speed measurements.
NBYTES  = 37900
        .include "zload.inc"
