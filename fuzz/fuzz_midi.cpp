// MIDI files from outside: reading refuses what is damaged with a message, and whatever it
// accepts becomes a score that reads back (the import checks that itself) or a clear
// refusal, without any read outside the file.
#include "music/midi_import.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MidiFile midi;
    std::string error;
    if (!midi_read({data, size}, midi, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    MidiImport import;
    if (!midi_to_score(midi, "fuzz.mid", import, error) && error.empty()) std::abort();
    return 0;
}
