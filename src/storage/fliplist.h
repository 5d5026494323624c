#ifndef ZUVO_STORAGE_FLIPLIST_H
#define ZUVO_STORAGE_FLIPLIST_H

// Flip lists: per disk unit 8 to 11 a ring of disk image names, so that a program on several
// disks can be fed the next (or previous) one with one action; saved to and loaded from a text
// file ("# Zuvo fliplist file", then "UNIT n" lines each followed by image names).

struct fliplist_s;
typedef struct fliplist_s *fliplist_t;

#define FLIPLIST_ALL_UNITS (-1)

int fliplist_resources_init(void);
void fliplist_resources_shutdown(void);
int fliplist_cmdline_options_init(void);
void fliplist_shutdown(void);

void fliplist_set_current(unsigned int unit, const char *filename);
void fliplist_add_image(unsigned int unit);
void fliplist_remove(int unit, const char *filename);
// The attach result; 0 for an empty ring. direction 1: next, 0: previous.
int fliplist_attach_head(unsigned int unit, int direction);
// 0 or -1; with every ring empty nothing is written (0).
int fliplist_save_list(int unit, const char *filename);
int fliplist_load_list(int unit, const char *filename, int autoattach);

const char *fliplist_get_next(unsigned int unit);
const char *fliplist_get_prev(unsigned int unit);
fliplist_t fliplist_init_iterate(unsigned int unit);
fliplist_t fliplist_next_iterate(unsigned int unit);
const char *fliplist_get_image(fliplist_t fl);
unsigned int fliplist_get_unit(fliplist_t fl);

#endif
