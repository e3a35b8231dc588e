#include "operators/texture/texture_operators.h"

#include "document/evaluate.h"
#include "document/linking.h"
#include "operators/texture/image_cache.h"
#include "operators/texture/texture_filters.h"
#include "operators/texture/texture_generators.h"
#include "operators/texture/texture_image.h"
#include "operators/texture/texture_text.h"

namespace {

const ChoiceItem add_modes[] = {
    {0, "Add wrap"}, {1, "Add clamp"}, {2, "Sub wrap"}, {3, "Sub clamp"}, {4, "Multiply"},
    {5, "Add signed"}, {6, "Multiply 2x"}, {7, "Make alpha"}, {0, nullptr},
};
const ChoiceItem color_modes[] = {{0, "Into range"}, {1, "From range"}, {2, "Mono"}, {0, nullptr}};
const ChoiceItem gradient_modes[] = {{0, "Linear"}, {1, "Cosine"}, {0, nullptr}};
const ChoiceItem distort_presmooth[] = {{0, "Enabled"}, {32, "Disabled"}, {0, nullptr}};
const ChoiceItem distort_channels[] = {{0, "Blue/Blue"}, {1, "Blue/Green"}, {0, nullptr}};
const ChoiceItem distort_direction[] = {{0, "Derivate"}, {2, "Direct"}, {0, nullptr}};
const ChoiceItem distort_position[] = {{0, "Relative"}, {4, "Absolute"}, {0, nullptr}};
const ChoiceItem distort_filtering[] = {{0, "Enabled"}, {8, "Disabled"}, {0, nullptr}};
const ChoiceItem distort_clamping[] = {{0, "Repeat"}, {16, "Clamp to edge"}, {0, nullptr}};
const ChoiceItem rotzoom_clamp_x[] = {{0, "Wrap"}, {1, "Clamp"}, {0, nullptr}};
const ChoiceItem rotzoom_clamp_y[] = {{0, "Wrap"}, {2, "Clamp"}, {0, nullptr}};
const ChoiceItem rotzoom_filtering[] = {{0, "Enabled"}, {4, "Disabled"}, {0, nullptr}};
const ChoiceItem rotzoom_mirroring[] = {{0, "Disabled"}, {8, "Enabled"}, {0, nullptr}};
const ChoiceItem blur_direction[] = {{0, "Both"}, {2, "X"}, {1, "Y"}, {0, nullptr}};
const ChoiceItem blur_clamping[] = {{0, "Wrap"}, {4, "Clamp"}, {0, nullptr}};
const ChoiceItem text_weight[] = {{0, "Default"}, {1, "Bold"}, {0, nullptr}};
const ChoiceItem text_italic[] = {{0, "No"}, {2, "Yes"}, {0, nullptr}};
const ChoiceItem text_underline[] = {{0, "No"}, {4, "Yes"}, {0, nullptr}};
const ChoiceItem text_strike_out[] = {{0, "No"}, {8, "Yes"}, {0, nullptr}};
const ChoiceItem text_quality[] = {
    {0, "Default"}, {1, "Draft"}, {2, "Proof"}, {3, "No antialiasing"}, {4, "Antialiased"}, {0, nullptr},
};

ParamDescriptor flat_rows[] = {
    row_header("Flat"),
    row_byte("Color", "rgba", 0),
    row_end(),
};
OperatorClass flat_class{0x20201, 0, flat_rows, sizeof(FlatParams)};

ParamDescriptor add_rows[] = {
    row_header("Add"),
    row_choice("Mode", add_modes, 0xFF),
    row_hidden("Mode", 1),
    row_pad("pad", "012"),
    row_byte("Color 1", "rgba", 255),
    row_byte("Color 2", "rgba", 255),
    row_choice("Color mode", color_modes, 0xFF),
    row_hidden("Color mode", 0),
    row_end(),
};
OperatorClass add_class{0x20202, 0, add_rows, sizeof(TexAddParams)};

ParamDescriptor glow_rows[] = {
    row_header("Glow"),
    row_byte("Color", "rgba", 255),
    row_byte("Center", "xy", 128),
    row_byte("Radius", "xy", 128),
    row_byte("Alpha", nullptr, 128),
    row_byte("Gamma", nullptr, 128),
    row_end(),
};
OperatorClass glow_class{0x20203, 0, glow_rows, sizeof(GlowParams)};

ParamDescriptor distort_rows[] = {
    row_header("Distort"),
    row_choice("Pre-smooth", distort_presmooth, 0x20),
    row_choice("Channels", distort_channels, 0x01),
    row_choice("Direction", distort_direction, 0x02),
    row_choice("Position", distort_position, 0x04),
    row_choice("Filtering", distort_filtering, 0x08),
    row_choice("Clamping", distort_clamping, 0x10),
    row_hidden("Mode", 0),
    row_byte("Height", nullptr, 64),
    row_end(),
};
OperatorClass distort_class{0x20204, 0, distort_rows, sizeof(DistortParams)};

ParamDescriptor color_rows[] = {
    row_header("Color"),
    row_byte("Color 1", "rgba", 0),
    row_byte("Color 2", "rgba", 255),
    row_choice("Mode", color_modes, 0xFF),
    row_hidden("Mode", 0),
    row_end(),
};
OperatorClass color_class{0x20205, 0, color_rows, sizeof(ColorParams)};

ParamDescriptor clouds_rows[] = {
    row_header("Clouds"),
    row_byte("Color 1", "rgba", 0),
    row_byte("Color 2", "rgba", 255),
    row_byte("Level", nullptr, 0),
    row_byte("LevCount", nullptr, 7),
    row_byte("Persistence", nullptr, 128),
    row_byte("Amplitude", nullptr, 16),
    row_byte("Seed", nullptr, 0),
    row_end(),
};
OperatorClass clouds_class{0x20206, 0, clouds_rows, sizeof(CloudsParams)};

ParamDescriptor rotzoom_rows[] = {
    row_header("RotZoom"),
    row_byte("Center", "xy", 128),
    row_byte("Zoom", "xy", 64),
    row_byte("Rotate", nullptr, 0),
    row_choice("Clamp X", rotzoom_clamp_x, 0x01),
    row_choice("Clamp Y", rotzoom_clamp_y, 0x02),
    row_choice("Filtering", rotzoom_filtering, 0x04),
    row_choice("Mirroring", rotzoom_mirroring, 0x08),
    row_hidden("Mode", 0),
    row_end(),
};
OperatorClass rotzoom_class{0x20207, 0, rotzoom_rows, sizeof(RotZoomParams)};

ParamDescriptor gradient_rows[] = {
    row_header("Gradient"),
    row_byte("A", "rgba", 0),
    row_byte("B", "rgba", 0),
    row_byte("C", "rgba", 0),
    row_byte("D", "rgba", 0),
    row_choice("Mode", gradient_modes, 0x01),
    row_hidden("Mode", 0),
    row_end(),
};
OperatorClass gradient_class{0x20208, 0, gradient_rows, sizeof(GradientParams)};

ParamDescriptor blur_rows[] = {
    row_header("Blur"),
    row_choice("Direction", blur_direction, 0x03),
    row_choice("Clamping", blur_clamping, 0x04),
    row_hidden("Mode", 0),
    row_byte("Width", nullptr, 16),
    row_byte("Amp", nullptr, 16),
    row_end(),
};
OperatorClass blur_class{0x20209, 0, blur_rows, sizeof(BlurParams)};

ParamDescriptor rect_rows[] = {
    row_header("Rect"),
    row_byte("Color", "rgba", 255),
    row_byte("Start", "xy", 0),
    row_byte("End", "xy", 255),
    row_end(),
};
OperatorClass rect_class{0x2020A, 0, rect_rows, sizeof(RectParams)};

ParamDescriptor pixels_rows[] = {
    row_header("Pixels"),
    row_byte("Color1", "rgba", 255),
    row_byte("Color2", "rgba", 255),
    row_byte("Count", nullptr, 10),
    row_byte("Seed", nullptr, 0),
    row_end(),
};
OperatorClass pixels_class{0x2020B, 0, pixels_rows, sizeof(PixelsParams)};

ParamDescriptor text_rows[] = {
    row_header("Text"),
    row_byte("Height", nullptr, 0),
    row_byte("Width", nullptr, 0),
    row_u16("Position", "xy", 10),
    row_byte("Line feed", nullptr, 0),
    row_choice("Weight", text_weight, 0x01),
    row_choice("Italic", text_italic, 0x02),
    row_choice("Underline", text_underline, 0x04),
    row_choice("Strike out", text_strike_out, 0x08),
    row_hidden("Flags", 0),
    row_choice("Quality", text_quality, 0xFF),
    row_hidden("Quality", 0),
    row_pad("pad", "012"),
    row_text("Font name", TextKind::String),
    row_text("Text", TextKind::String),
    row_end(),
};
OperatorClass text_class{0x2020C, 0, text_rows, sizeof(TextParams)};

ParamDescriptor blend_rows[] = {
    row_header("Blend"),
    row_end(),
};
OperatorClass blend_class{0x2020D, 0, blend_rows};

}  // namespace

