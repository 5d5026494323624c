#ifndef ZUVO_UI_UIMON_H
#define ZUVO_UI_UIMON_H

// The monitor's console on the text grid: output scrolls up from the bottom row, input is read
// on the bottom row. The interface is open while the console is.

typedef struct monitor_console_s {
    int console_xres;
    int console_yres;
    int console_can_stay_open;   // 0: the monitor closes the console when it leaves
    int console_cannot_output;   // always 0
} monitor_console_t;

monitor_console_t *uimon_window_open(void);
monitor_console_t *uimon_window_resume(void);
void uimon_window_close(void);
void uimon_window_suspend(void);
int uimon_out(const char *buffer);
// A new text, "x" when the input was cancelled; the caller frees it.
char *uimon_get_in(char **number, const char *prompt);
void uimon_notify_change(void);
void uimon_set_interface(void *monitor_interface, int count);

#endif
