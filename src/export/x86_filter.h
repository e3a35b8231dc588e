/* The x86 branch filter that runs before compression when a program is packed: the
   targets of relative calls and jumps (E8, E9) become absolute addresses, which repeat far
   more often in machine code and so compress better. Both directions work on the whole
   program in place, with the first byte at position 0; decoding undoes encoding (and
   LZMA's own x86 filter). */
#ifndef CORVANE_X86_FILTER_H
#define CORVANE_X86_FILTER_H
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void x86_filter_encode(uint8_t* bytes, size_t size);
void x86_filter_decode(uint8_t* bytes, size_t size);

#ifdef __cplusplus
}
#endif
#endif
