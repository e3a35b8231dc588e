// Putting a new operator on a page, for the tests and benchmarks that build documents.
#pragma once
#include <cstdint>
#include <memory>

#include "document/page.h"
#include "operators/registry.h"

// A new operator of the type at cell (x, y) of the page, with the width and name given.
inline Operator* put_operator(OperatorPage& page, int32_t type, int x, int y, int width = 4,
                              const char* name = "") {
    Operator* op = page.add(std::unique_ptr<Operator>(create_operator(type)));
    op->x = x;
    op->y = y;
    op->width = width;
    op->set_name(name);
    return op;
}
