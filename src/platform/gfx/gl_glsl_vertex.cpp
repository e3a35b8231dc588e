// Vertex stage GLSL: fixed-function transform or a translated token stream, both ending
// in the same mapping from Direct3D clip space to OpenGL (half-pixel shift, row flip,
// depth 0..1 onto -1..1).
#include "platform/gfx/gl_program_key.h"
#include "platform/gfx/vs_decode.h"

#include <cstdio>
#include <string>

namespace gfx {

namespace {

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

std::string varyings_out(const ProgramKey& k) {
    if (!k.varyings) return "";
    return "out vec4 v_tex[" + std::to_string(k.varyings) + "];\n";
}

std::string fixed_function(const ProgramKey& k) {
    uint32_t fvf = k.fvf;
    bool rhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    std::string s = VERTEX_HEADER + varyings_out(k);
    s += "layout(location=0) in vec4 a_pos;\n";
    s += "layout(location=2) in float a_psize;\n";
    s += "layout(location=3) in vec4 a_diffuse;\n";
    s += "layout(location=4) in vec4 a_specular;\n";
    for (uint32_t i = 0; i < k.varyings; ++i)
        s += "layout(location=" + std::to_string(ATTR_TEXCOORD0 + i) + ") in vec4 a_tex" +
             std::to_string(i) + ";\n";
    s += "void main() {\n";
    if (rhw) {
        s += "    float w = a_pos.w == 0.0 ? 1.0 : 1.0 / a_pos.w;\n"
             "    vec2 n = vec2(2.0 * (a_pos.x - u_vp.x) / u_vp.z - 1.0,\n"
             "                  1.0 - 2.0 * (a_pos.y - u_vp.y) / u_vp.w);\n"
             "    emit(vec4(n * w, a_pos.z * w, w));\n";
    } else {
        s += "    vec4 p = vec4(a_pos.xyz, 1.0);\n    emit(u_wvp * p);\n";
    }
    bool has_diffuse = fvf & D3DFVF_DIFFUSE, has_specular = fvf & D3DFVF_SPECULAR;
    if (k.lighting == 1) s += "    v_diffuse = vec4(0.0, 0.0, 0.0, a_diffuse.a);\n";
    else if (k.lighting == 2) s += "    v_diffuse = vec4(0.0);\n";
    else s += has_diffuse ? "    v_diffuse = a_diffuse;\n" : "    v_diffuse = vec4(1.0);\n";
    if (k.lighting) s += "    v_specular = vec4(0.0);\n";
    else s += has_specular ? "    v_specular = a_specular;\n" : "    v_specular = vec4(1.0);\n";
    for (uint32_t i = 0; i < k.varyings; ++i)
        s += "    v_tex[" + std::to_string(i) + "] = a_tex" + std::to_string(i) + ";\n";
    if (k.vertex_fog)
        s += "    v_fog = fog_factor(" + std::to_string(k.vertex_fog) +
             ", abs((u_wv * p).z));\n";
    else
        s += "    v_fog = v_specular.a;\n";
    s += (fvf & D3DFVF_PSIZE) ? "    float size = a_psize;\n" : "    float size = u_psize.x;\n";
    if (k.point_scale && !rhw)
        s += "    float de = length((u_wv * p).xyz);\n"
             "    size = u_pscale.w * size * sqrt(1.0 / (u_pscale.x + u_pscale.y * de + "
             "u_pscale.z * de * de));\n";
    s += "    gl_PointSize = clamp(size, u_psize.y, u_psize.z);\n}\n";
    return s;
}

// ---- translation of shader tokens ----

const char COMP[] = "xyzw";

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

std::string constant_read(const ShaderProgram& p, const VsSource& s, int offset) {
    if (s.relative)
        return "cread(a0." + std::string(1, COMP[s.rel_component]) + " + " +
               std::to_string(s.reg + offset) + ")";
    int reg = s.reg + offset;
    for (const VsDefinition& d : p.definitions)
        if (d.reg == reg) return "cdef" + std::to_string(reg);
    if (reg >= 256) return "vec4(0.0)";
    return "c[" + std::to_string(reg) + "]";
}

std::string source(const ShaderProgram& p, const VsSource& s, int offset = 0) {
    std::string base;
    if (s.type == VSR_CONST) base = constant_read(p, s, offset);
    else if (s.type == VSR_ADDR) base = "vec4(a0)";
    else base = reg_name(s.type, uint16_t(s.reg + offset));
    std::string e = base;
    if (s.swizzle != 0xE4) {
        e = "(" + base + ").";
        for (int i = 0; i < 4; ++i) e += COMP[(s.swizzle >> (2 * i)) & 3];
    }
    if (s.modifier == 1) e = "(-" + e + ")";
    else if (s.modifier == 11) e = "abs(" + e + ")";
    else if (s.modifier == 12) e = "(-abs(" + e + "))";
    return e;
}

std::string mask_text(uint8_t mask) {
    std::string m;
    for (int i = 0; i < 4; ++i)
        if (mask >> i & 1) m += COMP[i];
    return m;
}

std::string rep(const std::string& scalar) { return "vec4(" + scalar + ")"; }

std::string matrix_rows(const ShaderProgram& p, const VsInstruction& in, int rows, bool four) {
    std::string s0 = source(p, in.src[0]);
    std::string e = "vec4(";
    for (int i = 0; i < 4; ++i) {
        if (i) e += ", ";
        if (i >= rows) { e += "0.0"; continue; }
        std::string r = source(p, in.src[1], i);
        e += four ? "dot(" + s0 + ", " + r + ")" : "dot((" + s0 + ").xyz, (" + r + ").xyz)";
    }
    return e + ")";
}

// Value of an instruction as a vec4 expression, before the write mask.
std::string value(const ShaderProgram& p, const VsInstruction& in) {
    auto S = [&](int i) { return source(p, in.src[i]); };
    auto X = [&](int i) { return "(" + S(i) + ").x"; };
    switch (in.op) {
    case VSO_MOV:
    case VSO_MOVA: return S(0);
    case VSO_ADD: return S(0) + " + " + S(1);
    case VSO_SUB: return S(0) + " - " + S(1);
    case VSO_MAD: return S(0) + " * " + S(1) + " + " + S(2);
    case VSO_MUL: return S(0) + " * " + S(1);
    case VSO_RCP: return rep("vs_rcp(" + X(0) + ")");
    case VSO_RSQ: return rep("vs_rsq(" + X(0) + ")");
    case VSO_DP3: return rep("dot((" + S(0) + ").xyz, (" + S(1) + ").xyz)");
    case VSO_DP4: return rep("dot(" + S(0) + ", " + S(1) + ")");
    case VSO_MIN: return "min(" + S(0) + ", " + S(1) + ")";
    case VSO_MAX: return "max(" + S(0) + ", " + S(1) + ")";
    case VSO_SLT: return "vec4(lessThan(" + S(0) + ", " + S(1) + "))";
    case VSO_SGE: return "vec4(greaterThanEqual(" + S(0) + ", " + S(1) + "))";
    case VSO_EXP: return rep("exp2(" + X(0) + ")");
    case VSO_EXPP:
        return p.major >= 2 ? rep("exp2(" + X(0) + ")") : "vs_expp1(" + X(0) + ")";
    case VSO_LOG:
    case VSO_LOGP: return rep("vs_log(" + X(0) + ")");
    case VSO_LIT: return "vs_lit(" + S(0) + ")";
    case VSO_DST:
        return "vec4(1.0, (" + S(0) + ").y * (" + S(1) + ").y, (" + S(0) + ").z, (" + S(1) + ").w)";
    case VSO_LRP: return S(0) + " * (" + S(1) + " - " + S(2) + ") + " + S(2);
    case VSO_FRC: return "fract(" + S(0) + ")";
    case VSO_M4x4: return matrix_rows(p, in, 4, true);
    case VSO_M4x3: return matrix_rows(p, in, 3, true);
    case VSO_M3x4: return matrix_rows(p, in, 4, false);
    case VSO_M3x3: return matrix_rows(p, in, 3, false);
    case VSO_M3x2: return matrix_rows(p, in, 2, false);
    case VSO_POW: return rep("pow(abs(" + X(0) + "), " + X(1) + ")");
    case VSO_CRS: return "vec4(cross((" + S(0) + ").xyz, (" + S(1) + ").xyz), 0.0)";
    case VSO_SGN: return "sign(" + S(0) + ")";
    case VSO_ABS: return "abs(" + S(0) + ")";
    case VSO_NRM: return "vs_nrm(" + S(0) + ")";
    case VSO_SINCOS: return "vec4(cos(" + X(0) + "), sin(" + X(0) + "), 0.0, 0.0)";
    }
    return "vec4(0.0)";
}

uint8_t effective_mask(const VsInstruction& in) {
    uint8_t m = in.dst.mask;
    switch (in.op) {
    case VSO_M4x3: case VSO_M3x3: case VSO_CRS: return m & 7;
    case VSO_M3x2: case VSO_SINCOS: return m & 3;
    }
    return m;
}

std::string statement(const ShaderProgram& p, const VsInstruction& in) {
    uint8_t mask = effective_mask(in);
    if (!mask) return "";
    std::string v = value(p, in);
    if (in.dst.type == VSR_ADDR)  // a0 takes the rounded value
        return "    a0." + mask_text(mask) + " = ivec4(floor(" + v + " + 0.5))." +
               mask_text(mask) + ";\n";
    if (in.dst.saturate) v = "clamp(" + v + ", 0.0, 1.0)";
    std::string m = mask_text(mask);
    std::string dst = reg_name(in.dst.type, in.dst.reg);
    if (in.dst.type == VSR_RASTOUT && in.dst.reg != 0)  // oFog, oPts: scalars
        return "    " + dst + " = (" + v + ").x;\n";
    return "    " + dst + "." + m + " = (" + v + ")." + m + ";\n";
}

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

std::string translated(const ProgramKey& k, const ShaderProgram& p) {
    std::string s = VERTEX_HEADER + varyings_out(k);
    s += "uniform vec4 c[256];\n";
    s += SHADER_HELPERS;
    for (const VsDefinition& d : p.definitions) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "const vec4 cdef%d = vec4(%.9g, %.9g, %.9g, %.9g);\n",
                      d.reg, d.value[0], d.value[1], d.value[2], d.value[3]);
        s += buf;
    }
    if (p.uses_relative) {
        s += "vec4 cread(int i) {\n";
        for (const VsDefinition& d : p.definitions)
            s += "    if (i == " + std::to_string(d.reg) + ") return cdef" + std::to_string(d.reg) + ";\n";
        s += "    return (i >= 0 && i < 256) ? c[i] : vec4(0.0);\n}\n";
    }
    for (const VsDeclaration& d : p.declarations) {
        uint32_t loc = location_for(d);
        std::string name = "v" + std::to_string(d.reg);
        if (loc < ATTR_COUNT) s += "layout(location=" + std::to_string(loc) + ") in vec4 " + name + ";\n";
        else s += "const vec4 " + name + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    s += "void main() {\n";
    for (int i = 0; i < 12; ++i) s += "    vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    s += "    ivec4 a0 = ivec4(0);\n    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "    vec4 oD0 = vec4(1.0), oD1 = vec4(1.0);\n    float oFog = 1.0, oPts = u_psize.x;\n";
    for (int i = 0; i < 8; ++i) s += "    vec4 oT" + std::to_string(i) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    for (const VsInstruction& in : p.code) s += statement(p, in);
    s += "    emit(oPos);\n    v_diffuse = clamp(oD0, 0.0, 1.0);\n"
         "    v_specular = clamp(oD1, 0.0, 1.0);\n    v_fog = clamp(oFog, 0.0, 1.0);\n";
    for (uint32_t i = 0; i < k.varyings; ++i)
        s += "    v_tex[" + std::to_string(i) + "] = oT" + std::to_string(i) + ";\n";
    s += "    gl_PointSize = clamp(oPts, u_psize.y, u_psize.z);\n}\n";
    return s;
}

}  // namespace

std::string vertex_glsl(const ProgramKey& key, const ShaderProgram* shader) {
    return shader ? translated(key, *shader) : fixed_function(key);
}

}  // namespace gfx
