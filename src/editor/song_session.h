// The project's song as the editor holds it: the score beside the project file read into
// an editable model, written back with Save, kept in the undo history beside the document
// (every song edit is a step like any other), and made the song that plays after each
// edit. A score with a mistake is not taken: the panel says why, edits nothing, and Save
// leaves the file as the author wrote it.
#pragma once
#include "music/song_model.h"

#include <string>

namespace editor {

struct SongSession {
    SongModel model;
    std::string text;     // the score as the model writes it; "" without an own song
    std::string on_disk;  // what the score file held when last read or written
    std::string disk_path;  // that file
    std::string fault;    // the score file's mistake: the song cannot be edited
    std::string heard;    // the text the song that plays was made from
};
SongSession& song_session();

// Reads the project's score (none: an empty song, the built-in one plays).
void song_open(const std::string& project_path);
// The model changed: writes its text and makes it the song that plays. False with the
// reader's or the song format's message (the song that plays stays) when it cannot be.
bool song_edited(std::string& error);
// Writes the score beside the project when the song differs from the file (never over a
// score with a mistake). False with the reason.
bool song_save(const std::string& project_path, std::string& error);
// Whether the song was edited since the score file was read or written (the export then
// takes the editor's song instead of reading the file).
bool song_is_edited();

// Puts the song into the document's undo history (install_editor).
void install_song_history();

}  // namespace editor