// The image-cache protocol: an unchanged block's cached image is taken as it is;
// otherwise input 0 is evaluated (and kept pinned while the output buffer is acquired),
// the output is pinned while the compute runs, and the compute leaves its output as the
// current image. A failed input leaves no current image and nothing is computed.
void texture_evaluate(ParameterBlock& block) {
    TextureState& ts = texture_state();
    if (!(block.flags & BLOCK_CHANGED)) {
        if (uint32_t* cached = image_cache_find(&block)) {
            ts.current = cached;
            return;
        }
    }
    const bool has_input = block.input_count > 0;
    if (has_input) {
        ts.current = nullptr;
        evaluate(*block.inputs[0]);
        if (!ts.current) return;
        image_cache_pin(ts.current);
    }
    uint32_t* out = image_cache_acquire(&block);
    if (has_input) image_cache_unpin(ts.current);
    image_cache_pin(out);
    ts.output = out;
    block.compute();
    image_cache_unpin(ts.current);
}

void texture_cache_clear() { image_cache_clear(); }

namespace {

// What a compute works on: input 0's image, the output buffer and a way to evaluate the
// further inputs.
struct TextureJob {
    ParameterBlock& block;
    const uint32_t* in = texture_state().current;
    uint32_t* out = texture_state().output;

    explicit TextureJob(ParameterBlock& b) : block(b) {}
    TextureInputEvaluator inputs() const {
        ParameterBlock* b = &block;
        return [b](int i) -> const uint32_t* {
            if (i >= b->input_count) return nullptr;
            texture_state().current = nullptr;
            evaluate(*b->inputs[i]);
            return texture_state().current;
        };
    }
};

// Runs a compute on the output register and makes the output the current image. Outside
// the evaluation protocol (no output buffer, or no input image where one is read) it
// does nothing.
template <class F>
void run_texture(ParameterBlock& block, bool reads_input, F compute) {
    TextureState& ts = texture_state();
    const TextureJob job(block);
    if (!job.out || (reads_input && !job.in)) return;
    ts.output = nullptr;
    compute(job);
    ts.current = job.out;
}

}  // namespace

