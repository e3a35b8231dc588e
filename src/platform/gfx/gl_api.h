// The OpenGL the device speaks: its types, the values it passes, and one list of the
// functions it calls. The list gives a table of function pointers, loaded by name for
// each context when the context is made; the device calls them as gl.Name(...) on the
// table of the context that is current.
#pragma once
#include <cstddef>
#include <string>

namespace gfx {

using GLenum = unsigned int;
using GLbitfield = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;
using GLboolean = unsigned char;
using GLfloat = float;
using GLdouble = double;
using GLchar = char;
using GLintptr = std::ptrdiff_t;
using GLsizeiptr = std::ptrdiff_t;

// Values as OpenGL defines them. The enum is unnamed and unscoped, so several names share a value
// (GL_NO_ERROR, GL_FALSE, GL_ZERO and GL_POINTS are all 0; GL_TRUE, GL_ONE and GL_LINES are all
// 1), and each one converts to GLenum wherever a GL function takes one.
enum : GLenum {
    GL_NO_ERROR = 0,
    GL_FALSE = 0,
    GL_TRUE = 1,

    // Primitives
    GL_POINTS = 0x0000,
    // Primitive modes are the mode argument of DrawArrays and DrawElementsBaseVertex.
    GL_LINES = 0x0001,
    GL_LINE_STRIP = 0x0003,
    GL_TRIANGLES = 0x0004,
    GL_TRIANGLE_STRIP = 0x0005,
    GL_TRIANGLE_FAN = 0x0006,

    // Clear masks
    GL_DEPTH_BUFFER_BIT = 0x0100,
    // The three buffer bits are ORed into one mask for Clear and BlitFramebuffer. Their values
    // differ from Direct3D's clear flags, so a flag word has to be translated bit by bit rather
    // than passed through.
    GL_STENCIL_BUFFER_BIT = 0x0400,
    GL_COLOR_BUFFER_BIT = 0x4000,

    // Comparisons (depth, stencil)
    GL_NEVER = 0x0200,
    // The eight comparisons run from 0x0200 to 0x0207 in the same order as Direct3D's D3DCMP_NEVER
    // (1) to D3DCMP_ALWAYS (8). A Direct3D value v therefore corresponds to GL_NEVER + v - 1, e.g.
    // D3DCMP_LESSEQUAL (4) gives 0x0203, GL_LEQUAL.
    GL_LESS = 0x0201,
    GL_EQUAL = 0x0202,
    GL_LEQUAL = 0x0203,
    GL_GREATER = 0x0204,
    GL_NOTEQUAL = 0x0205,
    GL_GEQUAL = 0x0206,
    GL_ALWAYS = 0x0207,

    // Blend factors and equations
    GL_ZERO = 0,
    GL_ONE = 1,
    // Blend factors go to BlendFunc as (source, destination). The constant-colour factors read the
    // colour last given to BlendColor.
    GL_SRC_COLOR = 0x0300,
    GL_ONE_MINUS_SRC_COLOR = 0x0301,
    GL_SRC_ALPHA = 0x0302,
    GL_ONE_MINUS_SRC_ALPHA = 0x0303,
    GL_DST_ALPHA = 0x0304,
    GL_ONE_MINUS_DST_ALPHA = 0x0305,
    GL_DST_COLOR = 0x0306,
    GL_ONE_MINUS_DST_COLOR = 0x0307,
    GL_SRC_ALPHA_SATURATE = 0x0308,
    GL_CONSTANT_COLOR = 0x8001,
    GL_ONE_MINUS_CONSTANT_COLOR = 0x8002,
    // Equations go to BlendEquation. GL_MIN and GL_MAX ignore the blend factors and compare source
    // and destination directly.
    GL_FUNC_ADD = 0x8006,
    GL_MIN = 0x8007,
    GL_MAX = 0x8008,
    GL_FUNC_SUBTRACT = 0x800A,
    GL_FUNC_REVERSE_SUBTRACT = 0x800B,

