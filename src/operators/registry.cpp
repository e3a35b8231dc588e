/*
 * Provides the operator table, lookups by id and by text, the factory and the seam installer.
 * all_types returns either the program's player list or every family's rows built at compile time,
 * and each lookup scans that table in order.
 */
#include "operators/registry.h"

#include <cstdlib>
#include <cstring>

#include "document/operator.h"
#include "document/operator_seams.h"
#include "operators/scene/engine_compute.h"
#include "operators/family_rows.h"
#include "operators/texture/texture_operators.h"

namespace {

#ifdef CORVANE_PLAYER_TYPES
std::span<const OperatorType> all_types() { return player_operator_types(); }
#else
constexpr auto every_type = family_rows::all_rows();
std::span<const OperatorType> all_types() { return every_type; }
#endif

// Prefixes that tell equally named types apart.
struct CategoryPrefix {
    const char* prefix;
    uint32_t category;
};
const CategoryPrefix prefixes[] = {
    {"scene.", CAT_SCENE}, {"tex.", CAT_TEXTURE},  {"mesh.", CAT_MESH},
    {"vidtex.", CAT_VIDTEX}, {"mat.", CAT_MATERIAL}, {"engine.", CAT_ENGINE},
};

}  // namespace

std::span<const OperatorType> operator_types() { return all_types(); }

const OperatorType* find_operator_type(int32_t id) {
    // Only the low 16 bits count, read as signed: 0x20209 looks up 0x0209 (521), and 0xFFFF looks
    // up -1.
    const int16_t wanted = static_cast<int16_t>(id & 0xFFFF);
    for (const OperatorType& t : all_types())
        if (t.id == wanted) return &t;
    return nullptr;
}

const OperatorType* find_operator_type(const char* text) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 0);
    // Text counts as numeric only if it is non-empty and strtol used every character. Base 0 reads
    // 0x as hexadecimal and a leading 0 as octal, while text such as 12abc falls through to the
    // name search.
    if (*text && end && *end == '\0') {
        // Decimal ids may be negative; full type codes are given in hexadecimal.
        if (number < -32768 || number > 0xFFFFFF) return nullptr;
        return find_operator_type(static_cast<int32_t>(number));
    }
    uint32_t category = 0;
    // The first matching prefix sets category and is stripped; without one, category stays 0 and
    // the category test below is skipped.
    for (const CategoryPrefix& p : prefixes)
        if (std::strncmp(text, p.prefix, std::strlen(p.prefix)) == 0) {
            category = p.category;
            text += std::strlen(p.prefix);
            break;
        }
    const OperatorType* found = nullptr;
    for (const OperatorType& t : all_types()) {
        if (std::strcmp(t.name, text) != 0) continue;
        if (category && category_of(t.type_code) != category) continue;
        // A second match, whether unqualified or within the same category, returns null rather
        // than picking one.
        if (found) return nullptr;  // ambiguous without a category
        found = &t;
    }
    return found;
}

char menu_key(const char* menu_label) {
    if (!menu_label) return 0;
    const char* dash = std::strstr(menu_label, " - ");
    // dash[3] is the character after the space, dash and space; a label ending right after them
    // gives the terminator, which is 0.
    return dash ? dash[3] : 0;
}

Operator* create_operator(int32_t id) {
    const OperatorType* t = find_operator_type(id);
    return t ? new Operator(*t) : nullptr;
}

void install_operators() {
    OperatorSeams& seams = operator_seams();
    seams.create = create_operator;
    seams.categories[CAT_TEXTURE] = {texture_evaluate, texture_cache_clear};
    // Scene gets only the project-loaded hook and no evaluation hook.
    seams.categories[CAT_SCENE] = {nullptr, render_project_loaded};
}
