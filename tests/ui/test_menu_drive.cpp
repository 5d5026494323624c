// The "Drive" menu on the headless rig, chosen with pushed keys: what each unit's submenus show for
// the unit's current type and which entries they gate, new disk images with the overwrite
// question, attach failures, and saving the flip list. The unit settings are the test's own; the
// models a unit may take come from the fake drive check.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
// links fake_drivecheck in place of zuvo_drive
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "drive/drivetypes.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "storage/fliplist.h"
#include "support/fakes.h"
#include "support/menurig.h"
#include "support/test_files.h"
#include "ui/menu_c64.h"
#include "ui/uidialogs.h"
#include "ui/uimenu.h"

namespace {

int int_slots[128];
int int_used;
char *dir_value[2];

int store_int(int v, void *param)
{
    *(int *)param = v;
    return 0;
}

int store_dir(const char *v, void *param)
{
    return util_string_set((char **)param, v);
}

using menurig::submenu;
using menurig::trim;

// What a menu row shows right of its entry's text.
std::string value_text(const std::string &row, const std::string &entry)
{
    if (row.compare(1, entry.size(), entry) != 0) {
        ADD_FAILURE() << "row \"" << row << "\" is not " << entry;
        return "";
    }
    return trim(row.substr(1 + entry.size()));
}

bool ends_with(const std::string &s, const std::string &tail)
{
    std::string t = trim(s);
    return t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
}

class MenuDrive : public MenuRig {
protected:
    void SetUp() override
    {
        MenuRig::SetUp();
        fake_drive_types = {DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1570, DRIVE_TYPE_1571, DRIVE_TYPE_1581};
        int_used = 0;
        add_int("DriveTrueEmulation", 0, 1);
        add_int("VirtualDevices", 0, 0);
        for (int unit : {8, 9}) {
            add_int("IECDevice%i", unit, 0);
            add_int("FileSystemDevice%i", unit, 1);
            add_int("Drive%iType", unit, unit == 8 ? DRIVE_TYPE_1541 : 0);
            add_int("FSDevice%iConvertP00", unit, 1);
            add_int("FSDevice%iSaveP00", unit, 0);
            add_int("FSDevice%iHideCBMFiles", unit, 0);
            add_int("Drive%iExtendImagePolicy", unit, 0);
            add_int("Drive%iIdleMethod", unit, 0);
            add_int("Drive%iParallelCable", unit, 0);
            for (const char *block : {"2000", "4000", "6000", "8000", "A000"}) {
                add_int((std::string("Drive%iRAM") + block).c_str(), unit, 0);
            }
            std::string dir = "FSDevice" + std::to_string(unit) + "Dir";
            const resource_string_t rows[] = {
                { dir.c_str(), "", RES_EVENT_NO, nullptr, &dir_value[unit - 8], store_dir, &dir_value[unit - 8] },
                RESOURCE_STRING_LIST_END
            };
            ASSERT_EQ(resources_register_string(rows), 0);
        }
        resources_set_defaults();
    }

    void TearDown() override
    {
        MenuRig::TearDown();
        for (char *&d : dir_value) {
            lib_free(d);
            d = nullptr;
        }
    }

    static void add_int(const char *pattern, int unit, int factory)
    {
        char name[48];
        snprintf(name, sizeof name, pattern, unit);
        int *slot = &int_slots[int_used++];
        const resource_int_t rows[] = {
            { name, factory, RES_EVENT_NO, 0, slot, store_int, slot },
            RESOURCE_INT_LIST_END
        };
        ASSERT_EQ(resources_register_int(rows), 0);
    }

    static int get(const std::string &name)
    {
        int v = -99;
        resources_get_int(name.c_str(), &v);
        return v;
    }

    static void set(const std::string &name, int v)
    {
        ASSERT_EQ(resources_set_int(name.c_str(), v), 0) << name;
    }

