// The bytes a packed executable unpacks come from whoever made the file: decoding them,
// damaged or made up, must end in a refusal or in exactly the asked-for bytes, without any
// access outside the buffers. The first byte chooses the decoder (bit 0: LZMA, with its
// settings in the bits above; else the context-mixing coder), the next two the unpacked
// size; the rest is the stream. Every input is also packed and unpacked by the
// context-mixing coder, which must give it back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "export/context_mixing.h"
#include "export/lzma_decode.h"

namespace {

void* zeroed_scratch() {
    static std::vector<uint64_t> scratch((cm_scratch_bytes() + 7) / 8);
    std::memset(scratch.data(), 0, scratch.size() * sizeof(uint64_t));
    return scratch.data();
}

void decode_as_given(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const uint8_t choice = data[0];
    std::vector<uint8_t> out(size_t(data[1] | data[2] << 8));  // exact: a stray write shows
    const std::vector<uint8_t> stream(data + 3, data + size);   // exact: a stray read shows
    if (choice & 1) {
        const LzmaProps props{unsigned(choice >> 1 & 7), 0, unsigned(choice >> 6)};
        std::vector<uint16_t> scratch(lzma_decode_scratch_words(props));
        lzma_decode(props, stream.data(), stream.size(), out.data(), out.size(), scratch.data());
    } else {
        cm_decode(stream.data(), stream.size(), out.data(), out.size(), zeroed_scratch());
    }
}

void round_trip(const uint8_t* data, size_t size) {
    std::vector<uint8_t> packed(size + size / 8 + 64);
    packed.resize(cm_encode(data, size, packed.data(), packed.size(), zeroed_scratch()));
    if (packed.empty()) std::abort();  // that much room always suffices
    std::vector<uint8_t> back(size);
    if (!cm_decode(packed.data(), packed.size(), back.data(), back.size(), zeroed_scratch())) std::abort();
    if (size && std::memcmp(back.data(), data, size) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decode_as_given(data, size);
    round_trip(data, size);
    return 0;
}
