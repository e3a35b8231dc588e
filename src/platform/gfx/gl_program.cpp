/*
 * Compiles the vertex and fragment GLSL, links them and stores the uniform locations in a
 * GlProgram. Any failure returns null with the error text set, and deletes the shader objects. The
 * destructor deletes a nonzero program.
 */
#include "platform/gfx/gl_program.h"

#include <memory>
#include <vector>

namespace gfx {

GlProgram::~GlProgram() {
    if (program) gl.DeleteProgram(program);
}

// Returns 0 on failure, with the info log followed by the source text in error. The log buffer has
// at least one byte, so data() is valid when the length is 0.
static GLuint compile(GLenum type, const std::string& text, std::string& error) {
    GLuint s = gl.CreateShader(type);
    const char* src = text.c_str();
    gl.ShaderSource(s, 1, &src, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        gl.GetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(size_t(std::max(len, 1)));
        gl.GetShaderInfoLog(s, GLsizei(log.size()), nullptr, log.data());
        error = std::string(log.data()) + "\n" + text;
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

std::unique_ptr<GlProgram> build_program(const std::string& vs, const std::string& fs,
                                         bool uses_constants, std::string& error) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return nullptr;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        gl.DeleteShader(v);
        return nullptr;
    }
    auto p = std::make_unique<GlProgram>();
    p->program = gl.CreateProgram();
    gl.AttachShader(p->program, v);
    gl.AttachShader(p->program, f);
    // Must come before LinkProgram, since the binding only takes effect at link.
    gl.BindFragDataLocation(p->program, 0, "o_color");
    gl.LinkProgram(p->program);
    // Deleting after link is allowed because attached shaders are freed along with the program.
    gl.DeleteShader(v);
    gl.DeleteShader(f);
    GLint ok = 0;
    gl.GetProgramiv(p->program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.GetProgramInfoLog(p->program, sizeof log, nullptr, log);
        // p's destructor deletes the unlinked program.
        error = log;
        return nullptr;
    }
    GLuint g = p->program;
    p->u_wvp = gl.GetUniformLocation(g, "u_wvp");
    p->u_wv = gl.GetUniformLocation(g, "u_wv");
    p->u_vp = gl.GetUniformLocation(g, "u_vp");
    p->u_psize = gl.GetUniformLocation(g, "u_psize");
    p->u_pscale = gl.GetUniformLocation(g, "u_pscale");
    p->u_fogp = gl.GetUniformLocation(g, "u_fogp");
    p->u_tfactor = gl.GetUniformLocation(g, "u_tfactor");
    p->u_fogcolor = gl.GetUniformLocation(g, "u_fogcolor");
    p->u_alpharef = gl.GetUniformLocation(g, "u_alpharef");
    p->u_const = gl.GetUniformLocation(g, "u_const");
    p->u_c = gl.GetUniformLocation(g, "c");
    p->uses_constants = uses_constants;
    // Uniform1i sets the current program. This loop binds samplers s0..s7 to texture units 0..7
    // and skips any the program lacks.
    gl.UseProgram(g);
    for (int i = 0; i < 8; ++i) {
        char name[4] = {'s', char('0' + i), 0, 0};
        GLint loc = gl.GetUniformLocation(g, name);
        if (loc >= 0) gl.Uniform1i(loc, i);
    }
    return p;
}

}  // namespace gfx
