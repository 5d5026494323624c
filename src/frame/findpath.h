#ifndef ZUVO_FRAME_FINDPATH_H
#define ZUVO_FRAME_FINDPATH_H

// Finds a file along a ":"-separated directory list; a name holding "/" is not searched but
// made absolute and normalised. Returns a new heap string, or null.
char *findpath(const char *cmd, const char *syspath, int mode);

#endif
