// Fragment stage GLSL: the texture-stage cascade, specular add, fog and alpha test.
#include "platform/gfx/gl_glsl_pattern.h"
#include "platform/gfx/gl_program_key.h"

#include <string>

namespace gfx {

namespace {

std::string n(uint32_t i) { return std::to_string(i); }

// Argument value as a vec4 after the alpha-replicate and complement modifiers.
std::string argument(uint8_t arg, uint32_t stage) {
    static const char* const NAMES[] = {"diff", "cur", "tex", "u_tfactor", "spec", "tmp"};
    const uint32_t select = arg & D3DTA_SELECTMASK;
    std::string v = select == D3DTA_CONSTANT ? "u_const[" + n(stage) + "]" : select <= D3DTA_TEMP ? NAMES[select] : "cur";
    if (arg & D3DTA_ALPHAREPLICATE) v = glsl_pattern("vec4($0.a)", {v});
    if (arg & D3DTA_COMPLEMENT) v = glsl_pattern("(1.0 - $0)", {v});
    return v;
}

// Each stage operation on arguments $0 = arg1, $1 = arg2, $2 = arg0 of one type (vec3
// colour or float alpha), with $3 arg1's alpha for the operations that weight by it and
// $4 the type's one; by operation number. Empty: no expression of its own.
const char* const OPERATIONS[D3DTOP_LERP + 1] = {
    "", "",                                  // none, disable
    "$0", "$1",                              // select arg1, arg2
    "$0 * $1", "2.0 * $0 * $1", "4.0 * $0 * $1",  // modulate, 2x, 4x
    "$0 + $1", "$0 + $1 - 0.5", "2.0 * ($0 + $1 - 0.5)",  // add, signed, signed 2x
    "$0 - $1", "$0 + $1 - $0 * $1",          // subtract, add smooth
    "$0 * diff.a + $1 * (1.0 - diff.a)",     // blend by diffuse alpha
    "$0 * tex.a + $1 * (1.0 - tex.a)",       // by texture alpha
    "$0 * u_tfactor.a + $1 * (1.0 - u_tfactor.a)",  // by the factor's alpha
    "$0 + $1 * (1.0 - tex.a)",               // by premultiplied texture alpha
    "$0 * cur.a + $1 * (1.0 - cur.a)",       // by current alpha
    "$0",                                    // premodulate
    "$0 + $3 * $1", "$0 * $1 + $3",          // modulate alpha add colour, colour add alpha
    "(1.0 - $3) * $1 + $0", "($4 - $0) * $1 + $3",  // the same inverted
    "", "", "",                              // bump maps, dot product (by the caller)
    "$2 + $0 * $1",                          // multiply-add
    "$2 * $0 + ($4 - $2) * $1",              // lerp
};

// The operation on the arguments of one stage (arg1, arg2, arg0) taken as `part` (".rgb"
// or ".a"), of a type whose one is `one`.
std::string operation(uint8_t op, const std::string& a1, const std::string& a2, const std::string& a0,
                      const char* part, const char* one) {
    if (op > D3DTOP_LERP) return "";
    const std::string w1 = glsl_pattern("($0)$1", {a1, part}), w2 = glsl_pattern("($0)$1", {a2, part}),
                      w0 = glsl_pattern("($0)$1", {a0, part}), alpha1 = glsl_pattern("($0).a", {a1});
    return glsl_pattern(OPERATIONS[op], {w1, w2, w0, alpha1, one});
}

bool op_reads_texture(uint8_t op, const uint8_t* args) {
    if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM) return true;
    int used = op == D3DTOP_SELECTARG1 ? 1 : op == D3DTOP_SELECTARG2 ? 2
             : (op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP) ? 7 : 3;
    for (int i = 0; i < 3; ++i)
        if ((used >> i & 1) && (args[i] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) return true;
    return false;
}

bool pass_through(uint8_t op, const uint8_t* args, bool have_texture) {
    if (op == 0 || op == D3DTOP_DISABLE || op == D3DTOP_BUMPENVMAP ||
        op == D3DTOP_BUMPENVMAPLUMINANCE)
        return true;
    return !have_texture && op_reads_texture(op, args);  // acts as "select current"
}

// One stage's result from its arguments (pass_through: the current value goes on).
std::string stage_value(const uint8_t* args, uint8_t op, bool have_tex, uint32_t stage, bool rgb) {
    const char* part = rgb ? ".rgb" : ".a";
    if (pass_through(op, args, have_tex)) return glsl_pattern("cur$0", {part});
    const std::string a1 = argument(args[0], stage), a2 = argument(args[1], stage);
    if (op == D3DTOP_DOTPRODUCT3)
        return glsl_pattern(rgb ? "vec3(4.0 * dot(($0).rgb - 0.5, ($1).rgb - 0.5))" : "4.0 * dot(($0).rgb - 0.5, ($1).rgb - 0.5)",
                            {a1, a2});
    return operation(op, a1, a2, argument(args[2], stage), part, rgb ? "vec3(1.0)" : "1.0");
}

std::string stage_code(const ProgramKey& k, uint32_t i) {
    const StageKey& st = k.stages[i];
    std::string s = "    {\n";
    bool have_tex = st.texture_kind != 0;
    if (have_tex) {
        const std::string coord = k.sprite ? "vec4(gl_PointCoord, 0.0, 1.0)" : "v_tex[" + n(st.coord_index) + "]";
        s += glsl_pattern("        vec4 tex = texture(s$0, $1$2);\n", {n(i), coord, st.texture_kind == 2 ? ".xyz" : ".xy"});
        if (i > 0 && k.stages[i - 1].color_op == D3DTOP_PREMODULATE) s += "        tex *= premod;\n";
    } else {
        s += "        vec4 tex = vec4(1.0);\n";
    }
    s += glsl_pattern("        vec4 res = clamp(vec4($0, $1), 0.0, 1.0);\n",
                      {stage_value(st.color_arg, st.color_op, have_tex, i, true),
                       stage_value(st.alpha_arg, st.alpha_op, have_tex, i, false)});
    if (st.color_op == D3DTOP_DOTPRODUCT3) s += "        res = res.rrrr;\n";
    if (st.color_op == D3DTOP_PREMODULATE) s += "        premod = res;\n";
    s += st.result ? "        tmp = res;\n" : "        cur = res;\n";
    return s + "    }\n";
}

std::string alpha_test(uint8_t func) {
    const char* cmp = nullptr;
    switch (func) {
    case D3DCMP_NEVER: return "    discard;\n";
    case D3DCMP_LESS: cmp = "<"; break;
    case D3DCMP_EQUAL: cmp = "=="; break;
    case D3DCMP_LESSEQUAL: cmp = "<="; break;
    case D3DCMP_GREATER: cmp = ">"; break;
    case D3DCMP_NOTEQUAL: cmp = "!="; break;
    case D3DCMP_GREATEREQUAL: cmp = ">="; break;
    default: return "";
    }
    return "    if (!(int(floor(cur.a * 255.0 + 0.5)) " + std::string(cmp) +
           " u_alpharef)) discard;\n";
}

}  // namespace

std::string fragment_glsl(const ProgramKey& k) {
    std::string s = "#version 330 core\n";
    s += "in vec4 v_diffuse;\nin vec4 v_specular;\nin float v_fog;\n";
    if (k.varyings) s += "in vec4 v_tex[" + n(k.varyings) + "];\n";
    s += "uniform vec4 u_tfactor;\nuniform vec4 u_fogcolor;\nuniform vec3 u_fogp;\n"
         "uniform int u_alpharef;\nuniform vec4 u_const[8];\n";
    for (uint32_t i = 0; i < k.stage_count; ++i) {
        const uint8_t kind = k.stages[i].texture_kind;
        if (kind == 1 || kind == 2) s += glsl_pattern("uniform sampler$0 s$1;\n", {kind == 1 ? "2D" : "Cube", n(i)});
    }
    s += "out vec4 o_color;\nvoid main() {\n";
    s += "    vec4 diff = v_diffuse, spec = v_specular, cur = diff, tmp = vec4(0.0);\n"
         "    vec4 premod = vec4(1.0);\n";
    for (uint32_t i = 0; i < k.stage_count; ++i) s += stage_code(k, i);
    if (k.specular_add) s += "    cur.rgb = clamp(cur.rgb + spec.rgb, 0.0, 1.0);\n";
    if (k.fog == 1) {
        s += "    float f = clamp(v_fog, 0.0, 1.0);\n";
    } else if (k.fog >= 2) {
        uint32_t mode = k.fog - 2u;
        s += "    float d = gl_FragCoord.z;\n    float f = 1.0;\n";
        if (mode == D3DFOG_LINEAR) s += "    f = (u_fogp.y - d) / (u_fogp.y - u_fogp.x);\n";
        if (mode == D3DFOG_EXP) s += "    f = exp(-u_fogp.z * d);\n";
        if (mode == D3DFOG_EXP2) s += "    f = exp(-(u_fogp.z * d) * (u_fogp.z * d));\n";
        s += "    f = clamp(f, 0.0, 1.0);\n";
    }
    if (k.fog) s += "    cur.rgb = f * cur.rgb + (1.0 - f) * u_fogcolor.rgb;\n";
    s += alpha_test(k.alpha_func);
    s += "    o_color = cur;\n}\n";
    return s;
}

}  // namespace gfx
