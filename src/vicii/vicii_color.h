#ifndef ZUVO_VICII_VICII_COLOR_H
#define ZUVO_VICII_VICII_COLOR_H

#include "video/video.h"

// The VIC-II's sixteen colours as luminance, phase angle and chroma sign, with the luminances of
// the newer chips (five levels) and of the first ones (three levels).
extern const video_color_def_t vicii_color_def_new;
extern const video_color_def_t vicii_color_def_old;

#endif
