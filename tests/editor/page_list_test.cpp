// The page list: adding, removing, reordering, renaming and selecting pages.
#include "editor/page_list.h"

#include "editor/op_edit.h"
#include "editor_fixture.h"
#include "platform/window/keys.h"
#include "ui/ui_panel.h"

namespace editor_test {
namespace {

// Rows of the list: Add/Remove at y 81, Move up/down at 97, the name at 113, page k's
// small button at 145 + 12 k.
constexpr int32_t kAdd = kListLeft + 32, kRemove = kListLeft + 96;
// Each y is a row's top plus 8, the middle of a 16-pixel row, so that a click lands inside that
// row.
constexpr int32_t kActionY = kListTop + 32 + 8, kMoveY = kListTop + 48 + 8, kNameY = kListTop + 64 + 8;
// Page buttons are 12 pixels tall, so adding 6 aims at the middle of one. For example, page 1 is
// at kListTop + 96 + 12 + 6.
constexpr int32_t page_y(int k) { return kListTop + 96 + 12 * k + 6; }

// Every test starts with three pages named first, second and third, and with the page list open
// and drawn once, so its widgets are laid out before any click.
class PageListTest : public EditorTest {
protected:
    UiPanel* list = nullptr;
    void SetUp() override {
        EditorTest::SetUp();
        page->set_name("first");
        add_page()->set_name("second");
        add_page()->set_name("third");
        // The list is opened with null user_data, so no page is selected at the start.
        list = ui_open_panel(nullptr, editor::page_list_panel, "PageList", nullptr, nullptr);
        ui.frame();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& p : document().pages) out.push_back(p->name);
        return out;
    }
    // The list keeps its selected page in user_data, and this casts it back.
    OperatorPage* selected() const { return static_cast<OperatorPage*>(list->user_data); }
};

TEST_F(PageListTest, APageButtonSelectsItAndOpensItsGrid) {
    // The x of kListLeft + 64 hits the middle of a page button, the same x every test uses to
    // select a page.
    ui.click(kListLeft + 64, page_y(1));
    OperatorPage* second = document().pages[1].get();
    EXPECT_EQ(selected(), second);
    UiPanel* grid = ui_find_panel("OpEdit");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->user_data, second);
    EXPECT_EQ(grid->callback, editor::op_edit_panel);
}

TEST_F(PageListTest, WithoutASelectionOnlyAddActs) {
    // kAdd + 64 equals kRemove, so the next click is Move down and the one after is Move up. With
    // nothing selected, neither of them nor Remove changes the order.
    ui.click(kRemove, kActionY);
    ui.click(kAdd + 64, kMoveY);
    ui.click(kAdd, kMoveY);
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "second", "third"}));
    ui.click(kAdd, kActionY);
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "second", "third", "unnamed"}));
}

// Ten press and release pairs sent in a single frame each count, so the three starting pages
// become 13.
TEST_F(PageListTest, TenClicksOnAddDeliveredInsideOneFrameAddTenPages) {
    std::vector<window::Message> clicks;
    for (int i = 0; i < 10; ++i) {
        const auto click = ui_test::UiHarness::click_messages(kAdd, kActionY);
        clicks.insert(clicks.end(), click.begin(), click.end());
    }
    ui.frame_of(clicks);
    EXPECT_EQ(document().pages.size(), 13u);
}

TEST_F(PageListTest, MovingStopsAtTheEnds) {
    struct Case {
        int select;
        int32_t x;
        std::vector<std::string> after;
    };
    // Move up sits at kAdd and Move down at kRemove on the move row. Each case starts from the
    // order the previous case left.
    const Case cases[] = {
        {0, kAdd, {"first", "second", "third"}},      // the first cannot move up
        {0, kRemove, {"second", "first", "third"}},
        {1, kRemove, {"second", "third", "first"}},   // it stays selected
        {2, kRemove, {"second", "third", "first"}},   // the last cannot move down
        {2, kAdd, {"second", "first", "third"}},
    };
    for (const Case& c : cases) {
        ui.click(kListLeft + 64, page_y(c.select));
        ui.click(c.x, kMoveY);
        EXPECT_EQ(names(), c.after) << c.select;
    }
}

// A global name on two pages: a Load takes the one on the later page.
TEST_F(PageListTest, MovingAPageRelinksGlobalNames) {
    OperatorPage* first = document().pages[0].get();
    OperatorPage* second = document().pages[1].get();
    Operator* flat = first->add(std::unique_ptr<Operator>(create_operator(513)));
    Operator* glow = second->add(std::unique_ptr<Operator>(create_operator(515)));
    Operator* load = first->add(std::unique_ptr<Operator>(create_operator(-1)));
    flat->set_name(":tex");
    glow->set_name(":tex");
    load->set_name(":tex");
    load->y = 5;
    relink_document();
    EXPECT_EQ(load->inputs[0], glow);
    // Moving the second page up puts glow's page first, so flat's page is now the later one and
    // the Load relinks to flat.
    ui.click(kListLeft + 64, page_y(1));
    ui.click(kAdd, kMoveY);
    EXPECT_EQ(load->inputs[0], flat);
}

TEST_F(PageListTest, RemovingAPageDropsItsOperatorsAndEveryPanelOnIt) {
    OperatorPage* second = document().pages[1].get();
    Operator* op = second->add(std::unique_ptr<Operator>(create_operator(513)));
    editor::select_operator(op, editor::SelectKind::Params);
    editor::open_add_menu(*second, 1);
    ui.frame();
    ui_find_panel("AddOp")->hidden = true;
    ui.click(kListLeft + 64, page_y(1));
    ui.click(kRemove, kActionY);
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "third"}));
    // Removing the selected page also clears the selection.
    EXPECT_EQ(selected(), nullptr);
    EXPECT_EQ(editor::state().params_operator, nullptr);
    // Each panel that showed something on the removed page stays open but has its subject set to
    // null.
    for (const char* name : {"OpEdit", "OpParams", "AddOp"}) EXPECT_EQ(ui_find_panel(name)->user_data, nullptr) << name;
    ui.frame();  // drawn without their subjects
}

TEST_F(PageListTest, TheNameFieldRenamesTheSelectedPage) {
    ui.click(kListLeft + 64, page_y(2));
    ui.click(kListLeft + 64, kNameY);
    // Five backspaces erase "third" one character at a time before the new name is typed.
    for (int i = 0; i < 5; ++i) ui.key(window::VK_BACK);
    ui.type("intro");
    ui.key(window::VK_RETURN);
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "second", "intro"}));
}

TEST_F(PageListTest, AddIsALabelAt128Pages) {
    while (document().pages.size() < size_t(kMaxPages)) add_page();
    ui.click(kAdd, kActionY);
    EXPECT_EQ(document().pages.size(), size_t(kMaxPages));
}

}  // namespace
}  // namespace editor_test
