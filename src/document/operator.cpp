/*
 * Creates operators from their type and keeps their two parameter areas. The edit area holds
 * values as edited, with floats stored as 16-bit halves; the runtime area, reached through the
 * block, holds what the type's compute reads. layout_parameters sizes both areas, creates the
 * owned text documents and splines, stores pointers to them in slots, writes default values, then
 * runs sync_parameters. sync_parameters copies the edit values into the runtime area as the layout
 * codes say and marks the block changed. Compiled text values sit in runtime slots, and compiled
 * records their release functions, which the destructor calls.
 */
#include "document/operator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/flt16.h"
#include "document/operator_slots.h"
#include "document/text_compile.h"
#include "document/text_doc.h"
#include "document/tree_cursor.h"

namespace {

// PT_RESERVED8 slots keep the zeroes from assign. Types not listed take the low byte of def.
void write_default(uint8_t* slot, uint32_t type, uint32_t def) {
    switch (type) {
    case PT_FLOAT: case PT_U32: std::memcpy(slot, &def, 4); break;
    case PT_U16: { const uint16_t v = static_cast<uint16_t>(def); std::memcpy(slot, &v, 2); break; }
    case PT_RESERVED8: break;
    default: *slot = static_cast<uint8_t>(def);
    }
}

}  // namespace

// layout_parameters runs last because it reads type and descriptors and sets values and
// block.data.
Operator::Operator(const OperatorType& t) : type(t), kind(t.kind), descriptors(t.descriptors), block(*this) {
    block.type_code = t.type_code;
    if (t.create_extra) extra.reset(t.create_extra());
    layout_parameters(*this);
}

// Operators are allocated from, and returned to, the operator slot functions instead of the global
// heap.
void* Operator::operator new(std::size_t size) { return take_operator_slot(size); }

void Operator::operator delete(void* p) noexcept { give_operator_slot(p); }

Operator::~Operator() {
    // Each compiled value is released through the function recorded with it. Texts and splines are
    // freed by their unique_ptr vectors.
    for (const CompiledText& t : compiled) {
        void* value = slot_pointer(runtime_area.data() + t.block_offset);
        if (value && t.release) t.release(value);
    }
}

void Operator::set_name(const char* text) {
    // snprintf truncates a long text to fit name and always terminates it.
    std::snprintf(name, sizeof name, "%s", text);
}

void ParameterBlock::compute() {
    if (op.type.compute) op.type.compute(*this);
}

TextDoc* row_text(const Operator& op, const ParamDescriptor& row) {
    if (row.type != PT_TEXT || !op.values || row.edit_offset < 0) return nullptr;
    return static_cast<TextDoc*>(slot_pointer(op.values + row.edit_offset));
}

void* row_compiled(const Operator& op, const ParamDescriptor& row) {
    if (row.type != PT_TEXT || !op.block.data || row.block_offset < 0) return nullptr;
    return slot_pointer(op.block.data + row.block_offset);
}

SplineWords* row_spline(const Operator& op, const ParamDescriptor& row) {
    if (row.type != PT_SPLINE || !op.block.data || row.block_offset < 0) return nullptr;
    return static_cast<SplineWords*>(slot_pointer(op.block.data + row.block_offset));
}

void layout_parameters(Operator& op) {
    if (!op.descriptors) return;
    const OperatorType& type = op.type;
    op.edit_area.assign(type.edit_size, 0);
    op.runtime_area.assign(type.runtime_size, 0);
    // An area of size zero leaves its pointer null, so the row accessors and sync_parameters
    // return early.
    op.values = type.edit_size ? op.edit_area.data() : nullptr;
    op.block.data = type.runtime_size ? op.runtime_area.data() : nullptr;
    op.block.layout = type.runtime_size ? type.layout : nullptr;
    for (const ParamDescriptor* r = op.descriptors; r->type != PT_END; ++r) {
        if (r->type == PT_TEXT) {
            op.texts.push_back(std::make_unique<TextDoc>());
            set_slot_pointer(op.values + r->edit_offset, op.texts.back().get());
        } else if (r->type == PT_SPLINE) {
            op.splines.push_back(std::make_unique<SplineWords>());
            set_slot_pointer(op.block.data + r->block_offset, op.splines.back().get());
        } else if (r->type <= PT_RESERVED8) {
            for (int i = 0; i < r->count; ++i)
                write_default(op.values + r->edit_offset + i * r->edit_stride, r->type, r->def);
        }
    }
    sync_parameters(op, op.block);
}

