/*
 * Decodes and checks a vertex shader token stream into a ShaderProgram. decode_vertex_shader reads
 * the version, then takes tokens up to the end token, skipping comment blocks and passing each
 * instruction token to read_instruction. That function handles declarations, constant definitions
 * and arithmetic through read_dest and read_source. One Reader carries the position and the error
 * text: fail records the reason and returns false, every step returns false upward, and the
 * decoder returns null. Decoding also notes declared inputs, constants, written outputs and
 * relative addressing, and it rejects a program that never writes raster output 0.
 */
#include "platform/gfx/vs_decode.h"

#include <cstring>

#include "platform/base/data_fault.h"

namespace gfx {

namespace {

struct OpInfo {
    uint16_t op;
    uint8_t sources;
    bool v2_only;
};

// Parameter layout of each arithmetic instruction: one destination, n sources.
const OpInfo OPS[] = {
    {VSO_MOV, 1, false}, {VSO_ADD, 2, false}, {VSO_SUB, 2, false}, {VSO_MAD, 3, false},
    {VSO_MUL, 2, false}, {VSO_RCP, 1, false}, {VSO_RSQ, 1, false}, {VSO_DP3, 2, false},
    {VSO_DP4, 2, false}, {VSO_MIN, 2, false}, {VSO_MAX, 2, false}, {VSO_SLT, 2, false},
    {VSO_SGE, 2, false}, {VSO_EXP, 1, false}, {VSO_LOG, 1, false}, {VSO_LIT, 1, false},
    {VSO_DST, 2, false}, {VSO_LRP, 3, true}, {VSO_FRC, 1, false}, {VSO_M4x4, 2, false},
    {VSO_M4x3, 2, false}, {VSO_M3x4, 2, false}, {VSO_M3x3, 2, false}, {VSO_M3x2, 2, false},
    {VSO_POW, 2, true}, {VSO_CRS, 2, true}, {VSO_SGN, 3, true}, {VSO_ABS, 1, true},
    {VSO_NRM, 1, true}, {VSO_SINCOS, 3, true}, {VSO_MOVA, 1, true}, {VSO_EXPP, 1, false},
    {VSO_LOGP, 1, false},
};

const OpInfo* find_op(uint16_t op) {
    for (const OpInfo& i : OPS)
        if (i.op == op) return &i;
    return nullptr;
}

// The type is split across the token: bits 28-30 give its low three bits and bits 11-12 the two
// above them; e.g. bits 28 and 12 set give 1 | 16 = 17.
uint8_t reg_type(uint32_t t) { return uint8_t(((t >> 28) & 7) | ((t >> 8) & 0x18)); }

struct Reader {
    const uint32_t* p;
    size_t n, at = 0;
    std::string& error;
    bool fail(const char* why) {
        data_fault(error, "a vertex shader is damaged", "%s", why);
        return false;
    }
    // Every read is checked against n, so a stream without an end token fails instead of reading
    // past token_limit.
    bool next(uint32_t& t) {
        if (at >= n) return fail("stream ends without its end token");
        t = p[at++];
        return true;
    }
};

bool dest_ok(const VsDest& d, bool v2, uint16_t op) {
    switch (d.type) {
    case VSR_TEMP: return d.reg < 12;
    // The address register may be written only by mova in 2.0 streams and only by mov in 1.x
    // streams.
    case VSR_ADDR: return d.reg == 0 && (v2 ? op == VSO_MOVA : op == VSO_MOV);
    case VSR_RASTOUT: return d.reg < 3;
    case VSR_ATTROUT: return d.reg < 2;
    case VSR_OUTPUT: return d.reg < 8;
    default: return false;
    }
}

bool source_ok(const VsSource& s) {
    if (s.relative && s.type != VSR_CONST) return false;
    if (s.modifier != 0 && s.modifier != 1 && s.modifier != 11 && s.modifier != 12) return false;
    switch (s.type) {
    case VSR_TEMP: return s.reg < 12;
    case VSR_INPUT: return s.reg < 16;
    case VSR_CONST: return s.reg < 256;
    case VSR_ADDR: return s.reg == 0;
    default: return false;
    }
}

bool read_dest(Reader& r, VsDest& d) {
    uint32_t t;
    if (!r.next(t)) return false;
    // Bit 31 marks a parameter token; bit 13, read as relative addressing on sources, is refused
    // on a destination.
    if (!(t >> 31) || (t & (1u << 13))) return r.fail("bad destination token");
    d.type = reg_type(t);
    d.reg = uint16_t(t & 0x7FF);
    d.mask = uint8_t((t >> 16) & 0xF);
    uint32_t mod = (t >> 20) & 0xF;
    if (mod & ~3u) return r.fail("unsupported result modifier");
    d.saturate = mod & 1;
    if (d.mask == 0) return r.fail("empty write mask");
    return true;
}

bool read_source(Reader& r, VsSource& s, bool v2) {
    uint32_t t;
    if (!r.next(t)) return false;
    if (!(t >> 31)) return r.fail("bad source token");
    s.type = reg_type(t);
    s.reg = uint16_t(t & 0x7FF);
    s.swizzle = uint8_t((t >> 16) & 0xFF);
    s.modifier = uint8_t((t >> 24) & 0xF);
    s.relative = t & (1u << 13);
    // In 2.0 streams a relative source is followed by an extra token that must name address
    // register 0; only its component is kept. 1.x streams have no such token.
    if (s.relative && v2) {
        uint32_t a;
        if (!r.next(a)) return false;
        if (!(a >> 31) || reg_type(a) != VSR_ADDR || (a & 0x7FF) != 0)
            return r.fail("bad relative-address token");
        s.rel_component = uint8_t((a >> 16) & 3);
    }
    if (!source_ok(s)) return r.fail("bad source register");
    return true;
}

bool read_dcl(Reader& r, ShaderProgram& prog) {
    uint32_t usage;
    if (!r.next(usage)) return false;
    VsDest d;
    if (!read_dest(r, d)) return false;
    // The usage token must also be a parameter token; usage comes from bits 0-4 and the index from
    // bits 16-19.
    if (!(usage >> 31) || d.type != VSR_INPUT || d.reg >= 16)
        return r.fail("bad declaration");
    prog.declarations.push_back(
        VsDeclaration{uint8_t(usage & 0x1F), uint8_t((usage >> 16) & 0xF), d.reg});
    return true;
}

bool read_def(Reader& r, ShaderProgram& prog) {
    VsDest d;
    if (!read_dest(r, d)) return false;
    if (d.type != VSR_CONST || d.reg >= 256) return r.fail("bad constant definition");
    VsDefinition def;
    def.reg = d.reg;
    // Each raw token is copied bit for bit into a float, so any bit pattern passes through
    // unchanged.
    for (float& f : def.value) {
        uint32_t bits;
        if (!r.next(bits)) return false;
        std::memcpy(&f, &bits, 4);
    }
    prog.definitions.push_back(def);
    return true;
}

void note_outputs(ShaderProgram& prog, const VsDest& d) {
    if (d.type == VSR_RASTOUT && d.reg == 1) prog.writes_fog = true;
    if (d.type == VSR_RASTOUT && d.reg == 2) prog.writes_point_size = true;
    // Attribute output 0 marks diffuse and any other marks specular (dest_ok lets only 1 through);
    // texcoord outputs set one bit per register.
    if (d.type == VSR_ATTROUT) (d.reg == 0 ? prog.writes_diffuse : prog.writes_specular) = true;
    if (d.type == VSR_OUTPUT) prog.texcoords_written |= 1u << d.reg;
}

bool declared(const ShaderProgram& prog, uint16_t reg) {
    for (const VsDeclaration& d : prog.declarations)
        if (d.reg == reg) return true;
    return false;
}

bool read_instruction(Reader& r, uint32_t token, ShaderProgram& prog, bool v2) {
    uint16_t op = uint16_t(token & 0xFFFF);
    size_t start = r.at;
    // 2.0 instruction tokens carry their parameter count in bits 24-27, checked once the
    // parameters are read; e.g. mad with three plain sources must say 4.
    uint32_t length = (token >> 24) & 0xF;
    if (token & (1u << 28)) return r.fail("predication is not supported");
    if (!v2 && length != 0) return r.fail("length field set in a 1.x stream");
    bool ok;
    if (op == VSO_NOP) {
        ok = true;
    } else if (op == VSO_DCL) {
        ok = read_dcl(r, prog);
    } else if (op == VSO_DEF) {
        ok = read_def(r, prog);
    } else {
        const OpInfo* info = find_op(op);
        if (!info) return r.fail("unknown or unsupported instruction");
        if (info->v2_only && !v2) return r.fail("instruction needs version 2.0");
        VsInstruction ins;
        ins.op = op;
        ins.source_count = info->sources;
        if (!read_dest(r, ins.dst)) return false;
        if (!dest_ok(ins.dst, v2, op)) return r.fail("bad destination register");
        for (uint8_t i = 0; i < info->sources; ++i) {
            if (!read_source(r, ins.src[i], v2)) return false;
            // Inputs are checked only against declarations already read, so a dcl must come before
            // the first read of its register.
            if (ins.src[i].type == VSR_INPUT && !declared(prog, ins.src[i].reg))
                return r.fail("input register read without declaration");
            if (ins.src[i].relative) prog.uses_relative = true;
        }
        note_outputs(prog, ins.dst);
        prog.code.push_back(ins);
        ok = true;
    }
    // This also holds for nop, dcl and def: the tokens used since the instruction token must equal
    // the length field.
    if (ok && v2 && r.at - start != length) return r.fail("instruction length mismatch");
    return ok;
}

bool writes_position(const ShaderProgram& prog) {
    for (const VsInstruction& i : prog.code)
        if (i.dst.type == VSR_RASTOUT && i.dst.reg == 0) return true;
    return false;
}

}  // namespace

std::shared_ptr<const ShaderProgram> decode_vertex_shader(const uint32_t* tokens,
                                                          size_t token_limit,
                                                          std::vector<uint32_t>* stream,
                                                          std::string& error) {
    Reader r{tokens, token_limit, 0, error};
    auto prog = std::make_shared<ShaderProgram>();
    uint32_t version;
    // A null pointer returns null without recording an error, while an empty stream fails through
    // next.
    if (!tokens || !r.next(version)) return nullptr;
    if (version != 0xFFFE0101u && version != 0xFFFE0100u && version != 0xFFFE0200u) {
        r.fail("unsupported shader version");
        return nullptr;
    }
    // The major version comes from bits 8-15 and the minor from the low byte; of the accepted
    // versions, only major 2 turns on the 2.0 rules.
    prog->major = (version >> 8) & 0xFF;
    prog->minor = version & 0xFF;
    bool v2 = prog->major >= 2;
    for (;;) {
        uint32_t t;
        if (!r.next(t)) return nullptr;
        if (t == 0x0000FFFFu) break;
        if ((t & 0xFFFF) == VSO_COMMENT) {
            // The comment's length is in bits 16-30; a set bit 31 or a length past the remaining
            // tokens fails rather than skipping beyond the end.
            size_t skip = (t >> 16) & 0x7FFF;
            if ((t >> 31) || skip > r.n - r.at) {
                r.fail("bad comment block");
                return nullptr;
            }
            r.at += skip;
            continue;
        }
        if (t >> 31) {
            r.fail("parameter token where an instruction was expected");
            return nullptr;
        }
        if (!read_instruction(r, t, *prog, v2)) return nullptr;
    }
    if (!writes_position(*prog)) {
        r.fail("the shader never writes oPos");
        return nullptr;
    }
    // The copy ends just after the end token, so any tokens after it within token_limit are left
    // out.
    if (stream) stream->assign(tokens, tokens + r.at);
    return prog;
}

}  // namespace gfx
