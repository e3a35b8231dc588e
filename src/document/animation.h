// Animation channels and parameter targets. Channels are 256 process-wide floats
// (channel 0 is the time in bars). An AnimationEntry of a block makes one runtime value
// channel x amplitude + base at every evaluation; its target is a byte offset in the
// runtime area whose value type is the layout code there (float, byte, 16 or 32 bits).
#pragma once
#include <cstdint>
#include <string>

#include "document/operator.h"
#include "document/tree_cursor.h"

constexpr int kChannelCount = 256;

struct Channels {
    float values[kChannelCount] = {};
    float& operator[](int i) { return values[i]; }
    void reset();
};
Channels& channels();

// An animation target must be the first byte of a float, byte, 16- or 32-bit element that
// lies wholly inside the runtime area (never inside a value, a text or code element).
bool animation_target_valid(const ParameterBlock& block, int target);
// Adds an entry (channel 0, amplitude 1.0) for the runtime value at offset, unless the
// block has no runtime area, already holds 8 entries or one with this target, or the
// target is not valid; true when the entry was added.
bool add_animation(Operator& op, int offset);
// Removes the entries whose target is not valid, keeping the order of the others; returns
// how many went. Loading runs it, so no entry read from a file reaches outside its value.
int drop_invalid_animations(ParameterBlock& block);
void sort_animations(ParameterBlock& block);
void capture_bases(ParameterBlock& block);
void restore_bases(ParameterBlock& block);
void apply_animations(ParameterBlock& block);
// Removes entry i; later entries move down keeping their order.
void remove_animation(ParameterBlock& block, int i);

struct ParamRef {
    const ParamDescriptor* row = nullptr;  // null: no row
    int component = 0;
    int offset = 0;  // runtime offset of the component
};
ParamRef find_parameter_at(const Operator& op, int offset);
ParamRef find_parameter_by_name(const Operator& op, const char* text);
// "Position.x", or "+0010" (files) / "+0010h" (panel) when no row covers the target.
std::string target_text(const Operator& op, int target, bool for_panel);

// Reading drops the entries whose target is not valid and returns how many.
int serialize_animations(Operator& op, TreeCursor cursor);