FlatOperator::FlatOperator() : Operator(flat_class) {}
bool FlatOperator::check_inputs() { return no_inputs(*this); }
void FlatOperator::compute() {
    run_texture(block, false, [&](const TextureJob& job) { flat_compute(job.out, params<FlatParams>(block)); });
}

TexAddOperator::TexAddOperator() : Operator(add_class) {}
bool TexAddOperator::check_inputs() { return inputs_all(*this, CAT_TEXTURE); }
void TexAddOperator::compute() {
    run_texture(block, true, [&](const TextureJob& job) { add_compute(job.in, job.out, params<TexAddParams>(block), block.input_count, job.inputs()); });
}

GlowOperator::GlowOperator() : Operator(glow_class) {}
bool GlowOperator::check_inputs() { return no_inputs(*this); }
void GlowOperator::compute() {
    run_texture(block, false, [&](const TextureJob& job) { glow_compute(job.out, params<GlowParams>(block)); });
}

DistortOperator::DistortOperator() : Operator(distort_class) {}
bool DistortOperator::check_inputs() { return inputs_exactly(*this, 2, CAT_TEXTURE); }
void DistortOperator::compute() {
    run_texture(block, true, [&](const TextureJob& job) { distort_compute(job.in, job.out, params<DistortParams>(block), job.inputs()); });
}

ColorOperator::ColorOperator() : Operator(color_class) {}
bool ColorOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_TEXTURE); }
void ColorOperator::compute() {
    run_texture(block, true, [&](const TextureJob& job) { color_compute(job.in, job.out, params<ColorParams>(block)); });
}

CloudsOperator::CloudsOperator() : Operator(clouds_class) {}
bool CloudsOperator::check_inputs() { return no_inputs(*this); }
void CloudsOperator::compute() {
    run_texture(block, false, [&](const TextureJob& job) { clouds_compute(job.out, params<CloudsParams>(block)); });
}

RotZoomOperator::RotZoomOperator() : Operator(rotzoom_class) {}
bool RotZoomOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_TEXTURE); }
void RotZoomOperator::compute() {
    run_texture(block, true, [&](const TextureJob& job) { rotzoom_compute(job.in, job.out, params<RotZoomParams>(block)); });
}

GradientOperator::GradientOperator() : Operator(gradient_class) {}
bool GradientOperator::check_inputs() { return no_inputs(*this); }
void GradientOperator::compute() {
    run_texture(block, false, [&](const TextureJob& job) { gradient_compute(job.out, params<GradientParams>(block)); });
}

BlurOperator::BlurOperator() : Operator(blur_class) {}
bool BlurOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_TEXTURE); }
void BlurOperator::compute() {
    run_texture(block, true, [&](const TextureJob& job) { blur_compute(job.in, job.out, params<BlurParams>(block)); });
}

RectOperator::RectOperator() : Operator(rect_class) {}
bool RectOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_TEXTURE); }
void RectOperator::compute() {
    run_texture(block, true, [&](const TextureJob& job) { rect_compute(job.in, job.out, params<RectParams>(block)); });
}

PixelsOperator::PixelsOperator() : Operator(pixels_class) {}
bool PixelsOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_TEXTURE); }
void PixelsOperator::compute() {
    run_texture(block, true, [&](const TextureJob& job) { pixels_compute(job.in, job.out, params<PixelsParams>(block)); });
}

TextOperator::TextOperator() : Operator(text_class) {}
bool TextOperator::check_inputs() { return no_inputs(*this); }
void TextOperator::compute() {
    run_texture(block, false, [&](const TextureJob& job) { text_compute(job.out, params<TextParams>(block)); });
}

BlendOperator::BlendOperator() : Operator(blend_class) {}
bool BlendOperator::check_inputs() { return inputs_exactly(*this, 3, CAT_TEXTURE); }
void BlendOperator::compute() {
    run_texture(block, true, [&](const TextureJob& job) { blend_compute(job.in, job.out, job.inputs()); });
}
