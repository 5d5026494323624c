// The interface's later parts with scripted answers: the host keyboard's press and release
// results, the message box's answers (recorded with their titles and texts) and the pause mark.
// replaces src/ui/sdlkbd.cpp in zuvo_ui
// replaces src/ui/uimsgbox.cpp in zuvo_ui
// replaces src/ui/uistatusbar.cpp in zuvo_ui
#include <functional>

#include "support/fakes.h"

#define sdlkbd_press real_sdlkbd_press
#define sdlkbd_release real_sdlkbd_release
#include "ui/sdlkbd.cpp"
#undef sdlkbd_press
#undef sdlkbd_release

#define message_box real_message_box
#include "ui/uimsgbox.cpp"
#undef message_box

#define ui_display_paused real_ui_display_paused
#include "ui/uistatusbar.cpp"
#undef ui_display_paused

int fake_kbd_press_answer = 0;
int fake_kbd_release_answer = 10;
std::vector<int> fake_kbd_keys;
std::function<void()> fake_kbd_press_hook;
std::vector<int> fake_box_answers;
std::vector<fake_box_t> fake_boxes;
std::vector<int> fake_paused_marks;

int sdlkbd_press(int key, int)
{
    fake_kbd_keys.push_back(key);
    if (fake_kbd_press_hook) {
        fake_kbd_press_hook();
    }
    return fake_kbd_press_answer;
}

int sdlkbd_release(int key)
{
    fake_kbd_keys.push_back(-key);
    return fake_kbd_release_answer;
}

int message_box(const char *title, const char *message, int type)
{
    fake_boxes.push_back({title, message, type});
    if (fake_box_answers.empty()) {
        return 0;
    }
    int answer = fake_box_answers.front();
    fake_box_answers.erase(fake_box_answers.begin());
    return answer;
}

void ui_display_paused(int flag)
{
    fake_paused_marks.push_back(flag);
    real_ui_display_paused(flag);
}
