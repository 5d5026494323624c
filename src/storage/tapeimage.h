#ifndef ZUVO_STORAGE_TAPEIMAGE_H
#define ZUVO_STORAGE_TAPEIMAGE_H

// Tape images as the datasette and the Kernal tape traps see them.

// Creates an empty tape image (always TAP); 0 or -1.
int tape_image_create(const char *name);

#endif
