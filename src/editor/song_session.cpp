#include "editor/song_session.h"

#include "document/undo_history.h"
#include "editor/editor_state.h"
#include "music/music.h"
#include "music/project_song.h"
#include "music/song_rerender.h"
#include "platform/file/atomic_file.h"
#include "platform/file/read_file.h"

#include <filesystem>

namespace editor {

namespace {

// Makes the model's text the song that plays: what sounds different is rendered again in
// the background. An empty text is the built-in song.
bool make_heard(SongSession& s, std::string& error) {
    if (s.text == s.heard) return true;
    std::vector<uint8_t> song;
    if (!s.text.empty() && !score_compile_text(s.model.name, s.text, song, error)) return false;
    if (song.empty()) {
        music_state().own_song.clear();
        const std::span<const uint8_t> builtin = music_song_bytes();
        song.assign(builtin.begin(), builtin.end());
    }
    if (!music_song_changed(song, error)) return false;
    if (s.text.empty()) music_state().own_song.clear();
    s.heard = s.text;
    return true;
}

// Takes a score text as the song: the model is read from it anew.
bool take_text(SongSession& s, const std::string& text, std::string& error) {
    SongModel model;
    if (!song_model_read(s.model.name, text, model, error)) return false;
    s.model = std::move(model);
    s.text = text;
    return true;
}

void save_state(std::vector<uint8_t>& bytes) {
    const std::string& text = song_session().text;
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Undo and redo give back a text this session wrote, which reads.
void restore_state(const uint8_t* bytes, size_t size) {
    SongSession& s = song_session();
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    if (text == s.text) return;
    std::string error;
    if (take_text(s, text, error)) make_heard(s, error);
}

}  // namespace

SongSession& song_session() { return state().song; }

void song_open(const std::string& project_path) {
    SongSession& s = song_session();
    const std::string path = score_path_for(project_path);
    s = SongSession{};
    s.model.name = path;
    s.disk_path = path;
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_file::read_all(path, "score", kScoreFileLimit, bytes, error)) {
        s.fault = error;
        return;
    }
    s.on_disk.assign(bytes.begin(), bytes.end());
    if (!take_text(s, s.on_disk, error)) s.fault = error;
    // The song that plays is the file's, made by the project's loading (music_use_project_song).
    s.heard = s.text;
}

bool song_edited(std::string& error) {
    SongSession& s = song_session();
    if (!s.fault.empty()) {
        error = s.fault;
        return false;
    }
    const std::string text = song_model_write(s.model);
    if (!take_text(s, text, error)) return false;
    return make_heard(s, error);
}

bool song_save(const std::string& project_path, std::string& error) {
    SongSession& s = song_session();
    const std::string path = score_path_for(project_path);
    if (!s.fault.empty() || s.text.empty() || (s.text == s.on_disk && path == s.disk_path)) return true;
    if (!atomic_file::write_bytes(path, {reinterpret_cast<const uint8_t*>(s.text.data()), s.text.size()}, error))
        return false;
    s.on_disk = s.text;
    s.disk_path = path;
    return true;
}

bool song_is_edited() {
    const SongSession& s = song_session();
    return s.fault.empty() && !s.text.empty() && s.text != s.on_disk;
}

void install_song_history() {
    history_companion().save = save_state;
    history_companion().restore = restore_state;
}

}  // namespace editor
