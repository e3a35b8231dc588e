// Fragment stage GLSL: the texture-stage cascade, specular add, fog and alpha test.
#include "platform/gfx/gl_program_key.h"

#include <string>

namespace gfx {

namespace {

std::string n(uint32_t i) { return std::to_string(i); }

// Argument value as a vec4 after the alpha-replicate and complement modifiers.
std::string argument(uint8_t arg, uint32_t stage) {
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = "diff"; break;
    case D3DTA_CURRENT: v = "cur"; break;
    case D3DTA_TEXTURE: v = "tex"; break;
    case D3DTA_TFACTOR: v = "u_tfactor"; break;
    case D3DTA_SPECULAR: v = "spec"; break;
    case D3DTA_TEMP: v = "tmp"; break;
    case D3DTA_CONSTANT: v = "u_const[" + n(stage) + "]"; break;
    default: v = "cur"; break;
    }
    if (arg & D3DTA_ALPHAREPLICATE) v = "vec4(" + v + ".a)";
    if (arg & D3DTA_COMPLEMENT) v = "(1.0 - " + v + ")";
    return v;
}

// One operation on arguments a1, a2, a0 of type T (vec3 colour or float alpha);
// a1a is arg1's alpha, for the operations that weight by it.
std::string operation(uint8_t op, const std::string& a1, const std::string& a2,
                      const std::string& a0, const std::string& a1a, const std::string& one) {
    auto blend = [&](const std::string& alpha) {
        return a1 + " * " + alpha + " + " + a2 + " * (1.0 - " + alpha + ")";
    };
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "2.0 * (" + a1 + " + " + a2 + " - 0.5)";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case D3DTOP_BLENDDIFFUSEALPHA: return blend("diff.a");
    case D3DTOP_BLENDTEXTUREALPHA: return blend("tex.a");
    case D3DTOP_BLENDFACTORALPHA: return blend("u_tfactor.a");
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - tex.a)";
    case D3DTOP_BLENDCURRENTALPHA: return blend("cur.a");
    case D3DTOP_PREMODULATE: return a1;
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + " + " + a1a + " * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 + " * " + a2 + " + " + a1a;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return "(1.0 - " + a1a + ") * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "(" + one + " - " + a1 + ") * " + a2 + " + " + a1a;
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return a0 + " * " + a1 + " + (" + one + " - " + a0 + ") * " + a2;
    }
    return "";  // pass-through handled by the caller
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

std::string stage_code(const ProgramKey& k, uint32_t i) {
    const StageKey& st = k.stages[i];
    std::string s = "    {\n";
    bool have_tex = st.texture_kind != 0;
    if (have_tex) {
        std::string coord = k.sprite ? "vec4(gl_PointCoord, 0.0, 1.0)" : "v_tex[" + n(st.coord_index) + "]";
        std::string sample = st.texture_kind == 2 ? "texture(s" + n(i) + ", " + coord + ".xyz)"
                                                  : "texture(s" + n(i) + ", " + coord + ".xy)";
        s += "        vec4 tex = " + sample + ";\n";
        if (i > 0 && k.stages[i - 1].color_op == D3DTOP_PREMODULATE) s += "        tex *= premod;\n";
    } else {
        s += "        vec4 tex = vec4(1.0);\n";
    }
    std::string c1 = argument(st.color_arg[0], i), c2 = argument(st.color_arg[1], i),
                c0 = argument(st.color_arg[2], i);
    std::string rgb;
    if (pass_through(st.color_op, st.color_arg, have_tex)) rgb = "cur.rgb";
    else if (st.color_op == D3DTOP_DOTPRODUCT3)
        rgb = "vec3(4.0 * dot((" + c1 + ").rgb - 0.5, (" + c2 + ").rgb - 0.5))";
    else
        rgb = operation(st.color_op, "(" + c1 + ").rgb", "(" + c2 + ").rgb", "(" + c0 + ").rgb",
                        "(" + c1 + ").a", "vec3(1.0)");
    std::string a1 = argument(st.alpha_arg[0], i), a2 = argument(st.alpha_arg[1], i),
                a0 = argument(st.alpha_arg[2], i);
    std::string alpha;
    if (pass_through(st.alpha_op, st.alpha_arg, have_tex)) alpha = "cur.a";
    else if (st.alpha_op == D3DTOP_DOTPRODUCT3)
        alpha = "4.0 * dot((" + a1 + ").rgb - 0.5, (" + a2 + ").rgb - 0.5)";
    else
        alpha = operation(st.alpha_op, "(" + a1 + ").a", "(" + a2 + ").a", "(" + a0 + ").a",
                          "(" + a1 + ").a", "1.0");
    s += "        vec4 res = clamp(vec4(" + rgb + ", " + alpha + "), 0.0, 1.0);\n";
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
        if (k.stages[i].texture_kind == 1) s += "uniform sampler2D s" + n(i) + ";\n";
        if (k.stages[i].texture_kind == 2) s += "uniform samplerCube s" + n(i) + ";\n";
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
