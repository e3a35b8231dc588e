/*
 * Keeps the process-wide channels and each block's animation entries, and moves values between
 * those entries and the block's runtime bytes. add_animation and serialize_animations reject
 * targets that fail animation_target_valid and keep entries sorted by target. capture_bases reads
 * each target into its entry's base, apply_animations writes channel times amplitude plus base
 * with saturation, and restore_bases writes the base back. Every access goes through stored_code,
 * so an entry whose target no longer fits the layout is skipped, not written.
 */
#include "document/animation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "document/flt16.h"

// One set of channels for the whole process, created on first use.
Channels& channels() {
    static Channels values;
    return values;
}

void Channels::reset() {
    for (float& v : values) v = 0.0f;
}

namespace {

// The value type stored at a target, or -1 when it is none of float, byte, 16 or 32 bits or
// the value would not fit in the runtime area. Cheap enough for every evaluation; that the
// target starts its element was checked when the entry was added or read.
int stored_code(const ParameterBlock& block, int target) {
    if (!block.data || !block.layout || target < 0) return -1;
    const size_t size = block.op.runtime_area.size();
    if (static_cast<size_t>(target) >= size) return -1;
    const uint8_t code = block.layout[target];
    // The whole element must fit too: a 4-byte value starting 2 bytes before the end of the area
    // gives -1.
    if (code > LC_U32 || target + layout_element_size(code) > size) return -1;
    return code;
}

// Truncates toward zero and keeps the low 32 bits; a magnitude of 9e18 or more, or NaN, gives 0,
// which keeps the cast to int64_t in range. Example: -1.7 becomes -1, that is 0xFFFFFFFF.
uint32_t truncate_low_bits(float v) {
    const double t = std::trunc(static_cast<double>(v));
    if (!(std::fabs(t) < 9.0e18)) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(t));
}

// Saturates v to 0..limit; a value that is not a number gives limit.
uint32_t saturate(float v, double limit) {
    // Example with limit 255: 300.7 gives 255, 3.9 gives 3, -0.5 gives 0.
    if (std::isnan(v) || v >= limit) return static_cast<uint32_t>(limit);
    if (v < 0) return 0;
    return static_cast<uint32_t>(v);
}

void store(ParameterBlock& block, int target, int code, float v) {
    // Any code other than float, byte and 16 bits is written as a 32-bit word; memcpy writes
    // whatever the target's alignment.
    uint8_t* p = block.data + target;
    switch (code) {
    case LC_FLOAT: std::memcpy(p, &v, 4); break;
    case LC_BYTE: *p = static_cast<uint8_t>(saturate(v, 255.0)); break;
    case LC_U16: { const uint16_t h = static_cast<uint16_t>(saturate(v, 65535.0)); std::memcpy(p, &h, 2); break; }
    default: { const uint32_t w = saturate(v, 4294967295.0); std::memcpy(p, &w, 4); }
    }
}

}  // namespace

// A target read from a file may point anywhere: into the middle of a value (whose later
// bytes read as code 0), into a code element, past the area. Walk the elements to it.
bool animation_target_valid(const ParameterBlock& block, int target) {
    if (stored_code(block, target) < 0) return false;
    // Stepping from 0 by element sizes, the target is valid only where a step lands exactly: with
    // sizes 4, 1, 2 the starts are 0, 4 and 5, so 6 fails.
    size_t at = 0;
    while (at < static_cast<size_t>(target)) at += layout_element_size(block.layout[at]);
    return at == static_cast<size_t>(target);
}

bool add_animation(Operator& op, int offset) {
    ParameterBlock& b = op.block;
    if (!b.data || b.anim_count >= kMaxAnimations) return false;
    if (!animation_target_valid(b, offset)) return false;
    for (int i = 0; i < b.anim_count; ++i)
        if (b.anims[i].target == offset) return false;
    // Amplitude 1.0 and its 16-bit code 1024 agree; the sort that follows keeps entries ordered by
    // target.
    b.anims[b.anim_count++] = AnimationEntry{static_cast<uint16_t>(offset), 0, 0.0f, 1.0f, 1024};
    sort_animations(b);
    return true;
}

int drop_invalid_animations(ParameterBlock& block) {
    int kept = 0;
    for (int i = 0; i < block.anim_count; ++i)
        if (animation_target_valid(block, block.anims[i].target)) block.anims[kept++] = block.anims[i];
    const int dropped = block.anim_count - kept;
    block.anim_count = kept;
    return dropped;
}

void sort_animations(ParameterBlock& block) {
    // Stable, so entries read from a file with equal targets keep their file order.
    std::stable_sort(block.anims, block.anims + block.anim_count,
                     [](const AnimationEntry& a, const AnimationEntry& b) { return a.target < b.target; });
}

void capture_bases(ParameterBlock& block) {
    if (!block.layout) return;
    for (int i = 0; i < block.anim_count; ++i) {
        AnimationEntry& e = block.anims[i];
        const int code = stored_code(block, e.target);
        if (code < 0) continue;
        const uint8_t* p = block.data + e.target;
        switch (code) {
        case LC_FLOAT: std::memcpy(&e.base, p, 4); break;
        case LC_BYTE: e.base = static_cast<float>(*p); break;
        case LC_U16: { uint16_t h; std::memcpy(&h, p, 2); e.base = static_cast<float>(h); break; }
        case LC_U32: { uint32_t w; std::memcpy(&w, p, 4); e.base = static_cast<float>(w); break; }
        default: break;
        }
    }
}

