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

namespace {

// The suffix test ignores case only on the text's side: uppercase letters in it are lowered, so
// "OUT.PNG" matches ".png", but the tail must be written in lowercase.
bool ends_with(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = text[text.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

int run_texture(const cli::Options& o) {
    const std::string &file = o.plain[0], &name = o.plain[1], &out = o.text(cli::Opt::Out);
    // Without --size, the texture is 256x256.
    int32_t width = 256, height = 256;
    o.size(cli::Opt::TextureSize, width, height);
    // The format is chosen from the extension before the project loads, so a bad output name fails
    // without loading anything.
    const bool png = ends_with(out, ".png");
    if (!png && !ends_with(out, ".tga")) return cli::fail("output '" + out + "' must end in .tga or .png");
    std::string error;
    Operator* op = cli::load_operator(file, name, CAT_TEXTURE, error);
    if (!op) return cli::fail(error);

    // The image size must be set before evaluation. Clearing current means a null result after
    // evaluate marks this operator as having produced no image, rather than leaving an earlier
    // image in place.
    set_image_size(width, height);
    texture_state().current = nullptr;
    evaluate(op->block);
    const uint32_t* image = texture_state().current;
    if (!image) return cli::fail("'" + name + "': Broken operator (no image)");
    const bool written = png ? write_texture_png(out, image, width, height, error)
                             : write_texture_tga(out, image, width, height, error);
    if (!written) return cli::fail(error);
    return 0;
}

const cli::CliCommand command("texture",
                              {{.words = "texture",
                                .before = "FILE OP",
                                .options = {{cli::Opt::TextureSize}, {cli::Opt::Out, true, "OUT.tga|OUT.png"}},
                                .plain = 2,
                                .run = run_texture}});

}  // namespace
