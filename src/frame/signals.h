#ifndef ZUVO_FRAME_SIGNALS_H
#define ZUVO_FRAME_SIGNALS_H

// Host signal handling is left to the defaults on this host; these do nothing.
void signals_init(int do_core_dumps);
void signals_abort_set(void);
void signals_abort_unset(void);

#endif
