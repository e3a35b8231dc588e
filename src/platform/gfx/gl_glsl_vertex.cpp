// Vertex stage GLSL: fixed-function transform or a translated token stream, both ending
// in the same mapping from Direct3D clip space to OpenGL (half-pixel shift, row flip,
// depth 0..1 onto -1..1).
#include "platform/gfx/gl_glsl_pattern.h"
#include "platform/gfx/gl_program_key.h"
#include "platform/gfx/vs_decode.h"

#include <cstdio>
#include <string>

namespace gfx {

namespace {

// Both vertex paths end in emit, the only writer of gl_Position, so they map clip space the same
// way. fog_factor gives 1.0 at d = u_fogp.x falling to 0.0 at d = u_fogp.y for mode 3,
// exp(-density*d) for mode 1 and exp(-(density*d)^2) for mode 2, with density u_fogp.z. Any other
// mode gives 1.0, and the result is clamped to 0..1.
const char* VERTEX_HEADER = R"(#version 330 core
uniform mat4 u_wvp;
uniform mat4 u_wv;
uniform vec4 u_vp;
uniform vec3 u_psize;
uniform vec4 u_pscale;
uniform vec3 u_fogp;
out vec4 v_diffuse;
out vec4 v_specular;
out float v_fog;
void emit(vec4 p) {
    p.x += 0.984375 * p.w / u_vp.z;
    p.y -= 0.984375 * p.w / u_vp.w;
    p.y = -p.y;
    p.z = 2.0 * p.z - p.w;
    gl_Position = p;
}
float fog_factor(int mode, float d) {
    float f = 1.0;
    if (mode == 3) f = (u_fogp.y - d) / (u_fogp.y - u_fogp.x);
    else if (mode == 1) f = exp(-u_fogp.z * d);
    else if (mode == 2) f = exp(-(u_fogp.z * d) * (u_fogp.z * d));
    return clamp(f, 0.0, 1.0);
}
)";

// Returns an empty string when there are no varyings, because GLSL rejects an array of size zero.
std::string varyings_out(const ProgramKey& k) {
    if (!k.varyings) return "";
    return "out vec4 v_tex[" + std::to_string(k.varyings) + "];\n";
}

// For XYZRHW vertices the position is already in pixels. It is turned into normalized coordinates
// with u_vp (x, y, width, height) and scaled by w = 1/rhw, so the divide by w gives n back; an rhw
// of 0 is treated as 1. Example: u_vp = (0, 0, 640, 480) and a_pos = (320, 0) give n = (0, 1), the
// top centre.
std::string fixed_function(const ProgramKey& k) {
    uint32_t fvf = k.fvf;
    bool rhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    std::string s = VERTEX_HEADER + varyings_out(k);
    s += "layout(location=0) in vec4 a_pos;\n";
    s += "layout(location=2) in float a_psize;\n";
    s += "layout(location=3) in vec4 a_diffuse;\n";
    s += "layout(location=4) in vec4 a_specular;\n";
    // Texture coordinate i uses location ATTR_TEXCOORD0 + i. varyings is at most 8 because
    // coord_index is capped at 7, so the location stays below ATTR_COUNT.
    for (uint32_t i = 0; i < k.varyings; ++i)
        s += glsl_pattern("layout(location=$0) in vec4 a_tex$1;\n", {std::to_string(ATTR_TEXCOORD0 + i), std::to_string(i)});
    s += "void main() {\n";
    if (rhw) {
        s += "    float w = a_pos.w == 0.0 ? 1.0 : 1.0 / a_pos.w;\n"
             "    vec2 n = vec2(2.0 * (a_pos.x - u_vp.x) / u_vp.z - 1.0,\n"
             "                  1.0 - 2.0 * (a_pos.y - u_vp.y) / u_vp.w);\n"
             "    emit(vec4(n * w, a_pos.z * w, w));\n";
    } else {
        // p is declared only on this path, yet the fog and point-scale lines below read it. This
        // works because make_program_key leaves vertex_fog and point_scale at 0 for XYZRHW
        // vertices.
        s += "    vec4 p = vec4(a_pos.xyz, 1.0);\n    emit(u_wvp * p);\n";
    }
    bool has_diffuse = fvf & D3DFVF_DIFFUSE, has_specular = fvf & D3DFVF_SPECULAR;
    // With lighting on, the colour is black: mode 1 keeps the vertex alpha and mode 2 uses alpha
    // 0. With lighting off, vertex colours pass through, or white when the FVF has none.
    if (k.lighting == 1) s += "    v_diffuse = vec4(0.0, 0.0, 0.0, a_diffuse.a);\n";
    else if (k.lighting == 2) s += "    v_diffuse = vec4(0.0);\n";
    else s += has_diffuse ? "    v_diffuse = a_diffuse;\n" : "    v_diffuse = vec4(1.0);\n";
    if (k.lighting) s += "    v_specular = vec4(0.0);\n";
    else s += has_specular ? "    v_specular = a_specular;\n" : "    v_specular = vec4(1.0);\n";
    for (uint32_t i = 0; i < k.varyings; ++i) s += glsl_pattern("    v_tex[$0] = a_tex$0;\n", {std::to_string(i)});
    // Without vertex fog the factor is the specular alpha: 0.0 when lit, and 1.0 when unlit with
    // no specular in the FVF.
    if (k.vertex_fog)
        s += glsl_pattern("    v_fog = fog_factor($0, abs((u_wv * p).z));\n", {std::to_string(k.vertex_fog)});
    else
        s += "    v_fog = v_specular.a;\n";
    s += (fvf & D3DFVF_PSIZE) ? "    float size = a_psize;\n" : "    float size = u_psize.x;\n";
    // Scales the size by eye distance de: size * u_pscale.w / sqrt(x + y*de + z*de*de). For
    // example, u_pscale = (1, 0, 0, 1) leaves the size unchanged.
    if (k.point_scale && !rhw)
        s += "    float de = length((u_wv * p).xyz);\n"
             "    size = u_pscale.w * size * sqrt(1.0 / (u_pscale.x + u_pscale.y * de + "
             "u_pscale.z * de * de));\n";
    s += "    gl_PointSize = clamp(size, u_psize.y, u_psize.z);\n}\n";
    return s;
}

// ---- translation of shader tokens ----

const char COMP[] = "xyzw";

// Returns the names of the variables that translated() declares; an unknown register type falls
// back to r0.
std::string reg_name(uint8_t type, uint16_t reg) {
    switch (type) {
    case VSR_TEMP: return "r" + std::to_string(reg);
    case VSR_INPUT: return "v" + std::to_string(reg);
    case VSR_ADDR: return "a0";
    case VSR_RASTOUT: return reg == 0 ? "oPos" : reg == 1 ? "oFog" : "oPts";
    case VSR_ATTROUT: return reg == 0 ? "oD0" : "oD1";
    case VSR_OUTPUT: return "oT" + std::to_string(reg);
    }
    return "r0";
}

// Checks in order: a relative read goes through cread (a0 component plus the register), then a
// def'd register becomes cdefN, then the uploaded c[]. Examples: c5 with a def gives cdef5, and
// c300 gives vec4(0.0) because it is past the 256-entry array.
std::string constant_read(const ShaderProgram& p, const VsSource& s, int offset) {
    const int reg = s.reg + offset;
    const std::string number = std::to_string(reg);
    if (s.relative) return glsl_pattern("cread(a0.$0 + $1)", {std::string_view(COMP + s.rel_component, 1), number});
    for (const VsDefinition& d : p.definitions)
        if (d.reg == reg) return "cdef" + number;
    return reg >= 256 ? "vec4(0.0)" : glsl_pattern("c[$0]", {number});
}

// offset selects the register that many places after s.reg, which matrix rows use. The swizzle
// holds two bits per lane, lowest first, so 0xE4 yields "xyzw" through the loop and is left off.
// Modifier 1 negates, 11 takes abs and 12 takes negated abs.
std::string source(const ShaderProgram& p, const VsSource& s, int offset = 0) {
    std::string base;
    if (s.type == VSR_CONST) base = constant_read(p, s, offset);
    else if (s.type == VSR_ADDR) base = "vec4(a0)";
    else base = reg_name(s.type, uint16_t(s.reg + offset));
    std::string e = base;
    if (s.swizzle != 0xE4) {
        char swizzle[4];
        for (int i = 0; i < 4; ++i) swizzle[i] = COMP[(s.swizzle >> (2 * i)) & 3];
        e = glsl_pattern("($0).$1", {base, std::string_view(swizzle, 4)});
    }
    if (s.modifier == 1) return glsl_pattern("(-$0)", {e});
    if (s.modifier == 11) return glsl_pattern("abs($0)", {e});
    if (s.modifier == 12) return glsl_pattern("(-abs($0))", {e});
    return e;
}

std::string mask_text(uint8_t mask) {
    std::string m;
    for (int i = 0; i < 4; ++i)
        if (mask >> i & 1) m += COMP[i];
    return m;
}

// Row i is the dot product of src0 with register src1 + i, and rows past `rows` are 0.0. For m3x2
// with src1 = c4, the result dots xyz with c[4] and c[5], then appends 0.0, 0.0.
std::string matrix_rows(const ShaderProgram& p, const VsInstruction& in, int rows, bool four) {
    std::string s0 = source(p, in.src[0]);
    std::string e = "vec4(";
    for (int i = 0; i < 4; ++i) {
        if (i) e += ", ";
        if (i >= rows) { e += "0.0"; continue; }
        e += glsl_pattern(four ? "dot($0, $1)" : "dot(($0).xyz, ($1).xyz)", {s0, source(p, in.src[1], i)});
    }
    return e + ")";
}

// Each instruction's value as a vec4 expression of its sources $0, $1, $2, before the
// write mask (the matrix products are built by matrix_rows).
struct OpPattern {
    uint16_t op;
    const char* pattern;
};
// Each pattern ignores the sources it does not name. Scalar ops read x of source 0 and replicate
// the result.
const OpPattern VALUES[] = {
    {VSO_MOV, "$0"}, {VSO_MOVA, "$0"}, {VSO_ADD, "$0 + $1"}, {VSO_SUB, "$0 - $1"},
    {VSO_MAD, "$0 * $1 + $2"}, {VSO_MUL, "$0 * $1"}, {VSO_RCP, "vec4(vs_rcp(($0).x))"},
    {VSO_RSQ, "vec4(vs_rsq(($0).x))"}, {VSO_DP3, "vec4(dot(($0).xyz, ($1).xyz))"},
    {VSO_DP4, "vec4(dot($0, $1))"}, {VSO_MIN, "min($0, $1)"}, {VSO_MAX, "max($0, $1)"},
    {VSO_SLT, "vec4(lessThan($0, $1))"}, {VSO_SGE, "vec4(greaterThanEqual($0, $1))"},
    {VSO_EXP, "vec4(exp2(($0).x))"}, {VSO_EXPP, "vs_expp1(($0).x)"},  // 2.0: as exp
    {VSO_LOG, "vec4(vs_log(($0).x))"}, {VSO_LOGP, "vec4(vs_log(($0).x))"}, {VSO_LIT, "vs_lit($0)"},
    {VSO_DST, "vec4(1.0, ($0).y * ($1).y, ($0).z, ($1).w)"}, {VSO_LRP, "$0 * ($1 - $2) + $2"},
    {VSO_FRC, "fract($0)"}, {VSO_POW, "vec4(pow(abs(($0).x), ($1).x))"},
    {VSO_CRS, "vec4(cross(($0).xyz, ($1).xyz), 0.0)"}, {VSO_SGN, "sign($0)"}, {VSO_ABS, "abs($0)"},
    {VSO_NRM, "vs_nrm($0)"}, {VSO_SINCOS, "vec4(cos(($0).x), sin(($0).x), 0.0, 0.0)"},
};

std::string value(const ShaderProgram& p, const VsInstruction& in) {
    switch (in.op) {
    case VSO_M4x4: return matrix_rows(p, in, 4, true);
    case VSO_M4x3: return matrix_rows(p, in, 3, true);
    case VSO_M3x4: return matrix_rows(p, in, 4, false);
    case VSO_M3x3: return matrix_rows(p, in, 3, false);
    case VSO_M3x2: return matrix_rows(p, in, 2, false);
    }
    // From major version 2, expp is generated as the full-precision exp.
    const uint16_t op = in.op == VSO_EXPP && p.major >= 2 ? uint16_t(VSO_EXP) : in.op;
    for (const OpPattern& v : VALUES) {
        if (v.op != op) continue;
        // All three sources are rendered whatever the op reads, and glsl_pattern drops those
        // without a "$" in the pattern.
        const std::string s0 = source(p, in.src[0]), s1 = source(p, in.src[1]), s2 = source(p, in.src[2]);
        return glsl_pattern(v.pattern, {s0, s1, s2});
    }
    return "vec4(0.0)";
}

// Matrix products and crs yield three components, and m3x2 and sincos yield two, so lanes past
// those are never written.
uint8_t effective_mask(const VsInstruction& in) {
    uint8_t m = in.dst.mask;
    switch (in.op) {
    case VSO_M4x3: case VSO_M3x3: case VSO_CRS: return m & 7;
    case VSO_M3x2: case VSO_SINCOS: return m & 3;
    }
    return m;
}

// Emits one assignment per instruction, for example "r3.xz = (r1 + c[2]).xz;". An empty effective
// mask emits nothing.
std::string statement(const ShaderProgram& p, const VsInstruction& in) {
    uint8_t mask = effective_mask(in);
    if (!mask) return "";
    std::string v = value(p, in);
    const std::string m = mask_text(mask);
    if (in.dst.type == VSR_ADDR)  // a0 takes the rounded value
        return glsl_pattern("    a0.$0 = ivec4(floor($1 + 0.5)).$0;\n", {m, v});
    // Saturation comes after the a0 return, so address writes are never clamped.
    if (in.dst.saturate) v = glsl_pattern("clamp($0, 0.0, 1.0)", {v});
    const std::string dst = reg_name(in.dst.type, in.dst.reg);
    if (in.dst.type == VSR_RASTOUT && in.dst.reg != 0)  // oFog, oPts: scalars
        return glsl_pattern("    $0 = ($1).x;\n", {dst, v});
    return glsl_pattern("    $0.$1 = ($2).$1;\n", {dst, m, v});
}

// rcp and rsq of 0 give FLT_MAX and of exactly 1 give 1. rsq and log take abs first, and log of 0
// gives -FLT_MAX. lit yields (1, s.x, pow(s.y, power), 1), with the middle terms 0 unless s.x > 0
// (and also s.y > 0 for the third).
const char* SHADER_HELPERS = R"(const float FLT_MAX = 3.402823466e38;
float vs_rcp(float f) { return f == 0.0 ? FLT_MAX : (f == 1.0 ? 1.0 : 1.0 / f); }
float vs_rsq(float f) { f = abs(f); return f == 0.0 ? FLT_MAX : (f == 1.0 ? 1.0 : inversesqrt(f)); }
float vs_log(float f) { f = abs(f); return f == 0.0 ? -FLT_MAX : log2(f); }
vec4 vs_expp1(float f) { float fl = floor(f); return vec4(exp2(fl), f - fl, exp2(f), 1.0); }
vec4 vs_nrm(vec4 s) { float f = dot(s.xyz, s.xyz); return s * (f != 0.0 ? inversesqrt(f) : FLT_MAX); }
vec4 vs_lit(vec4 s) {
    float power = clamp(s.w, -127.9961, 127.9961);
    vec4 d = vec4(1.0, 0.0, 0.0, 1.0);
    if (s.x > 0.0) { d.y = s.x; if (s.y > 0.0) d.z = pow(s.y, power); }
    return d;
}
)";