    // Faces, winding and fill
    GL_FRONT = 0x0404,
    GL_BACK = 0x0405,
    GL_FRONT_AND_BACK = 0x0408,
    GL_CCW = 0x0901,
    // These are PolygonMode's fill modes. They differ from the primitive modes GL_POINTS and
    // GL_LINES in both name and value.
    GL_POINT = 0x1B00,
    GL_LINE = 0x1B01,
    GL_FILL = 0x1B02,

    // Capabilities
    GL_CULL_FACE = 0x0B44,
    // Capabilities are switched with Enable and Disable. GL_PROGRAM_POINT_SIZE lets the point size
    // written by the vertex shader take effect.
    GL_DEPTH_TEST = 0x0B71,
    GL_STENCIL_TEST = 0x0B90,
    GL_BLEND = 0x0BE2,
    GL_SCISSOR_TEST = 0x0C11,
    GL_PROGRAM_POINT_SIZE = 0x8642,

    // Stencil operations
    GL_KEEP = 0x1E00,
    // Stencil operations go to StencilOp as (stencil fail, depth fail, pass), the same order as
    // Direct3D's STENCILFAIL, STENCILZFAIL and STENCILPASS states.
    GL_REPLACE = 0x1E01,
    GL_INCR = 0x1E02,
    GL_DECR = 0x1E03,
    GL_INVERT = 0x150A,
    // GL_INCR and GL_DECR clamp at the ends of the stencil range, while the _WRAP forms wrap
    // around. With an 8-bit stencil, for example, decrementing 0 gives 255.
    GL_INCR_WRAP = 0x8507,
    GL_DECR_WRAP = 0x8508,

    // Pixel storage, data types and formats
    GL_UNPACK_ALIGNMENT = 0x0CF5,
    GL_PACK_ALIGNMENT = 0x0D05,
    GL_UNSIGNED_BYTE = 0x1401,
    GL_UNSIGNED_SHORT = 0x1403,
    GL_UNSIGNED_INT = 0x1405,
    GL_FLOAT = 0x1406,
    GL_RGBA = 0x1908,
    GL_RGBA8 = 0x8058,
    // GL_BGRA with GL_UNSIGNED_BYTE reads and writes bytes in the memory order blue, green, red,
    // alpha. This is how a 32-bit ARGB value lies in memory on a little-endian machine.
    GL_BGRA = 0x80E1,
    // A single format holding depth and stencil together, attached at GL_DEPTH_STENCIL_ATTACHMENT.
    GL_DEPTH24_STENCIL8 = 0x88F0,

    // Textures and samplers
    GL_TEXTURE_2D = 0x0DE1,
    GL_TEXTURE_CUBE_MAP = 0x8513,
    // The six cube faces follow this value consecutively (+X, -X, +Y, -Y, +Z, -Z), the same order
    // as Direct3D's cube face indices. Face f is therefore GL_TEXTURE_CUBE_MAP_POSITIVE_X + f.
    GL_TEXTURE_CUBE_MAP_POSITIVE_X = 0x8515,
    // Texture unit n is GL_TEXTURE0 + n for ActiveTexture. BindSampler and a sampler uniform set
    // through Uniform1i take plain n instead.
    GL_TEXTURE0 = 0x84C0,
    GL_TEXTURE_BORDER_COLOR = 0x1004,
    // These parameter names go to SamplerParameteri, SamplerParameterf or SamplerParameterfv for a
    // sampler object, or to TexParameteri for the bound texture. GL_TEXTURE_BORDER_COLOR takes
    // four floats through SamplerParameterfv and has an effect only with GL_CLAMP_TO_BORDER.
    GL_TEXTURE_MAG_FILTER = 0x2800,
    GL_TEXTURE_MIN_FILTER = 0x2801,
    GL_TEXTURE_WRAP_S = 0x2802,
    GL_TEXTURE_WRAP_T = 0x2803,
    GL_TEXTURE_WRAP_R = 0x8072,
    GL_TEXTURE_MIN_LOD = 0x813A,
    // Base level and max level bound which mip levels a texture exposes. GL_TEXTURE_MIN_LOD and
    // GL_TEXTURE_LOD_BIAS shift level selection per sampler.
    GL_TEXTURE_BASE_LEVEL = 0x813C,
    GL_TEXTURE_MAX_LEVEL = 0x813D,
    GL_TEXTURE_LOD_BIAS = 0x8501,
    // Picks what the alpha channel reads as, e.g. GL_ONE for a format without alpha.
    GL_TEXTURE_SWIZZLE_A = 0x8E45,
    GL_NEAREST = 0x2600,
    GL_LINEAR = 0x2601,
    // Minification filters combine the texel filter and the mip filter in one name:
    // GL_LINEAR_MIPMAP_NEAREST filters linearly within a level and picks the nearest level.
    // GL_NEAREST and GL_LINEAR alone ignore mipmaps.
    GL_NEAREST_MIPMAP_NEAREST = 0x2700,
    GL_LINEAR_MIPMAP_NEAREST = 0x2701,
    GL_NEAREST_MIPMAP_LINEAR = 0x2702,
    GL_LINEAR_MIPMAP_LINEAR = 0x2703,
    GL_REPEAT = 0x2901,
    GL_CLAMP_TO_BORDER = 0x812D,
    GL_CLAMP_TO_EDGE = 0x812F,
    GL_MIRRORED_REPEAT = 0x8370,
    // Mirrors the texture once around zero and then clamps to the edge.
    GL_MIRROR_CLAMP_TO_EDGE = 0x8743,

