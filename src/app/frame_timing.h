// Frame-rate accounting and the song-rendering progress throttle.
#pragma once

// Adds one frame of `frame_time` seconds; frames_per_second changes only when more than
// one second has accumulated, and the remainder carries into the next second.
void account_frame_rate(float frame_time);

// The progress value presented for a render fraction, or a negative number when the
// screen need not be presented again (less than 0.005 above the last presented value).
float progress_to_present(float fraction);
