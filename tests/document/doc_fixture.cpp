/*
 * Looks up a row by label and writes one component into an operator's edit area, a byte as is or a
 * float as its flt16 code; tests then call sync_parameters.
 */
#include "doc_fixture.h"

#include <cstring>

#include "document/flt16.h"

const ParamDescriptor* find_row(const Operator& op, const char* label) {
    for (const ParamDescriptor* r = op.descriptors; r && r->type != PT_END; ++r)
        if (r->count > 0 && std::strcmp(r->label, label) == 0) return r;
    return nullptr;
}

void set_edit_byte(Operator& op, const char* label, int component, uint8_t v) {
    const ParamDescriptor* r = find_row(op, label);
    ASSERT_NE(r, nullptr) << label;
    // Component k sits k * edit_stride bytes past edit_offset.
    op.values[r->edit_offset + component * r->edit_stride] = v;
}

void set_edit_float(Operator& op, const char* label, int component, float v) {
    const ParamDescriptor* r = find_row(op, label);
    ASSERT_NE(r, nullptr) << label;
    const uint32_t code = flt16_encode(v);
    std::memcpy(op.values + r->edit_offset + component * r->edit_stride, &code, 4);
}