    // The menu as the user sees it on opening, rows 2 on.
    std::vector<std::string> shown(ui_menu_entry_t *menu, const char *title)
    {
        uitest_screens.clear();
        push_keys({SDLK_ESCAPE});
        sdl_ui_menu_display(menu, title, 0);
        EXPECT_EQ(uitest_screens.size(), 1u);
        std::vector<std::string> rows = uitest_screens.at(0);
        rows.erase(rows.begin(), rows.begin() + 2);
        return rows;
    }

    static ui_menu_entry_t *unit_menu(int unit)
    {
        return submenu(drive_menu, "Drive " + std::to_string(unit) + " settings");
    }

    // The unit submenus' right-hand texts: type, 40 track, expansion, idle, parallel cable.
    std::vector<std::string> unit_texts(int unit)
    {
        ui_menu_entry_t *menu = unit_menu(unit);
        std::vector<std::string> rows = shown(menu, "Drive");
        std::vector<std::string> texts;
        for (int i : {0, 2, 3, 4, 5}) {
            texts.push_back(value_text(rows[(size_t)i], menu[i].string));
        }
        return texts;
    }
};

TEST_F(MenuDrive, TypeTextFollowsWhatServesTheUnit)
{
    const struct {
        int iec, fs, model;
        const char *text;
    } cases[] = {
        {1, 0, DRIVE_TYPE_1541, "-> none"},        {1, 1, DRIVE_TYPE_1541, "-> directory"},
        {1, 2, DRIVE_TYPE_1541, "-> real drive"},  {0, 1, DRIVE_TYPE_1541, "-> 1541"},
        {0, 1, DRIVE_TYPE_1541II, "-> 1541-II"},   {0, 1, DRIVE_TYPE_1571CR, "-> 1571CR"},
        {0, 1, DRIVE_TYPE_8250, "-> 8250"},        {0, 1, 0, "-> none"},
        {0, 1, 1234, "-> 1541"},
    };
    for (const auto &c : cases) {
        set("IECDevice8", c.iec);
        set("FileSystemDevice8", c.fs);
        set("Drive8Type", c.model);
        EXPECT_EQ(unit_texts(8)[0], c.text) << c.iec << " " << c.fs << " " << c.model;
    }
}

TEST_F(MenuDrive, ChoosingATypeAsAUser)
{
    // Drive, "Drive 9 settings", "Drive 9 type": 1570 is not allowed and stays inert; 1581 is taken.
    push_keys({SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_RETURN, SDLK_RETURN});
    fake_drive_types.erase(DRIVE_TYPE_1570);
    push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN});
    push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_LEFT, SDLK_LEFT, SDLK_ESCAPE});
    uitest_screens.clear();
    sdl_ui_menu_display(drive_menu, "Drive", 0);
    ASSERT_GE(uitest_screens.size(), 20u);
    // The Up from the top wraps: eight Ups from "Attach disk image to drive 8" reach "Drive 9 settings".
    EXPECT_EQ(trim(uitest_screens[8][0]), "Drive") << uitest_dump(uitest_screens[8]);
    const std::vector<std::string> &types = uitest_screens[10];
    EXPECT_EQ(trim(types[0]), "Drive 9 type");
    EXPECT_EQ(trim(types[2]), ">None        *") << "unit 9 has no drive";
    EXPECT_TRUE(ends_with(types[8], "(N/A)")) << uitest_dump(types);
    EXPECT_TRUE(ends_with(types[13], "(N/A)")) << "no 2031 allowed";
    EXPECT_EQ(trim(types[5]), "1541");
    EXPECT_EQ(get("Drive9Type"), DRIVE_TYPE_1581);
    EXPECT_EQ(get("IECDevice9"), 0);
    // After 1570 was chosen the menu is unchanged; after 1581 it carries the mark.
    EXPECT_EQ(uitest_screens[17], uitest_screens[16]);
    EXPECT_EQ(trim(uitest_screens[21][11]), ">1581        *") << uitest_dump(uitest_screens[21]);
    EXPECT_EQ(trim(uitest_screens.back()[14]), ">Drive 9 settings ->");
    EXPECT_EQ(trim(uitest_screens.back()[18]), "True drive emulation  *");
    EXPECT_EQ(trim(uitest_screens.back()[19]), "Virtual device traps");

    // Codes 0 to 2 switch the line-level device on and pick what serves the unit.
    ui_menu_entry_t *types9 = submenu(unit_menu(9), "Drive 9 type");
    types9[2].callback(1, types9[2].data);
    EXPECT_EQ(get("IECDevice9"), 1);
    EXPECT_EQ(get("FileSystemDevice9"), 2);
    EXPECT_EQ(get("Drive9Type"), DRIVE_TYPE_1581) << "the model stays for when the drive comes back";
    EXPECT_EQ(unit_texts(9)[0], "-> real drive");
}

