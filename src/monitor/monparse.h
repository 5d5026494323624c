#ifndef ZUVO_MONITOR_MONPARSE_H
#define ZUVO_MONITOR_MONPARSE_H

// The command language: a scanner with context states and a parser that runs each command as
// soon as it is complete. parse_and_execute_line is declared in monitor.h.

#include <string>

#include "monitor/monitor.h"

// Guess tokens: digit runs whose radix the default radix decides.
enum { GUESS_BINARY = 1, GUESS_OCTAL = 2, GUESS_DECIMAL = 3 };
int mon_resolve_guess_number(int guess, const char *text);

// The parser's trace of tokens and commands to the standard error (command yydebug).
extern int yydebug;

// Enters assembly mode at the address (memspace 0: the default one).
void mon_start_assemble_mode(MON_ADDR addr);

// The free word of a label assignment with a dot in front; the word is freed.
char *mon_prepend_dot_to_name(char *name);

#endif
