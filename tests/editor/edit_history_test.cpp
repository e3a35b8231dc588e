// Undo and redo through the real panels and keys, the project file of the author's
// choice, unsaved changes, the recovery file and the close question.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/project_file.h"
#include "app/input.h"
#include "editor/edit_history.h"
#include "editor/editor_fixture.h"
#include "editor/editor_screen.h"
#include "editor/project_session.h"
#include "platform/shell/shell_state.h"
#include "support/put_operator.h"
#include "ui/ui_panel.h"

namespace {

using editor_test::kListLeft;
using editor_test::kListTop;

// The type id of Flat, which open_with_pages puts on each page.
constexpr int32_t kFlat = 0x20201;
// The page list's Remove button, on the third 16-pixel row of the client area, aimed at the row's
// middle.
constexpr int32_t kRemoveX = kListLeft + 96, kActionY = kListTop + 32 + 8;
// The middle of page button k: 12-pixel rows starting 96 pixels below the list's top, so k = 1
// gives kListTop + 114.
constexpr int32_t page_y(int k) { return kListTop + 96 + 12 * k + 6; }

// Reads the whole file as bytes; the range is empty when the file cannot be opened.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EditHistoryTest : public editor_test::EditorScreen {
protected:
    // Starts editing `path` (loaded when it exists) with pages of the given names, each
    // holding one Flat, as saved.
    void open_with_pages(const std::string& path, std::vector<std::string> names) {
        // The pages are saved first and the document reset, so open_project loads them back from
        // the file and the test begins with nothing unsaved.
        for (const std::string& name : names) {
            OperatorPage& p = *add_page();
            p.set_name(name.c_str());
            put_operator(p, kFlat, 1, 1, 4, name.c_str());
        }
        std::string error;
        ASSERT_TRUE(project_save(path, error)) << error;
        document().reset();
        editor::open_project(path, true);
        start();
    }
    // The key as the window delivers it with Ctrl (and Shift) held.
    void control_key(char key, bool with_shift = false) {
        ui_test::NullCursor cursor;
        // Sent as a window message with the modifier bits, so Ctrl and Ctrl+Shift shortcuts take
        // the window's path; the frame that follows lets the result show.
        main_window_message({window::Message::KeyDown, uint32_t(key), 0, 0,
                             window::MOD_CONTROL | (with_shift ? window::MOD_SHIFT : 0u)},
                            cursor);
        frame();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& p : document().pages) out.push_back(p->name);
        return out;
    }
    const std::string& status() const { return editor::state().status; }
};

TEST_F(EditHistoryTest, ControlZBringsBackARemovedPageAndControlYRemovesItAgain) {
    open_with_pages("work.opg", {"intro", "middle", "end"});
    // Selects "middle", the second page, before Remove.
    click(kListLeft + 64, page_y(1));
    click(kRemoveX, kActionY);
    ASSERT_EQ(names(), (std::vector<std::string>{"intro", "end"}));
    EXPECT_TRUE(editor::unsaved_changes());
    // The asterisk in the title marks unsaved changes.
    EXPECT_EQ(editor::window_title(), "Corvane - work.opg *");

    control_key('Z');
    EXPECT_EQ(names(), (std::vector<std::string>{"intro", "middle", "end"}));
    ASSERT_EQ(document().pages[1]->operators.size(), 1u);
    // The restored operator's name was set from its page's name, so this shows undo brought back
    // the page's content and not an empty page.
    EXPECT_STREQ(document().pages[1]->operators[0]->name, "middle");
    EXPECT_EQ(status(), "Undone: removing page 'middle'");
    // Undoing back to the saved state clears the unsaved mark again, so the mark follows the saved
    // point and not the history's length.
    EXPECT_FALSE(editor::unsaved_changes());
    EXPECT_EQ(editor::window_title(), "Corvane - work.opg");

    // Ctrl+Y and Ctrl+Shift+Z both redo; each pass undoes at its end, so the next redo key starts
    // from the same state.
    for (auto [key, with_shift] : {std::pair{'Y', false}, std::pair{'Z', true}}) {
        control_key(key, with_shift);
        EXPECT_EQ(names(), (std::vector<std::string>{"intro", "end"})) << key;
        EXPECT_EQ(status(), "Redone: removing page 'middle'");
        control_key('Z');
    }
    // Undoing the one step already undone finds nothing, since the history holds only the removal.
    control_key('Z');
    EXPECT_EQ(status(), "Nothing to undo");
}

