/*
 * Turns trees of Node records into operators on document pages, then relinks and validates the
 * document. Each Node queues setup steps as closures that run only when place creates its
 * operator. page measures each root tree with width and depth, wraps trees into bands on the
 * 80-column grid, and calls place, which puts every input one row above its consumer. The builder
 * keeps the first problem in error_, and finish reports it after relinking, along with invalid
 * operators and uncompiled scripts.
 */
#include "showcase_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "document/animation.h"
#include "document/flt16.h"
#include "document/linking.h"
#include "document/page.h"
#include "document/project_file.h"
#include "document/text_doc.h"
#include "export/headless_session.h"
#include "operators/registry.h"
#include "operators/spline/spline.h"
#include "script/compiler.h"

namespace {

// Columns given to a leaf or Load operator, and the least width of any operator.
constexpr int kLeafWidth = 4;
constexpr int kGridSize = 80;

// Returns the first row with this label that has editable storage and is neither a choice nor a
// stage row, or null.
const ParamDescriptor* find_row(const Operator& op, const char* label) {
    for (const ParamDescriptor* r = op.descriptors; r && r->type != PT_END; ++r)
        if (r->label && std::strcmp(r->label, label) == 0 && r->edit_offset >= 0 && r->type != PT_CHOICE &&
            r->type != PT_STAGE)
            return r;
    return nullptr;
}

// Writes component i at edit_offset + i × edit_stride in the row's encoding, with any other type
// stored as one byte; returns false, writing nothing, when i is not below the row's count.
bool store(Operator& op, const ParamDescriptor& r, int i, double value) {
    if (i >= r.count) return false;
    uint8_t* at = op.values + r.edit_offset + i * r.edit_stride;
    switch (r.type) {
    case PT_FLOAT: { const uint16_t code = flt16_encode(float(value)); std::memcpy(at, &code, 2); break; }
    case PT_U16: { const uint16_t v = uint16_t(value); std::memcpy(at, &v, 2); break; }
    case PT_U32: { const uint32_t v = uint32_t(value); std::memcpy(at, &v, 4); break; }
    default: *at = uint8_t(value);
    }
    return true;
}

}  // namespace

// Queues a step writing values from component first onward: values {1, 0.5} with first 2 write
// components 2 and 3. It fails on an unknown label or the first index past the count, with earlier
// components left written.
Node& Node::set(const char* label, std::vector<double> values, int first) {
    setup.push_back([label, values, first](Operator& op) {
        const ParamDescriptor* r = find_row(op, label);
        if (!r) return false;
        for (size_t i = 0; i < values.size(); ++i)
            if (!store(op, *r, first + int(i), values[i])) return false;
        sync_parameters(op);
        return true;
    });
    return *this;
}

// Queues a step replacing the row's lines with text split at '\n': "a\nb" gives two lines, "a\n"
// one, an empty string none.
Node& Node::text(const char* label, const std::string& text) {
    setup.push_back([label, text](Operator& op) {
        const ParamDescriptor* r = find_row(op, label);
        TextDoc* doc = r ? row_text(op, *r) : nullptr;
        if (!doc) return false;
        doc->lines.clear();
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            doc->lines.push_back(text.substr(start, nl - start));
        if (start < text.size()) doc->lines.push_back(text.substr(start));
        // A failed compile does not fail the step; finish reports code rows that have lines but
        // did not compile.
        return compile_text_row(op, *r) || true;
    });
    return *this;
}

Node& Node::animate(const char* label, int component, int channel, double amplitude) {
    setup.push_back([label, component, channel, amplitude](Operator& op) {
        const ParamDescriptor* r = find_row(op, label);
        if (!r) return false;
        // For example, block_offset 8, block_stride 2 and component 1 give target 10.
        const int target = r->block_offset + component * r->block_stride;
        if (!add_animation(op, target)) return false;
        for (int i = 0; i < op.block.anim_count; ++i) {
            AnimationEntry& e = op.block.anims[i];
            if (e.target != target) continue;
            e.channel = uint8_t(channel);
            e.amplitude_code = flt16_encode(float(amplitude));
            // The amplitude goes through its 16-bit code and back, so the float matches what the
            // code stores.
            e.amplitude = flt16_decode(uint16_t(e.amplitude_code));
        }
        capture_bases(op.block);
        return true;
    });
    return *this;
}

// Queues a step on the "Spline" row: params calls of one spline_edit form, then one call of the
// other per key, setting key k's time and at most params values.
Node& Node::spline(int params, std::vector<SplineKey> keys) {
    setup.push_back([params, keys](Operator& op) {
        const ParamDescriptor* r = find_row(op, "Spline");
        SplineWords* words = r ? row_spline(op, *r) : nullptr;
        if (!words) return false;
        for (int j = 0; j < params; ++j)
            if (!spline_edit(*words, -1, -1, false, true)) return false;
        for (size_t k = 0; k < keys.size(); ++k) {
            if (!spline_edit(*words, -1, -1, true, false)) return false;
            spline_set_key_time(*words, int32_t(k), keys[k].time);
            for (size_t j = 0; j < keys[k].values.size() && int(j) < params; ++j)
                spline_set_key_value(*words, int32_t(k), int32_t(j), keys[k].values[j]);
        }
        return true;
    });
    return *this;
}

