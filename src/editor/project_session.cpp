#include "editor/project_session.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "document/node_tree.h"
#include "document/page.h"
#include "document/project_file.h"
#include "editor/edit_history.h"
#include "editor/editor_state.h"
#include "editor/song_session.h"
#include "export/write_export.h"
#include "music/music.h"
#include "music/project_song.h"
#include "platform/file/atomic_file.h"
#include "ui/ui_panel.h"
#include "ui/ui_widgets.h"

namespace editor {

namespace {

ProjectSession& session() { return state().project; }

void set_status(std::string text) { state().status = std::move(text); }

const std::vector<uint8_t>& document_bytes() { return document().history.current(); }

// Seconds since the epoch of the file's last change; false when it does not exist.
bool modified_at(const std::string& path, std::time_t& when) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    when = info.st_mtime;
    return true;
}

std::string local_time(std::time_t when) {
    std::tm parts{};
    char text[32] = "?";
    if (localtime_r(&when, &parts)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// A recovery file newer than its project (or without one) is offered with its time.
void look_for_recovery() {
    std::time_t recovery = 0, project = 0;
    const bool found = modified_at(recovery_path(session().path), recovery);
    const bool newer = found && (!modified_at(session().path, project) || recovery > project);
    session().recovery_time = newer ? local_time(recovery) : "";
}

// Reads a project file; false with the reason in the status line.
bool read_project(const std::string& path, NodeTree& tree) {
    std::string error;
    if (project_read(path, tree, error)) return true;
    set_status(error + "; nothing loaded");
    return false;
}

// Reads a project file into the document, in place of it or merged; `text` then says so
// with the load's warnings. False, with the reason in the status line, for a file that is
// no readable project: nothing changed.
bool read_into_document(const std::string& path, bool merge, std::string& text) {
    NodeTree tree;
    if (!read_project(path, tree)) return false;
    const LoadReport report = project_apply(tree, merge);
    text = (merge ? "Merged " : "Loaded ") + path;
    for (const std::string& w : report.warnings()) text += "; " + w;
    return true;
}

// The document as it now stands is what the project file holds.
void mark_saved() {
    session().saved = document_bytes();
    session().autosaved.clear();
    session().since_autosave = 0.0f;
}

void take_path(const std::string& path) {
    session().path = path;
    session().path_field = path;
}

}  // namespace

std::string recovery_path(const std::string& project) { return project + ".autosave"; }

std::string beside_project(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(session().path).parent_path();
    return folder.empty() ? name : (folder / name).string();
}

// The song of a loaded project: its score when it has one, else the built-in song,
// rendered again when it is another than the one playing. Says what it did for the
// status line.
std::string load_project_song(const std::string& project_path) {
    std::string error;
    bool changed = false;
    const ProjectSong song = music_use_project_song(project_path, error, &changed);
    if (song == ProjectSong::Faulty) return "; " + error + " (the song is unchanged)";
    if (changed) music_render_song(nullptr);
    return song == ProjectSong::Own ? "; song " + score_path_for(project_path) : "";
}

void open_project(const std::string& path, bool load) {
    std::string text;
    if (!load) {
        take_path(path);
    } else if (!std::filesystem::exists(path)) {
        take_path(path);
        set_status("New project " + path + "; Save creates it");
    } else if (read_into_document(path, false, text)) {
        take_path(path);
        set_status(text + name_clash_notes());
    }
    // A file that exists but cannot be read is not taken as the project, as with Load:
    // a Save would write over what the author has there.
    song_open(session().path);
    history_restart();
    mark_saved();
    look_for_recovery();
}

void begin_editing() {
    if (!document_bytes().empty()) return;
    history_restart();
    mark_saved();
}

bool unsaved_changes() { return document_bytes() != session().saved; }

std::string window_title() {
    const std::string name = std::filesystem::path(session().path).filename().string();
    return "Corvane - " + name + (unsaved_changes() ? " *" : "");
}

void load_project(const std::string& path, bool merge) {
    history_step();
    std::string text;
    if (!read_into_document(path, merge, text)) return;
    if (!merge) {
        song_open(path);
        text += load_project_song(path);
    }
    history_step((merge ? "Merge " : "Load ") + path);
    set_status(text + name_clash_notes());
    if (merge) return;
    take_path(path);
    mark_saved();
    look_for_recovery();
}

bool save_project(const std::string& path) {
    history_step();
    std::string error;
    if (!project_save(path, error) || !song_save(path, error)) {
        set_status(error);
        return false;
    }
    std::remove(recovery_path(path).c_str());
    take_path(path);
    mark_saved();
    session().recovery_time.clear();
    set_status("Saved " + path);
    return true;
}

void recover_project() {
    const std::string path = recovery_path(session().path);
    NodeTree tree;
    if (!read_project(path, tree)) return;
    history_step();
    project_apply(tree, false);
    history_step("Recover " + path);
    session().recovery_time.clear();
    set_status("Recovered " + path + " (unsaved)");
}

void export_project() {
    // The song exported is the one edited in the Song panel, saved or not; else the score
    // beside the project as it is now. One with a mistake stops the export rather than
    // letting an older song go out in its place.
    std::string error;
    bool changed = false;
    if (song_is_edited() ? !song_edited(error)
                         : music_use_project_song(session().path, error, &changed) == ProjectSong::Faulty) {
        set_status("Export: " + error);
        return;
    }
    if (changed) music_render_song(nullptr);
    const std::filesystem::path folder = std::filesystem::path(session().path).parent_path();
    const ExportResult r = export_intro(folder.empty() ? "." : folder.string());
    std::string status = r.ok ? "Exported " + beside_project("test.exp")
                              : (r.partly_written ? "Export incomplete: " : "Export: ") + r.error;
    if (r.ok && r.summary.scripts_without_code)
        status += "; " + std::to_string(r.summary.scripts_without_code) +
                  " scripts without a parameter list first got no code";
    if (r.ok && r.summary.scripts_not_compiling)
        status += "; " + std::to_string(r.summary.scripts_not_compiling) + " scripts that do not compile got no code";
    if (r.ok && r.summary.raw_files_skipped)
        status += "; " + std::to_string(r.summary.raw_files_skipped) + " raw files not written: " + r.summary.raw_error;
    set_status(status + name_clash_notes());
}

bool autosave_now() {
    history_step();
    if (!unsaved_changes() || document_bytes() == session().autosaved) return true;
    std::string error;
    const std::string path = recovery_path(session().path);
    if (!atomic_file::write_bytes(path, history_project_bytes(document_bytes()), error)) {
        set_status("Autosave failed: " + error);
        return false;
    }
    session().autosaved = document_bytes();
    return true;
}

void autosave_tick(float seconds) {
    ProjectSession& s = session();
    s.since_autosave += seconds;
    // Waits for a drag or text session to end: the recovery file takes the document as a
    // finished step, which must not cut that change in two.
    if (s.since_autosave < kAutosaveSeconds || change_in_progress()) return;
    s.since_autosave = 0.0f;
    autosave_now();
}

bool close_requested() {
    history_step();
    if (!unsaved_changes()) return true;
    autosave_now();
    session().asking = true;
    if (UiPanel* p = ui_open_panel(nullptr, close_question_panel, "Unsaved changes", nullptr, nullptr))
        p->on_top = p->modal = true;
    return false;
}

// A click raises the panel it falls in at the end of the frame, which shows it again: an
// answer closes the panel in the frame after.
void close_question_panel(void*, int mode, int) {
    if (mode != 1 && mode != 2) return;
    UiPanel& panel = *ui_state().layout.panel;
    panel.on_top = panel.modal = true;
    if (!session().asking) {
        panel.hidden = true;
        return;
    }
    const std::string question = session().path + " has unsaved changes.";
    ui_label(question.c_str(), 0xF0);
    ui_new_line();
    ui_new_line();
    if (ui_button("Save and quit", 0x60) && save_project(session().path)) session().quit = true;
    if (ui_button("Quit without saving", 0x80)) session().quit = true;
    ui_new_line();
    if (ui_button("Cancel", 0x60) || session().quit) session().asking = false;
}

void end_session() {
    if (unsaved_changes()) autosave_now();
}

}  // namespace editor
