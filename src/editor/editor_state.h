// The editor's state: which operator the preview plays and the parameter panel shows,
// how each page is being edited and which tab each type's parameter panel shows. None of
// it is stored in project files; the document tells the editor what it removes
// (install_editor).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "document/operator.h"
#include "document/page.h"
#include "editor/preview_draw.h"
#include "editor/project_session.h"
#include "editor/song_panel.h"
#include "editor/song_session.h"

namespace editor {

enum class SelectKind { Params = 1, Preview = 2 };

// The page editor's modes on one page.
struct PageView {
    int32_t drag_mode = 0;
    int32_t selection[4] = {};
    int32_t drag[3] = {};
    int32_t add_menu_mode = 1;  // 1 texture, 2 mesh, 3 scene, 4 material and engine
};

// The main panel's settings. Numbers edited as 16-bit float codes are kept as codes, so
// that a field shows exactly what it stores.
struct EditorSettings {
    PreviewCamera camera;  // its fov follows cam_fov when the preview draws
    uint16_t cam_speed, cam_msens, cam_fov;
    bool anim_playing = false;
    bool music_playing = false;  // started from the main panel; not cleared when the song ends
    uint16_t start = 0, end, speed;  // loop of the time channel in bars, speed in bars per second
    uint16_t start_bar = 0;          // where the music starts, in bars
    uint16_t channel_codes[8] = {};  // edited values of channels 1..7 (0 is unused)
    bool first_frame = true;         // the initial panels are still to be opened
    EditorSettings();
};

// What the editor asks of the program around it.
struct EditorHost {
    // Moves the system cursor (screen coordinates); the program points it at its main
    // window. Unset, the cursor stays where it is.
    void (*place_cursor)(int32_t screen_x, int32_t screen_y) = nullptr;
    // Whether a key is held (camera_fly.h's key_held); unset, the window layer's query.
    bool (*key_held)(uint32_t vk) = nullptr;
};
EditorHost& editor_host();

// Whether a change may be under way that has not yet become an undo step.
struct StepWatch {
    bool pending = false;  // input arrived since the last step ended
    uint32_t buttons = 0;  // the mouse buttons held in the frame before
};

struct EditorState {
    EditorSettings settings;
    std::string status;  // what the last file action did, shown by the main panel
    ProjectSession project;
    SongSession song;
    SongView song_view;
    StepWatch step_watch;
    bool texture_alpha = false;  // the preview shows a texture's alpha channel as grey
    bool texture_fit = false;    // the preview scales a texture to the panel instead of 1:1
    Operator* preview_operator = nullptr;  // played by the preview
    Operator* params_operator = nullptr;   // shown in the parameter panel
    std::unordered_map<const OperatorPage*, PageView> page_views;
    std::unordered_map<uint32_t, uint8_t> selected_tabs;  // by type code
    void reset();
};
EditorState& state();

// Has the document report removed operators and pages to the editor, and has the
// interface run the undo history's frame start (editor/edit_history.h).
void install_editor();

PageView& page_view(const OperatorPage& page);
// The parameter panel's selected tab for operators of the type; at first the tab its
// tab row names.
uint8_t& selected_tab(const OperatorType& type);

// Params: shows op in the parameter panel (detaching the panels from the operator shown
// before, unless it is a scene or engine operator); Preview: plays op in the preview.
void select_operator(Operator* op, SelectKind kind);
// "; " and the text of each ':' name more than one operator bears, or "" when none is.
std::string name_clash_notes();

// Opens the page's add-operator menu; a mode >= 0 replaces its add_menu_mode, -1 keeps it.
void open_add_menu(OperatorPage& page, int mode);

}  // namespace editor
