#ifndef ZUVO_TESTS_STORAGE_TAPE_RIG_H
#define ZUVO_TESTS_STORAGE_TAPE_RIG_H

// T64 fixtures written by tests/tools/make_t64.py, and small BASIC programs that print a line.

#include <string>

#include "storage/image_rig.h"

// 10 PRINT"<text>" as a PRG at $0801.
inline std::string print_prg(const std::string &text)
{
    std::string line;
    line += "\x0a";
    line += '\0';
    line += "\x99\"" + text + "\"";
    line += '\0';
    const unsigned int next = 0x0801 + 2 + (unsigned int)line.size();
    std::string prg = "\x01\x08";
    prg += (char)(next & 0xff);
    prg += (char)(next >> 8);
    prg += line;
    prg += std::string(2, '\0');
    return prg;
}

// Runs make_t64.py with `args` (options, then PRG[=NAME] paths); true on success.
inline bool make_t64(const std::string &out, const std::string &args)
{
    return run_quiet("python3 " ZUVO_SOURCE_DIR "/tests/tools/make_t64.py " + out + " " + args);
}

#endif
