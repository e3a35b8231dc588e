// The parser: one recursive pass over the preprocessed text. Statements are lowered to
// jumps and labels as they are read; expressions are collected in chains of value slots
// and reduced by operator precedence when their text ends.
//
// A region of text to parse ends at a NUL; controlled statements, conditions and
// arguments are parsed by writing a NUL after them for the time of the call.
#include "script/compiler_internal.h"
#include "script/ir.h"
#include "script/preprocess.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

using namespace script_detail;

namespace {

// Labels that BREAK and CONTINUE jump to. The innermost loop is passed by pointer, and nullptr
// means no loop surrounds the text.
struct Loop {
    uint32_t break_label;
    uint32_t continue_label;
};

// What a text must yield: statements only, or a value (condition, argument, index,
// right-hand side, RETURN value) in which assignments are not allowed.
enum class TextKind { Statements, Value };

// The operand chain of one text being parsed.
struct Chain {
    // Slot indices. The links between slots live in the compiler's slot_link table, and each
    // slot's operator in slot_op.
    int32_t head = -1;  // first operand slot, -1 while empty
    // Last slot, so appending does not walk the chain.
    int32_t tail = -1;
};

// What parse_operand found.
enum class Found { Value, Assignment, Statement };

struct Operand {
    // Where parsing resumes after the operand or statement.
    char* next = nullptr;
    Found found = Found::Statement;
    int32_t slot = -1;
};

bool starts_with(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

// A keyword stands alone: the next character is not an identifier character.
bool keyword(const char* p, const char* word) {
    // "IF(" matches the keyword IF, while "IFX" does not.
    return starts_with(p, word) && !script_is_ident(p[std::strlen(word)]);
}

// Skips a quoted name starting at p ('"'); returns the closing quote or the end.
char* skip_quote(char* p) {
    // An unterminated quote returns the character before the NUL, so a caller's ++p stops at the
    // NUL instead of passing it.
    ++p;
    while (*p && *p != '"') ++p;
    return *p ? p : p - 1;
}

// The ")" matching the "(" at p, or nullptr.
char* match_paren(char* p, char open = '(', char close = ')') {
    // p must point at `open`, which sets the depth to 1. Quoted names are skipped, so a bracket
    // inside quotes does not count. For "(a(b))" the last ")" is returned.
    int depth = 0;
    for (; *p; ++p) {
        if (*p == '"') p = skip_quote(p);
        else if (*p == open) ++depth;
        else if (*p == close && --depth == 0) return p;
    }
    return nullptr;
}

// The first of `stops` outside parentheses, brackets and quotes, or nullptr.
char* find_top_level(char* p, const char* stops) {
    // depth <= 0 lets a stop be found even after a stray closing bracket.
    int depth = 0;
    for (; *p; ++p) {
        if (*p == '"') p = skip_quote(p);
        else if (*p == '(' || *p == '[') ++depth;
        else if (*p == ')' || *p == ']') --depth;
        else if (depth <= 0 && std::strchr(stops, *p)) return p;
    }
    return nullptr;
}

// Writes a NUL at `end` for the lifetime of the object.
class Terminate {
public:
    // Saves the character it overwrites and puts it back on destruction, including early returns.
    // Objects on the stack restore in reverse order.
    explicit Terminate(char* end) : end_(end), saved_(*end) { *end = '\0'; }
    ~Terminate() { *end_ = saved_; }
    Terminate(const Terminate&) = delete;
    Terminate& operator=(const Terminate&) = delete;

private:
    char* end_;
    char saved_;
};

// Parses by recursive calls over one mutable buffer and emits instructions, labels, constants and
// symbols into the shared compiler state as it goes.
class Parser {
public:
    // base: the preprocessed text, whose characters text_lines places.
    Parser(ScriptCompiler& c, const char* base) : c_(c), base_(base) {}

    // The top-level body is statements outside any loop.
    bool parse_body(char* body) {
        parse_text(body, nullptr, TextKind::Statements);
        return !failed();
    }

private:
    ScriptCompiler& c_;
    const char* base_;
    // Nesting depth shared by parse_text and extent through Nest.
    int depth_ = 0;

    class Nest {
    public:
        explicit Nest(int& depth) : depth_(depth) { ++depth_; }
        ~Nest() { --depth_; }
        // Checked right after construction; the destructor undoes the increment even when a caller
        // returns on the error.
        bool too_deep() const { return depth_ > kScriptMaxNesting; }

    private:
        int& depth_;
    };

    // ---- slots and chains ----

    int32_t new_slot() {
        // Returns the next free slot without claiming it. Only used_slot moves slot_count, so
        // calls before a used_slot return the same slot. declare relies on this, because its
        // right-hand side normally lands in the new local's own slot.
        const int32_t slot = c_.slot_count;
        // Slot numbers are capped at 1 << 25.
        if (slot >= (1 << 25)) {
            fail("ERROR: script too long");
            return -1;
        }
        // Both tables grow together, so every slot has a link and an operator entry.
        if (!reserve_table(c_.slot_link, static_cast<size_t>(slot) + 1, kInitialInstructions) ||
            !reserve_table(c_.slot_op, static_cast<size_t>(slot) + 1, kInitialInstructions))
            return -1;
        while (c_.slot_link.size() <= static_cast<size_t>(slot)) {
            c_.slot_link.push_back(-1);
            c_.slot_op.push_back(0);
        }
        return slot;
    }

    // After an operand was parsed into `slot`, the counter moves past it.
    void used_slot(int32_t slot) {
        // Claims slots up to and including `slot`; nothing is claimed after a failure.
        if (!failed() && c_.slot_count <= slot) c_.slot_count = slot + 1;
    }

    void link(Chain& chain, int32_t slot, IrOpcode op) {
        // The operator is stored on the slot it precedes, so the head's operator is NUL. For "a -
        // b", b carries SUB.
        c_.slot_link[slot] = -1;
        c_.slot_op[slot] = ir_op_number(op);
        if (chain.head < 0) chain.head = slot;
        else c_.slot_link[chain.tail] = slot;
        chain.tail = slot;
    }

    // Emits the pending binary operations of a chain, tightest level first.
    void reduce(const Chain& chain) {
        // Each level pass merges cur with the next slot whose operator has that precedence,
        // writing cur = cur op next and unlinking next. For a + b * c with MUL tighter, b = b * c
        // comes first, then a = a + b. The chain's value always ends in the head slot.
        if (chain.head < 0) return;
        for (uint8_t level = 0; level <= 6 && !failed(); ++level) {
            int32_t cur = chain.head;
            while (c_.slot_link[cur] >= 0) {
                const int32_t next = c_.slot_link[cur];
                const auto op = static_cast<IrOpcode>(c_.slot_op[next]);
                if (ir_precedence(op) == level) {
                    if (!emit(op, temp_operand(cur), temp_operand(cur), temp_operand(next), 2)) return;
                    c_.slot_link[cur] = c_.slot_link[next];
                } else {
                    cur = next;
                }
            }
        }
    }

    // ---- labels ----

    uint32_t new_label() { return c_.label_count++; }

    // A label is a NUL instruction whose destination names it.
    bool define_label(uint32_t label) { return emit(IrOpcode::NUL, label_operand(label)); }

    // Returns the entry index of a named label. The first mention, for example a GOTO before the
    // definition, allocates a label number marked kLabelUndefined, and label_definition clears the
    // mark.
    int find_named_label(const std::string& name) {
        const auto it = c_.label_index.find(name);
        if (it != c_.label_index.end()) return it->second;
        c_.label_index.emplace(name, static_cast<int>(c_.label_names.size()));
        c_.label_names.push_back(name);
        c_.label_ids.push_back(new_label() | ScriptCompiler::kLabelUndefined);
        return static_cast<int>(c_.label_names.size() - 1);
    }

    // ---- text ----

    // Parses a region as statements with one chain; returns the slot holding the value of
    // its last chain, or -1 when that chain is empty.
    int32_t parse_text(char* p, const Loop* loop, TextKind kind) {
        // Both parse_text and extent count toward the depth, so deep nesting of either kind is
        // rejected.
        Nest nest(depth_);
        if (nest.too_deep()) {
            fail("ERROR: nested > %d", kScriptMaxNesting);
            return -1;
        }
        Chain chain;
        // The binary operator waiting for its right operand; NUL when the next token may be an
        // operator.
        IrOpcode pending = IrOpcode::NUL;
        bool negative = false;
        while (!failed()) {
            while (*p == ';' || *p == ',') ++p;
            // After an operator, signs and separators are folded into one flag: "a - -b" leaves
            // negative set, and "a - - -b" clears it.
            if (pending != IrOpcode::NUL) {
                while (*p == '+' || *p == '-' || *p == ';' || *p == ',') negative ^= *p++ == '-';
            }
            if (!*p) break;
            if (pending == IrOpcode::NUL) {
                int length = 0;
                const IrOpcode op = binary_operator(p, length);
                if (op != IrOpcode::NUL) {
                    // An operator before the first operand is handled by start_chain; one that
                    // cannot start an expression ends the loop with an error.
                    if (chain.head < 0 && !start_chain(chain, op, p)) break;
                    pending = op;
                    p += length;
                    continue;
                }
            }
            const Operand operand = parse_operand(p, loop, kind, negative);
            if (failed()) break;
            p = operand.next;
            if (operand.found == Found::Value) {
                link(chain, operand.slot, pending);
            } else if (operand.found == Found::Assignment) {
                // An assignment ends its expression, so the next value starts a new chain; only
                // the last chain's value is returned.
                chain = Chain{};
            } else {
                continue;  // control statements keep a pending operator waiting
            }
            pending = IrOpcode::NUL;
            negative = false;
        }
        if (failed()) return -1;
        // An operator at the end of the text, as in "a+", has no right operand.
        if (pending != IrOpcode::NUL) {
            fail("ERROR: %s missing parameter", ir_opcode_name(pending));
            return -1;
        }
        reduce(chain);
        // The value is in the head slot of the last chain, after reduce.
        return failed() ? -1 : chain.head;
    }

    // A binary operator with no operand before it: "-" gets a left operand of 0, "+" is a
    // sign, anything else cannot start an expression.
    bool start_chain(Chain& chain, IrOpcode op, const char* p) {
        // A leading "+" adds nothing. A leading "-x" becomes 0 - x, with a fresh slot holding the
        // constant 0 as the chain's first operand.
        if (op == IrOpcode::ADD) return true;
        if (op != IrOpcode::SUB) return fail("ERROR: %c undefined", *p);
        const int32_t slot = new_slot();
        if (slot < 0) return false;
        if (!emit(IrOpcode::MOV, temp_operand(slot), add_constant(0.0), kNoOperand, 1)) return false;
        used_slot(slot);
        link(chain, slot, IrOpcode::NUL);
        return true;
    }

    static IrOpcode binary_operator(const char* p, int& length) {
        // Two-character operators are tested first, so "<=" is not read as "<".
        length = 2;
        if (p[0] == '<' && p[1] == '=') return IrOpcode::LE;
        if (p[0] == '>' && p[1] == '=') return IrOpcode::GE;
        if (p[0] == '=' && p[1] == '=') return IrOpcode::EQ;
        if (p[0] == '!' && p[1] == '=') return IrOpcode::NE;
        if (p[0] == '&' && p[1] == '&') return IrOpcode::AND;
        if (p[0] == '|' && p[1] == '|') return IrOpcode::OR;
        length = 1;
        switch (p[0]) {
        case '^': return IrOpcode::POW;
        case '*': return IrOpcode::MUL;
        case '/': return IrOpcode::DIV;
        case '%': return IrOpcode::MOD;
        case '+': return IrOpcode::ADD;
        case '-': return IrOpcode::SUB;
        case '<': return IrOpcode::LT;
        case '>': return IrOpcode::GT;
        default: return IrOpcode::NUL;
        }
    }

    // Parses a value text (condition, argument, index, right-hand side); fails with
    // `blank` when it yields no value.
    int32_t parse_value(char* p, const Loop* loop, const char* blank, const char* name = "") {
        // A text that yields no value, such as "" or only an assignment, fails with `blank`; name
        // fills a %s in it.
        const int32_t slot = parse_text(p, loop, TextKind::Value);
        if (!failed() && slot < 0) fail(blank, name);
        return failed() ? -1 : slot;
    }

    // ---- operands and statements ----

    Operand parse_operand(char* p, const Loop* loop, TextKind kind, bool negative) {
        // reading is an offset into base_, so errors from here on can be placed on a line.
        c_.reading = size_t(p - base_);  // an error from here on belongs to this line
        // A built-in name counts only when "(" follows it directly.
        for (const IrBuiltin& b : ir_builtins())
            if (std::strncmp(p, b.name.data(), b.name.size()) == 0 && p[b.name.size()] == '(')
                return call_builtin(p + b.name.size(), b.op, loop, negative);
        // BREAK and CONTINUE count only when ";" follows them directly.
        if (starts_with(p, "BREAK;") || starts_with(p, "CONTINUE;")) return jump_out(p, loop);
        // Keywords are tested before names, but keyword() requires a non-identifier character
        // next, so "DOX" still parses as a name.
        if (keyword(p, "DO")) return statement(parse_do(p + 2, loop));
        if (keyword(p, "ENUM")) return statement(parse_enum(p + 4));
        if (starts_with(p, "FOR(")) return statement(parse_for(p + 3, loop));
        if (keyword(p, "GOTO")) return statement(parse_goto(p + 4));
        if (keyword(p, "IF")) return statement(parse_if(p + 2, loop));
        if (keyword(p, "NRND")) return generator(p + 4, IrOpcode::NRND, negative);
        if (keyword(p, "PI")) return constant(p + 2, 3.141592653589793, negative);
        if (keyword(p, "RND")) return generator(p + 3, IrOpcode::RND, negative);
        if (keyword(p, "RETURN")) return statement(parse_return(p + 6));
        if (keyword(p, "WHILE")) return statement(parse_while(p + 5, loop));
        // A number starts with a digit, or with "." followed by a digit.
        if ((*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9')) return number(p, negative);
        // A plain parenthesised group uses NOP, which emit_builtin turns into the value of its
        // single argument.
        if (*p == '(') return group(p, IrOpcode::NOP, nullptr, loop, negative);
        if (*p == '"' || script_is_ident(*p)) return name(p, loop, kind, negative);
        // A ":" without a name before it is an error.
        if (*p == ':') fail("ERROR: : needs label");
        else fail("ERROR: %c undefined", *p);
        return {};
    }

    static Operand statement(char* next) { return Operand{next, Found::Statement, -1}; }

    // Negation happens in place in the value's own slot, after which the slot is claimed.
    Operand value_in(char* next, int32_t slot, bool negative) {
        if (failed() || slot < 0) return {};
        if (negative && !emit(IrOpcode::NEGMOV, temp_operand(slot), temp_operand(slot), kNoOperand, 1)) return {};
        used_slot(slot);
        return Operand{next, Found::Value, slot};
    }

    Operand constant(char* next, double value, bool negative) {
        const int32_t slot = new_slot();
        if (slot < 0) return {};
        // The sign goes into the constant itself, so no NEGMOV is emitted and value_in gets
        // negative = false.
        const IrOperand k = add_constant(negative ? -value : value);
        if (failed() || !emit(IrOpcode::MOV, temp_operand(slot), k, kNoOperand, 1)) return {};
        return value_in(next, slot, false);
    }

    Operand number(char* p, bool negative) {
        char* q = p;
        while (*q >= '0' && *q <= '9') ++q;
        if (*q == '.')
            for (++q; *q >= '0' && *q <= '9';) ++q;
        if (*q == 'E') {
            char* e = q + 1;
            if (*e == '+' || *e == '-') ++e;
            if (*e >= '0' && *e <= '9') {
                while (*e >= '0' && *e <= '9') ++e;
                q = e;
            }
        }
        double value = 0.0;
        const auto [end, ec] = std::from_chars(p, q, value);
        // A value out of range becomes 0 when the exponent in the number is negative, and infinity
        // otherwise: "1E-400" gives 0 and "1E400" gives infinity.
        if (ec == std::errc::result_out_of_range) {
            const char* e = std::strchr(p, 'E');
            value = e && e < q && e[1] == '-' ? 0.0 : std::numeric_limits<double>::infinity();
        }
        (void)end;
        return constant(q, value, negative);
    }

    // RND and NRND: a new random value into a slot.
    Operand generator(char* next, IrOpcode op, bool negative) {
        const int32_t slot = new_slot();
        // The random value is emitted into a fresh slot and may be negated there.
        if (slot < 0 || !emit(op, temp_operand(slot))) return {};
        return value_in(next, slot, negative);
    }

    Operand jump_out(char* p, const Loop* loop) {
        const bool is_break = *p == 'B';
        if (!loop) {
            fail(is_break ? "ERROR: BREAK not allowed outside loop" : "ERROR: CONTINUE not allowed outside loop");
            return {};
        }
        // BREAK jumps to the loop's exit label and CONTINUE to its continue label.
        emit(IrOpcode::GOTO, kNoOperand, label_operand(is_break ? loop->break_label : loop->continue_label),
             kNoOperand, 1);
        // Skips the keyword and its ";": 6 characters for "BREAK;", 9 for "CONTINUE;".
        return statement(p + (is_break ? 6 : 9));
    }

    // ---- parentheses and calls ----

    // A parenthesised group at `open`: plain (NOP), a built-in or a call of `callee`.
    Operand group(char* open, IrOpcode op, const ScriptSymbol* callee, const Loop* loop, bool negative,
                  const std::string& callee_name = {}) {
        // The closing parenthesis is found before anything is parsed, so an unbalanced group fails
        // at once.
        char* close = match_paren(open);
        if (!close) {
            fail("ERROR: not enough )");
            return {};
        }
        std::vector<int32_t> args;
        {
            // The NUL at ")" makes the last argument and find_top_level stop there; it is restored
            // before the call is emitted.
            Terminate end(close);
            char* arg = open + 1;
            for (;;) {
                char* comma = find_top_level(arg, ",");
                // Each argument is cut at a top-level comma and parsed as a value into its own
                // slot. An empty argument fails with "Blank param".
                const int32_t slot = comma ? parse_argument(arg, comma, loop) : parse_argument(arg, close, loop);
                if (slot < 0) return {};
                args.push_back(slot);
                if (!comma) break;
                arg = comma + 1;
            }
        }
        // The result lands in the first argument's slot.
        const int32_t result = op == IrOpcode::USERFUNC ? emit_call(*callee, callee_name, args)
                                                        : emit_builtin(op, args);
        return value_in(close + 1, result, negative);
    }

    int32_t parse_argument(char* begin, char* end, const Loop* loop) {
        Terminate stop(end);
        return parse_value(begin, loop, "ERROR: Blank param");
    }

    static bool arity_error(const char* name, size_t count) {
        // For example, "SIN doesn't take 2 params"; one parameter drops the "s".
        return fail("ERROR: %s doesn't take %zu param%s", name, count, count == 1 ? "" : "s");
    }

    int32_t emit_builtin(IrOpcode op, const std::vector<int32_t>& args) {
        const size_t n = args.size();
        // LOG with two arguments is the logarithm to a base, LOGB.
        if (op == IrOpcode::LOG && n == 2) op = IrOpcode::LOGB;
        // The number of arguments follows the opcode range: from MUL up two, otherwise one. So a
        // plain group "(a,b)" fails as NOP with 2 params.
        const size_t wanted = op >= IrOpcode::MUL ? 2 : 1;
        if (n != wanted) {
            arity_error(ir_opcode_name(op), n);
            return -1;
        }
        // A plain group's value is its argument's slot, so no instruction is needed.
        if (op == IrOpcode::NOP) return args[0];
        const IrOperand a1 = temp_operand(args[0]);
        const IrOperand a2 = n == 2 ? temp_operand(args[1]) : kNoOperand;
        // The result overwrites the first argument's slot.
        return emit(op, a1, a1, a2, static_cast<uint32_t>(n)) ? args[0] : -1;
    }

    int32_t emit_call(const ScriptSymbol& fn, const std::string& name, const std::vector<int32_t>& args) {
        if (args.size() != static_cast<size_t>(fn.arity)) {
            arity_error(name.c_str(), args.size());
            return -1;
        }
        IrInstruction ins;
        ins.opcode = IrOpcode::USERFUNC;
        // The host function is named by its symbol's operand word.
        ins.callee = fn.operand.word;
        ins.arg_count = static_cast<uint32_t>(args.size());
        // The first two arguments go in src1 and src2, and any others in the extra table from
        // extra_start. The result is written over the first argument.
        ins.dest = ins.src1 = temp_operand(args[0]);
        if (args.size() > 1) ins.src2 = temp_operand(args[1]);
        ins.extra_start = static_cast<uint32_t>(c_.extra.size());
        if (args.size() > 2 && !reserve_table(c_.extra, c_.extra.size() + args.size() - 2, kInitialExtra)) return -1;
        for (size_t i = 2; i < args.size(); ++i) c_.extra.push_back(temp_operand(args[i]));
        return emit(ins) ? args[0] : -1;
    }

    Operand call_builtin(char* open, IrOpcode op, const Loop* loop, bool negative) {
        return group(open, op, nullptr, loop, negative);
    }

    // ---- names ----

    // Reads a name at p (plain identifier characters or between double quotes).
    bool read_name(char*& p, std::string& out) {
        out.clear();
        // A quoted name may contain any character but the quote; "" fails. An unquoted name may
        // come out empty when no identifier character follows.
        if (*p == '"') {
            char* q = p + 1;
            while (*q && *q != '"') ++q;
            if (!*q) return fail("ERROR: missing \"");
            out.assign(p + 1, q);
            if (out.empty()) return fail("ERROR: \" undefined");
            p = q + 1;
            return true;
        }
        while (script_is_ident(*p)) out += *p++;
        return true;
    }

    Operand name(char* p, const Loop* loop, TextKind kind, bool negative) {
        std::string n;
        if (!read_name(p, n)) return {};
        const auto sym = c_.symbol_index.find(n);
        // Order of lookup: a known symbol; then an unknown name followed by a single "=" is
        // declared; ":" defines a label; then an ENUM value; anything else is undefined.
        if (sym != c_.symbol_index.end()) return symbol(p, n, sym->second, loop, kind, negative);
        // "==" is excluded, so comparing an unknown name fails as undefined instead of declaring
        // it.
        if (p[0] == '=' && p[1] != '=') return declare(p + 1, n, loop, kind);
        if (p[0] == ':') return statement(label_definition(p + 1, n));
        const auto e = c_.enum_index.find(n);
        if (e != c_.enum_index.end()) return constant(p, c_.enum_values[e->second], negative);
        fail("ERROR: %s undefined", n.c_str());
        return {};
    }

    // An assignment operator at p: its opcode (MOV for "=") and length, or NUL.
    static IrOpcode assignment_operator(const char* p, int& length) {
        // "=" but not "==" gives MOV with length 1. "op=" gives the compound operation with length
        // 2, and "a<=b" gives NUL because "<" is not in the switch.
        length = 2;
        if (p[0] == '=' && p[1] != '=') {
            length = 1;
            return IrOpcode::MOV;
        }
        // "++" and "--" count only as a whole statement, followed by the end, ";" or ",". They
        // return ADD or SUB with length 2, and assignment() tells them from "+=" by p[1].
        if ((p[0] == '+' || p[0] == '-') && p[1] == p[0] &&
            (p[2] == '\0' || p[2] == ';' || p[2] == ','))
            return p[0] == '+' ? IrOpcode::ADD : IrOpcode::SUB;
        if (p[1] != '=') return IrOpcode::NUL;
        switch (p[0]) {
        case '*': return IrOpcode::MUL;
        case '/': return IrOpcode::DIV;
        case '%': return IrOpcode::MOD;
        case '+': return IrOpcode::ADD;
        case '-': return IrOpcode::SUB;
        default: return IrOpcode::NUL;
        }
    }

    // An element index "[...]" after a name: a constant (checked against the size) or an
    // expression parsed into a slot.
    struct Index {
        // A "[" follows the name.
        bool present = false;
        // The index is an expression that must be parsed later, instead of a constant element
        // number.
        bool computed = false;
        uint32_t element = 0;
        int32_t slot = -1;
        char* text = nullptr;  // the expression, NUL-terminated while parsed
        char* close = nullptr;
    };

    bool read_index(char*& p, const std::string& name, const ScriptSymbol& sym, Index& index) {
        // No index: the element stays 0.
        if (*p != '[') return true;
        index.present = true;
        char* close = match_paren(p, '[', ']');
        if (!close) return fail("ERROR: missing ]");
        index.text = p + 1;
        index.close = close;
        p = close + 1;
        // "[]" has nothing to index with.
        if (close == index.text) return fail("ERROR: Blank param in []");
        long long value = 0;
        if (constant_index(index.text, close, value)) {
            // A constant index is checked against the declared size: for a size of 3, "[3]" fails.
            // A scalar has size 0, so any constant index on it fails here.
            if (value < 0 || value >= static_cast<long long>(sym.size)) return fail("ERROR: array index out of bounds");
            index.element = static_cast<uint32_t>(value);
            return true;
        }
        // Only arrays accept a computed index.
        if (sym.size == 0) return fail("ERROR: %s is not an array", name.c_str());
        index.computed = true;
        return true;
    }

    // A decimal integer, optionally signed, or an ENUM name with a value >= 0.
    bool constant_index(const char* p, const char* end, long long& value) {
        const char* q = p;
        if (*q == '+' || *q == '-') ++q;
        // Only an optional sign and digits count; anything else, such as "1+1", is left to parse
        // as an expression.
        if (q < end && *q >= '0' && *q <= '9') {
            value = 0;
            for (const char* d = q; d < end; ++d) {
                if (*d < '0' || *d > '9') return false;
                // Accumulation stops growing once the value reaches 2^40, so long digit strings
                // cannot overflow. Such a value still fails the bounds check.
                if (value < (1LL << 40)) value = value * 10 + (*d - '0');
            }
            if (*p == '-') value = -value;
            return true;
        }
        const std::string n(p, end);
        // A symbol with the same name takes precedence, so the index is parsed as an expression.
        if (c_.symbol_index.count(n)) return false;
        const auto e = c_.enum_index.find(n);
        // Only ENUM names with values of 0 or more are constant indices.
        if (e == c_.enum_index.end() || c_.enum_values[e->second] < 0) return false;
        value = c_.enum_values[e->second];
        return true;
    }

    int32_t parse_index(Index& index, const Loop* loop) {
        Terminate end(index.close);
        // The NUL at "]" limits the expression; it is restored before returning.
        return parse_value(index.text, loop, "ERROR: Blank param in []");
    }

    Operand symbol(char* p, const std::string& n, int si, const Loop* loop, TextKind kind, bool negative) {
        const ScriptSymbol sym = c_.symbols[si];
        Index index;
        if (!read_index(p, n, sym, index)) return {};
        int length = 0;
        const IrOpcode assign = assignment_operator(p, length);
        if (assign != IrOpcode::NUL) return assignment(p, length, assign, n, sym, index, loop, kind);
        // "(" right after an unindexed name calls it. Names with arity 1 or more are functions.
        if (*p == '(' && !index.present) {
            if (sym.arity < 1) {
                fail("ERROR: %s can't be used as function", n.c_str());
                return {};
            }
            return group(p, IrOpcode::USERFUNC, &sym, loop, negative, n);
        }
        if (sym.arity >= 1) {
            fail("ERROR: %s can't be used as variable", n.c_str());
            return {};
        }
        if (index.computed) {
            const int32_t slot = parse_index(index, loop);
            // A computed read reuses the index's slot: slot = array[slot].
            if (slot < 0 || !emit(IrOpcode::PEEK, temp_operand(slot), sym.operand, temp_operand(slot), 2)) return {};
            return value_in(p, slot, negative);
        }
        const int32_t slot = new_slot();
        if (slot < 0) return {};
        IrOperand source = sym.operand;
        source.index = index.element;
        // A direct read copies, or negates, the element named by the operand's index field into a
        // fresh slot.
        if (!emit(negative ? IrOpcode::NEGMOV : IrOpcode::MOV, temp_operand(slot), source, kNoOperand, 1)) return {};
        return value_in(p, slot, false);
    }

    // The right-hand side after an assignment operator: up to the first "," or ";" at
    // depth 0. Returns its value slot (-1 for "++" and "--", which add the constant 1).
    bool right_hand_side(char*& p, const std::string& n, const Loop* loop, bool counted, int32_t& slot,
                         const char* blank) {
        // The right-hand side runs up to the first top-level "," or ";", so a statement without a
        // terminator fails.
        char* end = find_top_level(p, ",;");
        if (!end) return fail("ERROR: missing ;");
        {
            Terminate stop(end);
            if (counted) {
                if (*p) parse_text(p, loop, TextKind::Value);
                slot = -1;
            } else {
                slot = parse_value(p, loop, blank, n.c_str());
            }
        }
        // Resumes after the separator, which the Terminate has already restored.
        p = end + 1;
        return !failed();
    }

    Operand assignment(char* p, int length, IrOpcode op, const std::string& n, const ScriptSymbol& sym, Index& index,
                       const Loop* loop, TextKind kind) {
        // Only symbols with arity -1, such as locals made by declare, can be assigned.
        if (sym.arity != -1) {
            fail("ERROR: %s can't be used as variable", n.c_str());
            return {};
        }
        // Assignments are only allowed where statements are.
        if (kind == TextKind::Value) {
            fail("ERROR: assignment to %s inside expression", n.c_str());
            return {};
        }
        const bool counted = length == 2 && p[1] != '=';  // "++" or "--"
        int32_t index_slot = -1;
        // The index is parsed and its slot claimed before the right-hand side, so the two values
        // get different slots.
        if (index.computed && (index_slot = parse_index(index, loop)) < 0) return {};
        p += length;
        int32_t value_slot = -1;
        if (!right_hand_side(p, n, loop, counted, value_slot, "ERROR: blank value for %s")) return {};
        // "++" and "--" apply ADD or SUB with the constant 1.
        const IrOperand value = counted ? add_constant(1.0) : temp_operand(value_slot);
        if (failed()) return {};
        if (index.computed) {
            emit_poke(op, sym.operand, index_slot, value);
        } else {
            IrOperand target = sym.operand;
            target.index = index.element;
            // A direct target gets either a plain MOV or target = target op value.
            if (op == IrOpcode::MOV) emit(IrOpcode::MOV, target, value, kNoOperand, 1);
            else emit(op, target, target, value, 2);
        }
        return Operand{p, Found::Assignment, -1};
    }

    void emit_poke(IrOpcode op, IrOperand array, int32_t index_slot, IrOperand value) {
        // Each assignment operator maps to its poke variant, and "=" stays POKE. The array goes in
        // src1, the index slot in src2, and the value in one extra entry.
        IrOpcode poke = IrOpcode::POKE;
        switch (op) {
        case IrOpcode::MUL: poke = IrOpcode::POKETIMES; break;
        case IrOpcode::DIV: poke = IrOpcode::POKESLASH; break;
        case IrOpcode::MOD: poke = IrOpcode::POKEPERC; break;
        case IrOpcode::ADD: poke = IrOpcode::POKEPLUS; break;
        case IrOpcode::SUB: poke = IrOpcode::POKEMINUS; break;
        default: break;
        }
        if (!reserve_table(c_.extra, c_.extra.size() + 1, kInitialExtra)) return;
        IrInstruction ins;
        ins.opcode = poke;
        ins.arg_count = 3;
        ins.src1 = array;
        ins.src2 = temp_operand(index_slot);
        ins.extra_start = static_cast<uint32_t>(c_.extra.size());
        c_.extra.push_back(value);
        emit(ins);
    }

    // NAME = expr with an unknown NAME: a new local whose slot receives the value.
    Operand declare(char* p, const std::string& n, const Loop* loop, TextKind kind) {
        // A name that is already an ENUM value cannot become a local.
        if (c_.enum_index.count(n)) {
            fail("ERROR: name conflict: %s", n.c_str());
            return {};
        }
        if (kind == TextKind::Value) {
            fail("ERROR: assignment to %s inside expression", n.c_str());
            return {};
        }
        // The local is the next free slot. Because it is not claimed until used_slot below, the
        // right-hand side normally lands in the same slot and no copy is needed.
        const int32_t local = new_slot();
        // The symbol exists before its right-hand side is parsed.
        if (local < 0 || !add_symbol(n, temp_operand(local), 0, -1)) return {};
        int32_t value = -1;
        if (!right_hand_side(p, n, loop, false, value, "ERROR: blank function")) return {};
        if (value != local) emit(IrOpcode::MOV, temp_operand(local), temp_operand(value), kNoOperand, 1);
        used_slot(local);
        return Operand{p, Found::Assignment, -1};
    }

    // ---- labels and jumps ----

    char* label_definition(char* next, const std::string& n) {
        // The entry may already exist from an earlier GOTO, which left it marked undefined;
        // defining clears the mark and places the label.
        const int entry = find_named_label(n);
        uint32_t& id = c_.label_ids[entry];
        if (!(id & ScriptCompiler::kLabelUndefined)) {
            fail("ERROR: label %s defined twice", n.c_str());
            return next;
        }
        id &= ~ScriptCompiler::kLabelUndefined;
        define_label(id);
        return next;
    }

    char* parse_goto(char* p) {
        std::string n;
        // The name must follow "GOTO" after exactly one space.
        if (*p == ' ') {
            ++p;
            if (!read_name(p, n)) return p;
        }
        if (n.empty()) {
            fail("ERROR: GOTO needs label");
            return p;
        }
        // A label not yet defined is jumped to by number; check_labels later fails if it never
        // gets defined.
        const uint32_t id = c_.label_ids[find_named_label(n)] & ~ScriptCompiler::kLabelUndefined;
        emit(IrOpcode::GOTO, kNoOperand, label_operand(id), kNoOperand, 1);
        return p;
    }

    // ---- control statements ----

    // The end of a controlled statement starting at p (one past its last character), or
    // nullptr when the text ends before the statement is complete.
    char* extent(char* p) {
        // Finds where a controlled statement ends without emitting anything. The nested forms are
        // followed recursively, e.g. "IF(a)b=1;ELSE c=2;d=3;" ends just after "c=2;".
        Nest nest(depth_);
        if (nest.too_deep()) {
            fail("ERROR: nested > %d", kScriptMaxNesting);
            return nullptr;
        }
        if (*p == '{') {
            char* close = match_paren(p, '{', '}');
            return close ? close + 1 : nullptr;
        }
        if (keyword(p, "IF")) {
            char* q = after_parens(p + 2);
            if (!q || !(q = extent(q))) return nullptr;
            if (!keyword(q, "ELSE")) return q;
            q += 4;
            if (*q == ' ') ++q;
            return extent(q);
        }
        if (keyword(p, "DO")) {
            char* q = p + 2;
            if (*q == ' ') ++q;
            if (!(q = extent(q))) return nullptr;
            // A DO statement takes in its "WHILE(...)" and a following ";".
            if (keyword(q, "WHILE") && q[5] == '(') {
                char* close = match_paren(q + 5);
                if (close) q = close + 1;
                if (*q == ';') ++q;
            }
            return q;
        }
        if (keyword(p, "WHILE") || starts_with(p, "FOR(")) {
            char* q = after_parens(p + (*p == 'W' ? 5 : 3));
            return q ? extent(q) : nullptr;
        }
        // A simple statement ends after its first top-level ";".
        char* semicolon = find_top_level(p, ";");
        return semicolon ? semicolon + 1 : nullptr;
    }

    static char* after_parens(char* p) {
        if (*p != '(') return nullptr;
        char* close = match_paren(p);
        return close ? close + 1 : nullptr;
    }

    // Parses a controlled statement [p, end): a block's inside, or the statement itself.
    void parse_controlled(char* p, char* end, const Loop* loop) {
        // The NUL at `end` limits the text. A block also gets a NUL at its closing brace, so only
        // the inside is parsed; the two are restored in reverse order.
        Terminate stop(end);
        if (*p == '{') {
            Terminate close(end - 1);
            parse_text(p + 1, loop, TextKind::Statements);
        } else {
            parse_text(p, loop, TextKind::Statements);
        }
    }

    // A condition "(c)" at p: checks it holds one expression and parses it. Returns the
    // value slot; `close` receives the ")".
    int32_t condition(char* p, const char* keyword_name, const Loop* loop, char*& close) {
        close = nullptr;
        if (*p != '(') {
            fail("ERROR: %s needs (", keyword_name);
            return -1;
        }
        close = match_paren(p);
        if (!close) {
            fail("ERROR: not enough )");
            return -1;
        }
        Terminate end(close);
        // A condition must be exactly one non-empty expression: "()" or "(a,b)" fails.
        if (find_top_level(p + 1, ",") || p + 1 == close) {
            fail("ERROR: %s takes 1 param", keyword_name);
            return -1;
        }
        return parse_value(p + 1, loop, "ERROR: %s takes 1 param", keyword_name);
    }

    char* parse_if(char* p, const Loop* loop) {
        char* close = nullptr;
        // Emitted form: IF0 skip, c; body; skip:. With ELSE it becomes IF0 skip, c; body; GOTO
        // done; skip:; else body; done:.
        const int32_t c = condition(p, "IF", loop, close);
        if (c < 0) return p;
        char* body = close + 1;
        char* end = *body ? extent(body) : nullptr;
        if (!end) {
            if (!failed()) fail("ERROR: IF needs statement");
            return p;
        }
        const uint32_t skip = new_label();
        emit(IrOpcode::IF0, kNoOperand, label_operand(skip), temp_operand(c), 2);
        parse_controlled(body, end, loop);
        // Without ELSE, or after a failure, only the skip label closes the statement.
        if (failed() || !keyword(end, "ELSE")) {
            define_label(skip);
            return end;
        }
        char* other = end + 4;
        if (*other == ' ') ++other;
        char* other_end = *other ? extent(other) : nullptr;
        if (!other_end) {
            if (!failed()) fail("ERROR: ELSE needs statement");
            return p;
        }
        const uint32_t done = new_label();
        emit(IrOpcode::GOTO, kNoOperand, label_operand(done), kNoOperand, 1);
        define_label(skip);
        parse_controlled(other, other_end, loop);
        define_label(done);
        return other_end;
    }

    char* parse_while(char* p, const Loop* loop) {
        // The header is checked first, with a NUL at its ")" so a top-level comma or an empty
        // condition is found.
        char* body = after_parens(p);
        if (!body) {
            fail(*p == '(' ? "ERROR: not enough )" : "ERROR: WHILE needs (");
            return p;
        }
        {
            Terminate stop(body - 1);
            if (find_top_level(p + 1, ",") || p + 1 == body - 1) {
                fail("ERROR: WHILE takes 1 param");
                return p;
            }
        }
        char* end = *body ? extent(body) : nullptr;
        if (!end) {
            if (!failed()) fail("ERROR: WHILE needs statement");
            return p;
        }
        // Emitted form: start:; c; IF0 exit, c; body; GOTO start; exit:. The condition is parsed
        // after start, so it is evaluated again on every pass. BREAK goes to exit and CONTINUE to
        // start.
        const uint32_t start = new_label(), exit = new_label();
        const Loop self{exit, start};
        define_label(start);
        char* close = nullptr;
        const int32_t c = condition(p, "WHILE", loop, close);
        if (c < 0) return p;
        emit(IrOpcode::IF0, kNoOperand, label_operand(exit), temp_operand(c), 2);
        parse_controlled(body, end, &self);
        emit(IrOpcode::GOTO, kNoOperand, label_operand(start), kNoOperand, 1);
        define_label(exit);
        return end;
    }

    char* parse_do(char* p, const Loop* loop) {
        if (*p == ' ') ++p;
        char* end = *p ? extent(p) : nullptr;
        if (!end) {
            if (!failed()) fail("ERROR: DO needs statement");
            return p;
        }
        if (!keyword(end, "WHILE") || end[5] != '(') {
            fail("ERROR: DO needs WHILE");
            return p;
        }
        // Emitted form: top:; body; next:; c; IF1 top, c; exit:. CONTINUE goes to next, so it
        // still tests the condition.
        const uint32_t top = new_label(), next = new_label(), exit = new_label();
        const Loop self{exit, next};
        define_label(top);
        parse_controlled(p, end, &self);
        if (failed()) return p;
        define_label(next);
        char* close = nullptr;
        // end points at "WHILE(", so end + 5 is the "(".
        const int32_t c = condition(end + 5, "DO", loop, close);
        if (c < 0) return p;
        emit(IrOpcode::IF1, kNoOperand, label_operand(top), temp_operand(c), 2);
        // close[1] is the character after the ")", which must be ";".
        if (close[1] != ';') {
            fail("ERROR: missing ; after WHILE");
            return p;
        }
        define_label(exit);
        return close + 2;
    }

    char* parse_for(char* p, const Loop* loop) {
        char* close = match_paren(p);
        if (!close) {
            fail("ERROR: not enough )");
            return p;
        }
        char* first = nullptr;
        char* second = nullptr;
        {
            // Only the header is searched for its two semicolons; the NUL at ")" keeps semicolons
            // in the body from being found.
            Terminate end(close);
            first = find_top_level(p + 1, ";");
            second = first ? find_top_level(first + 1, ";") : nullptr;
        }
        if (!second) {
            fail("ERROR: FOR needs 3 fields");
            return p;
        }
        char* body = close + 1;
        char* end = *body ? extent(body) : nullptr;
        if (!end) {
            if (!failed()) fail("ERROR: FOR needs statement");
            return p;
        }
        {
            // The initialiser, with its ";", runs once before the top label.
            Terminate stop(first + 1);
            parse_text(p + 1, loop, TextKind::Statements);
        }
        if (failed()) return p;
        // Emitted form: init; top:; c; IF0 exit, c; body; next:; step; GOTO top; exit:. CONTINUE
        // goes to next, so the step still runs.
        const uint32_t top = new_label(), next = new_label(), exit = new_label();
        const Loop self{exit, next};
        define_label(top);
        int32_t c = -1;
        {
            Terminate stop(second);
            c = parse_value(first + 1, loop, "ERROR: FOR needs condition");
        }
        if (c < 0) return p;
        emit(IrOpcode::IF0, kNoOperand, label_operand(exit), temp_operand(c), 2);
        parse_controlled(body, end, &self);
        if (failed()) return p;
        define_label(next);
        // The step is parsed from a copy ending in ";", after the body, and runs in the
        // surrounding loop's context.
        std::string step(second + 1, close);
        step += ';';
        parse_text(step.data(), loop, TextKind::Statements);
        emit(IrOpcode::GOTO, kNoOperand, label_operand(top), kNoOperand, 1);
        define_label(exit);
        return end;
    }

    char* parse_return(char* p) {
        if (*p == ' ') ++p;
        // A RETURN value is outside every loop; seen before its ';' is cut off below.
        if (starts_with(p, "BREAK;") || starts_with(p, "CONTINUE;")) {
            // Passing no loop makes jump_out report BREAK or CONTINUE as outside a loop.
            jump_out(p, nullptr);
            return p;
        }
        // The value runs up to the first top-level ";" or the end of the text.
        char* end = find_top_level(p, ";");
        if (!end) end = p + std::strlen(p);
        if (*p == '(') {
            char* close = match_paren(p);
            if (close && close < end) {
                Terminate stop(close);
                // "(a,b)" gets its own message instead of failing as a two-argument group.
                if (find_top_level(p + 1, ",")) {
                    fail("ERROR: RETURN ',' invalid syntax");
                    return p;
                }
            }
        }
        int32_t value = -1;
        {
            const char saved = *end;
            *end = '\0';
            value = parse_value(p, nullptr, "ERROR: RETURN needs value");
            *end = saved;
        }
        if (value < 0) return p;
        // The returned value is in src1.
        emit(IrOpcode::RETURN, kNoOperand, temp_operand(value), kNoOperand, 1);
        // Resumes after the ";" when there is one.
        return *end ? end + 1 : end;
    }

    char* parse_enum(char* p) {
        if (*p != '{') return p;  // an ENUM without "{" is ignored
        ++p;
        // Values without "=" count up from the previous one: "ENUM{A,B=5,C}" gives A=0, B=5, C=6.
        int64_t next = 0;
        for (;;) {
            std::string n;
            while (script_is_ident(*p)) n += *p++;
            // A missing name, as in "ENUM{}" or a trailing comma, ends the loop and fails the
            // syntax check.
            if (n.empty()) break;
            int64_t value = next;
            if (*p == '=') {
                ++p;
                const bool minus = *p == '-';
                if (*p == '+' || *p == '-') ++p;
                if (*p < '0' || *p > '9') break;
                value = 0;
                while (*p >= '0' && *p <= '9' && value <= (1LL << 31)) value = value * 10 + (*p++ - '0');
                if (minus) value = -value;
                if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) break;
            }
            // try_emplace keeps the first index for a repeated name, while its value is still
            // appended.
            c_.enum_index.try_emplace(n, static_cast<int>(c_.enum_names.size()));
            c_.enum_names.push_back(n);
            c_.enum_values.push_back(static_cast<int32_t>(value));
            next = value + 1;
            if (*p == '}') return p + 1;
            if (*p != ',') break;
            ++p;
        }
        fail("ERROR: ENUM syntax incorrect");
        return p;
    }
};

// Each host binding becomes a Bound symbol whose operand index is its position.
// params_and_bindings records the symbol count after the bindings, so symbols declared later come
// after it.
bool install_bindings(ScriptCompiler& c) {
    for (int i = 0; i < c.binding_count; ++i) {
        const BindingSignature sig = parse_binding_signature(c.bindings[i].signature);
        if (!add_symbol(std::string(sig.name, sig.name_length),
                        IrOperand::make(OperandKind::Bound, static_cast<uint32_t>(i)), sig.size, sig.arity))
            return false;
    }
    c.params_and_bindings = static_cast<int>(c.symbols.size());
    return true;
}

// Fails on the first label, in order of first mention, that is still marked undefined.
bool check_labels(const ScriptCompiler& c) {
    for (size_t i = 0; i < c.label_names.size(); ++i)
        if (c.label_ids[i] & ScriptCompiler::kLabelUndefined)
            return fail("ERROR: label %s not found", c.label_names[i].c_str());
    return true;
}

}  // namespace

bool script_parse(std::string_view text) {
    ScriptCompiler& c = script_compiler();
    // Compiler state from an earlier script is released first.
    c.release();
    const size_t nul = text.find('\0');
    // The text ends at its first NUL, because the parser treats NUL as the end of a region.
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    script_error_state().line = -1;
    c.reading = SIZE_MAX;
    if (text.size() > kScriptMaxTextLength) return fail("ERROR: script too long");
    // Label 0 comes first, at index 0; unused_labels and dead_code in the optimiser never remove
    // it.
    if (!emit(IrOpcode::NUL, label_operand(0))) return false;
    std::string buffer;
    size_t body = 0;
    // The parser works on the preprocessed copy in buffer, from offset body on, so it may write
    // NULs into it.
    if (!script_preprocess(text, buffer, body)) return false;
    if (!install_bindings(c)) return false;
    Parser parser(c, buffer.data());
    const bool parsed = parser.parse_body(buffer.data() + body);
    c.reading = SIZE_MAX;  // what fails from here on has no one place
    return parsed && check_labels(c);
}
