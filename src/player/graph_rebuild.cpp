/*
 * Reads an export blob back into live operators. walk_root replays each root's depth-first tree
 * from the op id, child count and link streams: it creates an operator for each new id and reuses
 * an earlier visit for each repeat. rebuild_graph then gives every created operator, in creation
 * order, its parameter values and its animations. read_element handles texts, splines and script
 * numbers. Each stage checks lengths and ranges and fails through data_fault, and the streams a
 * stage used must be used up before the next stage starts.
 */
#include "player/graph_rebuild.h"

#include <cstring>

#include "document/animation.h"
#include "document/evaluate.h"
#include "document/flt16.h"
#include "document/linking.h"
#include "document/text_compile.h"
#include "document/text_doc.h"
#include "operators/registry.h"
#include "platform/base/data_fault.h"

namespace {

// One visit: a new operator (its inputs are the visits that follow) or a repeat.
bool read_visit(StreamReader& in, PlayerGraph& g, Operator*& op, bool& is_new, std::string& error) {
    uint16_t id;
    if (!in.u16(Stream::OpIds0, id)) return data_fault(error, kExportData, "op_ids ends inside the tree");
    // visits is indexed by 16-bit links, so at most 65536 visits can be named.
    if (g.visits.size() >= 0x10000) return data_fault(error, kExportData, "more than 65536 visits");
    is_new = id != kRepeatOpId;
    if (!is_new) {
        uint16_t link;
        if (!in.u16(Stream::Links0, link)) return data_fault(error, kExportData, "links ends before the repeats do");
        // A link can only point backwards: with two visits read, links 0 and 1 are accepted and 2
        // is refused.
        if (link >= g.visits.size())
            return data_fault(error, kExportData, "a repeat at visit %zu refers to visit %u, which has not happened",
                              g.visits.size(), unsigned(link));
        // A repeat is recorded as a visit too, so later links can name it. It reads no child
        // count, and its operator keeps the inputs it got at its first visit.
        op = g.visits[link];
        g.visits.push_back(op);
        return true;
    }
    op = create_operator(int16_t(id));
    if (!op) return data_fault(error, kExportData, "unknown operator type id 0x%04X", unsigned(id));
    g.operators.emplace_back(op);
    g.visits.push_back(op);
    uint8_t n;
    if (!in.u8(Stream::OpNChildren, n)) return data_fault(error, kExportData, "op_n_children ends inside the tree");
    if (n > kMaxInputs)
        return data_fault(error, kExportData, "an operator of type 0x%04X has %u inputs (16 at most)", unsigned(id),
                          unsigned(n));
    op->input_count = n;
    return true;
}

// The tree of one root, depth first in pre-order, on an explicit stack: the deepest
// operator whose inputs are still being read is on top.
bool walk_root(StreamReader& in, PlayerGraph& g, Operator*& root, std::string& error) {
    struct Walk {
        Operator* op;
        int done;
    };
    bool is_new;
    if (!read_visit(in, g, root, is_new, error)) return false;
    std::vector<Walk> pending;
    if (is_new) pending.push_back({root, 0});
    while (!pending.empty()) {
        Walk& w = pending.back();
        // Example: A with two inputs, a new B with none, then a repeat of visit 1. A is pushed; B
        // becomes A's input 0 and is pushed, then popped at once as complete; the repeat becomes
        // A's input 1 without being pushed; then A is popped. visits ends as A, B, B.
        if (w.done == w.op->input_count) {
            pending.pop_back();
            continue;
        }
        Operator* input;
        if (!read_visit(in, g, input, is_new, error)) return false;
        w.op->inputs[w.done++] = input;
        if (is_new) pending.push_back({input, 0});
    }
    return true;
}

bool read_text(std::span<const ExportedScript> scripts, Operator& op, const ParamDescriptor& row,
               std::span<const uint8_t> bytes, std::string& error) {
    uint8_t* slot = op.block.data + row.block_offset;
    if (row.text == TextKind::EngineCode || row.text == TextKind::Layer2DCode) {
        if (bytes.empty()) return true;
        if (bytes.size() != 4) return data_fault(error, kExportData, "a script's code element is not a function number");
        // The function number is four little-endian bytes: 05 01 00 00 gives 261. A number the
        // table lacks yields a null slot.
        const uint32_t number = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                uint32_t(bytes[3]) << 24;
        set_slot_pointer(slot, exported_script_slot(scripts, number));
        // Paired with release_exported_script_slot, which deletes the record exported_script_slot
        // allocated.
        op.compiled.push_back({row.block_offset, release_exported_script_slot});
        return true;
    }
    if (row.text != TextKind::String)
        return bytes.empty() || data_fault(error, kExportData, "text bytes for a text without a compiler");
    // The string up to its terminator; its lines are the document's.
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Bytes after the first NUL are dropped; without a NUL, the whole element is the text.
    text = text.substr(0, text.find('\0'));
    TextDoc* doc = row_text(op, row);
    if (!doc) return true;
    text_set(*doc, text);
    // Only non-empty text is compiled, but an empty element still sets the document's text to
    // empty.
    if (!bytes.empty()) compile_text_row(op, row);
    return true;
}

// The owned bytes of an eight-byte element: a row's text or spline.
bool read_element(StreamReader& in, std::span<const ExportedScript> scripts, Operator& op, int offset,
                  std::string& error) {
    uint32_t count;
    std::span<const uint8_t> bytes;
    // The length and the bytes are consumed from their streams before the owning row is looked up,
    // so the streams stay aligned whatever the row turns out to be.
    if (!in.u32(count) || !in.code_bytes(count, bytes)) return data_fault(error, kExportData, "dwords or code_bytes ends early");
    // The first descriptor row at this offset decides how the bytes are used.
    for (const ParamDescriptor* r = op.descriptors; r && r->type != PT_END; ++r) {
        if (r->block_offset != offset) continue;
        if (r->type == PT_TEXT) return read_text(scripts, op, *r, bytes, error);
        if (r->type == PT_SPLINE) {
            SplineWords* words = row_spline(op, *r);
            // A spline is stored as 32-bit words: 12 bytes give three words, and 10 bytes are
            // refused.
            if (bytes.size() % 4) return data_fault(error, kExportData, "a spline's bytes are not whole words");
            if (words) {
                words->resize(bytes.size() / 4);
                if (!bytes.empty()) std::memcpy(words->data(), bytes.data(), bytes.size());
            }
            return true;
        }
    }
    // An element that no text or spline row claims may only be empty.
    return bytes.empty() || data_fault(error, kExportData, "bytes for an element that holds none");
}

// Unknown codes step one byte, so the layout walk always advances.
size_t element_size(uint8_t code) {
    switch (code) {
    case LC_FLOAT: case LC_U32: return 4;
    case LC_U16: return 2;
    case LC_SKIP8: return 8;
    default: return 1;
    }
}

// Values into the edit area (floats as their codes), as the layout names them; the
// runtime area follows by sync_parameters.
bool read_values(StreamReader& in, std::span<const ExportedScript> scripts, Operator& op, std::string& error) {
    ParameterBlock& block = op.block;
    const size_t size = op.runtime_area.size();
    uint8_t* values = op.values;
    for (size_t at = 0; block.layout[at] != LC_END;) {
        const uint8_t code = block.layout[at];
        // An element that would run past the runtime area's size ends the walk early, without an
        // error.
        if (at + element_size(code) > size) break;
        // The codes up to LC_BYTE_PLAIN write into values, which some operators lack.
        if (code <= LC_BYTE_PLAIN && !values)
            return data_fault(error, kExportData, "values for an operator without an edit area");
        bool ok = true;
        switch (code) {
        // Floats stay as their 16-bit codes in the edit area. Their decoded values reach the
        // runtime area through sync_parameters.
        case LC_FLOAT: { uint16_t v; ok = in.u16(Stream::Flt16_0, v) && (std::memcpy(values + at, &v, 2), true); break; }
        case LC_BYTE: ok = in.u8(Stream::Bytes, values[at]); break;
        case LC_U16: { uint16_t v; ok = in.u16(Stream::Words0, v) && (std::memcpy(values + at, &v, 2), true); break; }
        case LC_U32: { uint32_t v; ok = in.u32(v) && (std::memcpy(values + at, &v, 4), true); break; }
        case LC_BYTE_PLAIN: ok = in.u8(Stream::ModeBytes, values[at]); break;
        // An eight-byte element reports its own error, so a failure returns here instead of
        // setting ok.
        case LC_SKIP8: if (!read_element(in, scripts, op, int(at), error)) return false; break;
        default: break;
        }
        if (!ok) return data_fault(error, kExportData, "the parameter streams end early");
        at += element_size(code);
    }
    sync_parameters(op);
    return true;
}

bool read_animations(StreamReader& in, Operator& op, std::string& error) {
    ParameterBlock& block = op.block;
    uint8_t count;
    if (!in.u8(Stream::NAnims, count)) return data_fault(error, kExportData, "n_anims ends early");
    // Checked before any entry is written, so block.anims is never indexed past kMaxAnimations -
    // 1.
    if (count > kMaxAnimations)
        return data_fault(error, kExportData, "%u animations on one operator (8 at most)", unsigned(count));
    for (int i = 0; i < count; ++i) {
        AnimationEntry& e = block.anims[i];
        uint16_t amplitude;
        if (!in.u8(Stream::Bytes, e.channel) || !in.u16(Stream::Words0, e.target) || !in.u16(Stream::Flt16_0, amplitude))
            return data_fault(error, kExportData, "the animation streams end early");
        e.amplitude_code = amplitude;
        e.amplitude = flt16_decode(amplitude);
        if (!animation_target_valid(block, e.target))
            return data_fault(error, kExportData, "an animation targets offset %u, which holds no value",
                              unsigned(e.target));
    }
    // anim_count is set only once every entry has passed, and capture_bases runs with the full
    // count.
    block.anim_count = count;
    capture_bases(block);
    return true;
}

}  // namespace

