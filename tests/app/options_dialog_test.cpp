/*
 * Checks the options dialog's control table, its command handling and the resolution lookup
 * against fixed numbers, reading and changing the shared shell settings.
 */
#include "app/options_dialog.h"
#include "platform/shell/shell_state.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The text is matched only when given, so the several id-0 labels are told apart by their text;
// the first match is returned, or nullptr when none matches.
const DialogControl* find(const std::vector<DialogControl>& controls, int32_t id,
                          const char* text = nullptr) {
    for (const DialogControl& c : controls)
        if (c.id == id && (!text || c.text == text)) return &c;
    return nullptr;
}

TEST(OptionsDialog, ControlsStandWhereTheTablePutsThem) {
    const auto controls = build_dialog_controls();
    struct Want { int32_t id; const char* text; int32_t x, y, w, h; };
    // The drop-down has no text, so it is found by id 100 alone.
    const Want wants[] = {
        {0, "T.A.L.M.E.R.A.", 15, 10, 200, 48}, {0, "Demo options", 15, 48, 200, 16},
        {0, "Resolution:", 20, 94, 80, 16},     {100, nullptr, 100, 90, 120, 100},
        {101, "Use vertex shader 1.1", 20, 116, 200, 16},
        {102, "Disable VSync", 20, 134, 200, 16},
        {103, "Render music to disk", 20, 152, 200, 16},
        {104, "Use music from disk", 20, 170, 200, 16},
        {kStartButtonId, "Start", 20, 206, 100, 20}, {kExitButtonId, "Exit", 120, 206, 100, 20},
    };
    for (const Want& w : wants) {
        const DialogControl* c = find(controls, w.id, w.text);
        // The test stops at the first missing control, and the message names it so that the
        // dereference below never meets null.
        ASSERT_NE(c, nullptr) << (w.text ? w.text : "drop-down");
        // Comparing the four numbers as arrays shows the whole rectangle in one failure message.
        EXPECT_EQ((std::array<int32_t, 4>{c->x, c->y, c->w, c->h}),
                  (std::array<int32_t, 4>{w.x, w.y, w.w, w.h}))
            << (w.text ? w.text : "drop-down");
    }
    // This relies on the loop above having found id 100.
    EXPECT_EQ(find(controls, 100)->items, (std::vector<std::string>{"800x600", "1024x768", "1280x1024"}));
    EXPECT_TRUE(find(controls, 0, "T.A.L.M.E.R.A.")->title_font);
}

TEST(OptionsDialog, StartWithDefaultsGivesTheDefaultSettings) {
    // The second argument is unused for a button, and the third is the dialog's current state.
    EXPECT_EQ(dialog_command(kStartButtonId, 0, kDialogOpen), kDialogStart);
    const StartupSettings& s = shell().settings;
    EXPECT_EQ(s.resolution, 1);
    EXPECT_TRUE(s.vs_1_1);
    EXPECT_TRUE(s.no_vsync);
    EXPECT_FALSE(s.save_wav);
    EXPECT_TRUE(s.load_wav);
    int32_t w, h;
    // Resolution index 1 is 1024x768.
    resolution_size(s.resolution, w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
}

TEST(OptionsDialog, CommandsToggleSelectAndEnd) {
    // A checkbox toggles its setting and leaves the dialog open.
    EXPECT_EQ(dialog_command(103, 0, kDialogOpen), kDialogOpen);
    EXPECT_TRUE(shell().settings.save_wav);
    dialog_command(101, 0, kDialogOpen);
    dialog_command(101, 0, kDialogOpen);  // twice: as it was
    EXPECT_TRUE(shell().settings.vs_1_1);
    // For the drop-down, the second argument is the chosen entry's index.
    dialog_command(100, 2, kDialogOpen);
    EXPECT_EQ(shell().settings.resolution, 2);
    EXPECT_EQ(dialog_command(kExitButtonId, 0, kDialogOpen), kDialogExit);

    struct Size { int32_t index, w, h; };
    // The table maps each index to its width and height.
    for (const Size& s : {Size{0, 800, 600}, Size{1, 1024, 768}, Size{2, 1280, 1024}}) {
        int32_t w, h;
        resolution_size(s.index, w, h);
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
    }
}

}  // namespace
