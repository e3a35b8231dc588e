// The program's key vocabulary is the Windows virtual-key numbering: 'A'..'Z' 0x41..0x5A,
// '0'..'9' 0x30..0x39, F1 0x70 ..., Escape 0x1B, Return 0x0D and so on.
#pragma once
#include <cstdint>

namespace window {

enum VirtualKey : uint32_t {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
    VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
    VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25,
    VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70,
};

// Virtual-key code of an SDL key code, 0 when the key has none.
uint32_t vk_from_sdl_key(int32_t sdl_key);
// The SDL key code a virtual key is read from (for held-key queries), 0 when none.
int32_t sdl_key_from_vk(uint32_t vk);

}  // namespace window