bool rebuild_graph(const ExportBlob& blob, std::span<const ExportedScript> scripts, PlayerGraph& g, std::string& error) {
    StreamReader in(blob);
    // Each root has one entry in each root stream, so equal lengths also keep the u16 read below
    // from running short.
    const size_t root_count = blob.streams[int(Stream::Roots0)].size();
    if (blob.streams[int(Stream::Roots1)].size() != root_count)
        return data_fault(error, kExportData, "roots[0] and roots[1] differ in length");
    for (size_t r = 0; r < root_count; ++r) {
        uint16_t index;
        in.u16(Stream::Roots0, index);
        Operator* root = nullptr;
        // All root walks append to the shared visits, so repeats in a later root can link to
        // operators of an earlier one.
        if (!walk_root(in, g, root, error)) return false;
        // A new root names the visit its walk began with; a repeated one, its first.
        if (index >= g.visits.size() || g.visits[index] != root)
            return data_fault(error, kExportData, "root %zu names visit %u, not its own", r, unsigned(index));
        g.roots.push_back(root);
    }
    for (Stream s : {Stream::OpIds0, Stream::OpIds1, Stream::OpNChildren, Stream::Links0, Stream::Links1})
        if (!in.finished(s)) return data_fault(error, kExportData, "%s holds more than the tree", stream_name(s));
    // Operators are read in creation order; an operator without a block or layout reads nothing.
    for (const std::unique_ptr<Operator>& op : g.operators) {
        if (!op->block.data || !op->block.layout) continue;
        if (!read_values(in, scripts, *op, error) || !read_animations(in, *op, error)) return false;
    }
    for (int s = int(Stream::Flt16_0); s < kStreamCount; ++s)
        if (s != int(Stream::Links0) && s != int(Stream::Links1) && !in.finished(Stream(s)))
            return data_fault(error, kExportData, "%s holds more than the parameters", stream_name(Stream(s)));
    return true;
}

bool validate_roots(PlayerGraph& g, std::string& error) {
    for (size_t r = 0; r < g.roots.size(); ++r) {
        if (validate(*g.roots[r])) continue;
        // The type's name, or its code where the rows carry no names (the small player).
        const OperatorType& type = g.roots[r]->type;
        if (kEditorTexts)
            return data_fault(error, kExportData, "root %zu (%s) is not valid: its inputs break its type's rules", r,
                              type.name);
        return data_fault(error, kExportData, "root %zu (type 0x%04X) is not valid: its inputs break its type's rules",
                          r, unsigned(type.type_code));
    }
    return true;
}

void invalidate_graph(PlayerGraph& g) {
    // Every valid block is marked before the first propagate call, so no propagation runs while
    // some marks are still missing.
    for (const std::unique_ptr<Operator>& op : g.operators)
        if (op->state == STATE_VALID) op->block.flags |= BLOCK_MARK;
    for (const std::unique_ptr<Operator>& op : g.operators)
        if (op->state == STATE_VALID) propagate(op->block);
}
