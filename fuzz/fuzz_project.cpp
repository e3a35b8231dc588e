// Project files from arbitrary bytes: loading never crashes, hangs or allocates by a field;
// the scripts of the loaded document compile (in the headless session, as in the CLI); every valid texture and mesh operator evaluates at a small image size; and
// a resave is stable: saving what loaded and loading that again saves the same bytes.
// Seed corpus: fuzz/corpus/project/ (and tests/document/fixtures/*.opg).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "document/evaluate.h"
#include "document/page.h"
#include "document/project_file.h"
#include "operators/mesh/mesh.h"
#include "export/headless_session.h"
#include "operators/texture/texture_image.h"

namespace {

// Texture and mesh operators need no graphics device; scene operators do.
bool evaluates_offline(const Operator& op) {
    const uint32_t category = category_of(op.block.type_code);
    return category == CAT_TEXTURE || category == CAT_MESH;
}

void evaluate_all() {
    set_image_size(64, 64);
    invalidate_document();
    for (const auto& page : document().pages)
        for (const auto& op : page->operators) {
            if (op->state != STATE_VALID || !evaluates_offline(*op)) continue;
            texture_state().current = nullptr;
            mesh_state().reset();
            evaluate(op->block);
        }
}

std::vector<uint8_t> saved_document() {
    std::vector<uint8_t> bytes;
    project_save_bytes(bytes);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless_session_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    document().reset();
    LoadReport report;
    if (!project_load_bytes(data, size, false, report)) {
        document().reset();
        return 0;
    }
    evaluate_all();
    const std::vector<uint8_t> once = saved_document();
    document().reset();
    if (!project_load_bytes(once.data(), once.size(), false, report)) std::abort();
    if (saved_document() != once) std::abort();  // load -> save -> load changed the document
    document().reset();
    return 0;
}
