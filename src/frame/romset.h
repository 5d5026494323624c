#ifndef ZUVO_FRAME_ROMSET_H
#define ZUVO_FRAME_ROMSET_H

int romset_init(void);
int romset_resources_init(void);
void romset_resources_shutdown(void);

// The machine's own ROM-set start-up, defined by the machine.
void machine_romset_init(void);

#endif
