#include "music/music_lifecycle.h"

#include "music/music.h"
#include "music/sequencer.h"
#include "music/synth.h"

void music_layer_start() { music_layer_reset(); }

void music_layer_stop() { music_layer_reset(); }

void music_layer_reset() {
    // The background render writes the PCM: it stops before that goes.
    music_stop_background_render();
    MusicPartHooks& hooks = music_part_hooks();
    hooks.song_rendered = nullptr;  // full renders keep no checkpoints
    if (hooks.audition_reset) hooks.audition_reset();
    music_state().reset();
    sequencer_state().reset();
    synth_state().reset();
}