void restore_bases(ParameterBlock& block) {
    for (int i = 0; i < block.anim_count; ++i) {
        const AnimationEntry& e = block.anims[i];
        const int code = stored_code(block, e.target);
        if (code < 0) continue;
        uint8_t* p = block.data + e.target;
        // Integer targets get the low bits of the truncated base, not a saturated value; a base
        // captured from the same byte or 16-bit element comes back exactly, e.g. 200 to 200.0 and
        // back.
        const uint32_t bits = truncate_low_bits(e.base);
        switch (code) {
        case LC_FLOAT: std::memcpy(p, &e.base, 4); break;
        case LC_BYTE: *p = static_cast<uint8_t>(bits); break;
        case LC_U16: { const uint16_t h = static_cast<uint16_t>(bits); std::memcpy(p, &h, 2); break; }
        case LC_U32: std::memcpy(p, &bits, 4); break;
        default: break;
        }
    }
}

void apply_animations(ParameterBlock& block) {
    if (!block.layout) return;
    for (int i = 0; i < block.anim_count; ++i) {
        const AnimationEntry& e = block.anims[i];
        const int code = stored_code(block, e.target);
        if (code < 0) continue;
        // Example: channel 0 at 2.5 bars, amplitude 10 and base 100 store 125 into a byte target;
        // the channel is a byte, so it stays within the 256 channels.
        store(block, e.target, code, channels()[e.channel] * e.amplitude + e.base);
    }
}

void remove_animation(ParameterBlock& block, int i) {
    if (i < 0 || i >= block.anim_count) return;
    for (int k = i + 1; k < block.anim_count; ++k) block.anims[k - 1] = block.anims[k];
    --block.anim_count;
}

ParamRef find_parameter_at(const Operator& op, int offset) {
    if (!op.descriptors) return {};
    for (const ParamDescriptor* r = op.descriptors; r->type != PT_END; ++r) {
        if (r->count <= 0) continue;
        // A row covers count components of block_stride bytes from block_offset, and the first
        // covering row wins. Example: offset 16, stride 4, count 3 and target 22 give component 1
        // at offset 20.
        if (offset >= r->block_offset && offset < r->block_offset + r->count * r->block_stride) {
            const int component = (offset - r->block_offset) / r->block_stride;
            return {r, component, r->block_offset + component * r->block_stride};
        }
    }
    return {};
}

ParamRef find_parameter_by_name(const Operator& op, const char* text) {
    if (!op.descriptors) return {};
    for (const ParamDescriptor* r = op.descriptors; r->type != PT_END; ++r) {
        if (r->count <= 0) continue;
        size_t n = 0;
        bool rejected = false;
        // The text must repeat the whole label with no '.' inside it; after the label, '.' plus a
        // letter picks the component by its place in components, so with components "xyz",
        // "Position.y" gives component 1.
        for (; r->label[n]; ++n)
            if (text[n] == '.' || text[n] != r->label[n]) { rejected = true; break; }
        if (rejected) continue;
        const char letter = text[n] == '.' ? text[n + 1] : '0';
        // A letter of 0 (text ending at '.') is not searched, since strchr would find the
        // terminator; an unmatched letter gives component 0.
        const char* at = letter ? std::strchr(r->components, letter) : nullptr;
        const int component = at ? static_cast<int>(at - r->components) : 0;
        return {r, component, component * r->block_stride + r->block_offset};
    }
    return {};
}

std::string target_text(const Operator& op, int target, bool for_panel) {
    char text[80];
    const ParamRef ref = find_parameter_at(op, target);
    if (ref.row) std::snprintf(text, sizeof text, "%s.%c", ref.row->label, ref.row->components[ref.component]);
    else std::snprintf(text, sizeof text, for_panel ? "+%04Xh" : "+%04X", target);
    return text;
}

namespace {

int parse_target(const Operator& op, const std::string& text) {
    const ParamRef ref = find_parameter_by_name(op, text.c_str());
    if (ref.row) return ref.offset;
    // A name wins over hex; "+12345" reads as 0x12345 masked to 0x2345, and other text gives
    // offset 0, which the dropping step then checks.
    if (!text.empty() && text[0] == '+') return static_cast<int>(std::strtoul(text.c_str() + 1, nullptr, 16) & 0xFFFF);
    return 0;
}

}  // namespace

int serialize_animations(Operator& op, TreeCursor cursor) {
    ParameterBlock& b = op.block;
    if (!op.descriptors || !op.values || !b.data || !b.layout) return 0;
    if (!cursor.writing) {
        int n = 0;
        while (n < kMaxAnimations && cursor_child(cursor, "_Anim", n).node) ++n;
        b.anim_count = n;
    }
    for (int i = 0; i < b.anim_count; ++i) {
        AnimationEntry& e = b.anims[i];
        const TreeCursor node = cursor_child(cursor, "_Anim", i);
        std::string target = cursor.writing ? target_text(op, e.target, false) : std::string();
        transfer_string(node, "Target", target, 100, "???");
        if (!cursor.writing) e.target = static_cast<uint16_t>(parse_target(op, target));
        transfer_u8(node, "Chan", &e.channel, 0);
        uint16_t code = static_cast<uint16_t>(e.amplitude_code);
        transfer_flt16(node, "Amp", &code, 1024);
        e.amplitude_code = code;
        e.amplitude = flt16_decode(code);
    }
    const int dropped = cursor.writing ? 0 : drop_invalid_animations(b);
    // Bases are captured after dropping, when writing as well as reading, so each base is the
    // value now stored at its target.
    capture_bases(b);
    sort_animations(b);
    return dropped;
}
