// The texture types' rows, declared once: the registry lists them all (operators/registry.h);
// the small player selects those its export uses at compile time (operators/family_rows.h).
#pragma once
#include <cstdint>

#include "document/evaluate.h"
#include "operators/texture/texture_filters.h"
#include "operators/texture/texture_generators.h"
#include "operators/texture/texture_image.h"
#include "operators/texture/texture_operators.h"
#include "operators/texture/texture_text.h"

namespace texture_family {

// Mode values index kAddHelpers in texture_filters.cpp in this order, so this list and that table
// must stay aligned; add_compute ignores values of 8 and above. The {0, nullptr} entry ends each
// choice list.
inline constexpr ChoiceItem add_modes[] = {
    {0, "Add wrap"}, {1, "Add clamp"}, {2, "Sub wrap"}, {3, "Sub clamp"}, {4, "Multiply"},
    {5, "Add signed"}, {6, "Multiply 2x"}, {7, "Make alpha"}, {0, nullptr},
};
// Both Add and Color pass this value to px_color_range as the colour mode.
inline constexpr ChoiceItem color_modes[] = {{0, "Into range"}, {1, "From range"}, {2, "Mono"}, {0, nullptr}};
inline constexpr ChoiceItem gradient_modes[] = {{0, "Linear"}, {1, "Cosine"}, {0, nullptr}};
// Each Distort choice is a single bit of one mode value and matches its row's mask (0x20, 0x01,
// 0x02, 0x04, 0x08, 0x10). A mode of zero therefore selects the first item of every list.
inline constexpr ChoiceItem distort_presmooth[] = {{0, "Enabled"}, {32, "Disabled"}, {0, nullptr}};
inline constexpr ChoiceItem distort_channels[] = {{0, "Blue/Blue"}, {1, "Blue/Green"}, {0, nullptr}};
inline constexpr ChoiceItem distort_direction[] = {{0, "Derivate"}, {2, "Direct"}, {0, nullptr}};
inline constexpr ChoiceItem distort_position[] = {{0, "Relative"}, {4, "Absolute"}, {0, nullptr}};
inline constexpr ChoiceItem distort_filtering[] = {{0, "Enabled"}, {8, "Disabled"}, {0, nullptr}};
inline constexpr ChoiceItem distort_clamping[] = {{0, "Repeat"}, {16, "Clamp to edge"}, {0, nullptr}};
// These values equal kSampleClampX, kSampleClampY, kSampleFilter and kSampleMirror.
// rotzoom_compute inverts the filter bit, so a stored 4 means unfiltered and 0 means filtered.
inline constexpr ChoiceItem rotzoom_clamp_x[] = {{0, "Wrap"}, {1, "Clamp"}, {0, nullptr}};
inline constexpr ChoiceItem rotzoom_clamp_y[] = {{0, "Wrap"}, {2, "Clamp"}, {0, nullptr}};
inline constexpr ChoiceItem rotzoom_filtering[] = {{0, "Enabled"}, {4, "Disabled"}, {0, nullptr}};
inline constexpr ChoiceItem rotzoom_mirroring[] = {{0, "Disabled"}, {8, "Enabled"}, {0, nullptr}};
// blur_compute reads bits 0..1 as the direction (2 runs rows only, 1 runs columns only, 0 runs
// both passes) and bit 2 as edge clamping. The row mask 0x03 covers both direction bits.
inline constexpr ChoiceItem blur_direction[] = {{0, "Both"}, {2, "X"}, {1, "Y"}, {0, nullptr}};
inline constexpr ChoiceItem blur_clamping[] = {{0, "Wrap"}, {4, "Clamp"}, {0, nullptr}};
// The four text style values are distinct bits, masked 0x01 to 0x08 in text_rows, so they combine
// without overlap.
inline constexpr ChoiceItem text_weight[] = {{0, "Default"}, {1, "Bold"}, {0, nullptr}};
inline constexpr ChoiceItem text_italic[] = {{0, "No"}, {2, "Yes"}, {0, nullptr}};
inline constexpr ChoiceItem text_underline[] = {{0, "No"}, {4, "Yes"}, {0, nullptr}};
inline constexpr ChoiceItem text_strike_out[] = {{0, "No"}, {8, "Yes"}, {0, nullptr}};
// Quality is a plain value from 0 to 4 under mask 0xFF, not a bit.
inline constexpr ChoiceItem text_quality[] = {
    {0, "Default"}, {1, "Draft"}, {2, "Proof"}, {3, "No antialiasing"}, {4, "Antialiased"}, {0, nullptr},
};

inline constexpr ParamDescriptor flat_rows[] = {
    row_header("Flat"),
    row_byte("Color", "rgba", 0),
    row_end(),
};

inline constexpr ParamDescriptor add_rows[] = {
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

inline constexpr ParamDescriptor glow_rows[] = {
    row_header("Glow"),
    row_byte("Color", "rgba", 255),
    row_byte("Center", "xy", 128),
    row_byte("Radius", "xy", 128),
    row_byte("Alpha", nullptr, 128),
    row_byte("Gamma", nullptr, 128),
    row_end(),
};

// The six choice rows carry disjoint masks and are followed by one hidden Mode row.
// distort_compute tests these bits on p.mode.
inline constexpr ParamDescriptor distort_rows[] = {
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

inline constexpr ParamDescriptor color_rows[] = {
    row_header("Color"),
    row_byte("Color 1", "rgba", 0),
    row_byte("Color 2", "rgba", 255),
    row_choice("Mode", color_modes, 0xFF),
    row_hidden("Mode", 0),
    row_end(),
};

inline constexpr ParamDescriptor clouds_rows[] = {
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

// p.mode carries these four bits. rotzoom_compute flips the filter bit and then keeps only the low
// four bits.
inline constexpr ParamDescriptor rotzoom_rows[] = {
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

inline constexpr ParamDescriptor gradient_rows[] = {
    row_header("Gradient"),
    row_byte("A", "rgba", 0),
    row_byte("B", "rgba", 0),
    row_byte("C", "rgba", 0),
    row_byte("D", "rgba", 0),
    row_choice("Mode", gradient_modes, 0x01),
    row_hidden("Mode", 0),
    row_end(),
};

// In blur_kernel, Width sets the kernel radius to (width + 1) / 2 and Amp sets the total gain,
// where 16 is unity.
inline constexpr ParamDescriptor blur_rows[] = {
    row_header("Blur"),
    row_choice("Direction", blur_direction, 0x03),
    row_choice("Clamping", blur_clamping, 0x04),
    row_hidden("Mode", 0),
    row_byte("Width", nullptr, 16),
    row_byte("Amp", nullptr, 16),
    row_end(),
};

inline constexpr ParamDescriptor rect_rows[] = {
    row_header("Rect"),
    row_byte("Color", "rgba", 255),
    row_byte("Start", "xy", 0),
    row_byte("End", "xy", 255),
    row_end(),
};

inline constexpr ParamDescriptor pixels_rows[] = {
    row_header("Pixels"),
    row_byte("Color1", "rgba", 255),
    row_byte("Color2", "rgba", 255),
    row_byte("Count", nullptr, 10),
    row_byte("Seed", nullptr, 0),
    row_end(),
};

inline constexpr ParamDescriptor text_rows[] = {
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

// Blend has no value rows because it needs only its three inputs, and its kernel takes no
// parameter record.
inline constexpr ParamDescriptor blend_rows[] = {
    row_header("Blend"),
    row_end(),
};

// What a compute works on: input 0's image, the output buffer and a way to evaluate the
// further inputs.
struct TextureJob {
    // Held by reference, because params<P> and the input evaluator read the block itself.
    ParameterBlock& block;
    // in and out are read once, when the job is made, before any further input is evaluated. Later
    // evaluations rewrite texture_state().current but not these copies.
    const uint32_t* in = texture_state().current;
    uint32_t* out = texture_state().output;

    explicit TextureJob(ParameterBlock& b) : block(b) {}
    // Made for one kernel call: a TextureInputEvaluator refers to it.
    auto inputs() const {
        // Only the block pointer is captured, so the callable does not depend on the TextureJob
        // object.
        ParameterBlock* b = &block;
        return [b](int i) -> const uint32_t* {
            // An index at or past input_count gives nullptr. So does an evaluation that leaves no
            // current image, because current is cleared before evaluating.
            if (i >= b->input_count) return nullptr;
            texture_state().current = nullptr;
            // distort_compute and blend_compute pin their earlier input images around calls to
            // this evaluator.
            evaluate(*b->inputs[i]);
            return texture_state().current;
        };
    }
};

// Runs a compute on the output register and makes the output the current image. Outside
// the evaluation protocol (no output buffer, or no input image where one is read) it
// does nothing.
template <class F>
inline void run_texture(ParameterBlock& block, bool reads_input, F compute) {
    TextureState& ts = texture_state();
    const TextureJob job(block);
    if (!job.out || (reads_input && !job.in)) return;
    // Cleared before the compute, so inputs evaluated during it find none of this job's output in
    // the state; the job keeps its own copy in job.out.
    ts.output = nullptr;
    compute(job);
    // Set only after the compute returns, so the result replaces whatever image nested input
    // evaluations left current.
    ts.current = job.out;
}

// A type's compute: its kernel on the job's images and the type's runtime record. Whether
// the kernel reads input 0's image and which further inputs it takes follows from its
// signature.
template <typename P>
inline void run_kernel(ParameterBlock& block, void (*kernel)(uint32_t*, const P&)) {
    // Kernels of this form generate an image without reading one. reads_input is therefore false,
    // and a missing input 0 does not stop them.
    run_texture(block, false, [&](const TextureJob& job) { kernel(job.out, params<P>(block)); });
}
template <typename P>
inline void run_kernel(ParameterBlock& block, void (*kernel)(const uint32_t*, uint32_t*, const P&)) {
    run_texture(block, true, [&](const TextureJob& job) { kernel(job.in, job.out, params<P>(block)); });
}
template <typename P>
inline void run_kernel(ParameterBlock& block,
                void (*kernel)(const uint32_t*, uint32_t*, const P&, const TextureInputEvaluator&)) {
    run_texture(block, true, [&](const TextureJob& job) { kernel(job.in, job.out, params<P>(block), job.inputs()); });
}
template <typename P>
inline void run_kernel(ParameterBlock& block,
                void (*kernel)(const uint32_t*, uint32_t*, const P&, int, const TextureInputEvaluator&)) {
    // This form also receives the block's input count, for kernels such as add_compute that loop
    // over a variable number of inputs.
    run_texture(block, true, [&](const TextureJob& job) {
        kernel(job.in, job.out, params<P>(block), block.input_count, job.inputs());
    });
}
// For parameterless kernels such as blend_compute, where no params<P> is read.
inline void run_kernel(ParameterBlock& block, void (*kernel)(const uint32_t*, uint32_t*, const TextureInputEvaluator&)) {
    run_texture(block, true, [&](const TextureJob& job) { kernel(job.in, job.out, job.inputs()); });
}

// The kernel is a template argument, so each instantiation is an ordinary function taking only the
// block. Overload resolution in run_kernel picks the job form from the kernel's signature.
template <auto kernel>
inline void texture_compute(ParameterBlock& block) { run_kernel(block, kernel); }

// Type ids run from 0x20201 to 0x2020D in this order. The Distort rule of exactly two texture
// inputs matches its image plus map, and Blend's rule of three matches its two images plus mask.
inline constexpr OperatorType types[] = {
    operator_type<flat_rows, FlatParams>(0x20201, "Flat - F", 1, rule_none(), texture_compute<flat_compute>),
    operator_type<add_rows, TexAddParams>(0x20202, "Add - A", 1, rule_all(CAT_TEXTURE), texture_compute<add_compute>),
    operator_type<glow_rows, GlowParams>(0x20203, "Glow - G", 1, rule_none(), texture_compute<glow_compute>),
    operator_type<distort_rows, DistortParams>(0x20204, "Distort - D", 1, rule_exactly(2, CAT_TEXTURE),
                                               texture_compute<distort_compute>),
    operator_type<color_rows, ColorParams>(0x20205, "Color - C", 1, rule_exactly(1, CAT_TEXTURE),
                                           texture_compute<color_compute>),
    operator_type<clouds_rows, CloudsParams>(0x20206, "Clouds - W", 1, rule_none(), texture_compute<clouds_compute>),
    operator_type<rotzoom_rows, RotZoomParams>(0x20207, "RotZoom - Z", 1, rule_exactly(1, CAT_TEXTURE),
                                               texture_compute<rotzoom_compute>),
    operator_type<gradient_rows, GradientParams>(0x20208, "Gradient - H", 1, rule_none(),
                                                 texture_compute<gradient_compute>),
    operator_type<blur_rows, BlurParams>(0x20209, "Blur - B", 1, rule_exactly(1, CAT_TEXTURE),
                                         texture_compute<blur_compute>),
    operator_type<rect_rows, RectParams>(0x2020A, "Rect - R", 1, rule_exactly(1, CAT_TEXTURE),
                                         texture_compute<rect_compute>),
    operator_type<pixels_rows, PixelsParams>(0x2020B, "Pixels - P", 1, rule_exactly(1, CAT_TEXTURE),
                                             texture_compute<pixels_compute>),
    operator_type<text_rows, TextParams>(0x2020C, "Text - T", 1, rule_none(), texture_compute<text_compute>),
    operator_type<blend_rows>(0x2020D, "Blend - E", 1, rule_exactly(3, CAT_TEXTURE), texture_compute<blend_compute>),
};

}  // namespace texture_family
