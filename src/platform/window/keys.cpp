/*
 * Translates key codes both ways between SDL and the virtual-key numbering. Letters, digits,
 * function keys and keypad digits are mapped by offset or by table position. All other keys are
 * found by a linear search of one pair table that serves both directions, so adding a pair changes
 * both lookups.
 */
#include "platform/window/keys.h"

#include <SDL.h>

namespace window {
namespace {

// One SDL key code paired with the virtual key it reads as; several SDL keys may share one virtual
// key.
struct KeyPair { int32_t sdl; uint32_t vk; };

// Keys outside the letter, digit, function-key and keypad-digit ranges.
constexpr KeyPair kSpecialKeys[] = {
    {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB}, {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN}, {SDLK_LSHIFT, VK_SHIFT}, {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL}, {SDLK_RCTRL, VK_CONTROL}, {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU}, {SDLK_PAUSE, VK_PAUSE}, {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_SPACE, VK_SPACE}, {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT}, {SDLK_END, VK_END}, {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT}, {SDLK_UP, VK_UP}, {SDLK_RIGHT, VK_RIGHT}, {SDLK_DOWN, VK_DOWN},
    {SDLK_INSERT, VK_INSERT}, {SDLK_DELETE, VK_DELETE}, {SDLK_KP_MULTIPLY, VK_MULTIPLY},
    {SDLK_KP_PLUS, VK_ADD}, {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_KP_PERIOD, VK_DECIMAL},
    {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_SEMICOLON, 0xBA}, {SDLK_EQUALS, 0xBB}, {SDLK_COMMA, 0xBC}, {SDLK_MINUS, 0xBD},
    {SDLK_PERIOD, 0xBE}, {SDLK_SLASH, 0xBF}, {SDLK_BACKQUOTE, 0xC0},
    {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC}, {SDLK_RIGHTBRACKET, 0xDD},
    {SDLK_QUOTE, 0xDE},
};

constexpr int32_t kKeypadDigits[10] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
                                       SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9};

}  // namespace

uint32_t vk_from_sdl_key(int32_t key) {
    // SDL letter keys are lowercase ASCII and virtual keys are uppercase, so SDLK_c (0x63) gives
    // 'C' (0x43).
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + static_cast<uint32_t>(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + static_cast<uint32_t>(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<uint32_t>(key - SDLK_F1);
    // By table position: SDLK_KP_7 is found at index 7 and gives VK_NUMPAD0 + 7 = 0x67.
    for (int i = 0; i < 10; ++i)
        if (key == kKeypadDigits[i]) return VK_NUMPAD0 + static_cast<uint32_t>(i);
    for (const KeyPair& p : kSpecialKeys)
        if (p.sdl == key) return p.vk;
    return 0;
}

int32_t sdl_key_from_vk(uint32_t vk) {
    if (vk >= 'A' && vk <= 'Z') return SDLK_a + static_cast<int32_t>(vk - 'A');
    if (vk >= '0' && vk <= '9') return SDLK_0 + static_cast<int32_t>(vk - '0');
    // The bound of 12 mirrors the SDLK_F1..SDLK_F12 range accepted in the other direction.
    if (vk >= VK_F1 && vk < VK_F1 + 12) return SDLK_F1 + static_cast<int32_t>(vk - VK_F1);
    if (vk >= VK_NUMPAD0 && vk < VK_NUMPAD0 + 10) return kKeypadDigits[vk - VK_NUMPAD0];
    // Where several pairs share a virtual key, the first in table order wins: VK_SHIFT gives
    // SDLK_LSHIFT and VK_RETURN gives SDLK_RETURN, never the right-hand or keypad key.
    for (const KeyPair& p : kSpecialKeys)
        if (p.vk == vk) return p.sdl;
    return 0;
}

}  // namespace window
