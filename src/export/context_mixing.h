/* The packed player's own compressor: a context-mixing coder, quick enough to unpack a
   player in a fraction of its start-up. Each bit of the program is predicted by a few
   models (the bytes before it under a set of masks, and the longest earlier match); a
   small neural mixer that learns as it goes (its weights chosen by the preceding byte
   and whether a match predicts) mixes their predictions, the partial byte refines the
   result, and the bit is coded with a binary arithmetic coder at that probability. Where
   a long match goes on, a byte is first coded as "the match's next byte" or not, and
   when it is, its bits are not coded at all. Packing and unpacking run the very same
   model, so they agree bit for bit; all its arithmetic is integer.

   Both directions need `cm_scratch_bytes()` of zeroed scratch (fresh anonymous memory
   is), which holds every table: nothing is allocated. */
#ifndef CORVANE_CONTEXT_MIXING_H
#define CORVANE_CONTEXT_MIXING_H
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

size_t cm_scratch_bytes(void);

/* Compresses `size` bytes of `in` into `out`, which holds `out_capacity` bytes. Returns
   the compressed size, or 0 when it does not fit. */
size_t cm_encode(const uint8_t* in, size_t size, uint8_t* out, size_t out_capacity, void* scratch);

/* Decodes exactly `out_size` bytes into `out`. Returns 1 when they were decoded from data
   inside `in`, 0 when the data ran out first (damaged or cut short data decodes to other
   bytes or ends here; it never reads or writes outside the buffers). */
int cm_decode(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size, void* scratch);

#ifdef __cplusplus
}
#endif
#endif
