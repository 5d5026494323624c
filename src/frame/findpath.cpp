// Path search for system files.

#include "frame/findpath.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "frame/ioutil.h"
#include "frame/lib.h"

namespace {

// getcwd fails when the working folder's path does not fit in this many bytes, and findpath then
// returns null.
constexpr size_t max_cwd = 3968;
constexpr size_t max_name = 4090;

// Collapses repeated slashes, drops "." parts and lets ".." remove the previous part, never
// climbing above the root.
std::string normalise(const std::string &path)
{
    // The path is cut at each slash and the kept parts are joined again: "/a//b/../c" gives a, b,
    // then ".." drops b, then c, so the result is "/a/c". A ".." with no part left to drop is
    // ignored.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) {
            j = path.size();
        }
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string &p : parts) {
        out += "/" + p;
    }
    return out.empty() ? "/" : out;
}

} // namespace

// A name with a slash is only rewritten, not looked up, so a non-null result does not show that
// the file exists. The length limit applies before normalising.
char *findpath(const char *cmd, const char *syspath, int mode)
{
    if (cmd == nullptr) {
        return nullptr;
    }
    if (strchr(cmd, '/') != nullptr) {
        std::string full;
        if (cmd[0] != '/') {
            char cwd[max_cwd];
            if (getcwd(cwd, sizeof cwd) == nullptr) {
                return nullptr;
            }
            full = std::string(cwd) + "/" + cmd;
        } else {
            full = cmd;
        }
        if (full.size() > max_name) {
            return nullptr;
        }
        return lib_stralloc(normalise(full).c_str());
    }
    if (syspath == nullptr) {
        return nullptr;
    }
    const char *p = syspath;
    for (;;) {
        const char *colon = strchr(p, ':');
        std::string dir = colon ? std::string(p, colon - p) : std::string(p);
        std::string full = dir;
        // An empty entry in the list gets just the slash, so the name is then looked for in the
        // root folder.
        if (full.empty() || full.back() != '/') {
            full += '/';
        }
        full += cmd;
        for (char &c : full) {
            if (c == '\\') {
                c = '/';
            }
        }
        // A candidate that is too long is passed over like one that fails the access check, and
        // the search goes on with the next entry.
        if (full.size() <= max_name && ioutil_access(full.c_str(), mode) == 0) {
            return lib_stralloc(full.c_str());
        }
        if (colon == nullptr) {
            return nullptr;
        }
        p = colon + 1;
    }
}
