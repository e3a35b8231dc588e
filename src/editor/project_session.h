// The project file the editor works on, and what keeps the author's work from being lost.
// The file is "work.opg" in the working folder unless the author names another (on the
// command line, or with the Main panel's "Open" and "Save as"); "merge.opg", "test.exp",
// "export.inc" and "raw/" are looked for beside it. The document has unsaved changes while
// it differs from what was last loaded or saved. While it has, a recovery file
// ("<project>.autosave", beside the project, never the project itself) is written every
// 60 seconds and when the program ends; one newer than its project is offered at start-up.
// A close request over unsaved changes asks first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace editor {

constexpr float kAutosaveSeconds = 60.0f;

struct ProjectSession {
    std::string path = "work.opg";
    std::string path_field = "work.opg";  // the Main panel's path field
    std::vector<uint8_t> saved;           // the document as last loaded or saved
    std::vector<uint8_t> autosaved;       // what the recovery file last got
    float since_autosave = 0.0f;
    std::string recovery_time;            // non-empty while a recovery file is offered
    bool asking = false;                  // the close question is open
    bool quit = false;                    // the program ends after this frame
};

std::string recovery_path(const std::string& project);
// A file in the project's folder.
std::string beside_project(const std::string& name);

// Takes `path` as the project: with `load`, reads it when it exists (a file that cannot
// be read leaves the document empty, says why in the status line and is not taken as the
// project, so that Save cannot write over it); starts the undo history there and looks
// for a recovery file newer than the project.
void open_project(const std::string& path, bool load);
// Starts the undo history on the document as it stands, for a session that never called
// open_project (the tests' editors); the program always opens a project.
void begin_editing();
bool unsaved_changes();
// The window title: the project's file name, with a "*" while there are unsaved changes.
std::string window_title();

// The file actions; each leaves what happened in the status line. Loading and merging
// are undo steps; a Load makes its file the project.
void load_project(const std::string& path, bool merge);
bool save_project(const std::string& path);
void recover_project();
void export_project();

// Once per frame: the periodic recovery file.
void autosave_tick(float seconds);
// Writes the recovery file now when there are unsaved changes; false when it failed.
bool autosave_now();

// A close request: true when the program may end now. Over unsaved changes the recovery
// file is written and the question panel opens instead ("Save and quit", "Quit without
// saving", "Cancel").
bool close_requested();
// The question panel's body.
void close_question_panel(void* user_data, int mode, int unused);
// The program is ending: the last recovery file when there are unsaved changes.
void end_session();

}  // namespace editor
