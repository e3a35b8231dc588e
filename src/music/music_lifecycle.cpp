#include "music/music_lifecycle.h"

#include "music/music.h"
#include "music/sequencer.h"
#include "music/synth.h"

void music_layer_start() { music_layer_reset(); }

void music_layer_stop() { music_layer_reset(); }

void music_layer_reset() {
    music_state().reset();
    sequencer_state().reset();
    synth_state().reset();
}
