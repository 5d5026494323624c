/*
 * Writes whole disk images on the host and fetches single sectors back, so that a test can compare
 * a drive's work with the bytes the generator gives. One zone table sets the sectors per track;
 * the writer's loop and the offset sum both rest on it, so blocks lie in the file exactly where
 * the reader seeks. Tracks count from 1, sectors from 0.
 */
#ifndef ZUVO_TESTS_SUPPORT_DUALDISK_H
#define ZUVO_TESTS_SUPPORT_DUALDISK_H

// D80 (77 tracks) and D82 (154 tracks) images for the job-code drive tests, every sector holding
// its track and sector number in its first two bytes and a pattern of both (and a seed) after.

#include <cstdio>
#include <string>
#include <vector>

#include "frame/types.h"

// The second side repeats the zones of the first: track 78 counts as 1 and has 29 sectors, track
// 117 counts as 40 and has 27.
inline unsigned int dualdisk_sectors(unsigned int track)
{
    unsigned int t = track > 77 ? track - 77 : track;
    return t <= 39 ? 29 : t <= 53 ? 27 : t <= 64 ? 25 : 23;
}

// Track 2, sector 3 lies at (29 + 3) * 256 = 8192. The sector is not checked against the track's
// count.
inline long dualdisk_offset(unsigned int track, unsigned int sector)
{
    long blocks = 0;
    for (unsigned int t = 1; t < track; t++) {
        blocks += dualdisk_sectors(t);
    }
    return (blocks + sector) * 256;
}

inline BYTE dualdisk_byte(unsigned int track, unsigned int sector, unsigned int i, BYTE seed)
{
    if (i == 0) {
        return static_cast<BYTE>(track);
    }
    if (i == 1) {
        return static_cast<BYTE>(sector);
    }
    // Wraps modulo 256: track 40, sector 1, byte 2, seed 0 gives 285, stored as 29.
    return static_cast<BYTE>(track * 7 + sector * 3 + i + seed);
}

inline std::vector<BYTE> dualdisk_sector(unsigned int track, unsigned int sector, BYTE seed)
{
    std::vector<BYTE> s(256);
    for (unsigned int i = 0; i < 256; i++) {
        s[i] = dualdisk_byte(track, sector, i, seed);
    }
    return s;
}

inline bool dualdisk_make(const std::string &path, unsigned int tracks, BYTE seed)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = true;
    for (unsigned int t = 1; t <= tracks; t++) {
        for (unsigned int s = 0; s < dualdisk_sectors(t); s++) {
            std::vector<BYTE> bytes = dualdisk_sector(t, s, seed);
            ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        }
    }
    // The close comes first so that it happens even after a failed write, and its own result
    // counts because buffered bytes may only reach the disk here.
    return std::fclose(f) == 0 && ok;
}

inline std::vector<BYTE> dualdisk_read(const std::string &path, unsigned int track, unsigned int sector)
{
    std::vector<BYTE> s(256);
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr || std::fseek(f, dualdisk_offset(track, sector), SEEK_SET) != 0
        || std::fread(s.data(), 1, s.size(), f) != s.size()) {
        // An empty vector means failure; a short read is not passed on as a partly filled sector.
        s.clear();
    }
    if (f != nullptr) {
        std::fclose(f);
    }
    return s;
}

#endif
