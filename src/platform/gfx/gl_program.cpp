#include "platform/gfx/gl_program.h"

#include <memory>
#include <vector>

namespace gfx {

GlProgram::~GlProgram() {
    if (program) glDeleteProgram(program);
}

static GLuint compile(GLenum type, const std::string& text, std::string& error) {
    GLuint s = glCreateShader(type);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(size_t(std::max(len, 1)));
        glGetShaderInfoLog(s, GLsizei(log.size()), nullptr, log.data());
        error = std::string(log.data()) + "\n" + text;
        glDeleteShader(s);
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
        glDeleteShader(v);
        return nullptr;
    }
    auto p = std::make_unique<GlProgram>();
    p->program = glCreateProgram();
    glAttachShader(p->program, v);
    glAttachShader(p->program, f);
    glBindFragDataLocation(p->program, 0, "o_color");
    glLinkProgram(p->program);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p->program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p->program, sizeof log, nullptr, log);
        error = log;
        return nullptr;
    }
    GLuint g = p->program;
    p->u_wvp = glGetUniformLocation(g, "u_wvp");
    p->u_wv = glGetUniformLocation(g, "u_wv");
    p->u_vp = glGetUniformLocation(g, "u_vp");
    p->u_psize = glGetUniformLocation(g, "u_psize");
    p->u_pscale = glGetUniformLocation(g, "u_pscale");
    p->u_fogp = glGetUniformLocation(g, "u_fogp");
    p->u_tfactor = glGetUniformLocation(g, "u_tfactor");
    p->u_fogcolor = glGetUniformLocation(g, "u_fogcolor");
    p->u_alpharef = glGetUniformLocation(g, "u_alpharef");
    p->u_const = glGetUniformLocation(g, "u_const");
    p->u_c = glGetUniformLocation(g, "c");
    p->uses_constants = uses_constants;
    glUseProgram(g);
    for (int i = 0; i < 8; ++i) {
        char name[4] = {'s', char('0' + i), 0, 0};
        GLint loc = glGetUniformLocation(g, name);
        if (loc >= 0) glUniform1i(loc, i);
    }
    return p;
}

}  // namespace gfx
