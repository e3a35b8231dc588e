// A project's own song: the score beside the project file, named after it ("work.score"
// beside "work.opg"). Without one the built-in song plays. The project file itself knows
// nothing of it.
#pragma once
#include <string>

// "dir/work.opg" -> "dir/work.score"; a name without an extension gets ".score" added.
std::string score_path_for(const std::string& project_path);

enum class ProjectSong { BuiltIn, Own, Faulty };

// Makes the project's score the song that plays (music_state().own_song); without a score
// the built-in song plays. A score with a mistake changes nothing and returns Faulty with
// "FILE:LINE: message" in error. `changed` says whether the song that plays is another now.
ProjectSong music_use_project_song(const std::string& project_path, std::string& error,
                                   bool* changed = nullptr);
