/*
 * Flattens the operator graph reachable from the export roots into the per-kind byte streams of an
 * ExportStreams, then serializes them as one blob. export_graph first walks every root with visit,
 * which records each block once in `visits` and writes op_ids, op_n_children and links. Only after
 * all roots are walked does export_parameters replay `visits` in order, writing each new block's
 * layout values and then its animations into the value streams. Because both passes follow the
 * same visit list, a reader that re-walks op_ids meets the parameters in the same order.
 */
#include "export/export_streams.h"

#include <algorithm>
#include <cstring>

#include "document/animation.h"
#include "document/flt16.h"
#include "document/operator.h"

namespace {

constexpr const char* kStreamNames[kStreamCount] = {
    "roots[0]", "roots[1]", "op_ids[0]", "op_ids[1]", "op_n_children", "flt16[0]", "flt16[1]",
    "bytes", "words[0]", "words[1]", "dwords[0]", "dwords[1]", "dwords[2]", "dwords[3]",
    "modebytes", "links[0]", "links[1]", "n_anims", "code_bytes",
};

// Relies on every [0] stream being declared directly before its [1] stream, so put_u16 can send
// the high byte one stream further on.
Stream next(Stream s) { return static_cast<Stream>(static_cast<int>(s) + 1); }

// Position of block in the visit list, or -1 when it has not been visited.
int64_t first_visit_of(const ExportStreams& streams, const ParameterBlock* block) {
    // The reference mode scans the visit list from the start; the map below gives the same index
    // in one lookup.
    if (streams.find_repeats_by_search) {
        for (size_t k = 0; k < streams.visits.size(); ++k)
            if (streams.visits[k] == block) return static_cast<int64_t>(k);
        return -1;
    }
    const auto it = streams.first_visit.find(block);
    if (it == streams.first_visit.end()) return -1;
    return it->second;
}

// One visit; true when block is new (its inputs are then to be visited).
bool visit_one(ExportStreams& streams, ParameterBlock* block, uint32_t& index) {
    // A repeat puts nullptr into visits, so each position still equals a visit index, and points
    // links at the first visit; its inputs are not walked again.
    if (const int64_t k = first_visit_of(streams, block); k >= 0) {
        streams.visits.push_back(nullptr);
        put_u16(streams, Stream::OpIds0, kRepeatOpId);
        put_u16(streams, Stream::Links0, static_cast<uint16_t>(k));
        index = static_cast<uint32_t>(k);
        return false;
    }
    index = static_cast<uint32_t>(streams.visits.size());
    streams.visits.push_back(block);
    if (!streams.find_repeats_by_search) streams.first_visit.emplace(block, index);
    put_u16(streams, Stream::OpIds0, type_id_of(block->type_code));
    int children = 0;
    // Counts only the non-null inputs among the first kMaxInputs, the same ones visit pushes, so a
    // reader knows how many child visits follow.
    for (int i = 0; i < block->input_count && i < kMaxInputs; ++i) children += block->inputs[i] != nullptr;
    put_u8(streams, Stream::OpNChildren, static_cast<uint8_t>(children));
    return true;
}

// The bytes an eight-byte element stands for: a compiled text, a spline, or nothing.
std::span<const uint8_t> element_bytes(const Operator& op, int offset) {
    // The first descriptor at this offset whose type is text or spline decides; descriptors of
    // other types there are passed over, and no match gives an empty span.
    for (const ParamDescriptor* r = op.descriptors; r && r->type != PT_END; ++r) {
        if (r->block_offset != offset) continue;
        if (r->type == PT_TEXT) {
            const TextCompiler* compiler = text_compiler(r->text);
            if (!compiler || !compiler->bytes) return {};
            return compiler->bytes(row_compiled(op, *r));
        }
        if (r->type == PT_SPLINE) {
            const SplineWords* words = row_spline(op, *r);
            if (!words || words->empty()) return {};
            return {reinterpret_cast<const uint8_t*>(words->data()), words->size() * 4};
        }
    }
    return {};
}

void put_error_marker(ExportStreams& streams, uint32_t type_code, size_t offset) {
    // Seven bytes: e, r, r, then the low 16 bits of the type code and of the layout offset, low
    // byte first; type 0x1234 at offset 10 gives e r r 0x34 0x12 0x0A 0x00.
    const uint8_t marker[7] = {'e', 'r', 'r', static_cast<uint8_t>(type_code), static_cast<uint8_t>(type_code >> 8),
                               static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8)};
    for (uint8_t b : marker) put_u8(streams, Stream::CodeBytes, b);
    streams.parameter_error = true;
}