TEST_F(MenuDrive, GatesFollowTheCurrentType)
{
    const struct {
        int model;
        const char *extend, *expansion, *idle, *cable;
        const char *ram;   // per block 2000..A000: a available, - "(N/A)"
    } cases[] = {
        {DRIVE_TYPE_1541, "->", "->", "->", "", "aaaaa"},
        {DRIVE_TYPE_1570, "->", "->", "(N/A)", "", "-aa--"},
        {DRIVE_TYPE_1581, "(N/A)", "(N/A)", "(N/A)", "(N/A)", "-----"},
        {DRIVE_TYPE_2031, "->", "(N/A)", "(N/A)", "(N/A)", "-----"},
    };
    for (const auto &c : cases) {
        set("Drive9Type", c.model);
        std::vector<std::string> texts = unit_texts(9);
        EXPECT_EQ(texts[1], c.extend) << c.model;
        EXPECT_EQ(texts[2], c.expansion) << c.model;
        EXPECT_EQ(texts[3], c.idle) << c.model;
        EXPECT_EQ(texts[4], c.cable) << c.model;
        std::vector<std::string> ram = shown(submenu(unit_menu(9), "Drive 9 expansion memory"), "RAM");
        for (int b = 0; b < 5; b++) {
            EXPECT_EQ(ends_with(ram[(size_t)b], "(N/A)"), c.ram[b] == '-') << c.model << " block " << b;
        }
    }

    // Inert where gated: neither the setting nor the text changes.
    ui_menu_entry_t *ram = submenu(unit_menu(9), "Drive 9 expansion memory");
    set("Drive9Type", DRIVE_TYPE_1570);
    ram[0].callback(1, ram[0].data);
    EXPECT_EQ(get("Drive9RAM2000"), 0);
    ram[1].callback(1, ram[1].data);
    EXPECT_EQ(get("Drive9RAM4000"), 1);
    EXPECT_STREQ(ram[1].callback(0, ram[1].data), "*");
    ui_menu_entry_t *cable = &unit_menu(9)[5];
    set("Drive9Type", DRIVE_TYPE_1581);
    EXPECT_STREQ(cable->callback(1, cable->data), "(N/A)");
    EXPECT_EQ(get("Drive9ParallelCable"), 0);
    set("Drive9Type", DRIVE_TYPE_1571);
    cable->callback(1, cable->data);
    EXPECT_EQ(get("Drive9ParallelCable"), 1);
    EXPECT_EQ(unit_texts(9)[4], "*");
}

