// The add-operator menu: its families come from the type rows, buttons and letters add
// at the cursor, numbers switch the family, any other key closes it.
#include "editor/add_menu.h"

#include <set>

#include "editor_fixture.h"
#include "ui/ui_panel.h"

namespace editor_test {
namespace {

// Row i of the menu: the button's middle.
constexpr int32_t menu_y(int i) { return kMenuTop + 16 * i + 8; }
constexpr int32_t kMenuX = kMenuLeft + 64;

class AddMenuTest : public EditorTest {
protected:
    UiPanel* menu = nullptr;
    void open(int mode) {
        editor::open_add_menu(*page, mode);
        ui.frame();
        menu = ui_find_panel("AddOp");
        ASSERT_NE(menu, nullptr);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& op : page->operators) out.push_back(op->type.name);
        return out;
    }
};

// Each family lists exactly the types of its mode that have a menu entry, once, with
// letters unique among the buttons shown together.
TEST_F(AddMenuTest, EveryMenuTypeIsListedUnderItsModeWithUniqueLetters) {
    for (int mode = 1; mode <= 4; ++mode) {
        std::multiset<int16_t> listed;
        std::set<char> letters;
        size_t keyed = 0;
        for (int list : {0, mode})
            for (int16_t id : editor::add_menu_ids(list)) {
                if (!id) continue;
                listed.insert(id);
                const OperatorType* t = find_operator_type(id);
                ASSERT_NE(t, nullptr) << id;
                ASSERT_NE(t->menu_label, nullptr) << id;
                EXPECT_EQ(t->mode, list == 0 ? kMenuAll : mode) << t->menu_label;
                if (char k = menu_key(t->menu_label)) {
                    letters.insert(k);
                    ++keyed;
                }
            }
        EXPECT_EQ(letters.size(), keyed) << "mode " << mode;
        for (const OperatorType& t : operator_types()) {
            if (!t.menu_label || (t.mode != mode && t.mode != kMenuAll)) continue;
            EXPECT_EQ(listed.count(t.id), 1u) << t.menu_label;
        }
    }
}

TEST_F(AddMenuTest, NumbersSwitchTheFamilyAndTheCurrentNumberCloses) {
    struct Case {
        uint32_t key;
        int mode;
        bool open;
    };
    const Case cases[] = {{'3', 3, true}, {'3', 3, false}};
    open(1);
    for (const Case& c : cases) {
        ui.key(c.key);
        EXPECT_EQ(view().add_menu_mode, c.mode);
        EXPECT_EQ(!menu->hidden, c.open) << char(c.key);
    }
    open(2);
    ui.key('Q');  // no mesh type has Q: closes
    EXPECT_TRUE(menu->hidden);
    EXPECT_TRUE(page->operators.empty());
}

TEST_F(AddMenuTest, FlatThenBlurByLetterChainsThemBelowEachOther) {
    open(1);
    ui.key('F');
    EXPECT_TRUE(menu->hidden);  // a letter adds and closes
    open(-1);
    ui.key('B');
    EXPECT_EQ(names(), (std::vector<std::string>{"Flat", "Blur"}));
    EXPECT_EQ(boxes(), (std::vector<Box>{{0, 0, 4}, {0, 1, 4}}));
    EXPECT_EQ(page->operators[1]->inputs[0], page->operators[0].get());
    EXPECT_EQ(page->operators[1]->state, STATE_VALID);
    EXPECT_EQ(page->cursor_y, 2);
}

TEST_F(AddMenuTest, AButtonAddsAndLeavesTheMenuOpen) {
    open(3);
    ui.click(kMenuX, menu_y(4));   // the first of the scene family: TestModel
    ui.click(kMenuX, menu_y(0));   // Load
    ui.click(kMenuX, menu_y(15));  // after the empty line: ChannelAnim
    EXPECT_FALSE(menu->hidden);
    EXPECT_EQ(names(), (std::vector<std::string>{"TestModel", "Load", "ChannelAnim"}));
    EXPECT_EQ(boxes(), (std::vector<Box>{{0, 0, 4}, {0, 1, 4}, {0, 2, 4}}));
}

TEST_F(AddMenuTest, AnOperatorThatDoesNotFitIsDiscarded) {
    page->cursor_x = 76;
    open(4);
    ui.key('V');
    EXPECT_TRUE(page->operators.empty());
    EXPECT_EQ(page->cursor_y, 0);
}

TEST_F(AddMenuTest, TheMenuKeepsTheFocusWhileOpen) {
    open(1);
    // The mouse far from the menu; the letter still reaches it.
    ui.frame({.x = 40, .y = 600, .key = 'G'});
    EXPECT_EQ(names(), std::vector<std::string>{"Glow"});
}

}  // namespace
}  // namespace editor_test
