#ifndef ZUVO_UI_MENU_HELP_H
#define ZUVO_UI_MENU_HELP_H

// The pager the help texts are shown in: one screen of lines at a time, moved with the menu keys
// until select, cancel or exit.
void menu_help_show_text(const char *text);

#endif