TEST_F(MenuDrive, ChoicesOfExtendPolicyAndIdleMethod)
{
    // The idle labels follow the drive's numbering: 1 skips cycles, 2 traps the idle loop.
    const struct {
        const char *menu, *entry, *setting;
        int value;
    } cases[] = {
        {"Drive 8 40 track handling", "Ask on extend", "Drive8ExtendImagePolicy", DRIVE_EXTEND_ASK},
        {"Drive 8 40 track handling", "Extend on access", "Drive8ExtendImagePolicy", DRIVE_EXTEND_ACCESS},
        {"Drive 8 idle method", "Trap idle", "Drive8IdleMethod", DRIVE_IDLE_TRAP_IDLE},
        {"Drive 8 idle method", "Skip cycles", "Drive8IdleMethod", DRIVE_IDLE_SKIP_CYCLES},
        {"Drive 8 idle method", "None", "Drive8IdleMethod", DRIVE_IDLE_NO_IDLE},
    };
    for (const auto &c : cases) {
        ui_menu_entry_t *menu = submenu(unit_menu(8), c.menu);
        int row = 0;
        while (menu[row].string != nullptr && std::string(menu[row].string) != c.entry) {
            row++;
        }
        ASSERT_NE(menu[row].string, nullptr) << c.entry;
        menu[row].callback(1, menu[row].data);
        EXPECT_EQ(get(c.setting), c.value) << c.entry;
        std::vector<std::string> rows = shown(menu, c.menu);
        for (int i = 0; menu[i].string != nullptr; i++) {
            EXPECT_EQ(ends_with(rows[(size_t)i], "*"), i == row) << c.entry << ": " << rows[(size_t)i];
        }
    }
    // A 1581 takes neither: every entry is "(N/A)" and choosing one changes nothing.
    set("Drive8Type", DRIVE_TYPE_1581);
    ui_menu_entry_t *idle = submenu(unit_menu(8), "Drive 8 idle method");
    std::vector<std::string> rows = shown(idle, "idle");
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(ends_with(rows[(size_t)i], "(N/A)")) << rows[(size_t)i];
    }
    idle[1].callback(1, idle[1].data);
    EXPECT_EQ(get("Drive8IdleMethod"), DRIVE_IDLE_NO_IDLE);
}

