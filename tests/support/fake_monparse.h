#ifndef ZUVO_TESTS_SUPPORT_FAKE_MONPARSE_H
#define ZUVO_TESTS_SUPPORT_FAKE_MONPARSE_H

// fake_monparse: the monitor's command language for tests of its frame. It records each line and
// knows "x", "quit", "stop", "playback \"F\"", "record \"F\"", "print TEXT" (prints TEXT), "a"
// (assembly mode on) and the empty line (off). Checkpoint requests are recorded.

#include <string>
#include <vector>

extern std::vector<std::string> fake_monparse_lines;

struct fake_checkpoint_t {
    unsigned int start;
    unsigned int end;
};
extern std::vector<fake_checkpoint_t> fake_monparse_checkpoints;

#endif
