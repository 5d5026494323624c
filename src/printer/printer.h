#ifndef ZUVO_PRINTER_PRINTER_H
#define ZUVO_PRINTER_PRINTER_H

// Printers in three layers: an interface takes the machine's bytes (serial units 4 and 5, the
// userport), the printer's selected driver interprets them as one printer model would, and its
// selected output writes what the driver produces to a text file or to picture pages.

#include "frame/types.h"

struct palette_s;

// 0 the serial printer at unit 4, 1 the one at unit 5, 2 the userport printer. Messages name a
// serial printer by its unit, the number plus 4.
typedef unsigned int printer_id_t;
enum { PRINTER_DEVICE_4 = 0, PRINTER_DEVICE_5 = 1, PRINTER_USERPORT = 2, PRINTER_COUNT = 3 };

// The page a driver describes to its output: dots per line, lines per page, resolution, and the
// colours of a dot (entry 0) and of the paper (entry 1) when the driver has them.
typedef struct output_parameter_s {
    unsigned int maxcol;
    unsigned int maxrow;
    unsigned int dpi_x;
    unsigned int dpi_y;
    struct palette_s *palette;
} output_parameter_t;

typedef struct driver_select_s {
    const char *name;
    int (*open)(printer_id_t prnr, unsigned int secondary);
    int (*close)(printer_id_t prnr, unsigned int secondary);
    int (*putc)(printer_id_t prnr, unsigned int secondary, BYTE b);
    int (*getc)(printer_id_t prnr, unsigned int secondary, BYTE *b);
    int (*flush)(printer_id_t prnr, unsigned int secondary);
    int (*formfeed)(printer_id_t prnr);
} driver_select_t;

typedef struct output_select_s {
    const char *name;
    int (*open)(printer_id_t prnr, output_parameter_t *param);
    int (*close)(printer_id_t prnr);
    int (*putc)(printer_id_t prnr, BYTE b);
    int (*getc)(printer_id_t prnr, BYTE *b);
    int (*flush)(printer_id_t prnr);
} output_select_t;

// The machine's calls.
int printer_resources_init(void);
int printer_cmdline_options_init(void);
void printer_init(void);
void printer_reset(void);
void printer_shutdown(void);
void printer_resources_shutdown(void);
void printer_formfeed(unsigned int prnr);

// The machine's printer glue forwards these to the two interfaces.
int printer_serial_init_resources(void);
int printer_serial_init_cmdline_options(void);
void printer_serial_init(void);
int printer_serial_late_init(void);
void printer_serial_shutdown(void);
int printer_userport_init_resources(void);
int printer_userport_init_cmdline_options(void);
void printer_userport_init(void (*set_busy)(unsigned int busy));
void printer_userport_write_data(BYTE data);
void printer_userport_write_strobe(int strobe);

// Registries: a copy of each record is kept, in registration order. The per-printer calls go
// through the printer's copy of its selected record.
void driver_select_register(const driver_select_t *driver);
int driver_select_init_resources(void);
int driver_select_init_cmdline_options(void);
void driver_select_init(void);
void driver_select_shutdown(void);
void driver_select_shutdown_resources(void);
int driver_select_open(printer_id_t prnr, unsigned int secondary);
int driver_select_close(printer_id_t prnr, unsigned int secondary);
int driver_select_putc(printer_id_t prnr, unsigned int secondary, BYTE b);
int driver_select_getc(printer_id_t prnr, unsigned int secondary, BYTE *b);
int driver_select_flush(printer_id_t prnr, unsigned int secondary);
int driver_select_formfeed(printer_id_t prnr);

void output_select_register(const output_select_t *output);
int output_select_init_resources(void);
int output_select_init_cmdline_options(void);
void output_select_init(void);
void output_select_shutdown(void);
void output_select_shutdown_resources(void);
int output_select_open(printer_id_t prnr, output_parameter_t *param);
int output_select_close(printer_id_t prnr);
int output_select_putc(printer_id_t prnr, BYTE b);
int output_select_getc(printer_id_t prnr, BYTE *b);
int output_select_flush(printer_id_t prnr);

// Driver fields that hand the call straight to the printer's output, and a form feed that does
// nothing.
int driver_output_close(printer_id_t prnr, unsigned int secondary);
int driver_output_getc(printer_id_t prnr, unsigned int secondary, BYTE *b);
int driver_output_flush(printer_id_t prnr, unsigned int secondary);
int driver_no_formfeed(printer_id_t prnr);

// The drivers and outputs.
int drv_ascii_init_resources(void);
int drv_ascii_init(void);
int drv_raw_init_resources(void);
int drv_raw_init(void);
int drv_mps803_init_resources(void);
int drv_mps803_init(void);
void drv_mps803_shutdown(void);
int drv_nl10_init_resources(void);
int drv_nl10_init(void);
void drv_nl10_reset(void);
void drv_nl10_shutdown(void);

int output_text_init_resources(void);
int output_text_init_cmdline_options(void);
int output_text_init(void);
void output_text_reset(void);
void output_text_shutdown_resources(void);
int output_graphics_init_resources(void);
int output_graphics_init_cmdline_options(void);
int output_graphics_init(void);
void output_graphics_reset(void);

// The serial and userport interfaces.
int interface_serial_init_resources(void);
int interface_serial_init_cmdline_options(void);
void interface_serial_init(void);
int interface_serial_late_init(void);
void interface_serial_shutdown(void);
int interface_serial_close(unsigned int unit);
int interface_userport_init_resources(void);
int interface_userport_init_cmdline_options(void);
void interface_userport_init(void (*set_busy)(unsigned int busy));
void interface_userport_write_data(BYTE data);
void interface_userport_write_strobe(int strobe);

#endif
