#ifndef ZUVO_C64_C64PARTS_H
#define ZUVO_C64_C64PARTS_H

// Parts of the C64 machine the assembly starts, resets and shuts down that live in their own
// modules: expansion-port lines, RAM expansions, glue logic, IEC,
// RS232 glue and the drive and printer fan-out.

#include "frame/types.h"

struct machine_context_s;

int machine_video_resources_init(void);
void machine_video_init(void);
int c64export_resources_init(void);
int plus60k_resources_init(void);
int plus60k_cmdline_options_init(void);
void plus60k_resources_shutdown(void);
void plus60k_init(void);
void plus60k_reset(void);
void plus60k_shutdown(void);
int plus256k_resources_init(void);
int plus256k_cmdline_options_init(void);
void plus256k_resources_shutdown(void);
void plus256k_init(void);
void plus256k_reset(void);
void plus256k_shutdown(void);
int c64_256k_resources_init(void);
int c64_256k_cmdline_options_init(void);
void c64_256k_resources_shutdown(void);
void c64_256k_init(void);
void c64_256k_reset(void);
void c64_256k_shutdown(void);
int c64_glue_resources_init(void);
int c64_glue_cmdline_options_init(void);
void c64_glue_init(void);
int c64_glue_snapshot_write_module(struct snapshot_s *s);
int c64_glue_snapshot_read_module(struct snapshot_s *s);
void c64iec_init(void);
void c64fastiec_init(void);
void c64_rsuser_init(void);
void machine_drive_stub(void);
void machine_printer_setup_context(struct machine_context_s *machine_ctx);

#endif
