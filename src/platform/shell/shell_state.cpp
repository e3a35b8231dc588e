/*
 * Holds the one process-wide ShellState, built on the first call to shell(); start, stop and reset
 * all overwrite it with defaults.
 */
#include "platform/shell/shell_state.h"

ShellState& shell() {
    static ShellState state;
    return state;
}

void shell_layer_start() { shell_layer_reset(); }

void shell_layer_stop() { shell_layer_reset(); }

void shell_layer_reset() { shell().reset(); }

void resolution_size(int32_t resolution, int32_t& width, int32_t& height) {
    static constexpr int32_t kSizes[3][2] = {{800, 600}, {1024, 768}, {1280, 1024}};
    // Any index outside 0..2, such as 3 or -1, becomes 1: 1024 x 768.
    const int32_t i = resolution >= 0 && resolution < 3 ? resolution : 1;
    width = kSizes[i][0];
    height = kSizes[i][1];
}
