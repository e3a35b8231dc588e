// Music written elsewhere, brought in as a score: each MIDI channel's notes go to the
// track of the same number (channel 1 to track 0), played by one plain default
// instrument. A quarter note of the file becomes a beat of the song (12 ticks, at the
// song's one tempo), every start and length rounded to the nearest tick. Each bar of a
// track becomes a pattern of "note" lines; bars that repeat share one pattern, and runs of
// the same bar are placed once with a count.
#pragma once
#include "music/midi_file.h"

#include <string>

struct MidiImport {
    std::string score;     // the score's text
    size_t notes = 0;      // notes placed
    size_t dropped = 0;    // notes below the song's lowest pitch or past bar 4096
    int tracks = 0;        // tracks with notes
};

// The score of a read file, named `name` in its first comment. False with a message only
// when the notes do not fit the song format (for example a gap of more than 65535 ticks
// on one track); the score is read back before it is given out.
bool midi_to_score(const MidiFile& midi, const std::string& name, MidiImport& out, std::string& error);

// Reads a MIDI file and makes its score.
bool midi_import_file(const std::string& path, MidiImport& out, std::string& error);
