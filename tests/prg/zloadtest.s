; "ZLOADTEST": 33 blocks on disk.
NBYTES  = 8200
        .include "zload.inc"
