// Hearing an edit soon. When the song changes, only what sounds different is rendered
// again: from the first tick whose note events differ (or whose track's instrument
// differs, from that track's first note on), in the background on a thread of its own,
// starting at the latest checkpoint at or before that tick. The PCM before it stays; the
// audio output goes on playing while the render overwrites the rest tick by tick.
//
// Checkpoints are the synthesizer's state at every bar of a render of the song that
// plays (render_checkpoint.h); an edit drops those after its first difference and the
// render that follows takes new ones. A full render keeps them when asked to
// (music_keep_checkpoints; the editor does, the other programs need not pay the memory).
//
// All calls come from the main thread.
#pragma once
#include "music/music.h"
#include "music/render_checkpoint.h"
#include "music/sequencer.h"
#include "music/song_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr int32_t kSongTicks = kSongBlocks / kBlocksPerTick;

// The first tick at which `a` and `b` sound different (kSongTicks: nowhere): the first
// tick whose synthesizer calls differ, or the first note of a track whose instrument
// differs, whichever comes first.
int32_t song_first_difference(const SongData& a, const SongData& b);

// Makes `bytes` the song that plays (music_state().own_song) and renders it again in the
// background from its first difference with the song before. Bytes that do not form a
// song change nothing: false, with the reason in `error`.
bool music_song_changed(std::span<const uint8_t> bytes, std::string& error);
// The first tick whose PCM is not yet that of the song that plays; kSongTicks when all is.
int32_t music_rendered_ticks();
// Ends a background render that has finished. Once per frame (music_update_output calls it).
void music_rerender_poll();
// Waits for the background render to finish (tests, benchmarks, the command line).
void music_rerender_wait();
// Stops the background render and forgets the song it was for and its checkpoints.
void music_rerender_stop();

// Whether full renders of the whole song keep checkpoints for the edits that follow.
void music_keep_checkpoints(bool keep);
bool music_keeps_checkpoints();
// A full render of `song` has filled the PCM; `checkpoints` are its.
void music_song_rendered(std::span<const uint8_t> song, std::vector<SynthCheckpoint> checkpoints);
// How many checkpoints are kept (tests).
size_t music_checkpoint_count();
