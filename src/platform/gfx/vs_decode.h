// Decoding and validation of vertex shader token streams (versions 1.1 and 2.0).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx {

enum VsOpcode : uint16_t {
    VSO_NOP = 0, VSO_MOV, VSO_ADD, VSO_SUB, VSO_MAD, VSO_MUL, VSO_RCP, VSO_RSQ, VSO_DP3,
    VSO_DP4, VSO_MIN, VSO_MAX, VSO_SLT, VSO_SGE, VSO_EXP, VSO_LOG, VSO_LIT, VSO_DST,
    VSO_LRP, VSO_FRC, VSO_M4x4, VSO_M4x3, VSO_M3x4, VSO_M3x3, VSO_M3x2,
    VSO_DCL = 31, VSO_POW, VSO_CRS, VSO_SGN, VSO_ABS, VSO_NRM, VSO_SINCOS,
    VSO_MOVA = 46, VSO_EXPP = 78, VSO_LOGP = 79, VSO_DEF = 81,
    VSO_COMMENT = 0xFFFE, VSO_END = 0xFFFF,
};

enum VsRegType : uint8_t {
    VSR_TEMP = 0, VSR_INPUT = 1, VSR_CONST = 2, VSR_ADDR = 3, VSR_RASTOUT = 4,
    VSR_ATTROUT = 5, VSR_OUTPUT = 6,
};

struct VsSource {
    uint8_t type = 0;
    uint16_t reg = 0;
    uint8_t swizzle = 0xE4;   // 2 bits per result component
    uint8_t modifier = 0;     // 0 none, 1 negate, 11 abs, 12 -abs
    bool relative = false;    // c[a0.<rel_component> + reg]
    uint8_t rel_component = 0;
};

struct VsDest {
    uint8_t type = 0;
    uint16_t reg = 0;
    uint8_t mask = 0xF;
    bool saturate = false;
};

struct VsInstruction {
    uint16_t op = 0;
    VsDest dst;
    VsSource src[3];
    uint8_t source_count = 0;
};

struct VsDeclaration {
    uint8_t usage = 0, usage_index = 0;
    uint16_t reg = 0;
};

struct VsDefinition {
    uint16_t reg = 0;
    float value[4] = {};
};

struct ShaderProgram {
    uint32_t major = 0, minor = 0;
    std::vector<VsDeclaration> declarations;
    std::vector<VsDefinition> definitions;
    std::vector<VsInstruction> code;
    uint32_t texcoords_written = 0;  // bit n: oTn
    bool writes_fog = false, writes_point_size = false;
    bool writes_diffuse = false, writes_specular = false;
    bool uses_relative = false;
};

// Decodes a stream read up to its end token (at most token_limit tokens). On success
// returns the program and, when wanted, the tokens up to and including the end token;
// null with the reason in error for a stream it cannot read.
std::shared_ptr<const ShaderProgram> decode_vertex_shader(const uint32_t* tokens,
                                                          size_t token_limit,
                                                          std::vector<uint32_t>* stream,
                                                          std::string& error);

}  // namespace gfx
