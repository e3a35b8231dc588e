// Reading an export back: the blob (test.exp, or the intro_data a player was built with)
// is the nineteen stream lengths, then each stream behind its 16-byte label. A reader
// consumes the streams in parallel, each from its own position; every read is checked,
// so a short or damaged blob is an error, never a read outside it.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "export/export_streams.h"

struct ExportBlob {
    std::vector<uint8_t> bytes;
    std::array<std::span<const uint8_t>, kStreamCount> streams;  // views into bytes
};

// The small player's line for a fault in the blob or in the graph it describes.
inline constexpr const char* kExportData = "the export data is damaged";

// Splits bytes into the streams; false with a message when the lengths or labels do not
// describe exactly these bytes.
bool read_export_blob(std::vector<uint8_t> bytes, ExportBlob& out, std::string& error);

class StreamReader {
public:
    explicit StreamReader(const ExportBlob& blob) : blob_(blob) {}

    // Each read fails (returns false and leaves the value alone) past its stream's end;
    // a failed read is remembered: ok() is false from then on.
    bool u8(Stream s, uint8_t& value);
    bool u16(Stream low, uint16_t& value);  // from low and the stream after it
    bool u32(uint32_t& value);              // from dwords[0..3]
    bool code_bytes(uint32_t count, std::span<const uint8_t>& out);

    bool ok() const { return ok_; }
    // Whether every byte of s has been read.
    bool finished(Stream s) const;

private:
    bool take(Stream s, size_t count, const uint8_t*& at);

    const ExportBlob& blob_;
    std::array<size_t, kStreamCount> at_{};
    bool ok_ = true;
};
