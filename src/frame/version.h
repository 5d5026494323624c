/*
 * Defines the version text as a string literal macro.
 */
#ifndef ZUVO_FRAME_VERSION_H
#define ZUVO_FRAME_VERSION_H

#define ZUVO_VERSION "2.3"

#endif
