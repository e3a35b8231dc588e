// A linked GLSL program with its uniform locations and the values last uploaded.
#pragma once
#include "platform/gfx/gl_api.h"
#include "platform/gfx/gl_program_key.h"

#include <memory>
#include <string>

namespace gfx {

class Buffer;
class BaseTexture;

struct UniformValues {
    float wvp[16], wv[16], vp[4], psize[3], pscale[4], fogp[3], tfactor[4], fogcolor[4];
    float stage_const[32];
    int alpharef;
};

struct GlProgram {
    GLuint program = 0;
    GLint u_wvp, u_wv, u_vp, u_psize, u_pscale, u_fogp, u_tfactor, u_fogcolor, u_alpharef,
        u_const, u_c;
    bool uses_constants = false;
    bool has_values = false;
    UniformValues last{};
    float last_c[VS_CONSTANT_COUNT][4] = {};
    ~GlProgram();
};

// Compiles and links; null with error set on failure.
std::unique_ptr<GlProgram> build_program(const std::string& vs, const std::string& fs,
                                         bool uses_constants, std::string& error);

GLuint gl_buffer_name(const Buffer* b);
GLuint gl_texture_name(const BaseTexture* t, GLenum* target);  // regenerates stale mips

}  // namespace gfx
