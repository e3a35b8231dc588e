#include "operators/texture/texture_operators.h"

#include "document/evaluate.h"
#include "operators/texture/image_cache.h"
#include "operators/texture/texture_image.h"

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
