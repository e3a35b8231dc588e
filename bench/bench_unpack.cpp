// Unpacking a packed player's worth of machine code (256 KiB of corvane-cli's code)
// by the two methods a packed executable can use, the x86 branch filter included. LZMA is
// the reference; the context-mixing coder packs smaller and unpacks slower, and the
// "packed" counter says by how much.
#include <benchmark/benchmark.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export/context_mixing.h"
#include "export/lzma_decode.h"
#include "export/pack_executable.h"
#include "export/packed_layout.h"
#include "export/x86_filter.h"

namespace {

// 256 KiB from the start of corvane-cli's .text.
const std::vector<uint8_t>& program() {
    static const std::vector<uint8_t> code = [] {
        std::ifstream in(CORVANE_CLI, std::ios::binary);
        const std::vector<uint8_t> all{std::istreambuf_iterator<char>(in), {}};
        Elf64_Ehdr header;
        if (all.size() < sizeof header) return std::vector<uint8_t>{};
        std::memcpy(&header, all.data(), sizeof header);
        std::vector<Elf64_Shdr> sections(header.e_shnum);
        std::memcpy(sections.data(), all.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
        const char* names = reinterpret_cast<const char*>(all.data() + sections[header.e_shstrndx].sh_offset);
        for (const Elf64_Shdr& s : sections) {
            if (std::strcmp(names + s.sh_name, ".text") != 0) continue;
            const size_t size = std::min<size_t>(s.sh_size, 256 << 10);
            return std::vector<uint8_t>(all.begin() + std::ptrdiff_t(s.sh_offset), all.begin() + std::ptrdiff_t(s.sh_offset + size));
        }
        return std::vector<uint8_t>{};
    }();
    return code;
}

// The program packed by `method` (no start-up in front), and its trailer.
std::vector<uint8_t> packed(PackMethod method, PackedTrailer& trailer) {
    std::vector<uint8_t> out;
    PackedSizes sizes;
    std::string error;
    if (!pack_executable({}, program(), method, out, sizes, error)) return {};
    std::memcpy(&trailer, out.data() + out.size() - sizeof trailer, sizeof trailer);
    out.resize(trailer.packed_size);
    return out;
}

void BM_UnpackLzma(benchmark::State& state) {
    PackedTrailer t;
    const std::vector<uint8_t> stream = packed(PackMethod::Lzma, t);
    const LzmaProps props{t.lc, t.lp, t.pb};
    std::vector<uint8_t> out(t.unpacked_size);
    for (auto _ : state) {
        std::vector<uint16_t> scratch(lzma_decode_scratch_words(props));
        if (!lzma_decode(props, stream.data(), stream.size(), out.data(), out.size(), scratch.data()))
            state.SkipWithError("does not unpack");
        if (t.filter == kPackedX86) x86_filter_decode(out.data(), out.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["packed"] = double(stream.size());
}
BENCHMARK(BM_UnpackLzma)->Unit(benchmark::kMillisecond);

void BM_UnpackContextMixing(benchmark::State& state) {
    PackedTrailer t;
    const std::vector<uint8_t> stream = packed(PackMethod::ContextMixing, t);
    std::vector<uint8_t> out(t.unpacked_size);
    for (auto _ : state) {
        std::vector<uint64_t> scratch((cm_scratch_bytes() + 7) / 8);
        if (!cm_decode(stream.data(), stream.size(), out.data(), out.size(), scratch.data()))
            state.SkipWithError("does not unpack");
        if (t.filter == kPackedX86) x86_filter_decode(out.data(), out.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["packed"] = double(stream.size());
}
BENCHMARK(BM_UnpackContextMixing)->Unit(benchmark::kMillisecond);

}  // namespace
