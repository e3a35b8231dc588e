#include "script/script_to_c.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "script/generated_names.h"
#include "script/ir.h"

namespace {

// Words the translation never declares: C keywords, pi, and the built-ins' C names.
constexpr const char* kKeywords[] = {"if", "else", "do", "while", "for", "return", "break", "continue", "pi"};


bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool starts_identifier(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool continues_identifier(char c) { return starts_identifier(c) || (c >= '0' && c <= '9'); }

// Names C++ keeps for its implementation: any name holding "__" or starting with "_" and a
// capital. The compiler predefines macros of such names (and the player's glue defines
// __cdecl as nothing), so a script's word of that kind could mean anything in the copy.
bool is_reserved_name(std::string_view word) {
    return word.find("__") != std::string_view::npos ||
           (word.size() > 1 && word[0] == '_' && word[1] >= 'A' && word[1] <= 'Z');
}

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

// The built-ins and the engine functions.
bool is_function_name(std::string_view word, const ScriptExportName* names) {
    const std::span<const IrBuiltin> builtins = ir_builtins();
    return std::any_of(builtins.begin(), builtins.end(), [&](const IrBuiltin& b) { return b.c_name == word; }) ||
           c_name_of(word, names) != nullptr;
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

bool holds_reserved_name(std::string_view text) {
    for (Scanner in{text}; !in.done();) {
        if (!starts_identifier(in.peek())) { ++in.pos; continue; }
        if (is_reserved_name(in.identifier())) return true;
    }
    return false;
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

// Where the comment starting at i ends, or i when none starts there.
size_t comment_end(std::string_view text, size_t i) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("//")) return std::min(text.find('\n', i), text.size());
    if (rest.starts_with("/*")) {
        const size_t end = text.find("*/", i + 2);
        return end == std::string_view::npos ? text.size() : end + 2;
    }
    return i;
}

// Past blanks and comments from i, up to `to`.
size_t skip_space(std::string_view text, size_t i, size_t to) {
    for (size_t end; i < to; i = end) {
        end = comment_end(text, i);
        if (end == i && is_blank(text[i])) ++end;
        if (end == i) break;
    }
    return i;
}

// The body is copied into C++ source that a player compiles and runs, and the text comes
// from project files of strangers: a copy must stay inside its function and mean nothing
// beyond arithmetic on doubles, whatever C++ makes of it. Script text passes only when
// it is made of names, numbers, blanks, line feeds and the script language's operator
// characters; comments may hold more, except what C++ would read across their end (a
// backslash, a carriage return, an unclosed block comment). Refused besides: braces that
// close more than they open, the C++ alternative tokens <: :> <% %> %: and the scope
// operator ::, a lone & (the address of a double), a function's name other than in a
// call (a function's address, or int as a type: the only C++ type name a script can
// reach), a name C++ reserves, and a while or for not followed by its "(" (whatever stood
// between would keep the loop from being put through the budget). Returns why the body
// cannot be copied, or null.
const char* unsafe_body(std::string_view body, const ScriptExportName* names) {
    static constexpr std::string_view kOperators = "+-*/%^<>=!&|()[]{},;:.";
    int depth = 0;
    for (size_t i = 0; i < body.size();) {
        const char c = body[i];
        if (const size_t end = comment_end(body, i); end != i) {
            const std::string_view comment = body.substr(i, end - i);
            // An unclosed block comment runs to the text's end ("/*/" does not close).
            if (comment.starts_with("/*") && (comment.size() < 4 || !comment.ends_with("*/")))
                return "an unclosed comment";
            if (comment.find_first_of("\\\r") != std::string_view::npos)
                return "a backslash or carriage return in a comment";
            i = end;
            continue;
        }
        const std::string_view rest = body.substr(i);
        if (starts_identifier(c)) {
            Scanner in{body, i};
            const std::string_view word = in.identifier();
            i = in.pos;
            const size_t next = skip_space(body, i, body.size());
            const bool called = next < body.size() && body[next] == '(';
            if (is_reserved_name(word)) return "a name C++ reserves";
            if (!called && (word == "while" || word == "for")) return "a loop keyword without its (";
            if (!called && is_function_name(word, names)) return "a function name outside a call";
            continue;
        }
        const bool plain = (c >= '0' && c <= '9') || is_blank(c) || kOperators.find(c) != std::string_view::npos;
        if (!plain) return "a character outside names, numbers and operators";
        for (const char* token : {"<:", ":>", "<%", "%>", "%:", "::"})
            if (rest.starts_with(token)) return "an alternative token or ::";
        if (c == '&') {
            const size_t run = std::min(rest.find_first_not_of('&'), rest.size());
            if (run != 2) return "a single &";
            i += run;
            continue;
        }
        if (c == '{') ++depth;
        if (c == '}' && --depth < 0) return "a } without its {";
        ++i;
    }
    return depth == 0 ? nullptr : "a { without its }";
}

// Copies the body, renaming engine functions, and puts every pass of a loop through the
// player's budget: the condition C of a while (a do's too) and of a for becomes
// (C) && quill::loop_pass(), an empty for condition quill::loop_pass(). When a call's
// budget is spent every loop condition fails, so a runaway script leaves its loops and
// returns. A script's locals cannot hide the qualified name.
struct BodyCopy {
    static constexpr std::string_view kLoopPass = "quill::loop_pass()";
    std::string_view body;
    const ScriptExportName* names;
    std::string& out;

    // Names, with engine functions renamed (comments included, as ever).
    void copy_words(size_t from, size_t to) {
        Scanner in{body.substr(0, to), from};
        while (!in.done()) {
            if (!starts_identifier(in.peek())) { out += body[in.pos++]; continue; }
            const std::string_view word = in.identifier();
            const char* c_name = c_name_of(word, names);
            out += c_name ? std::string_view(c_name) : word;
        }
    }
    void copy(size_t from, size_t to) {
        for (size_t i = from; i < to;) {
            if (const size_t end = std::min(comment_end(body, i), to); end != i) {
                copy_words(i, end);
                i = end;
                continue;
            }
            if (!starts_identifier(body[i])) { out += body[i++]; continue; }
            Scanner in{body.substr(0, to), i};
            const std::string_view word = in.identifier();
            copy_words(i, in.pos);
            i = in.pos;
            if (word == "while" || word == "for") i = copy_loop_head(i, to, word == "for");
        }
    }
    // The ")" that closes the "(" at open, and the ";"s at its level (stops at two);
    // `to` when it is not closed.
    size_t close_of(size_t open, size_t to, size_t* separators, int& separator_count) const {
        int depth = 0;
        separator_count = 0;
        for (size_t i = open; i < to;) {
            if (const size_t end = comment_end(body, i); end != i) { i = end; continue; }
            const char c = body[i];
            if (c == '(' || c == '[' || c == '{') ++depth;
            else if ((c == ')' || c == ']' || c == '}') && --depth == 0) return c == ')' ? i : to;
            else if (c == ';' && depth == 1 && separator_count < 2) separators[separator_count++] = i;
            ++i;
        }
        return to;
    }
    // The condition between from and to, spending a pass when it holds (an empty one, of
    // a for, always holds).
    void guarded(size_t from, size_t to) {
        const size_t start = skip_space(body, from, to);
        copy(from, start);
        if (start == to) {
            out += kLoopPass;
            return;
        }
        out += '(';
        copy(start, to);
        out += ") && ";
        out += kLoopPass;
    }
    // The parenthesised head after a loop keyword ending at i; returns where copying goes
    // on. A head C++ would not take is copied as it is (and does not compile).
    size_t copy_loop_head(size_t i, size_t to, bool is_for) {
        const size_t open = skip_space(body, i, to);
        if (open == to || body[open] != '(') return i;
        size_t separators[2];
        int separator_count = 0;
        const size_t close = close_of(open, to, separators, separator_count);
        if (close == to || (is_for ? separator_count != 2 : skip_space(body, open + 1, close) == close)) return i;
        copy(i, open + 1);
        if (is_for) {
            copy(open + 1, separators[0] + 1);
            guarded(separators[0] + 1, separators[1]);
            copy(separators[1], close + 1);
        } else {
            guarded(open + 1, close);
            out += ')';
        }
        return close + 1;
    }
};

void copy_body(std::string_view body, const ScriptExportName* names, std::string& out) {
    BodyCopy{body, names, out}.copy(0, body.size());
}

}  // namespace

ScriptExportState& script_export() {
    static ScriptExportState state;
    return state;
}

std::optional<uint32_t> script_to_c(std::string_view text, const ScriptExportName* names) {
    text = text.substr(0, text.find('\0'));  // the script ends at its terminator
    ScriptExportState& state = script_export();
    Scanner in{text};
    in.skip_blanks();
    if (in.peek() != '(') {
        ++state.without_parameter_list;
        return std::nullopt;
    }
    ++in.pos;

    const uint32_t number = state.exported_function_count;
    std::string out = "\n\ndouble __cdecl " + generated_function_name(number);

    std::unordered_set<std::string_view> known(std::begin(kKeywords), std::end(kKeywords));
    for (const IrBuiltin& b : ir_builtins()) known.insert(b.c_name);
    const size_t body_start = write_parameters(in, out, known);
    const std::string_view body = text.substr(body_start);
    for (const ScriptExportName* n = names; n && n->script_name; ++n) known.insert(n->script_name);
    const char* reason =
        holds_reserved_name(text.substr(0, body_start)) ? "a name C++ reserves" : unsafe_body(body, names);
    if (reason) {
        // The function keeps its number, and the player's build stops here, naming it.
        out += "#error " + generated_function_name(number) + " was not exported: its script holds " + reason + "\n";
    } else {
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
    }
    out += "return 0;\n}\n";

    state.output += out;
    ++state.exported_function_count;
    return number;
}
