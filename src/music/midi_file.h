// Standard MIDI files (formats 0 and 1), read for their notes: which key sounded on which
// channel from when to when, in the file's own ticks. Velocities, controllers, programs
// and tempo are read past. Every length and count in the file is checked against the
// bytes there are: a damaged file is an error, never a read outside it.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct MidiNote {
    int channel = 0;    // 0..15
    int key = 0;        // 0..127, 69 = 440 Hz
    int64_t start = 0;  // ticks from the start of the file
    int64_t end = 0;    // the note-off, or the end of its track when there is none
};

struct MidiFile {
    int ticks_per_quarter = 0;
    std::vector<MidiNote> notes;  // in the order they ended within each track
};

// Files larger than this are refused before they are read.
constexpr size_t kMidiFileLimit = 16u << 20;

// False with a message when the bytes are not a MIDI file this reader understands.
bool midi_read(std::span<const uint8_t> bytes, MidiFile& out, std::string& error);
