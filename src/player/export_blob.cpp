/*
 * Splits an export blob into its streams and reads values from them. read_export_blob takes
 * ownership of the bytes, checks that the header's stream lengths add up to the blob's size and
 * that each label is in place, and stores spans into those bytes. A StreamReader then keeps one
 * cursor per stream over those spans and a failure flag that, once cleared, makes every later read
 * fail. The reader holds a reference, so the ExportBlob must outlive it.
 */
#include "player/export_blob.h"

#include <cstring>

#include "platform/base/data_fault.h"

namespace {

uint32_t read_u32_le(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

bool read_export_blob(std::vector<uint8_t> bytes, ExportBlob& out, std::string& error) {
    out.bytes = std::move(bytes);
    const std::vector<uint8_t>& b = out.bytes;
    if (b.size() < kBlobHeaderSize)
        return data_fault(error, kExportData, "the export data is too short (%zu bytes; the header alone takes %zu)",
                          b.size(), kBlobHeaderSize);
    uint64_t total = kBlobHeaderSize;
    // The lengths are the first kStreamCount little-endian words at offsets 0, 4, 8 and so on;
    // summing them in 64 bits keeps a total near 4 GiB from wrapping.
    for (int i = 0; i < kStreamCount; ++i) total += read_u32_le(&b[size_t(i) * 4]);
    if (total != b.size())
        return data_fault(error, kExportData, "the export data's stream lengths add up to %llu bytes, but it has %zu",
                          (unsigned long long)total, b.size());
    // The first label starts right after the length table; the loop then steps over each label and
    // its stream.
    size_t at = size_t(kStreamCount) * 4;
    for (int i = 0; i < kStreamCount; ++i) {
        const Stream s = static_cast<Stream>(i);
        const std::array<char, 16> label = stream_label(s);
        if (std::memcmp(&b[at], label.data(), label.size()) != 0)
            return data_fault(error, kExportData, "the export data has no label '%s' where its stream should start",
                              stream_name(s));
        at += label.size();
        const uint32_t length = read_u32_le(&b[size_t(i) * 4]);
        // This span points into out.bytes, which was filled by the move above.
        out.streams[i] = std::span<const uint8_t>(b.data() + at, length);
        at += length;
    }
    return true;
}

bool StreamReader::take(Stream s, size_t count, const uint8_t*& at) {
    const std::span<const uint8_t> stream = blob_.streams[static_cast<int>(s)];
    size_t& position = at_[static_cast<int>(s)];
    // Checks the bytes left rather than position + count, so a huge count cannot overflow; once
    // ok_ is false every read fails, even one that would fit.
    if (!ok_ || stream.size() - position < count) {
        ok_ = false;
        return false;
    }
    at = stream.data() + position;
    position += count;
    return true;
}

bool StreamReader::u8(Stream s, uint8_t& value) {
    const uint8_t* at;
    if (!take(s, 1, at)) return false;
    value = *at;
    return true;
}

bool StreamReader::u16(Stream low, uint16_t& value) {
    uint8_t lo, hi;
    // The low byte comes from stream low, the high byte from the stream after it: lo 0x34 and hi
    // 0x12 give 0x1234.
    if (!u8(low, lo) || !u8(static_cast<Stream>(static_cast<int>(low) + 1), hi)) return false;
    value = uint16_t(lo | hi << 8);
    return true;
}

bool StreamReader::u32(uint32_t& value) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        if (!u8(static_cast<Stream>(static_cast<int>(Stream::Dwords0) + i), b[i])) return false;
    value = read_u32_le(b);
    return true;
}

bool StreamReader::code_bytes(uint32_t count, std::span<const uint8_t>& out) {
    const uint8_t* at;
    if (!take(Stream::CodeBytes, count, at)) return false;
    out = std::span<const uint8_t>(at, count);
    return true;
}

bool StreamReader::finished(Stream s) const {
    return at_[static_cast<int>(s)] == blob_.streams[static_cast<int>(s)].size();
}
