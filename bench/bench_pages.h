// Placing operators on a page, for the benchmarks that build documents.
#pragma once
#include <cstdint>
#include <memory>

#include "document/page.h"
#include "operators/registry.h"

inline Operator* put(OperatorPage& page, int32_t id, int x, int y, int width = 4, const char* name = "") {
    Operator* op = page.add(std::unique_ptr<Operator>(create_operator(id)));
    op->x = x;
    op->y = y;
    op->width = width;
    op->set_name(name);
    return op;
}
