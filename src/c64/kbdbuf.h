#ifndef ZUVO_C64_KBDBUF_H
#define ZUVO_C64_KBDBUF_H

// Text typed by writing it into the Kernal's keyboard queue, one queue-full at a time.

#include "frame/types.h"

#define KBDBUF_QUEUE_SIZE 16384

void kbdbuf_init(int location, int plocation, int size, CLOCK mincycles);
void kbdbuf_shutdown(void);
int kbdbuf_cmdline_options_init(void);
int kbdbuf_feed(const char *text);
int kbdbuf_feed_string(const char *text);
void kbdbuf_flush(void);
int kbdbuf_is_empty(void);

// Decodes "\\hh" escapes as the "-keybuf" option does; the result is a new heap string.
char *kbdbuf_decode(const char *text);

#endif
