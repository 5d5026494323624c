// "Help": the About page and the pager with the option list, the contributors, the licence and
// the warranty.
#include "ui/menu_help.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/version.h"
#include "ui/menu_c64.h"
#include "ui/ui.h"
#include "ui/uimenu.h"

namespace {

// What the start-up log reports as the build's CPU, OS and compiler.
#if defined(__x86_64__)
#define BUILD_CPU "x86-64 (little endian)"
#elif defined(__aarch64__)
#define BUILD_CPU "AArch64 (little endian)"
#else
#define BUILD_CPU "Unknown CPU"
#endif
#if defined(__linux__) && defined(__GLIBC__)
// __GLIBC__ comes from the C library's headers and not from the compiler, so this test has to stay
// below the includes.
#define BUILD_OS "Linux glibc"
#elif defined(__linux__)
#define BUILD_OS "Linux"
#else
#define BUILD_OS "Unknown OS"
#endif
#if defined(__clang__)
// Clang defines __GNUC__ as well, so it has to be asked for first or its builds would be reported
// as GCC.
#define BUILD_COMPILER "Clang-" __clang_version__
#elif defined(__GNUC__)
#define BUILD_COMPILER "GCC-" __VERSION__
#else
#define BUILD_COMPILER "Unknown compiler"
#endif

// Joined from adjacent literals at compile time, so each BUILD_ macro must expand to a string
// literal. With GCC on x86-64 glibc the line passes 40 characters before the compiler version is
// complete, which is why about_callback wraps it.
constexpr char build_line[] = "SDL " BUILD_CPU " " BUILD_OS " " BUILD_COMPILER;

// Written for reflow: the tags are dropped, the indents go and the line breaks inside a paragraph
// become blanks. Only an empty line keeps two pieces apart, so a heading needs one after it.
constexpr char contributors_text[] =
    "<h>ZUVO developers</h>\n"
    "\n"
    "    The program, its tests and these\n"
    "    texts were written by the ZUVO team.\n"
    "\n"
    "<h>Sources</h>\n"
    "\n"
    "    Facts and figures about the Commodore 64,\n"
    "    its chips, its drives and its file formats\n"
    "    come from public documentation of the\n"
    "    hardware.\n"
    "\n"
    "<h>Thanks</h>\n"
    "\n"
    "    To everyone who documented these machines\n"
    "    and to everyone who keeps them running.\n";

// The pager does not wrap, so these lines are broken by hand to stay under 80 characters. The
// wording is repeated in the 40-column text, and a change has to be made in both.
constexpr char license_text_80[] =
    "ZUVO is the work of its developers, who share it freely. You may use it for any\n"
    "purpose, copy it, give copies to others, and change it, in source or built\n"
    "form, at no charge. Whoever passes on a copy, changed or not, passes on these\n"
    "terms with it and may add no terms of their own.\n"
    "\n"
    "A changed copy says that it was changed, so that nobody takes its faults for\n"
    "faults of the original.\n"
    "\n"
    "ROM images of the Commodore 64 and of its drives are not part of ZUVO and are\n"
    "not covered by these terms.\n";

// The same terms with each line under 40 characters, for narrow menu screens.
constexpr char license_text_40[] =
    "ZUVO is the work of its developers, who\n"
    "share it freely. You may use it for any\n"
    "purpose, copy it, give copies to\n"
    "others, and change it, in source or\n"
    "built form, at no charge. Whoever\n"
    "passes on a copy, changed or not,\n"
    "passes on these terms with it and may\n"
    "add no terms of their own.\n"
    "\n"
    "A changed copy says that it was\n"
    "changed, so that nobody takes its\n"
    "faults for faults of the original.\n"
    "\n"
    "ROM images of the Commodore 64 and of\n"
    "its drives are not part of ZUVO and are\n"
    "not covered by these terms.\n";

constexpr char warranty_text_80[] =
    "ZUVO is given as it is, without any warranty: not that it works, not that it\n"
    "suits any purpose, and not that it leaves your files, disk images or tapes\n"
    "unharmed.\n"
    "\n"
    "Its developers are not liable for any loss or damage that comes from using it\n"
    "or from being unable to use it.\n"
    "\n"
    "Keep copies of anything that matters to you before you let an emulated machine\n"
    "write to it.\n";

constexpr char warranty_text_40[] =
    "ZUVO is given as it is, without any\n"
    "warranty: not that it works, not that\n"
    "it suits any purpose, and not that it\n"
    "leaves your files, disk images or tapes\n"
    "unharmed.\n"
    "\n"
    "Its developers are not liable for any\n"
    "loss or damage that comes from using it\n"
    "or from being unable to use it.\n"
    "\n"
    "Keep copies of anything that matters to\n"
    "you before you let an emulated machine\n"
    "write to it.\n";

// Asked for on each call and not kept, so the text is laid out for the menu size in force when a
// page opens.
int columns(void)
{
    return sdl_ui_get_menu_param()->max_text_x;
}

int rows(void)
{
    return sdl_ui_get_menu_param()->max_text_y;
}

// Pieces of text no longer than width, broken at the last blank that keeps a piece inside it
// (or hard at width when a word is longer).
std::vector<std::string> wrap(std::string_view text, int width)
{
    std::vector<std::string> out;
    // A width of 0 or less counts as 1. With 0 the loop would take nothing off the text and never
    // end; options_callback passes columns() - 4, which a tiny screen could bring that low.
    size_t w = (size_t)std::max(width, 1);
    while (text.size() > w) {
        // The search includes position w itself, because a blank there still leaves a piece of
        // exactly w characters: "abcd efgh" at width 4 gives "abcd" and "efgh".
        size_t cut = text.rfind(' ', w);
        // A blank at position 0 would make an empty piece, so it is treated like no blank at all:
        // "abcdefgh" at width 5 gives "abcde" and "fgh".
        if (cut == std::string_view::npos || cut == 0) {
            out.emplace_back(text.substr(0, w));
            text.remove_prefix(w);
        } else {
            out.emplace_back(text.substr(0, cut));
            // The blank at the break is dropped with the piece; further blanks after it stay at
            // the start of the next one.
            text.remove_prefix(cut + 1);
        }
    }
    // The rest is added even when empty, so the result has at least one piece.
    out.emplace_back(text);
    return out;
}

// The lines are views into the caller's text, which must outlive them. A final newline adds no
// empty line, but empty lines inside are kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

// One line as the menu font can show it.
void convert_line(std::string_view line, char *out, size_t size)
{
    size_t n = 0;
    // Taken as unsigned char so that bytes above 127 can match the case labels; as a negative char
    // they would not.
    for (unsigned char c : line) {
        const char *put;
        char one[2] = { (char)c, '\0' };
        switch (c) {
        // Four blanks wherever the tab stands, not up to a tab stop. options_callback counts on
        // this width.
        case '\t': put = "    "; break;
        case 0x60: put = "'"; break;
        case '~': put = "-"; break;
        case 0xd6: put = "O"; break;
        case 0xe4: case 0xe5: put = "a"; break;
        case 0xe8: case 0xe9: put = "e"; break;
        case 0xf6: put = "o"; break;
        default: put = one; break;
        }
        for (; *put != '\0'; put++) {
            // One byte is held back for the terminator, so a line too long for out is cut and
            // still ends properly. size must be at least 1.
            if (n + 1 >= size) {
                out[n] = '\0';
                return;
            }
            out[n++] = *put;
        }
    }
    out[n] = '\0';
}

void draw_page(const std::vector<std::string_view> &lines, int offset)
{
    char buffer[128];
    sdl_ui_clear();
    // An offset equal to the number of lines is allowed and leaves the screen empty.
    for (int y = 0; y < rows() && offset + y < (int)lines.size(); y++) {
        convert_line(lines[(size_t)(offset + y)], buffer, sizeof buffer);
        sdl_ui_print(buffer, 0, y);
    }
    sdl_ui_refresh();
}

bool closes(int action)
{
    return action == MENU_ACTION_SELECT || action == MENU_ACTION_CANCEL || action == MENU_ACTION_EXIT;
}

const char *about_callback(int activated, void *)
{
    if (!activated) {
        return nullptr;
    }
    sdl_ui_clear();
    // One row counter runs through the three loops, so the credits move down when a narrow screen
    // breaks the build line into more pieces.
    int y = 2;
    static const char version[] = "Version " ZUVO_VERSION;
    const char *head[] = { "ZUVO", "Cycle-timed Commodore 64 emulator", "", version };
    for (const char *line : head) {
        sdl_ui_print_center(line, y++);
    }
    for (const std::string &piece : wrap(build_line, columns())) {
        sdl_ui_print_center(piece.c_str(), y++);
    }
    const char *credits[] = { "", "Written by the ZUVO developers", "from public facts about the hardware" };
    for (const char *line : credits) {
        sdl_ui_print_center(line, y++);
    }
    sdl_ui_refresh();
    // The page is drawn once; after that only the keys are polled, with a short sleep so that
    // waiting does not keep the processor busy.
    while (!closes(sdl_ui_menu_poll_input())) {
        SDL_Delay(10);
    }
    return nullptr;
}

const char *options_callback(int activated, void *)
{
    if (!activated) {
        return nullptr;
    }
    // This string is ours to free, but the views made from it below point into it, so that has to
    // wait until the loop is done.
    char *listing = cmdline_options_string();
    std::string text = "\n";
    // Only an estimate of 80 bytes for each option to save reallocations; longer text still fits.
    text.reserve((size_t)cmdline_get_num_options() * 80);
    // The listing gives each option a line of its own and a description line after a tab.
    for (std::string_view line : split_lines(listing)) {
        if (line.empty()) {
            continue;
        }
        if (line[0] != '\t') {
            text.append(line).append("\n");
            continue;
        }
        line.remove_prefix(1);
        // The tab is taken off and put back on each piece, so continuation lines are indented too.
        // convert_line makes it four blanks: on 40 columns a piece has up to 36 characters and the
        // line up to 40.
        for (const std::string &piece : wrap(line, columns() - 4)) {
            text.append("\t").append(piece).append("\n");
        }
        text += "\n";
    }
    lib_free(listing);
    menu_help_show_text(text.c_str());
    return nullptr;
}

// Markup dropped, paragraphs joined into one line each and wrapped to the screen.
std::string reflow(std::string_view text, int width)
{
    std::string plain;
    bool in_tag = false;
    for (char c : text) {
        if (c == '<') {
            in_tag = true;
        } else if (c == '>' && in_tag) {
            // A '>' outside a tag is ordinary text and is kept. A '<' that is never closed drops
            // everything after it.
            in_tag = false;
        } else if (!in_tag) {
            plain += c;
        }
    }
    std::string out;
    std::string paragraph;
    auto flush = [&]() {
        // Several empty lines in a row end only one paragraph, so they do not add up in the
        // output.
        if (!paragraph.empty()) {
            for (const std::string &piece : wrap(paragraph, width)) {
                out.append(piece).append("\n");
            }
            out += "\n";
            paragraph.clear();
        }
    };
    for (std::string_view line : split_lines(plain)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            flush();
            continue;
        }
        line.remove_prefix(start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        if (!paragraph.empty()) {
            paragraph += ' ';
        }
        paragraph.append(line);
    }
    // The last paragraph has no empty line after it and would be lost without this call.
    flush();
    return out;
}

const char *contributors_callback(int activated, void *)
{
    if (activated) {
        // The temporary string lives until the end of the full statement, which is as long as the
        // pager runs.
        menu_help_show_text(reflow(contributors_text, columns()).c_str());
    }
    return nullptr;
}

const char *license_callback(int activated, void *)
{
    if (activated) {
        // Any width above 60 takes the wide text, so an 80-column screen gets that one and a
        // 40-column screen the narrow one.
        menu_help_show_text(columns() > 60 ? license_text_80 : license_text_40);
    }
    return nullptr;
}

const char *warranty_callback(int activated, void *)
{
    if (activated) {
        menu_help_show_text(columns() > 60 ? warranty_text_80 : warranty_text_40);
    }
    return nullptr;
}

}  // namespace

