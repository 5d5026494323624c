/*
 * Looks up a table by name in a text file where each line holds a name, a count and that many
 * numbers. The first line with the name wins. On any problem it records a test failure and returns
 * an empty vector, so callers should check the size before indexing.
 */
#ifndef ZUVO_TESTS_SOUND_SIDRA_SIDRA_REFERENCE_H
#define ZUVO_TESTS_SOUND_SIDRA_SIDRA_REFERENCE_H

// Reads one named table of the file sidra_reference.py writes (CTest runs it as a fixture and
// passes its path in SIDRA_REFERENCE).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<long> sidra_reference(const std::string &name)
{
    const char *path = getenv("SIDRA_REFERENCE");
    std::vector<long> values;
    if (path == nullptr) {
        ADD_FAILURE() << "SIDRA_REFERENCE is not set: run this test through ctest";
        return values;
    }
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return values;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string table;
        size_t count = 0;
        fields >> table >> count;
        if (table != name) {
            continue;
        }
        values.resize(count);
        for (long &v : values) {
            fields >> v;
        }
        // Set when the line held fewer numbers than its count promised; partial tables are
        // dropped.
        if (!fields) {
            ADD_FAILURE() << "table " << name << " is short in " << path;
            values.clear();
        }
        return values;
    }
    ADD_FAILURE() << "no table " << name << " in " << path;
    return values;
}

#endif