TEST_F(MenuDrive, DirectoryUnitChoosesItsFolder)
{
    std::filesystem::create_directory(root + "/games");
    ui_menu_entry_t *dir = submenu(unit_menu(8), "Drive 8 dir settings");
    // A 1541 serves unit 8: the folder cannot be chosen, and Return opens no requester.
    EXPECT_TRUE(ends_with(shown(dir, "dir")[0], "(N/A)"));
    EXPECT_STREQ(dir[0].callback(1, dir[0].data), "(N/A)");

    ui_menu_entry_t *types = submenu(unit_menu(8), "Drive 8 type");
    types[1].callback(1, types[1].data);
    std::vector<std::string> texts = unit_texts(8);
    EXPECT_EQ(texts[0], "-> directory");
    EXPECT_EQ(texts[3], "(N/A)") << "idle method";
    std::vector<std::string> rows = shown(dir, "dir");
    EXPECT_EQ(trim(rows[0]), ">Choose directory");
    EXPECT_TRUE(ends_with(rows[1], "*")) << "P00 files are read";
    EXPECT_FALSE(ends_with(rows[2], "*"));

    // "Choose directory": the requester lists folders; ". ." is row 7, "games" row 8.
    uitest_screens.clear();
    push_keys({SDLK_RETURN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_RETURN});
    push_keys({SDLK_DOWN, SDLK_RETURN, SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(dir, "Drive 8 dir settings", 0);
    EXPECT_EQ(trim(uitest_screens.at(1)[0]), "Select directory") << uitest_dump(uitest_screens.at(1));
    ASSERT_NE(dir_value[0], nullptr);
    EXPECT_EQ(std::string(dir_value[0]), root + "/games");
    // Then Down, Return, Down, Return: "Read P00 files" off, "Write P00 files" on.
    EXPECT_EQ(get("FSDevice8ConvertP00"), 0);
    EXPECT_EQ(get("FSDevice8SaveP00"), 1);
    EXPECT_EQ(get("FSDevice8HideCBMFiles"), 0);
}

TEST_F(MenuDrive, CreateAsksBeforeReplacingAFile)
{
    ui_menu_entry_t *create = submenu(drive_menu, "Create new disk image");
    // Image type: D64 at start.
    std::vector<std::string> rows = shown(create, "Create new disk image");
    EXPECT_EQ(trim(rows[0]), ">Image type -> D64");

    type_name("t.d64");
    create[1].callback(1, nullptr);
    const std::string path = root + "/t.d64";
    EXPECT_EQ(std::filesystem::file_size(path), 174848u);
    if (access("/usr/bin/cc1541", X_OK) == 0) {
        std::filesystem::copy_file(path, root + "/copy.d64");
        std::string cmd = "cc1541 " + root + "/copy.d64 > " + root + "/list.txt 2>&1";
        ASSERT_EQ(system(cmd.c_str()), 0);
        EXPECT_NE(read_file(root + "/list.txt").find("664 blocks free."), std::string::npos)
            << read_file(root + "/list.txt");
    }

    // Taken names: NO and Escape keep the file; YES replaces it.
    write_file(path, "keep me");
    for (bool escape : {false, true}) {
        uitest_screens.clear();
        type_name("t.d64");
        if (escape) {
            push_keys({SDLK_ESCAPE});
        } else {
            push_keys({SDLK_RIGHT, SDLK_RETURN});
        }
        create[1].callback(1, nullptr);
        EXPECT_TRUE(any_screen_has("ZUVO QUESTION"));
        EXPECT_TRUE(any_screen_has("File exists, do you want to")) << uitest_dump(uitest_screens.back());
        EXPECT_EQ(read_file(path), "keep me") << (escape ? "Escape" : "NO");
    }
    // With the box's first button (YES) and a D81 chosen.
    ui_menu_entry_t *types = (ui_menu_entry_t *)create[0].data;
    types[3].callback(1, types[3].data);
    EXPECT_EQ(trim(shown(create, "Create new disk image")[0]), ">Image type -> D81");
    type_name("t.d64");
    push_keys({SDLK_RETURN});
    create[1].callback(1, nullptr);
    EXPECT_EQ(std::filesystem::file_size(path), 819200u);
}

TEST_F(MenuDrive, FailuresAreShownAndTheMenuComesBack)
{
    write_file(root + "/notes.txt", "not a disk");
    // "Attach disk image to drive 8" on a text file: the box, then the menu again.
    uitest_screens.clear();
    push_keys({SDLK_RETURN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(drive_menu, "Drive", 0);
    ASSERT_EQ(uitest_screens.size(), 8u);
    EXPECT_EQ(trim(uitest_screens[1][0]), "Select disk image");
    EXPECT_TRUE(any_screen_has("Cannot attach disk image."));
    EXPECT_EQ(trim(uitest_screens[7][2]), ">Attach disk image to drive 8");

    // A name in a folder that does not exist: no image, the error box.
    uitest_screens.clear();
    type_name("nowhere/t.d64");
    push_keys({SDLK_RETURN});
    submenu(drive_menu, "Create new disk image")[1].callback(1, nullptr);
    EXPECT_TRUE(any_screen_has("Cannot create disk image"));

    // Nothing attached: "Detach all disk images" shows nothing new.
    uitest_screens.clear();
    push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN});
    push_keys({SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(drive_menu, "Drive", 0);
    ASSERT_EQ(uitest_screens.size(), 10u);
    EXPECT_EQ(trim(uitest_screens[8][10]), ">Detach all disk images");
    EXPECT_EQ(uitest_screens[9], uitest_screens[8]);
}

TEST_F(MenuDrive, FliplistSavedWithItsExtension)
{
    write_file(root + "/a.d64", std::string(174848, '\0'));
    fliplist_set_current(8, (root + "/a.d64").c_str());
    ui_menu_entry_t *flip = submenu(drive_menu, "Fliplist settings");
    flip[0].callback(1, nullptr);
    type_name("games");
    flip[5].callback(1, nullptr);
    EXPECT_NE(read_file(root + "/games.zfl").find(root + "/a.d64"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root + "/games"));
    // Loading a file that is no flip list is refused with a box.
    write_file(root + "/bad.zfl", "nonsense\n");
    uitest_screens.clear();
    push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_RETURN});
    flip[4].callback(1, nullptr);
    EXPECT_TRUE(any_screen_has("Cannot load fliplist.")) << uitest_dump(uitest_screens.back());
    fliplist_remove(8, nullptr);
}

}  // namespace