void menu_help_show_text(const char *text)
{
    // Null is shown like an empty text: a blank screen that still waits for a closing key.
    std::vector<std::string_view> lines = split_lines(text != nullptr ? text : "");
    int count = (int)lines.size();
    int offset = 0;
    for (;;) {
        draw_page(lines, offset);
        int action = sdl_ui_menu_poll_input();
        switch (action) {
        case MENU_ACTION_UP:
            offset = std::max(offset - 1, 0);
            break;
        case MENU_ACTION_DOWN:
            offset = std::min(offset + 1, count);
            break;
        case MENU_ACTION_LEFT:
            // One row less than a page forward, so the old top line stays in sight at the bottom.
            // With 25 rows, right goes from 0 to 25 and left from there to 1, not back to 0.
            offset = std::max(offset - (rows() - 1), 0);
            break;
        case MENU_ACTION_RIGHT:
            // To the first line not shown: past the end that is an empty screen.
            offset = std::min(offset + rows(), count);
            break;
        default:
            if (closes(action)) {
                return;
            }
            // Reached only when nothing moved; after a move the new page is drawn at once.
            SDL_Delay(10);
            break;
        }
    }
}

ui_menu_entry_t help_menu[] = {
    { "About", MENU_ENTRY_DIALOG, about_callback, nullptr },
    { "Command-line options", MENU_ENTRY_DIALOG, options_callback, nullptr },
    { "Contributors", MENU_ENTRY_DIALOG, contributors_callback, nullptr },
    { "License", MENU_ENTRY_DIALOG, license_callback, nullptr },
    { "Warranty", MENU_ENTRY_DIALOG, warranty_callback, nullptr },
    SDL_MENU_LIST_END
};
