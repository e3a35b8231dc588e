#include "script/script_to_c.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

namespace {

// Words the translation never declares: C keywords and the built-ins the player defines.
constexpr const char* kKnownWords[] = {
    "if", "else", "do", "while", "for", "return", "break", "continue", "abs", "acos", "asin",
    "atan", "atn", "ceil", "cos", "exp", "fact", "floor", "int", "log", "sgn", "sin", "sqr",
    "sqrt", "tan", "unit", "atan2", "fmod", "log", "min", "max", "pow", "pi",
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool starts_identifier(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool continues_identifier(char c) { return starts_identifier(c) || (c >= '0' && c <= '9'); }

// Reads over one source text; everything the generator looks at is a character class.
struct Scanner {
    std::string_view text;
    size_t pos = 0;

    bool done() const { return pos >= text.size(); }
    char peek() const { return done() ? '\0' : text[pos]; }
    void skip_blanks() {
        while (!done() && is_blank(text[pos])) ++pos;
    }
    std::string_view identifier() {
        const size_t start = pos;
        if (!done() && starts_identifier(text[pos]))
            while (!done() && continues_identifier(text[pos])) ++pos;
        return text.substr(start, pos - start);
    }
    // Passes over the rest of a parameter (an array size, a function's commas) up to the
    // "," that ends it (consumed) or the ")" that ends the list (left); true at the ",".
    bool skip_parameter_rest() {
        int depth = 0;
        for (; !done(); ++pos) {
            const char c = text[pos];
            if (c == '(') ++depth;
            else if (c == ')' && depth-- == 0) return false;
            else if (c == ',' && depth == 0) { ++pos; return true; }
        }
        return false;
    }
};

const char* c_name_of(std::string_view word, const ScriptExportName* names) {
    for (const ScriptExportName* n = names; n && n->script_name; ++n)
        if (word == n->script_name) return n->c_name;
    return nullptr;
}

// Writes the head's parameters and returns the body's start (the text's end when the
// list is not closed).
size_t write_parameters(Scanner& in, std::string& out, std::unordered_set<std::string_view>& known) {
    out += '(';
    for (bool first = true;;) {
        in.skip_blanks();
        if (in.done()) break;
        if (in.peek() == ')') { ++in.pos; break; }
        if (!first) out += ',';
        first = false;
        out += "double ";
        if (in.peek() == '&') { out += '&'; ++in.pos; }
        in.skip_blanks();
        const std::string_view name = in.identifier();
        out += name;
        known.insert(name);
        if (!in.skip_parameter_rest() && in.peek() == ')') { ++in.pos; break; }
    }
    out += ")\n{\n";
    return in.pos;
}

std::vector<std::string_view> collect_locals(std::string_view body, std::unordered_set<std::string_view>& known) {
    std::vector<std::string_view> locals;
    Scanner in{body};
    while (!in.done()) {
        if (!starts_identifier(in.peek())) { ++in.pos; continue; }
        const std::string_view word = in.identifier();
        if (known.insert(word).second) locals.push_back(word);
    }
    return locals;
}

void copy_body(std::string_view body, const ScriptExportName* names, std::string& out) {
    Scanner in{body};
    while (!in.done()) {
        if (!starts_identifier(in.peek())) { out += body[in.pos++]; continue; }
        const std::string_view word = in.identifier();
        if (const char* c_name = c_name_of(word, names)) out += c_name;
        else out += word;
    }
}

}  // namespace

ScriptExportState& script_export() {
    static ScriptExportState state;
    return state;
}

uint32_t script_to_c(std::string_view text, const ScriptExportName* names) {
    text = text.substr(0, text.find('\0'));  // the script ends at its terminator
    Scanner in{text};
    in.skip_blanks();
    if (in.peek() != '(') return 0;
    ++in.pos;

    ScriptExportState& state = script_export();
    const uint32_t number = state.exported_function_count;
    std::string out;
    char head[64];
    std::snprintf(head, sizeof head, "\n\ndouble __cdecl quill_function_%04u", number);
    out += head;

    std::unordered_set<std::string_view> known(std::begin(kKnownWords), std::end(kKnownWords));
    const std::string_view body = text.substr(write_parameters(in, out, known));
    for (const ScriptExportName* n = names; n && n->script_name; ++n) known.insert(n->script_name);
    const std::vector<std::string_view> locals = collect_locals(body, known);
    if (!locals.empty()) {
        out += "double ";
        for (size_t i = 0; i < locals.size(); ++i) {
            if (i) out += ',';
            out += locals[i];
        }
        out += ";\n";
    }
    copy_body(body, names, out);
    out += "return 0;\n}\n";

    state.output += out;
    ++state.exported_function_count;
    return number;
}
