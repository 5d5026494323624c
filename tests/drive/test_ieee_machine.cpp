// The bus traps on the started machine: with true drive emulation off, a D64 on unit 8 and the
// virtual devices on, an OPEN "$", a TALK and the reads of the test host give the listing the
// virtual drive makes, with the names and block counts cc1541 lists for the image.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "drive/ieee/parallel.h"
#include "frame/resources.h"
#include "storage/attach.h"
#include "support/c64machine.h"
#include "support/ieee488host.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

using entry_t = std::pair<int, std::string>;  // blocks, name (lower case)

// Both lists pass through here, so the case in which the drive and cc1541 print a name does not
// matter. tolower is undefined for negative values, hence the cast.
std::string lower(std::string s)
{
    for (char &c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// The file lines of a BASIC-style listing: after the header line, up to "BLOCKS FREE.".
std::vector<entry_t> parse_listing(const std::vector<BYTE> &bytes)
{
    std::vector<entry_t> out;
    // The first two bytes are the load address. Each line is a two-byte link, a number with its
    // low byte first (4, 0 is 4 blocks) and text up to a zero. A link of zero ends the list; fewer
    // than six bytes give an empty one.
    size_t i = 2;
    bool header = true;
    while (i + 4 <= bytes.size() && (bytes[i] | bytes[i + 1]) != 0) {
        int number = bytes[i + 2] | (bytes[i + 3] << 8);
        i += 4;
        std::string text;
        while (i < bytes.size() && bytes[i] != 0) {
            text.push_back(static_cast<char>(bytes[i++]));
        }
        i++;
        size_t q1 = text.find('"');
        size_t q2 = q1 == std::string::npos ? q1 : text.find('"', q1 + 1);
        // The closing line has no quotes, so it drops out here without a test of its own.
        if (!header && q2 != std::string::npos) {
            out.emplace_back(number, lower(text.substr(q1 + 1, q2 - q1 - 1)));
        }
        header = false;
    }
    return out;
}

// Keeps lines that begin with a digit and hold two quotes, except the first of them, which names
// the disk. An empty line already fails the quote test.
std::vector<entry_t> parse_cc1541(const std::string &listing)
{
    std::vector<entry_t> out;
    size_t pos = 0;
    bool header = true;
    while (pos < listing.size()) {
        size_t end = listing.find('\n', pos);
        std::string line = listing.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? listing.size() : end + 1;
        size_t q1 = line.find('"');
        size_t q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
        if (q2 == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[0]))) {
            continue;
        }
        if (header) {
            header = false;
            continue;
        }
        out.emplace_back(std::atoi(line.c_str()), lower(line.substr(q1 + 1, q2 - q1 - 1)));
    }
    return out;
}

// A command that cannot start gives an empty string and the exit status is dropped, so the caller
// has to judge the output, as the test does by its count of two.
std::string run_capture(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    pclose(p);
    return out;
}

TEST(IeeeMachine, DirectoryThroughTheTrapsIsTheVirtualDrivesListing)
{
    if (access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
    if (std::system("command -v cc1541 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "cc1541 is not installed";
    }
    char tmpl[] = "/tmp/zuvo-ieee-machine-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string d64 = dir + "/dir.d64";
    {
        std::string f1 = dir + "/one", f2 = dir + "/two";
        FILE *f = std::fopen(f1.c_str(), "wb");
        // A block holds 254 bytes of file data, so 1000 bytes make 4 blocks and 3000 make 12: the
        // entries differ in count as well as name.
        std::vector<BYTE> bytes(3000, 0x42);
        std::fwrite(bytes.data(), 1, 1000, f);
        std::fclose(f);
        f = std::fopen(f2.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        std::string make = "cc1541 -n 'ZUVO IEEE' -i 'ie 2a' -f alpha -w '" + f1 + "' -f 'beta two' -w '" + f2
                           + "' '" + d64 + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }
    std::vector<entry_t> want = parse_cc1541(run_capture("cc1541 '" + d64 + "' 2>/dev/null"));
    ASSERT_EQ(want.size(), 2u);

    // A plus switches an option off and a minus switches it on.
    std::string a0 = "+truedrive", a1 = "-virtualdev";
    char *args[] = {a0.data(), a1.data()};
    ASSERT_EQ(c64machine_start(roms.c_str(), 2, args), 0);
    ASSERT_EQ(file_system_attach_disk(8, d64.c_str()), 0);

    ieee488host_release();
    ASSERT_EQ(ieee488host_open(8, 0, "$"), 0);
    ASSERT_EQ(ieee488host_talk(8, 0), 0);
    bool eoi = false;
    std::vector<BYTE> listing = ieee488host_read(8192, &eoi);
    // Without EOI the read stopped for another reason and the listing may be cut short.
    EXPECT_TRUE(eoi);
    EXPECT_EQ(ieee488host_untalk(), 0);
    EXPECT_EQ(ieee488host_close(8, 0), 0);
    ieee488host_release();

    // Comparing the vectors checks the order of the files too.
    EXPECT_EQ(parse_listing(listing), want);
    std::string text(listing.begin(), listing.end());
    EXPECT_NE(text.find("BLOCKS FREE."), std::string::npos);

    file_system_detach_disk(8);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
