#ifndef ZUVO_FRAME_CONSOLE_H
#define ZUVO_FRAME_CONSOLE_H

// Console output does not exist in this system: every call succeeds and prints nothing.
typedef struct console_s console_t;

int console_init(void);
int console_out(console_t *console, const char *format, ...) __attribute__((format(printf, 2, 3)));
int console_close_all(void);

#endif