// A deque keeps earlier references and Node* inputs valid when more nodes are appended.
Node& DocumentBuilder::op(const char* type, std::vector<Node*> inputs, const char* name) {
    nodes_.push_back(Node{type, name, std::move(inputs), {}});
    return nodes_.back();
}

// A ':' node placed as the root is laid out in full; inside any other tree it becomes a Load.
bool DocumentBuilder::global_use(const Node& n, const Node& root) const {
    return &n != &root && !n.name.empty() && n.name[0] == ':';
}

// A root with a leaf input and an input that itself has one leaf input has depth 3.
int DocumentBuilder::depth(const Node& n, const Node& root) const {
    if (global_use(n, root)) return 1;
    int deepest = 0;
    for (const Node* in : n.inputs) deepest = std::max(deepest, depth(*in, root));
    return deepest + 1;
}

// Inputs of widths 4 and 8 give 12; the kLeafWidth floor only matters for leaves.
int DocumentBuilder::width(const Node& n, const Node& root) const {
    if (global_use(n, root) || n.inputs.empty()) return kLeafWidth;
    int sum = 0;
    for (const Node* in : n.inputs) sum += width(*in, root);
    return std::max(sum, kLeafWidth);
}

// Inputs go in row y - 1 from x onward, each shifted by the widths before it, so together they
// fill exactly the consumer's columns.
void DocumentBuilder::place(OperatorPage& page, Node& n, const Node& root, int x, int y) {
    const bool load = global_use(n, root);
    const OperatorType* type = find_operator_type(load ? "Load" : n.type.c_str());
    if (!type) {
        // Only the first problem is kept; this node's inputs are not placed.
        if (error_.empty()) error_ = "no operator type " + n.type;
        return;
    }
    Operator* op = page.add(std::unique_ptr<Operator>(create_operator(type->id)));
    op->x = x;
    op->y = y;
    op->width = width(n, root);
    op->set_name(n.name.c_str());
    // A Load carries only the name; setup steps and inputs are not applied.
    if (load) return;
    for (const auto& step : n.setup)
        if (!step(*op) && error_.empty()) error_ = "cannot set up " + n.type + " '" + n.name + "'";
    for (Node* in : n.inputs) {
        place(page, *in, root, x, y - 1);
        x += width(*in, root);
    }
}

// Each root sits in its band's bottom row, top + depth - 1. A tree passing column 80 starts a new
// band one empty row below the tallest tree: widths 40, 30, 20 put the third at x 0.
void DocumentBuilder::page(const char* title, std::vector<Node*> roots) {
    OperatorPage* page = add_page();
    page->set_name(title);
    int x = 0, top = 0, band = 0;
    for (Node* root : roots) {
        const int w = width(*root, *root), d = depth(*root, *root);
        if (x + w > kGridSize) {
            x = 0;
            top += band + 1;
            band = 0;
        }
        place(*page, *root, *root, x, top + d - 1);
        x += w;
        band = std::max(band, d);
    }
    // Checked once after all trees are placed; operators beyond the grid are still created.
    if (top + band > kGridSize && error_.empty()) error_ = std::string("page ") + title + " is taller than the grid";
}

bool DocumentBuilder::finish(std::string& error) {
    // Links are recomputed from positions before validity is checked.
    relink_document();
    if (!error_.empty()) return error = error_, false;
    for (const auto& page : document().pages)
        for (const auto& op : page->operators) {
            // Operators whose type id is -3 are not checked for validity.
            if (op->state != STATE_VALID && op->type.id != -3)
                return error = std::string("operator ") + display_name(*op) + " (" + op->type.name + ") on page " +
                               page->name + " is not valid",
                       false;
            for (const ParamDescriptor* r = op->descriptors; r && r->type != PT_END; ++r)
                if (r->type == PT_TEXT && (r->text == TextKind::EngineCode || r->text == TextKind::Layer2DCode) &&
                    !row_text(*op, *r)->lines.empty() && !row_compiled(*op, *r))
                    return error = std::string("the script of ") + display_name(*op) + " on page " + page->name +
                                   " does not compile: " + script_error(),
                           false;
        }
    return true;
}

int write_demo(int argc, char** argv, const char* tool, const std::function<void(DocumentBuilder&)>& build) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.opg\n", tool);
        return 1;
    }
    const HeadlessSession session;
    DocumentBuilder builder;
    build(builder);
    std::string error;
    // finish runs before the save, so a document with any problem is not saved.
    if (!builder.finish(error) || !project_save(argv[1], error)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return 1;
    }
    return 0;
}