    // Points
    GL_POINT_SPRITE_COORD_ORIGIN = 0x8CA0,
    GL_LOWER_LEFT = 0x8CA1,

    // Buffers
    GL_ARRAY_BUFFER = 0x8892,
    GL_ELEMENT_ARRAY_BUFFER = 0x8893,
    // Usage values are hints to BufferData about how often the contents change; they do not
    // restrict later writes.
    GL_STREAM_DRAW = 0x88E0,
    GL_STATIC_DRAW = 0x88E4,
    GL_DYNAMIC_DRAW = 0x88E8,
    // These bits are ORed into MapBufferRange's access argument: map for writing, let the range's
    // old contents be discarded, and skip waiting for draws still reading the buffer. With
    // GL_MAP_UNSYNCHRONIZED_BIT, the caller must not overwrite data that a pending draw still
    // uses.
    GL_MAP_WRITE_BIT = 0x0002,
    GL_MAP_INVALIDATE_RANGE_BIT = 0x0004,
    GL_MAP_UNSYNCHRONIZED_BIT = 0x0020,

    // Shaders and programs
    GL_FRAGMENT_SHADER = 0x8B30,
    GL_VERTEX_SHADER = 0x8B31,
    // GetShaderiv and GetProgramiv with these names give GL_TRUE on success. GL_INFO_LOG_LENGTH
    // counts the log including its ending zero, and is 0 when there is no log.
    GL_COMPILE_STATUS = 0x8B81,
    GL_LINK_STATUS = 0x8B82,
    GL_INFO_LOG_LENGTH = 0x8B84,

    // Framebuffers
    GL_FRAMEBUFFER = 0x8D40,
    GL_READ_FRAMEBUFFER = 0x8CA8,
    GL_DRAW_FRAMEBUFFER = 0x8CA9,
    GL_RENDERBUFFER = 0x8D41,
    GL_COLOR_ATTACHMENT0 = 0x8CE0,
    GL_DEPTH_STENCIL_ATTACHMENT = 0x821A,

