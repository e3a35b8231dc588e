#include "export/size_report.h"

#include <sys/stat.h>

#include <cstdio>

#include "export/pack_executable.h"
#include "music/embedded_song.h"
#include "platform/file/read_file.h"

namespace {

constexpr size_t kPartLimit = 64u << 20;  // larger parts are no part of a small player

SizePart part_of(std::string name, std::span<const uint8_t> bytes) {
    return {std::move(name), bytes.size(), lzma_packed_size(bytes)};
}

SizePart file_part(std::string name, const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string ignored;
    if (!read_file::read_all(path, "export file", kPartLimit, bytes, ignored)) bytes.clear();
    return part_of(std::move(name), bytes);
}

bool exists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<SizePart> export_size_parts(const std::string& dir) {
    std::vector<SizePart> parts;
    parts.push_back(file_part("data (test.exp)", dir + "/test.exp"));
    parts.push_back(file_part("scripts (export.inc)", dir + "/export.inc"));
    if (exists(dir + "/song.bin")) parts.push_back(file_part("song (song.bin)", dir + "/song.bin"));
    else parts.push_back(part_of("song (built-in)", embedded_song()));
    return parts;
}

std::string format_size_report(const std::vector<SizePart>& parts) {
    std::string out;
    char line[128];
    std::snprintf(line, sizeof line, "%-24s %10s %10s\n", "part", "bytes", "packed");
    out += line;
    size_t bytes = 0, packed = 0;
    for (const SizePart& p : parts) {
        std::snprintf(line, sizeof line, "%-24s %10zu %10zu\n", p.name.c_str(), p.bytes, p.packed);
        out += line;
        bytes += p.bytes;
        packed += p.packed;
    }
    std::snprintf(line, sizeof line, "%-24s %10zu %10zu\n", "total", bytes, packed);
    return out + line;
}
