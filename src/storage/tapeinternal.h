#ifndef ZUVO_STORAGE_TAPEINTERNAL_H
#define ZUVO_STORAGE_TAPEINTERNAL_H

// Shared inside the tape layer: its log.

#include "frame/log.h"

log_t tape_log(void);

#endif