// The runtime values of one block as its layout names them; false after an unknown code.
bool export_values(ExportStreams& streams, const ParameterBlock& block) {
    const uint8_t* data = block.data;
    const size_t size = block.op.runtime_area.size();
    // `at` is both the index of the next layout code and that element's byte offset in the data,
    // since it advances by the element's size.
    for (size_t at = 0; block.layout[at] != LC_END;) {
        const uint8_t code = block.layout[at];
        // An unknown code writes the marker and returns false, which stops export_parameters for
        // this and every later block.
        if (code > LC_SKIP8) {
            put_error_marker(streams, block.type_code, at);
            return false;
        }
        // An element that would run past the runtime area ends this block's values but still
        // returns true, so its animations follow.
        if (at + layout_element_size(code) > size) break;
        switch (code) {
        case LC_FLOAT: {
            float v;
            std::memcpy(&v, data + at, 4);
            put_u16(streams, Stream::Flt16_0, flt16_encode(v));
            break;
        }
        case LC_BYTE: put_u8(streams, Stream::Bytes, data[at]); break;
        case LC_U16: { uint16_t v; std::memcpy(&v, data + at, 2); put_u16(streams, Stream::Words0, v); break; }
        case LC_U32: { uint32_t v; std::memcpy(&v, data + at, 4); put_u32(streams, v); break; }
        case LC_BYTE_PLAIN: put_u8(streams, Stream::ModeBytes, data[at]); break;
        case LC_SKIP8: {
            // The byte count goes to dwords and the bytes to code_bytes; an element with no text
            // or spline gives a count of 0 and no bytes.
            const std::span<const uint8_t> bytes = element_bytes(block.op, static_cast<int>(at));
            put_u32(streams, static_cast<uint32_t>(bytes.size()));
            std::vector<uint8_t>& code_bytes = streams[Stream::CodeBytes];
            code_bytes.insert(code_bytes.end(), bytes.begin(), bytes.end());
            break;
        }
        default: break;  // padding
        }
        at += layout_element_size(code);
    }
    return true;
}

void export_animations(ExportStreams& streams, const ParameterBlock& block) {
    // Animations share the bytes, words and flt16 streams with the values, so a reader must take
    // each block's values before its animations.
    put_u8(streams, Stream::NAnims, static_cast<uint8_t>(block.anim_count));
    for (int i = 0; i < block.anim_count; ++i) {
        const AnimationEntry& e = block.anims[i];
        put_u8(streams, Stream::Bytes, e.channel);
        put_u16(streams, Stream::Words0, e.target);
        put_u16(streams, Stream::Flt16_0, flt16_encode(e.amplitude));
    }
}

}  // namespace

const char* stream_name(Stream s) { return kStreamNames[static_cast<int>(s)]; }

// The name's bytes overwrite the start of a label already filled with '-', without a terminator;
// "roots[0]" is followed by eight '-'.
std::array<char, 16> stream_label(Stream s) {
    std::array<char, 16> label;
    label.fill('-');
    const char* name = stream_name(s);
    std::memcpy(label.data(), name, std::strlen(name));
    return label;
}

void put_u8(ExportStreams& streams, Stream s, uint8_t value) { streams[s].push_back(value); }

void put_u16(ExportStreams& streams, Stream low, uint16_t value) {
    put_u8(streams, low, static_cast<uint8_t>(value));
    put_u8(streams, next(low), static_cast<uint8_t>(value >> 8));
}

void put_u32(ExportStreams& streams, uint32_t value) {
    put_u8(streams, Stream::Dwords0, static_cast<uint8_t>(value));
    put_u8(streams, Stream::Dwords1, static_cast<uint8_t>(value >> 8));
    put_u8(streams, Stream::Dwords2, static_cast<uint8_t>(value >> 16));
    put_u8(streams, Stream::Dwords3, static_cast<uint8_t>(value >> 24));
}

// Depth first in pre-order, kept on an explicit stack: inputs are pushed last to first so
// that the first input is visited next.
uint32_t visit(ExportStreams& streams, ParameterBlock* block) {
    // The block popped first is block itself, so root_index is its new index or, if an earlier
    // root reached it, its first visit.
    uint32_t root_index = 0;
    std::vector<ParameterBlock*> pending{block};
    for (bool first = true; !pending.empty(); first = false) {
        ParameterBlock* b = pending.back();
        pending.pop_back();
        uint32_t index;
        const bool is_new = visit_one(streams, b, index);
        if (first) root_index = index;
        if (!is_new) continue;
        // Inputs A, B, C are pushed C, B, A, so A is popped next and its whole subtree is walked
        // before B.
        for (int i = std::min(b->input_count, kMaxInputs) - 1; i >= 0; --i)
            if (b->inputs[i]) pending.push_back(b->inputs[i]);
    }
    return root_index;
}

void export_parameters(ExportStreams& streams) {
    for (ParameterBlock* block : streams.visits) {
        if (!block || !block->data || !block->layout) continue;
        // Restoring first makes the exported values the un-animated bases rather than what the
        // last evaluation left.
        restore_bases(*block);
        if (!export_values(streams, *block)) return;
        export_animations(streams, *block);
    }
}

void export_graph(ExportStreams& streams, std::span<ParameterBlock* const> roots) {
    // Roots are walked in order, so a block shared with an earlier root becomes a repeat; each
    // root's visit index goes to roots as 16 bits.
    for (ParameterBlock* root : roots) put_u16(streams, Stream::Roots0, static_cast<uint16_t>(visit(streams, root)));
    export_parameters(streams);
}

size_t blob_size(const ExportStreams& streams) {
    size_t total = kBlobHeaderSize;
    for (const std::vector<uint8_t>& s : streams.bytes) total += s.size();
    return total;
}

void append_blob(const ExportStreams& streams, std::vector<uint8_t>& out) {
    out.reserve(out.size() + blob_size(streams));
    for (const std::vector<uint8_t>& s : streams.bytes) {
        // All nineteen lengths come first, least significant byte first, so a reader can locate
        // every stream from the header alone.
        const uint32_t n = static_cast<uint32_t>(s.size());
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(n >> shift));
    }
    for (int i = 0; i < kStreamCount; ++i) {
        const std::array<char, 16> label = stream_label(static_cast<Stream>(i));
        out.insert(out.end(), label.begin(), label.end());
        out.insert(out.end(), streams.bytes[i].begin(), streams.bytes[i].end());
    }
}
