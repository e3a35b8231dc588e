// Export data streams: the graph reachable from the export roots is walked once, depth
// first in pre-order, and everything it holds is split into nineteen byte streams, one per
// kind of value. 16-bit values go low byte to the [0] stream and high byte to [1] at the
// same position; 32-bit values to dwords[0..3], least significant byte first. The blob
// is the nineteen lengths (32-bit little-endian), then each stream's 16-byte label and
// bytes in stream order. A player re-walks the tree from op_ids, op_n_children and links
// and reads each operator's parameters, in visit order, from the streams its layout names.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class ParameterBlock;

enum class Stream : uint8_t {
    Roots0, Roots1, OpIds0, OpIds1, OpNChildren, Flt16_0, Flt16_1, Bytes, Words0, Words1,
    Dwords0, Dwords1, Dwords2, Dwords3, ModeBytes, Links0, Links1, NAnims, CodeBytes, Count
};
constexpr int kStreamCount = static_cast<int>(Stream::Count);

// "roots[0]", "op_n_children" ...: the file name under raw/ and the start of the label.
const char* stream_name(Stream s);
// The name padded with '-' to 16 bytes, no terminator.
std::array<char, 16> stream_label(Stream s);

constexpr uint16_t kRepeatOpId = 0xFF01;   // op_ids entry of a repeated visit
constexpr size_t kBlobHeaderSize = kStreamCount * 4 + kStreamCount * 16;  // 380
constexpr size_t kBlobLimit = 16u << 20;  // a player's 16 MiB buffer

struct ExportStreams {
    std::array<std::vector<uint8_t>, kStreamCount> bytes;
    // The visits in order; nullptr marks a repeat.
    std::vector<ParameterBlock*> visits;
    // First visit of every block. The reference walk (find_repeats_by_search) searches
    // `visits` from the start instead; both give the same streams.
    std::unordered_map<const ParameterBlock*, uint32_t> first_visit;
    bool find_repeats_by_search = false;
    bool parameter_error = false;  // the error marker was written; parameters stopped

    std::vector<uint8_t>& operator[](Stream s) { return bytes[static_cast<int>(s)]; }
    const std::vector<uint8_t>& operator[](Stream s) const { return bytes[static_cast<int>(s)]; }
};

void put_u8(ExportStreams& streams, Stream s, uint8_t value);
// Into s and the stream after it.
void put_u16(ExportStreams& streams, Stream low, uint16_t value);
// Into dwords[0..3].
void put_u32(ExportStreams& streams, uint32_t value);

// Visits block and, for a new one, its inputs (Load and Nop already bypassed by linking);
// returns block's visit index.
uint32_t visit(ExportStreams& streams, ParameterBlock* block);
// The parameters and animations of every new visit, in visit order. Restores the
// un-animated values into the runtime areas first (they stay so until the next evaluation).
void export_parameters(ExportStreams& streams);
// Walks every root (their visit indices into roots), then exports the parameters.
void export_graph(ExportStreams& streams, std::span<ParameterBlock* const> roots);

size_t blob_size(const ExportStreams& streams);
// Appends the blob to out.
void append_blob(const ExportStreams& streams, std::vector<uint8_t>& out);
