// The file requester: browses the host's folders from the current directory, which it leaves
// where the user ended up.
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include "frame/ioutil.h"
#include "frame/lib.h"
#include "ui/uidialogs.h"
#include "ui/uimenu.h"

namespace {

// Bare file name, without its folder, of the last file picked in FILEREQ_MODE_CHOOSE_FILE. It is
// an owned copy that outlives the dialog and is replaced on the next pick.
char *last_selected_file = nullptr;

// Owns the open listing, so every return from the dialog closes it. dir is null only before the
// first open or after a failed relist, and total() must not be called then.
struct listing_t {
    ioutil_dir_t *dir = nullptr;
    ~listing_t()
    {
        if (dir != nullptr) {
            ioutil_closedir(dir);
        }
    }
    int total(void) const
    {
        // Entries are numbered in one sequence: 0 and 1 are the two commands, then the folders,
        // then the files. With 3 folders and 5 files the total is 10, folders are 2 to 4 and files
        // 5 to 9.
        return 2 + dir->dir_count + dir->file_count;
    }
};

// An empty result means the directory could not be read; callers test for that instead of for
// null.
std::string current_dir(void)
{
    char *cwd = ioutil_current_dir();
    if (cwd == nullptr) {
        return "";
    }
    std::string dir = cwd;
    lib_free(cwd);
    return dir;
}

// Keeps the head and the last component when they fit, else both ends of the text.
std::string shortened(const std::string &path, int columns)
{
    const size_t c = (size_t)columns;
    if (path.size() <= c) {
        return path;
    }
    // The search starts at 1 to skip the leading slash. "/home/user/projects/zuvo/disks" in 21
    // columns keeps "/home/" at first, the loop extends that to "/home/user/", and the result is
    // "/home/user/.../disks" with 20 characters.
    size_t first = path.find('/', 1);
    size_t last = path.rfind('/');
    if (first != std::string::npos && last != first) {
        std::string tail = path.substr(last);
        size_t head = first + 1;
        if (head + 3 + tail.size() <= c - 1) {
            for (size_t next = path.find('/', head); next != std::string::npos && next < last
                                                     && next + 1 < c - 3 - tail.size();
                 next = path.find('/', head)) {
                head = next + 1;
            }
            return path.substr(0, head) + "..." + tail;
        }
    }
    // With 20 columns, 17 remain beside the dots: 8 from the front and 9 from the back.
    size_t front = (c - 3) / 2;
    size_t back = (c - 3) - front;
    return path.substr(0, front) + "..." + path.substr(path.size() - back);
}

// Index of name in the sorted files, or -1.
int find_file(const ioutil_dir_t *dir, const char *name)
{
    // Binary search, which relies on the files being in strcmp order. An int count needs at most
    // 31 halvings, so the bound of 49 never cuts a search short. An empty folder starts with high
    // at -1 and skips the loop.
    int low = 0, high = dir->file_count - 1;
    for (int k = 0; k < 49 && low <= high; k++) {
        int mid = low + (high - low) / 2;
        int cmp = strcmp(name, dir->files[mid]);
        if (cmp == 0) {
            return mid;
        }
        if (cmp < 0) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    return -1;
}

void draw_page(const char *title, int mode, const listing_t &l, int offset, int page)
{
    const menu_draw_params_t *p = sdl_ui_get_menu_param();
    const int total = l.total();
    // The arrows tell whether left or right has more to show: 30 entries with a page of 21 at
    // offset 0 give "(->)".
    const bool before = offset > 0, after = offset + page < total;
    const char *mark = before && after ? "(<- ->)" : before ? "(<-)" : after ? "(->)" : "";
    sdl_ui_clear();
    std::string line = std::string(title) + " " + mark;
    int y = 0;
    sdl_ui_print_wrap(line.c_str(), 0, &y);
    sdl_ui_print(shortened(current_dir(), p->max_text_x).c_str(), 0, 2);
    // Entries start at row 4, below the title and the path in row 2, which is why a page is
    // max_text_y - 4 entries long. Folder names begin at column 5 to leave room for the "(D)"
    // mark.
    for (int i = 0; i < page && offset + i < total; i++) {
        int entry = offset + i;
        int row = 4 + i;
        if (entry == 0) {
            sdl_ui_print(mode == FILEREQ_MODE_CHOOSE_DIR ? "<choose current directory>" : "<enter filename>", 1, row);
        } else if (entry == 1) {
            sdl_ui_print("<enter path>", 1, row);
        } else if (entry - 2 < l.dir->dir_count) {
            sdl_ui_print("(D)", 1, row);
            sdl_ui_print(l.dir->dirs[entry - 2], 5, row);
        } else {
            sdl_ui_print(l.dir->files[entry - 2 - l.dir->dir_count], 1, row);
        }
    }
}

}  // namespace

char *sdl_ui_file_selection_dialog(const char *title, int mode)
{
    const menu_draw_params_t *p = sdl_ui_get_menu_param();
    const int page = p->max_text_y - 4;
    // Taken before any folder is entered, so that cancel or exit can go back to it.
    const std::string start_dir = current_dir();
    if (start_dir.empty()) {
        return nullptr;
    }
    listing_t l;
    l.dir = ioutil_opendir(".");
    if (l.dir == nullptr) {
        return nullptr;
    }
    int offset = 0, cursor = 0;
    if (mode == FILEREQ_MODE_CHOOSE_FILE && last_selected_file != nullptr && l.dir->file_count > 0) {
        int found = find_file(l.dir, last_selected_file);
        if (found >= 0) {
            // Scrolls the remembered file to the top line with the cursor on it: 3 folders and
            // index 4 give offset 2 + 3 + 4 = 9.
            offset = 2 + l.dir->dir_count + found;
        }
    }
    // Must follow each change of folder, because offset, cursor and the names all belong to the
    // old listing. On false the dialog has to end: there may be no listing left to draw.
    auto relist = [&]() {
        ioutil_closedir(l.dir);
        l.dir = ioutil_opendir(".");
        offset = cursor = 0;
        return l.dir != nullptr && !current_dir().empty();
    };

    bool redraw = true;
    for (;;) {
        if (redraw) {
            draw_page(title, mode, l, offset, page);
        }
        redraw = true;
        sdl_ui_print(">", 0, 4 + cursor);
        sdl_ui_refresh();
        // Computed anew in each round since the last action may have moved the cursor or replaced
        // the listing.
        const int total = l.total();
        const int entry = offset + cursor;
        switch (sdl_ui_menu_poll_input()) {
        case MENU_ACTION_UP:
            if (cursor > 0) {
                sdl_ui_print(" ", 0, 4 + cursor);
                cursor--;
                // Only the ">" moves within a page, so the old mark is blanked by hand and the
                // page is not drawn again.
                redraw = false;
            } else if (offset > 0) {
                offset--;
            } else {
                redraw = false;
            }
            break;
        case MENU_ACTION_DOWN:
            if (entry >= total - 1) {
                redraw = false;
            } else if (cursor < page - 1) {
                sdl_ui_print(" ", 0, 4 + cursor);
                cursor++;
                redraw = false;
            } else {
                offset++;
            }
            break;
        case MENU_ACTION_LEFT:
            offset -= page;
            if (offset < 0) {
                offset = cursor = 0;
            }
            break;
        case MENU_ACTION_RIGHT:
            offset += page;
            if (offset >= total) {
                offset = total - 1;
                cursor = 0;
            } else if (offset + cursor >= total) {
                cursor = total - 1 - offset;
            }
            break;
        case MENU_ACTION_SELECT: {
            if (entry == 0) {
                std::string dir = current_dir();
                if (mode == FILEREQ_MODE_CHOOSE_DIR) {
                    return dir.empty() ? nullptr : lib_stralloc(dir.c_str());
                }
                char *name = sdl_ui_text_input_dialog("Enter filename", nullptr);
                if (name == nullptr) {
                    return nullptr;
                }
                // A name containing a slash is returned as typed; a plain one gets the current
                // folder in front, so "game" in "/tmp" becomes "/tmp/game".
                if (strchr(name, '/') != nullptr || dir.empty()) {
                    return name;
                }
                char *path = lib_stralloc((dir + "/" + name).c_str());
                lib_free(name);
                return path;
            }
            if (entry == 1) {
                char *path = sdl_ui_text_input_dialog("Enter path", nullptr);
                if (path != nullptr) {
                    // The result is not checked: if the change fails, relist shows the folder that
                    // is still current.
                    ioutil_chdir(path);
                    lib_free(path);
                    if (!relist()) {
                        return nullptr;
                    }
                }
                break;
            }
            if (entry - 2 < l.dir->dir_count) {
                // A folder that cannot be entered leaves us where we were; its listing is new.
                ioutil_chdir(l.dir->dirs[entry - 2]);
                if (!relist()) {
                    return nullptr;
                }
                break;
            }
            const char *name = l.dir->files[entry - 2 - l.dir->dir_count];
            if (mode == FILEREQ_MODE_CHOOSE_FILE) {
                lib_free(last_selected_file);
                last_selected_file = lib_stralloc(name);
            }
            // The folder is read at this point because the user may have walked far from
            // start_dir; the file's name alone would not tell where it is.
            std::string dir = current_dir();
            if (dir.empty()) {
                return nullptr;
            }
            return lib_stralloc((dir + "/" + name).c_str());
        }
        case MENU_ACTION_CANCEL:
        case MENU_ACTION_EXIT:
            // Only this way out restores the starting folder; a choice leaves the process in the
            // folder last entered.
            ioutil_chdir(start_dir.c_str());
            return nullptr;
        default:
            SDL_Delay(10);
            redraw = false;
            break;
        }
    }
}

void sdl_ui_file_selection_dialog_shutdown(void)
{
    lib_free(last_selected_file);
    // Without this, the next file dialog would search for a name that has been freed.
    last_selected_file = nullptr;
}
