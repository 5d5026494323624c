#ifndef ZUVO_MONITOR_MONHELP_H
#define ZUVO_MONITOR_MONHELP_H

// The help command: the grouped list of commands, or one command's syntax and description.

// name null: the list; else the word as typed (trailing blanks included).
void mon_command_print_help(const char *name);

#endif
