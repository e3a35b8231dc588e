/*
 * Finds the score beside a project file, compiles it and installs its bytes as
 * music_state().own_song. With no score, own_song becomes empty and the built-in song plays. A
 * faulty score leaves own_song as it was.
 */
#include "music/project_song.h"

#include "music/music.h"
#include "music/score.h"

#include <filesystem>

std::string score_path_for(const std::string& project_path) {
    std::filesystem::path path(project_path);
    path.replace_extension(".score");
    return path.string();
}

ProjectSong music_use_project_song(const std::string& project_path, std::string& error, bool* changed) {
    const std::string score = score_path_for(project_path);
    // An error while checking for the file counts as no score.
    std::error_code ignored;
    std::vector<uint8_t> song;
    const bool present = std::filesystem::exists(score, ignored);
    if (present && !score_compile_file(score, song, error)) {
        if (changed) *changed = false;
        return ProjectSong::Faulty;
    }
    std::vector<uint8_t>& own = music_state().own_song;
    // Compares bytes, so compiling an unchanged score again reports no change.
    if (changed) *changed = song != own;
    own = std::move(song);
    return present ? ProjectSong::Own : ProjectSong::BuiltIn;
}
