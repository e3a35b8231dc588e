// corvane-cli texture FILE OP [--size WxH] -o OUT: evaluates one texture operator of a
// project and writes its image as TGA (the preview's 32-bit layout) or PNG.
#include <string>

#include "cli/command.h"
#include "document/evaluate.h"
#include "document/operator.h"
#include "document/page.h"
#include "document/project_file.h"
#include "operators/texture/image_files.h"
#include "operators/texture/texture_image.h"

namespace {

const char* kUsage = "texture FILE OP [--size WxH] -o OUT.tga|OUT.png";

bool parse_size(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    long w, h;
    if (!cli::parse_long(text.substr(0, x), w) || !cli::parse_long(text.substr(x + 1), h)) return false;
    if (!is_valid_image_side(int(w)) || !is_valid_image_side(int(h)) || w > 1024 || h > 1024) return false;
    width = int(w);
    height = int(h);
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

// The operator bearing this name on any page; an error text when none or several do.
Operator* find_unique(const std::string& name, std::string& error) {
    Operator* found = nullptr;
    int total = 0;
    for (const auto& page : document().pages) {
        int count = 0;
        Operator* op = find_on_page(page.get(), name.c_str(), &count);
        if (count > 0) found = op;
        total += count;
    }
    if (total == 0) error = "no operator named '" + name + "'";
    else if (total > 1) error = "operator name '" + name + "' is ambiguous (" + std::to_string(total) + " operators)";
    return total == 1 ? found : nullptr;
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
            else if (!parse_size(v, width, height))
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

    Operator* op = find_unique(name, error);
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
