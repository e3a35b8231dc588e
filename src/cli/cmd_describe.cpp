// corvane-cli describe TYPE: the descriptor rows and runtime layout of an operator type.
#include <cstdio>
#include <memory>

#include "cli/command.h"
#include "document/operator.h"
#include "operators/registry.h"

namespace {

// Any type code not listed prints as "?".
const char* type_name(uint32_t type) {
    switch (type) {
    case PT_FLOAT: return "float";
    case PT_BYTE: return "byte";
    case PT_U16: return "u16";
    case PT_U32: return "u32";
    case PT_HIDDEN: return "hidden";
    case PT_PAD: return "pad";
    case PT_RESERVED8: return "reserved8";
    case PT_HEADER: return "header";
    case PT_CHOICE: return "choice";
    case PT_STAGE: return "stage";
    case PT_TABS: return "tabs";
    case PT_GROUP: return "group";
    case PT_TEXT: return "text";
    case PT_SPLINE: return "spline";
    default: return "?";
    }
}

void print_label(const ParamDescriptor& r) {
    if (r.type != PT_TABS) {
        // Labels are padded to 14 columns; a null label prints as blanks.
        std::printf("%-14s", r.label ? r.label : "");
        return;
    }
    // The tab names follow each other, each ended by a zero byte; an empty one ends them.
    for (const char* name = r.label; *name; name += std::strlen(name) + 1)
        std::printf("%s%s", name == r.label ? "" : "|", name);
    // A tabs row is not padded, only followed by two spaces: "A\0B\0\0" prints "A|B  ".
    std::printf("  ");
}

void print_row(const ParamDescriptor& r) {
    std::printf("%-7s ", type_name(r.type));
    print_label(r);
    // A null components string prints as "-".
    std::printf(" comps=%-9s default=0x%X count=%d strides=%d/%d offsets=%d/%d", r.components ? r.components : "-",
                r.def, r.count, r.edit_stride, r.block_stride, r.edit_offset, r.block_offset);
    // The choice list is walked until an entry without a label, and skipped when there is none.
    if (r.type == PT_CHOICE)
        for (const ChoiceItem* c = r.choices; c && c->label; ++c) std::printf(" [%u %s]", c->value, c->label);
    std::printf("\n");
}

int run_describe(const cli::Options& o) {
    const std::string& name = o.plain[0];
    const OperatorType* t = find_operator_type(name.c_str());
    if (!t) return cli::fail("unknown or ambiguous operator type '" + name + "' (a name, tex.Add, an id or 0xCODE)");
    // An Operator is built from the type to reach its descriptors and block layout.
    auto op = std::make_unique<Operator>(*t);
    std::printf("0x%05X %s\n", t->type_code, t->name);
    // Rows stop at PT_END.
    for (const ParamDescriptor* r = op->descriptors; r && r->type != PT_END; ++r) print_row(*r);
    std::printf("layout:");
    // Layout bytes are printed up to LC_END, then the runtime size of the type.
    for (const uint8_t* l = op->block.layout; l && *l != LC_END; ++l) std::printf(" %u", *l);
    std::printf(" (%d bytes)\n", op->type.runtime_size);
    return 0;
}

const cli::CliCommand command("describe", {{.words = "describe", .before = "TYPE", .plain = 1, .run = run_describe}});

}  // namespace
