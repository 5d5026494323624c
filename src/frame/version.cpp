/*
 * Turns the version macro into a linkable string.
 */
#include "frame/version.h"

// Without this declaration the const array would have internal linkage.
extern const char zuvo_version_string[];
const char zuvo_version_string[] = ZUVO_VERSION;
