/*
 * Runs external decoders on picture files and turns their output into raw samples that a test can
 * compare with the picture it saved. A writers row supplies the command; decode checks that the
 * tool exists, runs it through the shell and hands the captured bytes to parse_pnm. Failures come
 * back as an empty string or false, so a caller cannot tell a missing tool from a refused file.
 * mean_error serves the lossy format, where an exact comparison would fail.
 */
#ifndef ZUVO_TESTS_VIDEO_PICTURE_TOOLS_H
#define ZUVO_TESTS_VIDEO_PICTURE_TOOLS_H

// Reading pictures back with Debian's decoders (netpbm, libjpeg-turbo's djpeg), for the writer
// tests.

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace picture_tools {

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns what the command wrote to standard output, zero bytes included. The exit status is
// dropped, and a shell that could not be started looks the same as a command that printed nothing.
inline std::string run(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    pclose(p);
    return out;
}

inline bool have_tool(const char *tool)
{
    return run(std::string("command -v ") + tool + " >/dev/null 2>&1 && echo yes") == "yes\n";
}

// A binary PNM (P5 or P6, maxval 255) as width, height, channels and samples.
struct pnm_t {
    unsigned int width = 0, height = 0, channels = 0;
    std::string samples;
};

inline bool parse_pnm(const std::string &data, pnm_t *out)
{
    size_t pos = 0;
    // Skips white space and # comments, then collects up to the next white space, which it leaves
    // unread. At the end of the data it returns what it has, possibly an empty string.
    auto token = [&]() {
        std::string t;
        while (pos < data.size()) {
            if (data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n') {
                    pos++;
                }
            } else if (isspace((unsigned char)data[pos])) {
                if (!t.empty()) {
                    break;
                }
                pos++;
            } else {
                t += data[pos++];
            }
        }
        return t;
    };
    std::string magic = token();
    if (magic != "P5" && magic != "P6") {
        return false;
    }
    out->channels = magic == "P6" ? 3 : 1;
    std::string w = token(), h = token();
    out->width = (unsigned int)strtoul(w.c_str(), nullptr, 10);
    out->height = (unsigned int)strtoul(h.c_str(), nullptr, 10);
    if (token() != "255") {
        return false;
    }
    // Exactly one white space byte follows the maxval. Skipping more would eat samples that happen
    // to have the value of a space or newline.
    out->samples = data.substr(pos + 1);
    // The samples must fill the picture exactly: 37 x 9 in P6 needs 999 bytes. A truncated decoder
    // output is refused here.
    return out->samples.size() == (size_t)out->width * out->height * out->channels;
}

struct writer_case_t {
    const char *name;
    const char *extension;
    const char *decoder;   // a command reading the file named after it, writing PNM
};

// PalettesOverTheLimit uses writers[0] as the BMP row, so BMP has to stay first.
inline const writer_case_t writers[] = {
    {"BMP", "bmp", "bmptopnm"},  {"PCX", "pcx", "pcxtoppm"},   {"PPM", "ppm", "ppmtoppm <"},
    {"IFF", "iff", "ilbmtoppm"}, {"PNG", "png", "pngtopam"},   {"GIF", "gif", "giftopnm"},
    {"JPEG", "jpg", "djpeg -pnm"},
};

inline double mean_error(const std::string &a, const std::string &b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        // The casts through uint8_t matter where char is signed: $FF against $01 must count as
        // 254, not 2. Samples beyond the shorter string add nothing, so compare the sizes
        // separately.
        sum += std::abs((int)(uint8_t)a[i] - (int)(uint8_t)b[i]);
    }
    return a.empty() ? 0 : sum / (double)a.size();
}

// The file decoded by the case's tool; false when the tool is missing or fails.
inline bool decode(const writer_case_t &w, const std::string &file, pnm_t *out)
{
    std::string tool = w.decoder;
    // "djpeg -pnm" gives "djpeg" and "ppmtoppm <" gives "ppmtoppm"; a command without a space
    // stays whole.
    tool = tool.substr(0, tool.find(' '));
    if (!have_tool(tool.c_str())) {
        return false;
    }
    return parse_pnm(run(std::string(w.decoder) + " '" + file + "' 2>/dev/null"), out);
}

}  // namespace picture_tools

#endif
