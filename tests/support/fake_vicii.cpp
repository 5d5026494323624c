// The VIC-II's stand-in, with vicii_init also answering a canvas, as a real VIC-II does where
// the machine starts with video: never drawn on, only handed back.
#define vicii_init standin_vicii_init
#include "stubs/vicii_stubs.cpp"
#undef vicii_init

namespace {

char canvas;

}  // namespace

struct video_canvas_s *vicii_init(unsigned int flag)
{
    standin_vicii_init(flag);
    return reinterpret_cast<struct video_canvas_s *>(&canvas);
}
