// The music layer's process-wide state as one piece: the rendered song and its output,
// the sequencer's cursors and the synthesizer's voices.
#pragma once

// Silent song, no output, sequencer and synthesizer fresh.
void music_layer_start();
// Playback stopped and the output closed; then as start.
void music_layer_stop();
// The same as stop: nothing of the music is installed elsewhere.
void music_layer_reset();
