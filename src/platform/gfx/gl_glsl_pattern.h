// GLSL text from patterns: the per-operation tables of the generated shaders hold each
// operation's expression once, with numbered places for its operands.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace gfx {

// `pattern` with every "$n" (n a digit) replaced by parts[n].
std::string glsl_pattern(const char* pattern, std::initializer_list<std::string_view> parts);

}  // namespace gfx
