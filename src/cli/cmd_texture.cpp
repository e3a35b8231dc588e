// corvane-cli texture FILE OP [--size WxH] -o OUT: evaluates one texture operator of a
// project and writes its image as TGA (the preview's 32-bit layout) or PNG.
#include <string>

#include "cli/command.h"
#include "cli/op_lookup.h"
#include "document/evaluate.h"
#include "document/operator.h"
#include "document/page.h"
#include "document/project_file.h"
#include "operators/texture/image_files.h"
#include "operators/texture/texture_image.h"
#include "platform/shell/arguments.h"

namespace {

const char* kUsage = "texture FILE OP [--size WxH] -o OUT.tga|OUT.png";

bool parse_texture_size(const std::string& text, int& width, int& height) {
    int32_t w = 0, h = 0;
    if (!parse_size(text, 1024, w, h) || !is_valid_image_side(w) || !is_valid_image_side(h)) return false;
    width = w;
    height = h;
    return true;
}

bool ends_with(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = text[text.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

int run_texture(const cli::Args& args) {
    std::string file, name, out;
    int width = 256, height = 256;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--size" || a == "-o") {
            if (i + 1 >= args.size()) return cli::fail("missing value after " + a);
            const std::string& v = args[++i];
            if (a == "-o") out = v;
            else if (!parse_texture_size(v, width, height))
                return cli::fail("bad size '" + v + "' (WxH, sides powers of two from 64 to 1024)");
        } else if (file.empty()) file = a;
        else if (name.empty()) name = a;
        else return cli::fail("unexpected argument '" + a + "'; usage: corvane-cli " + kUsage);
    }
    if (file.empty() || name.empty() || out.empty()) return cli::fail(std::string("usage: corvane-cli ") + kUsage);
    const bool png = ends_with(out, ".png");
    if (!png && !ends_with(out, ".tga")) return cli::fail("output '" + out + "' must end in .tga or .png");
    std::string error;
    LoadReport report;
    if (!cli::load_project(file, error, report)) return cli::fail(error);

    Operator* op = cli::find_named(name, error);
    if (!op) return cli::fail(error);
    if (category_of(op->block.type_code) != CAT_TEXTURE)
        return cli::fail("'" + name + "' is not a texture operator");
    if (op->state != STATE_VALID) return cli::fail("'" + name + "': Invalid linking");

    set_image_size(width, height);
    texture_state().current = nullptr;
    evaluate(op->block);
    const uint32_t* image = texture_state().current;
    if (!image) return cli::fail("'" + name + "': Broken operator (no image)");
    const bool written = png ? write_texture_png(out, image, width, height, &error)
                             : write_texture_tga(out, image, width, height, &error);
    if (!written) return cli::fail(error);
    return 0;
}

const cli::CliCommand command("texture", kUsage, run_texture);

}  // namespace