// The texcoord index is masked to 0..7, so ATTR_TEXCOORD0 + index stays below ATTR_COUNT. Usages
// not listed return ATTR_COUNT, and translated declares those inputs as constants (0, 0, 0, 1).
uint32_t location_for(const VsDeclaration& d) {
    switch (d.usage) {
    case 0: case 9: return ATTR_POSITION;  // POSITION, POSITIONT
    case 3: return ATTR_NORMAL;
    case 4: return ATTR_PSIZE;
    case 10: return d.usage_index ? ATTR_SPECULAR : ATTR_DIFFUSE;
    case 5: return ATTR_TEXCOORD0 + (d.usage_index & 7);
    }
    return ATTR_COUNT;  // not fed from vertex data
}

// The cdef constants come before cread, which returns them. main declares r0..r11, a0 and every
// output with its default, then runs the statements in program order. Afterwards it clamps colours
// and fog to 0..1 and passes on only the first k.varyings oT registers.
std::string translated(const ProgramKey& k, const ShaderProgram& p) {
    std::string s = VERTEX_HEADER + varyings_out(k);
    s += "uniform vec4 c[256];\n";
    s += SHADER_HELPERS;
    for (const VsDefinition& d : p.definitions) {
        char buf[160];
        // %.9g prints enough digits for a float to read back as the same value.
        std::snprintf(buf, sizeof buf, "const vec4 cdef%d = vec4(%.9g, %.9g, %.9g, %.9g);\n",
                      d.reg, d.value[0], d.value[1], d.value[2], d.value[3]);
        s += buf;
    }
    // Definitions are checked first, so a def overrides c[] at the same index.
    if (p.uses_relative) {
        s += "vec4 cread(int i) {\n";
        for (const VsDefinition& d : p.definitions)
            s += glsl_pattern("    if (i == $0) return cdef$0;\n", {std::to_string(d.reg)});
        s += "    return (i >= 0 && i < 256) ? c[i] : vec4(0.0);\n}\n";
    }
    for (const VsDeclaration& d : p.declarations) {
        const uint32_t loc = location_for(d);
        const std::string reg = std::to_string(d.reg);
        if (loc < ATTR_COUNT) s += glsl_pattern("layout(location=$0) in vec4 v$1;\n", {std::to_string(loc), reg});
        else s += glsl_pattern("const vec4 v$0 = vec4(0.0, 0.0, 0.0, 1.0);\n", {reg});
    }
    s += "void main() {\n";
    for (int i = 0; i < 12; ++i) s += glsl_pattern("    vec4 r$0 = vec4(0.0);\n", {std::to_string(i)});
    s += "    ivec4 a0 = ivec4(0);\n    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "    vec4 oD0 = vec4(1.0), oD1 = vec4(1.0);\n    float oFog = 1.0, oPts = u_psize.x;\n";
    for (int i = 0; i < 8; ++i) s += glsl_pattern("    vec4 oT$0 = vec4(0.0, 0.0, 0.0, 1.0);\n", {std::to_string(i)});
    for (const VsInstruction& in : p.code) s += statement(p, in);
    s += "    emit(oPos);\n    v_diffuse = clamp(oD0, 0.0, 1.0);\n"
         "    v_specular = clamp(oD1, 0.0, 1.0);\n    v_fog = clamp(oFog, 0.0, 1.0);\n";
    for (uint32_t i = 0; i < k.varyings; ++i) s += glsl_pattern("    v_tex[$0] = oT$0;\n", {std::to_string(i)});
    s += "    gl_PointSize = clamp(oPts, u_psize.y, u_psize.z);\n}\n";
    return s;
}

}  // namespace

std::string vertex_glsl(const ProgramKey& key, const ShaderProgram* shader) {
    return shader ? translated(key, *shader) : fixed_function(key);
}

}  // namespace gfx