    // Queries
    GL_MAJOR_VERSION = 0x821B,
    GL_MINOR_VERSION = 0x821C,
};

// A table of functions looked up by name, from a list of F(result, name, parameters) with
// the names' common prefix left out: a struct of the pointers alone, in the list's order,
// and the names one after another, each ended by a zero.
#define CORVANE_FUNCTION_POINTER(result, name, params) result(*name) params;
// #name makes the name a literal, and adjacent literals are joined. The list therefore yields
// ActiveTexture, a zero, AttachShader, a zero, and so on, plus the literal's own ending zero.
// load_functions walks this by strlen + 1.
#define CORVANE_FUNCTION_NAME(result, name, params) #name "\0"
// Expands to +1 per function, so a leading 0 followed by the list counts its entries.
#define CORVANE_FUNCTION_ONE(result, name, params) +1

// Describes one table for load_functions. count must equal both the number of packed names and the
// number of pointer slots in the table.
struct FunctionNames {
    const char* library;  // for messages: "OpenGL"
    const char* prefix;   // "gl"
    // The names without prefix, each ended by a zero, in the table's order. Lookup puts the prefix
    // in front of each one.
    const char* names;
    size_t count;
};

// Null when the name is unknown.
using FunctionLookup = void* (*)(const char* name);
// Fills the table; false, with error naming the first function the lookup does not know,
// when any is missing.
bool load_functions(void* table, const FunctionNames& names, FunctionLookup lookup,
                    std::string& error);

// Every function the device calls: its result, its name without the "gl" prefix, and its
// parameters.
#define CORVANE_GL_FUNCTIONS(F)                                                                  \
    F(void, ActiveTexture, (GLenum texture))                                                     \
    F(void, AttachShader, (GLuint program, GLuint shader))                                       \
    F(void, BindBuffer, (GLenum target, GLuint buffer))                                          \
    F(void, BindFragDataLocation, (GLuint program, GLuint color, const GLchar* name))            \
    F(void, BindFramebuffer, (GLenum target, GLuint framebuffer))                                \
    F(void, BindRenderbuffer, (GLenum target, GLuint renderbuffer))                              \
    F(void, BindSampler, (GLuint unit, GLuint sampler))                                          \
    F(void, BindTexture, (GLenum target, GLuint texture))                                        \
    F(void, BindVertexArray, (GLuint array))                                                     \
    F(void, BlendColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                            \
    F(void, BlendEquation, (GLenum mode))                                                        \
    F(void, BlendFunc, (GLenum src, GLenum dst))                                                 \
    F(void, BlitFramebuffer, (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0,  \
                              GLint dx1, GLint dy1, GLbitfield mask, GLenum filter))             \
    F(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))        \
    F(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data))  \
    F(void, Clear, (GLbitfield mask))                                                            \
    F(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                            \
    F(void, ClearDepth, (GLdouble depth))                                                        \
    F(void, ClearStencil, (GLint s))                                                             \
    F(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a))                     \
    F(void, CompileShader, (GLuint shader))                                                      \
    F(GLuint, CreateProgram, ())                                                                 \
    F(GLuint, CreateShader, (GLenum type))                                                       \
    F(void, CullFace, (GLenum mode))                                                             \
    F(void, DeleteBuffers, (GLsizei n, const GLuint* buffers))                                   \
    F(void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers))                         \
    F(void, DeleteProgram, (GLuint program))                                                     \
    F(void, DeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers))                       \
    F(void, DeleteSamplers, (GLsizei n, const GLuint* samplers))                                 \
    F(void, DeleteShader, (GLuint shader))                                                       \
    F(void, DeleteTextures, (GLsizei n, const GLuint* textures))                                 \
    F(void, DeleteVertexArrays, (GLsizei n, const GLuint* arrays))                               \
    F(void, DepthFunc, (GLenum func))                                                            \
    F(void, DepthMask, (GLboolean flag))                                                         \
    F(void, DepthRange, (GLdouble near_z, GLdouble far_z))                                       \
    F(void, Disable, (GLenum cap))                                                               \
    F(void, DisableVertexAttribArray, (GLuint index))                                            \
    F(void, DrawArrays, (GLenum mode, GLint first, GLsizei count))                               \
    F(void, DrawElementsBaseVertex, (GLenum mode, GLsizei count, GLenum type,                    \
                                     const void* indices, GLint base_vertex))                   \
    F(void, Enable, (GLenum cap))                                                                \
    F(void, EnableVertexAttribArray, (GLuint index))                                             \
    F(void, Finish, ())                                                                          \
    F(void, Flush, ())                                                                           \
    F(void, FramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum rb_target,        \
                                      GLuint renderbuffer))                                      \
    F(void, FramebufferTexture2D, (GLenum target, GLenum attachment, GLenum tex_target,          \
                                   GLuint texture, GLint level))                                 \
    F(void, FrontFace, (GLenum mode))                                                            \
    F(void, GenBuffers, (GLsizei n, GLuint* buffers))                                            \
    F(void, GenFramebuffers, (GLsizei n, GLuint* framebuffers))                                  \
    F(void, GenRenderbuffers, (GLsizei n, GLuint* renderbuffers))                                \
    F(void, GenSamplers, (GLsizei n, GLuint* samplers))                                          \
    F(void, GenTextures, (GLsizei n, GLuint* textures))                                          \
    F(void, GenVertexArrays, (GLsizei n, GLuint* arrays))                                        \
    F(void, GenerateMipmap, (GLenum target))                                                     \
    F(GLenum, GetError, ())                                                                      \
    F(void, GetIntegerv, (GLenum name, GLint* data))                                             \
    F(void, GetProgramInfoLog, (GLuint program, GLsizei size, GLsizei* length, GLchar* log))     \
    F(void, GetProgramiv, (GLuint program, GLenum name, GLint* value))                           \
    F(void, GetShaderInfoLog, (GLuint shader, GLsizei size, GLsizei* length, GLchar* log))       \
    F(void, GetShaderiv, (GLuint shader, GLenum name, GLint* value))                             \
    F(void, GetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, void* pixels)) \
    F(GLint, GetUniformLocation, (GLuint program, const GLchar* name))                           \
    F(void, LinkProgram, (GLuint program))                                                       \
    F(void*, MapBufferRange, (GLenum target, GLintptr offset, GLsizeiptr length,                 \
                              GLbitfield access))                                                \
    F(void, PixelStorei, (GLenum name, GLint value))                                             \
    F(void, PointParameteri, (GLenum name, GLint value))                                         \
    F(void, PolygonMode, (GLenum face, GLenum mode))                                             \
    F(void, RenderbufferStorage, (GLenum target, GLenum format, GLsizei w, GLsizei h))           \
    F(void, SamplerParameterf, (GLuint sampler, GLenum name, GLfloat value))                     \
    F(void, SamplerParameterfv, (GLuint sampler, GLenum name, const GLfloat* values))            \
    F(void, SamplerParameteri, (GLuint sampler, GLenum name, GLint value))                       \
    F(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h))                                   \
    F(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar* const* texts,             \
                           const GLint* lengths))                                                \
    F(void, StencilFunc, (GLenum func, GLint ref, GLuint mask))                                  \
    F(void, StencilMask, (GLuint mask))                                                          \
    F(void, StencilOp, (GLenum fail, GLenum zfail, GLenum pass))                                 \
    F(void, TexImage2D, (GLenum target, GLint level, GLint internal_format, GLsizei w,           \
                         GLsizei h, GLint border, GLenum format, GLenum type,                    \
                         const void* pixels))                                                    \
    F(void, TexParameteri, (GLenum target, GLenum name, GLint value))                            \
    F(void, TexSubImage2D, (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,  \
                            GLenum format, GLenum type, const void* pixels))                     \
    F(void, Uniform1i, (GLint location, GLint value))                                            \
    F(void, Uniform3fv, (GLint location, GLsizei count, const GLfloat* values))                  \
    F(void, Uniform4fv, (GLint location, GLsizei count, const GLfloat* values))                  \
    F(void, UniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose,               \
                               const GLfloat* values))                                           \
    F(GLboolean, UnmapBuffer, (GLenum target))                                                   \
    F(void, UseProgram, (GLuint program))                                                        \
    F(void, VertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w))          \
    F(void, VertexAttribPointer, (GLuint index, GLint size, GLenum type, GLboolean normalized,   \
                                  GLsizei stride, const void* offset))                           \
    F(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h))

// One pointer per listed function, in list order, called as e.g. gl.DrawArrays(GL_TRIANGLES, 0,
// 3). load_functions writes slot i at byte offset i * sizeof(void*). That holds only while every
// member is a pointer of that size with no padding, which the static_assert in gl_api.cpp checks
// against the total size.
struct GlApi {
    CORVANE_GL_FUNCTIONS(CORVANE_FUNCTION_POINTER)
};

// The functions of the context that is current; the device switches them with the context.
extern GlApi gl;

// Looks every function up by its full name ("glDrawArrays"). False, with error naming the
// first function that lookup does not know, when any is missing.
bool load_gl_api(GlApi& api, FunctionLookup lookup, std::string& error);

}  // namespace gfx
