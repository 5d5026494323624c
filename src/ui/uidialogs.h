#ifndef ZUVO_UI_UIDIALOGS_H
#define ZUVO_UI_UIDIALOGS_H

// The dialogs of the text interface: line editor, text and number input, message box and the
// file requester. Texts they return are new; the caller frees them.

// Edits a line from cell (x, y); null when cancelled or when previous came back unchanged.
char *sdl_ui_readline(const char *previous, int x, int y);
char *sdl_ui_text_input_dialog(const char *title, const char *previous);
// current when left with cancel or exit.
int sdl_ui_slider_input_dialog(const char *title, int current, int minimum, int maximum);

// Buttons of a message box.
enum {
    MESSAGE_OK = 0,
    MESSAGE_YESNO = 1,
    MESSAGE_CPUJAM = 2
};
int message_box(const char *title, const char *message, int type);

// Modes: choose an existing file, name a file to save, choose a directory.
enum {
    FILEREQ_MODE_CHOOSE_FILE = 0,
    FILEREQ_MODE_SAVE_FILE = 1,
    FILEREQ_MODE_CHOOSE_DIR = 2
};
char *sdl_ui_file_selection_dialog(const char *title, int mode);
void sdl_ui_file_selection_dialog_shutdown(void);

#endif
