// The editor's state follows the document: what it shows is forgotten when the document
// removes it.
#include <gtest/gtest.h>

#include <memory>

#include "document/page.h"
#include "editor/editor_state.h"
#include "operators/registry.h"
#include "ui/ui_panel.h"

namespace {

class EditorStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        document().reset();
        editor::state().reset();
        ui_state().reset();
    }
    void TearDown() override {
        ui_state().reset();
        document().reset();
        editor::state().reset();
    }
    Operator* put(OperatorPage& p, int32_t id) { return p.add(std::unique_ptr<Operator>(create_operator(id))); }
};

TEST_F(EditorStateTest, RemovingClearsGlobalReferences) {
    OperatorPage& p = *add_page();
    Operator* a = put(p, 513);
    Operator* b = put(p, 513);
    editor::select_operator(a, editor::SelectKind::Params);
    editor::select_operator(a, editor::SelectKind::Preview);
    EXPECT_EQ(editor::state().params_operator, a);
    const UiPanel* params = ui_find_panel("OpParams");
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->user_data, a);
    p.remove_operator(a);
    EXPECT_EQ(editor::state().params_operator, nullptr);
    EXPECT_EQ(editor::state().preview_operator, nullptr);
    EXPECT_EQ(params->user_data, nullptr);  // the parameter panel let go of it
    ASSERT_EQ(p.operators.size(), 1u);
    EXPECT_EQ(p.operators[0].get(), b);
}

// Removing a page, or dropping the whole document, forgets what the editor showed on it
// and the page's view; what it showed on another page stays.
TEST_F(EditorStateTest, RemovingPagesClearsTheirReferencesAndViews) {
    OperatorPage& p = *add_page();
    OperatorPage& q = *add_page();
    Operator* on_p = put(p, 513);
    Operator* on_q = put(q, 513);
    editor::select_operator(on_p, editor::SelectKind::Params);
    editor::select_operator(on_q, editor::SelectKind::Preview);
    editor::page_view(p).drag_mode = 3;
    remove_page(&p);
    EXPECT_EQ(editor::state().params_operator, nullptr);
    EXPECT_EQ(editor::state().preview_operator, on_q);
    EXPECT_EQ(editor::state().page_views.count(&p), 0u);
    document().reset();
    EXPECT_EQ(editor::state().preview_operator, nullptr);
    EXPECT_TRUE(editor::state().page_views.empty());
}

TEST_F(EditorStateTest, AddMenuModeIsPerPage) {
    OperatorPage& p = *add_page();
    OperatorPage& q = *add_page();
    EXPECT_EQ(editor::page_view(p).add_menu_mode, 1);
    editor::open_add_menu(p, 3);
    editor::open_add_menu(p, -1);
    EXPECT_EQ(editor::page_view(p).add_menu_mode, 3);
    EXPECT_EQ(editor::page_view(q).add_menu_mode, 1);
}

// A type whose tab row starts at its third tab.
constexpr ParamDescriptor tabbed_rows[] = {row_header("Tabbed"), row_tabs("A\0B\0C\0", 2), row_end()};
constexpr OperatorType tabbed_type = operator_type<tabbed_rows>(0x50FF0, nullptr, kMenuNone, rule_none());

// Every operator of a type shares the selected tab; it starts at the tab row's first tab.
TEST_F(EditorStateTest, SelectedTabIsPerType) {
    const OperatorType& pass = *find_operator_type(1282);  // MatPass: tabs starting at 0
    const OperatorType& blur = *find_operator_type(521);   // no tab row
    EXPECT_EQ(editor::selected_tab(tabbed_type), 2);
    EXPECT_EQ(editor::selected_tab(pass), 0);
    editor::selected_tab(pass) = 3;
    editor::selected_tab(tabbed_type) = 1;
    EXPECT_EQ(editor::selected_tab(pass), 3);
    EXPECT_EQ(editor::selected_tab(blur), 0);
    editor::state().reset();
    EXPECT_EQ(editor::selected_tab(pass), 0);
    EXPECT_EQ(editor::selected_tab(tabbed_type), 2);
}

}  // namespace
