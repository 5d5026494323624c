// Host joysticks that a test describes: names, input counts, resting axis positions, and whether
// each opens; events are pushed into SDL's queue by the test itself.
// replaces src/ui/hostjoy.cpp in zuvo_ui
#include "ui/hostjoy.h"

#include "support/fakes.h"

// The position in this list is the device index. Open handles keep only that index, so shortening
// or reordering the list changes what they refer to.
std::vector<fake_joystick_t> fake_joysticks;
bool fake_hostjoy_init_fails = false;
int fake_hostjoy_events_enabled = 0;
// Rises with each successful open and falls with each close, so zero means that every handle was
// given back.
int fake_hostjoy_open_count = 0;

struct hostjoy_s {
    size_t index;
};

namespace {

const fake_joystick_t &joy_of(hostjoy_t *joy)
{
    // at() throws if the list has shrunk below an open handle's index.
    return fake_joysticks.at(joy->index);
}

}  // namespace

int hostjoy_init(void)
{
    return fake_hostjoy_init_fails ? -1 : 0;
}

int hostjoy_count(void)
{
    return (int)fake_joysticks.size();
}

const char *hostjoy_name(int index)
{
    if (index < 0 || (size_t)index >= fake_joysticks.size()) {
        return nullptr;
    }
    // Points into the list's own string, so it holds only while that entry is unchanged.
    return fake_joysticks[(size_t)index].name.c_str();
}

hostjoy_t *hostjoy_open(int index)
{
    if (index < 0 || (size_t)index >= fake_joysticks.size() || !fake_joysticks[(size_t)index].opens) {
        return nullptr;
    }
    fake_hostjoy_open_count++;
    return new hostjoy_t{(size_t)index};
}

void hostjoy_close(hostjoy_t *joy)
{
    if (joy != nullptr) {
        fake_hostjoy_open_count--;
        delete joy;
    }
}

int hostjoy_num_axes(hostjoy_t *joy)
{
    return joy_of(joy).axes;
}

int hostjoy_num_buttons(hostjoy_t *joy)
{
    return joy_of(joy).buttons;
}

int hostjoy_num_hats(hostjoy_t *joy)
{
    return joy_of(joy).hats;
}

int hostjoy_num_balls(hostjoy_t *joy)
{
    return joy_of(joy).balls;
}

void hostjoy_update(void)
{
}

int hostjoy_axis(hostjoy_t *joy, int axis)
{
    const fake_joystick_t &j = joy_of(joy);
    // The rest list may be shorter than the axis count. With rest {0, -32768}, axis 1 reads -32768
    // and axis 2 reads 0.
    return axis >= 0 && (size_t)axis < j.rest.size() ? j.rest[(size_t)axis] : 0;
}

void hostjoy_enable_events(void)
{
    fake_hostjoy_events_enabled++;
}
