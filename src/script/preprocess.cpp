// Preprocessing: comments and white space out, letters upper-cased, parentheses counted,
// and the parameter list read into the symbol table.
#include "script/preprocess.h"

#include "script/compiler_internal.h"

#include <algorithm>

using namespace script_detail;

bool script_is_ident(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A repeated name still gets a new row in symbols and symbol_names, but try_emplace leaves
// symbol_index on the first row. The function returns false only when reserve_table cannot grow
// the table.
bool add_symbol(const std::string& name, IrOperand operand, uint32_t size, int32_t arity) {
    ScriptCompiler& c = script_compiler();
    if (!reserve_table(c.symbols, c.symbols.size() + 1, kInitialSymbols)) return false;
    c.symbol_index.try_emplace(name, static_cast<int>(c.symbols.size()));
    c.symbols.push_back(ScriptSymbol{operand, size, arity});
    c.symbol_names.push_back(name);
    return true;
}

namespace {

constexpr int kMaxParenDepth = 16;
constexpr uint32_t kMaxArraySize = 0x0FFFFFFF;

// One entry of the parameter list, "&NAME", "NAME", "NAME[n]" or "NAME(,...,)".
bool parse_param_entry(const char*& p, uint32_t& offset) {
    // Offsets grow by 4 for an array, a reference or a function and by 8 for a plain value, so
    // "A,&B,C[3]" puts A at 0, B at 8 and C at 12.
    bool by_ref = false;
    if (*p == '&') {
        by_ref = true;
        ++p;
    }
    std::string name;
    while (script_is_ident(*p)) name += *p++;
    if (name.empty()) return false;
    if (*p == '[') {
        if (by_ref) return false;
        uint32_t size = 0;
        const char* digits = ++p;
        // Checked after each digit, so size is at most kMaxArraySize before the next multiply and
        // the 32-bit value cannot wrap.
        while (*p >= '0' && *p <= '9') {
            size = size * 10 + static_cast<uint32_t>(*p++ - '0');
            if (size > kMaxArraySize) return false;
        }
        // "[]", "[0]" and an unclosed "[3" are all refused.
        if (p == digits || size == 0 || *p++ != ']') return false;
        if (!add_symbol(name, IrOperand::make(OperandKind::ArgPointer, offset), size, -1)) return false;
        offset += 4;
    } else if (*p == '(') {
        if (by_ref) return false;
        int32_t arity = 1;
        while (*++p == ',') ++arity;
        if (*p++ != ')') return false;
        if (!add_symbol(name, IrOperand::make(OperandKind::StackArg, offset), 0, arity)) return false;
        offset += 4;
    } else if (by_ref) {
        if (!add_symbol(name, IrOperand::make(OperandKind::ArgPointer, offset), 0, -1)) return false;
        offset += 4;
    } else {
        if (!add_symbol(name, IrOperand::make(OperandKind::StackArg, offset), 0, -1)) return false;
        offset += 8;
    }
    // A blank kept between two names, as in "A B", stops here and fails the entry.
    return *p == ',' || *p == '\0';
}

bool parse_param_list(const std::string& list) {
    ScriptCompiler& c = script_compiler();
    c.param_count = 0;
    if (list.empty()) return true;
    const char* p = list.c_str();
    uint32_t offset = 0;
    for (int entry = 0;; ++entry) {
        if (!parse_param_entry(p, offset)) {
            // When failed() already holds, that earlier message stands; otherwise the 0-based
            // entry index is reported.
            if (failed()) return false;
            return fail("ERROR: bad syntax, param %d", entry);
        }
        c.param_count = entry + 1;
        if (*p == '\0') return true;
        // A trailing comma leaves an empty name for the next entry, which fails.
        ++p;  // the comma
    }
}

}  // namespace

bool script_preprocess(std::string_view text, std::string& out, size_t& body_start) {
    ScriptCompiler& c = script_compiler();
    out.clear();
    out.reserve(text.size() + 1);
    // The line of every character written to out, for placing errors.
    std::vector<uint32_t>& lines = c.text_lines;
    lines.clear();
    // Each character put into out, the inserted blank included, stands for at least one consumed
    // input character, so out never outgrows text.
    if (!reserve_table(lines, text.size() + 1, text.size() + 1)) return false;
    uint32_t line = 0;
    auto put = [&](char ch) {
        out += ch;
        lines.push_back(line);
    };
    bool line_comment = false, block_comment = false, gap = false;
    char prev = 0;
    int depth = 0, max_depth = 0;
    bool stray = false, list_open = false, list_seen = false;
    size_t list_start = 0;
    body_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (ch == '\n') ++line;
        if (line_comment) {
            // The newline goes with the comment, but gap was set when the comment began, so
            // "A//x\nB" still gives "A B".
            if (ch == '\n' || ch == '\r') line_comment = false;
            continue;
        }
        if (block_comment) {
            if (ch == '*' && next == '/') {
                block_comment = false;
                ++i;
            }
            continue;
        }
        if (ch == '/' && (next == '/' || next == '*')) {
            (next == '/' ? line_comment : block_comment) = true;
            gap = true;
            ++i;
            continue;
        }
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
            gap = true;
            continue;
        }
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        // "a + b" becomes "A+B", while "a b" becomes "A B".
        if (gap && script_is_ident(prev) && script_is_ident(ch)) put(' ');
        gap = false;
        if (ch == '(') {
            max_depth = std::max(max_depth, ++depth);
            // The first depth-1 parenthesis opens the parameter list; it is not copied, and
            // list_start marks where the list's text begins in out.
            if (depth == 1 && !list_seen) {
                list_seen = list_open = true;
                list_start = out.size();
                prev = ch;
                continue;
            }
        } else if (ch == ')') {
            if (depth == 0) {
                stray = true;
                script_error_state().line = int32_t(line);
                break;
            }
            // The list's ")" is dropped as well, and the list is parsed where it stands in out.
            // Clearing prev stops a blank from joining the list's last name to the body's first.
            if (--depth == 0 && list_open) {
                list_open = false;
                script_error_state().line = int32_t(line);  // where a bad parameter list ends
                if (!parse_param_list(out.substr(list_start))) return false;
                script_error_state().line = -1;
                body_start = out.size();
                prev = 0;
                continue;
            }
        }
        put(ch);
        prev = ch;
    }
    // Because of this order, a text starting with ")" reports no function rather than too many
    // ")".
    if (list_open || body_start >= out.size()) return fail("ERROR: no function defined");
    if (stray) return fail("ERROR: too many )");
    // The limit counts the parameter list's own parenthesis and is reported only when the
    // parentheses balance.
    if (depth == 0 && max_depth > kMaxParenDepth) return fail("ERROR: () nested > %d", kMaxParenDepth);
    if (depth > 0) return fail("ERROR: not enough )");
    return true;
}
