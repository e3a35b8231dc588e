/*
 * Rebuilds in words why linking left an operator invalid, checking causes in the order validation
 * meets them: a Load without a target, too many operators above, an invalid input, then the type's
 * input rule. Each rule check mirrors the matching test in linking, so the first input it rejects
 * is the one named. When every check passes, the remaining cause is the depth limit on chains.
 */
#include "document/invalid_reason.h"

#include <string>

#include "document/linking.h"
#include "document/page.h"

namespace {

struct CategoryWords {
    const char* with_article;  // "a mesh"
    const char* one;           // "mesh"
    const char* many;          // "meshes"
};

CategoryWords words_of(uint32_t category) {
    switch (category) {
    case CAT_SCENE: return {"a scene", "scene", "scenes"};
    case CAT_TEXTURE: return {"a texture", "texture", "textures"};
    case CAT_MESH: return {"a mesh", "mesh", "meshes"};
    case CAT_VIDTEX: return {"a VidTex", "VidTex", "VidTexes"};
    case CAT_MATERIAL: return {"a material", "material", "materials"};
    case CAT_ENGINE: return {"an engine", "engine", "engines"};
    default: return {"an operator without a category", "operator", "operators"};
    }
}

std::string counted(int n, uint32_t category) {
    const CategoryWords w = words_of(category);
    // Example: 1 gives "1 mesh", 2 gives "2 meshes".
    return std::to_string(n) + " " + (n == 1 ? w.one : w.many);
}

uint32_t category_of_input(const Operator& op, int i) { return category_of(op.inputs[i]->block.type_code); }

std::string input_is(int i, uint32_t category) {
    return "input " + std::to_string(i + 1) + " is " + words_of(category).with_article;
}

std::string count_reason(int n, int min, int max) {
    // Example: 3 inputs against 1..2 give "3 inputs; at most 2 expected"; equal bounds always say
    // "exactly".
    const std::string have = n == 0 ? "no inputs" : n == 1 ? "1 input" : std::to_string(n) + " inputs";
    if (min == max) return have + "; exactly " + std::to_string(min) + " expected";
    if (n < min) return have + "; at least " + std::to_string(min) + " expected";
    return have + "; at most " + std::to_string(max) + " expected";
}

std::string expected(uint32_t a, uint32_t b = CAT_ANY) {
    std::string text = words_of(a).with_article;
    // A second category equal to the first or CAT_ANY is left out.
    if (b != CAT_ANY && b != a) text += std::string(" or ") + words_of(b).with_article;
    return text + " is expected";
}

// The first input of another category than `category`, or "".
std::string first_stranger(const Operator& op, uint32_t category) {
    for (int i = 0; i < op.input_count; ++i)
        if (category_of_input(op, i) != category) return input_is(i, category_of_input(op, i)) + "; " + expected(category);
    return "";
}

std::string runs_reason(const Operator& op, const InputRule& r) {
    const int n = op.input_count;
    if (n < r.min_a + r.min_b || n > r.max_a + r.max_b) return count_reason(n, r.min_a + r.min_b, r.max_a + r.max_b);
    int run_a = 0, run_b = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t cat = category_of_input(op, i);
        // An input of category a counts only before the first b; with at most 1 texture then
        // meshes, a second texture gives "input 2 is a texture; at most 1 texture expected first".
        if (run_b == 0 && cat == r.a) {
            if (++run_a > r.max_a) return input_is(i, cat) + "; at most " + counted(r.max_a, r.a) + " expected first";
        } else if (cat == r.b) {
            // A b before enough a inputs names a as expected.
            if (run_a < r.min_a) return input_is(i, cat) + "; " + expected(r.a);
            if (++run_b > r.max_b) return input_is(i, cat) + "; at most " + counted(r.max_b, r.b) + " expected";
        } else {
            // Neither category: before any b either may come, after one only b.
            return input_is(i, cat) + "; " + (run_b == 0 ? expected(r.a, r.b) : expected(r.b));
        }
    }
    if (run_a < r.min_a) return "at least " + counted(r.min_a, r.a) + " expected first";
    if (run_b < r.min_b) return "at least " + counted(r.min_b, r.b) + " expected";
    return "";
}

std::string rule_reason(const Operator& op) {
    const InputRule& r = op.type.inputs;
    const int n = op.input_count;
    switch (r.kind) {
    case InputRule::None: return "";
    // With no inputs the huge maximum gives "no inputs; at least 1 expected", as link_inputs
    // refuses zero inputs.
    case InputRule::All: return n == 0 ? count_reason(0, 1, 1 << 30) : first_stranger(op, r.a);
    case InputRule::Exactly: return n != r.min_a ? count_reason(n, r.min_a, r.min_a) : first_stranger(op, r.a);
    case InputRule::Pair:
        if (n != 2) return count_reason(n, 2, 2);
        for (int i = 0; i < 2; ++i) {
            const uint32_t want = i == 0 ? r.a : r.b;
            // Checked by position: input 1 against a, input 2 against b.
            if (category_of_input(op, i) != want) return input_is(i, category_of_input(op, i)) + "; " + expected(want);
        }
        return "";
    case InputRule::Runs: return runs_reason(op, r);
    case InputRule::Adopt: {
        if (n != 1) return count_reason(n, 1, 1);
        const uint32_t cat = category_of_input(op, 0);
        // An a of CAT_ANY accepts any single input, as adopt_single_input does.
        if (r.a != CAT_ANY && cat != r.a && cat != r.b) return input_is(0, cat) + "; " + expected(r.a, r.b);
        return "";
    }
    }
    return "";
}

// The operators in the grid row above that overlap op: more than kMaxInputs of them
// leave it invalid with only the first kMaxInputs linked.
int candidates_above(const Operator& op) {
    for (const auto& page : document().pages) {
        bool here = false;
        int n = 0;
        for (const auto& other : page->operators) {
            here = here || other.get() == &op;
            // In 64 bits, as linking does: a file may place operators at any cell.
            n += int64_t{other->y} == int64_t{op.y} - 1 && other->x < int64_t{op.x} + op.width &&
                 op.x < int64_t{other->x} + other->width;
        }
        // Only the page holding op counts; an op on no page gives 0.
        if (here) return n;
    }
    return 0;
}

}  // namespace

std::string invalid_reason(const Operator& op) {
    if (op.state == STATE_VALID) return "";
    if (op.kind & KIND_LOAD) {
        if (op.name[0] == '\0') return "a Load without its target";
        if (op.input_count == 0) return std::string("no operator named '") + op.name + "'";
    } else if (op.input_count == kMaxInputs && candidates_above(op) > kMaxInputs) {
        return "more than " + std::to_string(kMaxInputs) + " inputs";
    }
    for (int i = 0; i < op.input_count; ++i)
        if (op.inputs[i]->state != STATE_VALID) return "input " + std::to_string(i + 1) + " is not valid";
    std::string reason = rule_reason(op);
    // Every other check passed, so validation stopped on chain depth.
    return reason.empty() ? "its chain of inputs is too long" : reason;
}
