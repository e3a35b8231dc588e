#include "music/music_lifecycle.h"

#include "music/audition.h"
#include "music/music.h"
#include "music/sequencer.h"
#include "music/song_rerender.h"
#include "music/synth.h"

void music_layer_start() { music_layer_reset(); }

void music_layer_stop() { music_layer_reset(); }

void music_layer_reset() {
    // The background render writes the PCM: it stops before that goes.
    music_rerender_stop();
    music_keep_checkpoints(false);
    audition_reset();
    music_state().reset();
    sequencer_state().reset();
    synth_state().reset();
}
