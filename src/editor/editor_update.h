// The editor's per-frame update, run by the shell after the clear and before the scene:
// on the first frame it opens the editor's panels; every frame it moves the time channel
// (channel 0, in bars) on, either with the clock between Start and End or, while the music
// started from the main panel plays, with the music.
#pragma once

void editor_update();
