// Project loading from arbitrary bytes: never crashes, hangs or allocates by a field.
// Seed corpus: tests/document/fixtures/*.opg.
#include <cstddef>
#include <cstdint>

#include "document/evaluate.h"
#include "document/page.h"
#include "document/project_file.h"
#include "operators/registry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    install_operators();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    document().reset();
    project_load_bytes(data, size, false);
    invalidate_document();
    std::vector<uint8_t> saved;
    project_save_bytes(saved);
    document().reset();
    return 0;
}
