#include "app/options_ui.h"
#include "platform/shell/shell_state.h"
#include "platform/window/keys.h"

#include <gtest/gtest.h>

namespace {

using M = window::Message;

struct OptionsUiTest : ::testing::Test {
    OptionsUi ui;
    void click(int32_t x, int32_t y) {
        ui.handle({M::MouseMove, 0, x, y});
        ui.handle({M::ButtonDown, 1, x, y});
        ui.handle({M::ButtonUp, 1, x, y});
    }
    void key(uint32_t vk) { ui.handle({M::KeyDown, vk, 0, 0}); }
};

TEST_F(OptionsUiTest, ClickingControlsChangesSettingsAndEnds) {
    click(30, 160);  // "Render music to disk"
    EXPECT_TRUE(shell().settings.save_wav);
    click(30, 160);
    EXPECT_FALSE(shell().settings.save_wav);
    EXPECT_EQ(ui.result, kDialogOpen);
    click(60, 215);  // "Start"
    EXPECT_EQ(ui.result, kDialogStart);
}

TEST_F(OptionsUiTest, ReleasingOutsideThePressedButtonDoesNothing) {
    ui.handle({M::ButtonDown, 1, 150, 215});  // "Exit"
    ui.handle({M::ButtonUp, 1, 150, 150});
    EXPECT_EQ(ui.result, kDialogOpen);
    click(150, 215);
    EXPECT_EQ(ui.result, kDialogExit);
}

TEST_F(OptionsUiTest, DropDownOpensAndSelectsWithMouseAndKeys) {
    click(150, 95);  // opens the list below the field
    ASSERT_GE(ui.open_list, 0);
    click(150, 90 + OptionsUi::kFieldHeight + 2 * OptionsUi::kItemHeight + 3);
    EXPECT_EQ(shell().settings.resolution, 2);
    EXPECT_EQ(ui.open_list, -1);

    key(window::VK_UP);  // the focused drop-down steps through its entries
    EXPECT_EQ(shell().settings.resolution, 1);
    key(window::VK_SPACE);
    key(window::VK_UP);
    key(window::VK_RETURN);
    EXPECT_EQ(shell().settings.resolution, 0);
    EXPECT_EQ(ui.result, kDialogOpen);  // Return in an open list only chooses
}

TEST_F(OptionsUiTest, KeyboardMovesFocusTogglesAndStarts) {
    key(window::VK_TAB);  // from "Start" (the default) on to "Exit"
    key(window::VK_TAB);  // and round to the drop-down
    key(window::VK_TAB);  // "Use vertex shader 1.1"
    key(window::VK_SPACE);
    EXPECT_FALSE(shell().settings.vs_1_1);
    key(window::VK_RETURN);  // not on a button: the default button
    EXPECT_EQ(ui.result, kDialogStart);
}

TEST_F(OptionsUiTest, CloseAndEscapeEndAsClosed) {
    ui.handle({M::Close, 0, 0, 0});
    EXPECT_EQ(ui.result, kDialogClosed);
    OptionsUi other;
    other.handle({M::KeyDown, window::VK_ESCAPE, 0, 0});
    EXPECT_EQ(other.result, kDialogClosed);
}

}  // namespace