TEST_F(EditHistoryTest, ADragIsOneStepAndTheParameterPanelStaysOnItsOperator) {
    open_with_pages("work.opg", {"only"});
    editor::select_operator(document().pages[0]->operators[0].get(), editor::SelectKind::Params);
    frame();
    std::vector<uint8_t> before, after;
    ASSERT_TRUE(project_save_bytes(before));
    // The first parameter row's first field, dragged over several frames.
    const UiPanel& params = *ui_find_panel("OpParams");
    // Press on the field, four frames of 8 pixels each, then release: one drag spread over several
    // frames.
    frame({.x = params.x + 1 + 64 + 16, .y = params.y + 17 + 48 + 8, .press = 1});
    for (int i = 0; i < 4; ++i) frame({.dx = 8});
    frame({.release = 1});
    frame();
    ASSERT_TRUE(project_save_bytes(after));
    ASSERT_NE(after, before) << "the drag did not reach the field";
    // The changes of all those frames were merged into a single history step.
    EXPECT_EQ(document().history.undo_count(), 1u);

    control_key('Z');
    std::vector<uint8_t> undone;
    ASSERT_TRUE(project_save_bytes(undone));
    // One undo gives back the exact bytes from before the drag.
    EXPECT_EQ(undone, before);
    EXPECT_EQ(editor::state().params_operator, document().pages[0]->operators[0].get());
    EXPECT_EQ(status(), "Undone: a change on page 'only'");
}

TEST_F(EditHistoryTest, TheChosenFileAndTheFolderBesideIt) {
    std::filesystem::create_directory("demo");
    open_with_pages("demo/show.opg", {"a"});
    EXPECT_EQ(editor::window_title(), "Corvane - show.opg");
    // beside_project puts a bare name into the project's folder.
    EXPECT_EQ(editor::beside_project("merge.opg"), "demo/merge.opg");
    add_page()->set_name("b");
    EXPECT_TRUE(editor::save_project(editor::state().project.path));
    EXPECT_EQ(status(), "Saved demo/show.opg");
    // Save writes only to the chosen path; no work.opg appears.
    EXPECT_FALSE(std::filesystem::exists("work.opg"));
    document().reset();
    editor::load_project("demo/show.opg", false);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));

    // Paths that cannot be read or written change nothing and say why.
    for (const char* bad : {"missing/x.opg", "demo"}) {
        // "missing/x.opg" does not exist and "demo" is a folder; both fail to load, and saving
        // fails under both because the folders on the way are missing.
        editor::load_project(bad, false);
        EXPECT_NE(status().find(bad), std::string::npos) << status();
        EXPECT_FALSE(editor::save_project(std::string(bad) + "/no/such/folder.opg"));
        EXPECT_NE(status().find(bad), std::string::npos) << status();
        EXPECT_EQ(editor::state().project.path, "demo/show.opg");
        EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    }

    // Save as makes the new file the project; Load and Merge are steps of their own.
    EXPECT_TRUE(editor::save_project("demo/copy.opg"));
    EXPECT_EQ(editor::state().project.path, "demo/copy.opg");
    std::filesystem::copy_file("demo/copy.opg", "demo/merge.opg");
    // Loading with true merges: the file's two pages are added to the current two.
    editor::load_project(editor::beside_project("merge.opg"), true);
    EXPECT_EQ(names().size(), 4u);
    EXPECT_TRUE(editor::unsaved_changes());
    editor::editor_undo();
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(status(), "Undone: Merge demo/merge.opg");
}

// A named file that exists but is no readable project is not taken as the project: a
// Save must not write over what the author keeps there.
TEST_F(EditHistoryTest, AFileThatCannotBeReadIsNotTakenAsTheProject) {
    // The temporary stream writes the text and is closed at the end of the statement.
    std::ofstream("notes.opg") << "not a project";
    editor::open_project("notes.opg", true);
    start();
    EXPECT_NE(status().find("notes.opg"), std::string::npos) << status();
    // The unreadable file is turned down and the project stays work.opg, so the Save below leaves
    // notes.opg untouched.
    EXPECT_EQ(editor::state().project.path, "work.opg");
    add_page()->set_name("new");
    EXPECT_TRUE(editor::save_project(editor::state().project.path));
    EXPECT_EQ(file_text("notes.opg"), "not a project");
}

