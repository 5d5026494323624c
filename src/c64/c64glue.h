#ifndef ZUVO_C64_C64GLUE_H
#define ZUVO_C64_C64GLUE_H

// The glue logic between CIA2 and the VIC bank, as the CIA2 glue reaches it.

void c64_glue_set_vbank(int vbank, int ddr_changed);
void c64_glue_undump(int vbank);
void c64_glue_reset(void);

#endif
