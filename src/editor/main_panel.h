// The editor's control centre, the body of the panel "Main": the project file buttons
// (work.opg and merge.opg in the working folder) and Export, the preview camera's position
// and flight settings, the texture size and cache, the time channel with its play loop,
// the music from a chosen bar, and the values of animation channels 1 to 7.
#pragma once
#include <string>

// Draws for mode 1 (focused) and 2.
void main_panel(void* user_data, int mode, int unused);

// The project that Load and Save read and write; its song is the score named after it.
constexpr const char* kProjectFile = "work.opg";

// The project file actions of the panel's buttons. A file that cannot be read as a project
// changes nothing; what happened is left in the editor's status line. Load (not Merge)
// also takes the project's song: its score beside it, else the built-in song. Export
// takes the score as it is then, and refuses one with a mistake.
void main_load(const std::string& path, bool merge);
void main_save(const std::string& path);
void main_export(const std::string& folder);
