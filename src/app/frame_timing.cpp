/*
 * Keeps the frame-rate counter and the progress throttle in the shell's state.
 */
#include "app/frame_timing.h"

#include "platform/shell/shell_state.h"

void account_frame_rate(float frame_time) {
    shell().fps_accumulator += frame_time;
    ++shell().fps_frames;
    if (shell().fps_accumulator > 1.0f) {
        shell().frames_per_second = shell().fps_frames;
        shell().fps_frames = 0;
        shell().fps_accumulator -= 1.0f;
    }
}

float progress_to_present(float fraction) {
    // Fraction 0 maps to 0.25 and 1 to 1.0; for example, 0.5 gives 0.625.
    const float p = fraction * 0.75f + 0.25f;
    if (p - shell().last_progress < 0.005f) return -1.0f;
    return p;
}
