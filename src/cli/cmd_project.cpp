// corvane-cli project info FILE | project resave [--lossy] IN OUT
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "cli/command.h"
#include "document/node_tree.h"
#include "document/operator.h"
#include "document/param_descriptor.h"
#include "document/page.h"
#include "document/project_file.h"

namespace {

// Only three states get their own word; any other value, including ones this switch does not know,
// prints as "unvalidated".
const char* state_text(uint8_t state) {
    switch (state) {
    case STATE_VALID: return "valid";
    case STATE_INVALID: return "invalid";
    case STATE_VALIDATING: return "validating";
    default: return "unvalidated";
    }
}

// One line per script row: whether its text compiled when the project loaded.
void print_script_rows(const Operator& op) {
    if (!op.descriptors) return;
    // The descriptor rows end at a PT_END sentinel row; an operator with no descriptor array has
    // no script rows to list.
    for (const ParamDescriptor* r = op.descriptors; r->type != PT_END; ++r) {
        // Only text rows holding engine code or 2D layer code count as scripts; every other row is
        // skipped.
        if (r->type != PT_TEXT || (r->text != TextKind::EngineCode && r->text != TextKind::Layer2DCode)) continue;
        std::printf("    script %s: %s\n", r->label, row_compiled(op, *r) ? "compiles" : "does not compile");
    }
}

int run_info(const cli::Options& o) {
    const std::string& path = o.plain[0];
    std::string error;
    LoadReport report;
    if (!cli::load_project(path, error, report)) return cli::fail(error);
    cli::warn_name_clashes(path);
    const auto& pages = document().pages;
    // The page and slot of every operator are gathered before printing, because an input may sit
    // on any page, including a later one.
    std::map<const Operator*, std::pair<size_t, size_t>> where;
    for (size_t p = 0; p < pages.size(); ++p)
        for (size_t k = 0; k < pages[p]->operators.size(); ++k) where[pages[p]->operators[k].get()] = {p, k};
    size_t total = 0, valid = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        for (size_t k = 0; k < pages[p]->operators.size(); ++k) {
            const Operator& op = *pages[p]->operators[k];
            // Each operator prints as "page pagename slot typecode name x= y= w= state inputs:",
            // followed by each input as "page:slot".
            std::printf("%zu %s %zu 0x%05X %s x=%d y=%d w=%d %s inputs:", p, pages[p]->name, k, op.block.type_code,
                        display_name(op), op.x, op.y, op.width, state_text(op.state));
            for (int i = 0; i < op.input_count; ++i) {
                // map::operator[] inserts a zero pair for a pointer it has not seen, so such an
                // input would print as 0:0.
                const auto& at = where[op.inputs[i]];
                std::printf(" %zu:%zu", at.first, at.second);
            }
            std::printf("\n");
            print_script_rows(op);
            ++total;
            if (op.state == STATE_VALID) ++valid;
        }
    }
    // The invalid count is total minus valid, so validating and unvalidated operators are counted
    // as invalid too.
    std::printf("%zu pages, %zu operators, %zu valid, %zu invalid\n", pages.size(), total, valid, total - valid);
    return 0;
}

// A load that dropped data would save a smaller project: that needs --lossy.
int run_resave(const cli::Options& o) {
    const std::string &in = o.plain[0], &out = o.plain[1];
    std::string error;
    LoadReport report;
    if (!cli::load_project(in, error, report)) return cli::fail(error);
    // A load that fails outright has already returned. Any warning means something was dropped,
    // and without --lossy nothing is written.
    if (!report.warnings().empty() && !o.has(cli::Opt::Lossy))
        return cli::fail("'" + in + "' did not load whole; nothing written (--lossy saves what loaded)");
    // project_save takes no document argument; it writes the document that load_project has just
    // filled.
    if (!project_save(out, error)) return cli::fail(error);
    return 0;
}

const cli::CliCommand command("project", {
    {.words = "project info", .after = "FILE", .plain = 1, .run = run_info},
    {.words = "project resave", .options = {{cli::Opt::Lossy}}, .after = "IN OUT", .plain = 2, .run = run_resave},
});

}  // namespace