TEST_F(EditHistoryTest, TheRecoveryFileIsWrittenOfferedAndRemovedBySave) {
    open_with_pages("work.opg", {"a"});
    // Twice the interval passes, but with nothing unsaved no recovery file is written.
    editor::autosave_tick(editor::kAutosaveSeconds * 2);
    EXPECT_FALSE(std::filesystem::exists("work.opg.autosave")) << "written without unsaved changes";

    const std::string project = file_text("work.opg");
    add_page()->set_name("unsaved");
    // Half the interval: not yet due.
    editor::autosave_tick(editor::kAutosaveSeconds / 2);
    EXPECT_FALSE(std::filesystem::exists("work.opg.autosave"));
    // A drag in progress is not cut in two: the recovery file waits for its end.
    shell().mouse_buttons = 1;
    // The interval is now full, but a held button defers the write.
    editor::autosave_tick(editor::kAutosaveSeconds / 2);
    EXPECT_FALSE(std::filesystem::exists("work.opg.autosave")) << "written in the middle of a drag";
    shell().mouse_buttons = 0;
    // Once the button is up, a tick with no added time writes the deferred file.
    editor::autosave_tick(0.0f);
    ASSERT_TRUE(std::filesystem::exists("work.opg.autosave"));
    EXPECT_EQ(file_text("work.opg"), project) << "the project file itself is only written by Save";
    // Dates the recovery file five seconds after the project file before the restart.
    std::filesystem::last_write_time("work.opg.autosave",
                                     std::filesystem::last_write_time("work.opg") + std::chrono::seconds(5));

    // The next start offers it; recovering brings the change back as unsaved.
    document().reset();
    // Both states are reset so the open runs like a fresh start.
    editor::state().reset();
    editor::open_project("work.opg", true);
    start();
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    // A non-empty recovery_time is the offer; recovering clears it.
    EXPECT_FALSE(editor::state().project.recovery_time.empty());
    editor::recover_project();
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "unsaved"}));
    EXPECT_TRUE(editor::unsaved_changes());
    EXPECT_TRUE(editor::state().project.recovery_time.empty());

    EXPECT_TRUE(editor::save_project("work.opg"));
    EXPECT_FALSE(std::filesystem::exists("work.opg.autosave"));
    EXPECT_FALSE(editor::unsaved_changes());
}

TEST_F(EditHistoryTest, ClosingOverUnsavedChangesAsksFirst) {
    open_with_pages("work.opg", {"a"});
    // With nothing unsaved, a close request goes through at once.
    EXPECT_TRUE(editor::close_requested());

    add_page()->set_name("new");
    struct Case {
        const char* button;
        bool quits, saved;
    };
    // The order matters: Cancel and Quit without saving leave the changes, so the question still
    // comes up for Save and quit.
    for (const Case c : {Case{"Cancel", false, false}, Case{"Quit without saving", true, false},
                         Case{"Save and quit", true, true}}) {
        SCOPED_TRACE(c.button);
        // Cleared before each case so it shows only that case's choice.
        editor::state().project.quit = false;
        // With unsaved changes the request is held back; the recovery file exists while the
        // question waits.
        EXPECT_FALSE(editor::close_requested());
        EXPECT_TRUE(std::filesystem::exists("work.opg.autosave"));
        frame();
        UiPanel* question = ui_find_panel("Unsaved changes");
        ASSERT_NE(question, nullptr);
        ASSERT_FALSE(question->hidden);
        // Buttons on the row under the question: "Save and quit" and "Quit without saving",
        // "Cancel" on the next.
        const int32_t left = question->x + 1, top = question->y + 17;
        const std::string b = c.button;
        // Save and quit and Cancel sit 10 pixels into the first column, Quit without saving 96
        // pixels further; Cancel is on the row at 48, the others on the row at 32, plus 8 for the
        // row's middle.
        const int32_t x = left + (b == "Save and quit" ? 10 : b == "Cancel" ? 10 : 96 + 10);
        const int32_t y = top + (b == "Cancel" ? 48 : 32) + 8;
        click(x, y);
        EXPECT_EQ(editor::state().project.quit, c.quits);
        EXPECT_TRUE(question->hidden);
        // Only Save and quit clears the unsaved mark.
        EXPECT_EQ(editor::unsaved_changes(), !c.saved);
    }
}

}  // namespace
