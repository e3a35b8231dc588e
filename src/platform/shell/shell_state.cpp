#include "platform/shell/shell_state.h"

ShellState& shell() {
    static ShellState state;
    return state;
}

void resolution_size(int32_t resolution, int32_t& width, int32_t& height) {
    static constexpr int32_t kSizes[3][2] = {{800, 600}, {1024, 768}, {1280, 1024}};
    const int32_t i = resolution >= 0 && resolution < 3 ? resolution : 1;
    width = kSizes[i][0];
    height = kSizes[i][1];
}