void sync_parameters(Operator& op, ParameterBlock& block) {
    if (!op.values || !block.data || !block.layout) return;
    const size_t edit_size = op.edit_area.size();
    const size_t runtime_size = op.type.runtime_size;
    bool changed = false;
    // The layout is a string of codes that ends at any byte of 7 or more. LC_FLOAT and LC_U32 take
    // 4 bytes, LC_U16 2, LC_SKIP8 8, and every other code 1. Both areas use the same offset i. For
    // layout {LC_FLOAT, LC_U16, end}, the half at edit bytes 0–1 is decoded into runtime bytes
    // 0–3, then edit bytes 4–5 are copied.
    for (size_t i = 0; block.layout[i] < 7;) {
        const uint8_t code = block.layout[i];
        const size_t size = code == LC_FLOAT || code == LC_U32 ? 4 : code == LC_U16 ? 2 : code == LC_SKIP8 ? 8 : 1;
        // A code that would run past the runtime area, or past the edit area for the copied codes,
        // stops the copy.
        if (i + size > runtime_size) break;
        if (code != LC_SKIP1 && code != LC_SKIP8) {
            if (i + size > edit_size) break;
            uint8_t* to = block.data + i;
            const uint8_t* from = op.values + i;
            if (code == LC_FLOAT) {
                uint16_t h;
                std::memcpy(&h, from, 2);
                const float v = flt16_decode(h);
                float old;
                std::memcpy(&old, to, 4);
                // Written as a negated equality, so a NaN counts as changed on every sync.
                if (!(old == v)) changed = true;
                std::memcpy(to, &v, 4);
            } else {
                if (std::memcmp(to, from, size) != 0) changed = true;
                std::memcpy(to, from, size);
            }
        }
        i += size;
    }
    // Only sets the flag; nothing here clears it.
    if (changed) block.flags |= BLOCK_CHANGED;
}

bool compile_text_row(Operator& op, const ParamDescriptor& row) {
    const TextCompiler* compiler = text_compiler(row.text);
    if (row.type != PT_TEXT || !compiler || !op.block.data) return false;
    uint8_t* slot = op.block.data + row.block_offset;
    // Any earlier compiled value at this offset is released and its record dropped, so compiled
    // keeps at most one record per slot.
    for (auto it = op.compiled.begin(); it != op.compiled.end(); ++it) {
        if (it->block_offset != row.block_offset) continue;
        if (void* old = slot_pointer(slot); old && it->release) it->release(old);
        op.compiled.erase(it);
        break;
    }
    set_slot_pointer(slot, compiler->compile(*row_text(op, row)));
    op.compiled.push_back({row.block_offset, compiler->release});
    // Recompiling always marks the block changed, whether or not the result differs.
    op.block.flags |= BLOCK_CHANGED;
    return true;
}

void compile_text_rows(Operator& op) {
    if (!op.descriptors) return;
    for (const ParamDescriptor* r = op.descriptors; r->type != PT_END; ++r) compile_text_row(op, *r);
}

const char* display_name(const Operator& op) {
    // One shared buffer: the pointer returned for a dotted name is overwritten by the next such
    // call.
    static char shown[kNameSize + 1];
    if (op.name[0] == '\0') {
        if (op.descriptors && op.descriptors[0].type == PT_HEADER) return op.descriptors[0].label;
        return "<unnamed>";
    }
    // Names that begin with '.' or ':' are shown as they are; any other name gets a '.' prefix, so
    // "cube" shows as ".cube".
    if (op.name[0] == '.' || op.name[0] == ':') return op.name;
    std::snprintf(shown, sizeof shown, ".%s", op.name);
    return shown;
}

uint32_t category_colour(uint32_t category) {
    switch (category) {
    case CAT_SCENE: return 0xFFFAFAC8;
    case CAT_TEXTURE: return 0xFFC8FAFA;
    case CAT_MESH: return 0xFFFAC8FA;
    case CAT_VIDTEX: return 0xFFC8FAE1;
    case CAT_MATERIAL: return 0xFFC8FAC8;
    case CAT_ENGINE: return 0xFFFAE1C8;
    default: return 0xFFC8C8C8;
    }
}

const ParamDescriptor* failing_script_row(const Operator& op) {
    // Returns the first engine-code or 2D-layer-code text row that has a compiler and a null
    // compiled slot while its text has a line with a character other than space or tab. Rows whose
    // text is blank are never reported.
    if (!op.descriptors) return nullptr;
    for (const ParamDescriptor* r = op.descriptors; r->type != PT_END; ++r) {
        if (r->type != PT_TEXT || (r->text != TextKind::EngineCode && r->text != TextKind::Layer2DCode)) continue;
        if (!text_compiler(r->text) || row_compiled(op, *r)) continue;
        const TextDoc* doc = row_text(op, *r);
        if (doc && std::any_of(doc->lines.begin(), doc->lines.end(), [](const std::string& line) {
                return line.find_first_not_of(" \t") != std::string::npos;
            }))
            return r;
    }
    return nullptr;
}

void Operator::describe(OperatorDisplay& out) const {
    out.text = display_name(*this);
    // Bit 0 is set when the state is not STATE_VALID, and bit 1 when a script row fails to
    // compile.
    out.flags = (state != STATE_VALID ? 1u : 0u) | (failing_script_row(*this) ? 2u : 0u);
    out.colour = category_colour(category_of(block.type_code));
    out.extra = nullptr;
    // Only blocks whose type code is 0xFFFD expose their first text row's document through extra.
    if (block.type_code == 0xFFFD && descriptors)
        for (const ParamDescriptor* r = descriptors; r->type != PT_END; ++r)
            if (r->type == PT_TEXT) { out.extra = row_text(*this, *r); break; }
}
