#ifndef ZUVO_TESTS_SUPPORT_C64MACHINE_H
#define ZUVO_TESTS_SUPPORT_C64MACHINE_H

// The whole C64 without SDL for tests, the test tool and the benchmark: started the way the
// program starts in console mode, in warp, with the ROMs from one folder. One machine per
// process.

#include <cstdint>
#include <string>

// 0, or -1 with a message on stderr (missing ROMs, a failed start-up step, an option refused).
// argv holds the program's own options (argv[0] is the first of them): they are parsed after the
// factory values and the tool's settings (warp, no log, ROMs from roms_dir), and what they name
// to attach or autostart is attached, as the program does. With "-zsid" among them the machine
// starts in SID-player mode; -2 (no message) when the file they name is no tune
// (initcmdline_pending_autostart_name() names it).
int c64machine_start(const char *roms_dir, int argc = 0, char **argv = nullptr);
// The same with the front end's window and video output, as the program has them (for measuring
// the whole frame path; SDL's driver comes from the environment).
int c64machine_start_windowed(const char *roms_dir, int argc = 0, char **argv = nullptr);

// Runs until stop(data) is non-zero at an instruction boundary (1) or max_cycles more cycles have
// passed (0); a null stop only counts the cycles. The count is 64-bit: the machine's own clock is rebased once per frame.
int c64machine_run(uint64_t max_cycles, int (*stop)(void *data), void *data);
// Runs on until the frame in progress has been handed to frame pacing (at most two frames).
void c64machine_finish_frame(void);
// Emulated cycles since c64machine_start.
uint64_t c64machine_cycles(void);

// The 40x25 text screen where the Kernal shows it, screen codes decoded to ASCII.
std::string c64machine_screen_row(int row);
std::string c64machine_screen(void);
int c64machine_count_text(const std::string &text);

// Decodes "\r" and "\xHH" escapes (written literally) into PETSCII bytes; -1 on a bad escape.
int c64machine_decode_text(const char *in, std::string &out);

// Loads a PRG (two-byte load address first) into RAM; $0801 programs also set the BASIC
// pointers. -1 with a message on stderr.
int c64machine_load_prg(const char *path);

#endif
