// A damaged export is refused with a message, never read outside its bytes: the blob's
// frame (lengths, labels) and the tree and parameters its streams describe.
#include "player_fixture.h"

namespace {

class DamagedExport : public PlayerFixture {
protected:
    // The export of a small texture demo: Clouds shared by Blur and Glow below ":loader".
    std::vector<uint8_t> exported() {
        put("Clouds", 0, 0, 8);
        put("Blur", 0, 1);
        put("RotZoom", 4, 1);
        put("tex.Add", 0, 2, 8, ":loader");
        Operator* engine = put("Engine", 12, 1);
        put("TestModel", 12, 0);
        set_text(*engine, "Code", "()\\nreturn 0;\\n");
        put("Demo", 12, 2, 4, ":root");
        relink_document();
        EXPECT_TRUE(export_document());
        return read_file("test.exp");
    }
    static uint32_t length(const std::vector<uint8_t>& b, Stream s) {
        const size_t at = size_t(s) * 4;
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    }
    // Offset of stream s's bytes in the blob.
    static size_t start(const std::vector<uint8_t>& b, Stream s) {
        size_t at = kStreamCount * 4;
        for (int i = 0; i < int(s); ++i) at += 16 + length(b, Stream(i));
        return at + 16;
    }
    // Moves n bytes between stream s's end and the next stream's label: s grows or shrinks.
    static void resize(std::vector<uint8_t>& b, Stream s, int n) {
        const size_t end = start(b, s) + length(b, s);
        if (n > 0) b.insert(b.begin() + ptrdiff_t(end), size_t(n), uint8_t(0x07));
        else b.erase(b.begin() + ptrdiff_t(end) + n, b.begin() + ptrdiff_t(end));
        const uint32_t v = length(b, s) + uint32_t(n);
        for (int i = 0; i < 4; ++i) b[size_t(s) * 4 + size_t(i)] = uint8_t(v >> (8 * i));
    }
    std::string rebuild_error(std::vector<uint8_t> bytes) {
        ExportBlob blob;
        PlayerGraph graph;
        std::string error;
        if (read_export_blob(std::move(bytes), blob, error) && rebuild_graph(blob, {}, graph, error) &&
            validate_roots(graph, error))
            return "";
        return error.empty() ? "(no message)" : error;
    }
};

TEST_F(DamagedExport, IsRefusedWithAMessage) {
    const std::vector<uint8_t> good = exported();
    ASSERT_EQ(rebuild_error(good), "");
    const struct {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
        const char* message;
    } kCases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "too short"},
        {"cut short", [](std::vector<uint8_t>& b) { b.pop_back(); }, "add up to"},
        {"a byte too many", [](std::vector<uint8_t>& b) { b.push_back(0); }, "add up to"},
        {"a length beyond the end", [](std::vector<uint8_t>& b) { b[3] = 0x7F; }, "add up to"},
        {"a damaged label", [](std::vector<uint8_t>& b) { b[kStreamCount * 4 + 16 + 2 + 2] ^= 1; }, "label"},
        {"an unknown type", [](std::vector<uint8_t>& b) { b[start(b, Stream::OpIds0)] = 0x77; }, "unknown operator type"},
        {"too many inputs", [](std::vector<uint8_t>& b) { b[start(b, Stream::OpNChildren)] = 17; }, "16 at most"},
        {"a link forward", [](std::vector<uint8_t>& b) { b[start(b, Stream::Links0)] = 40; }, "has not happened"},
        {"a tree without its end", [](std::vector<uint8_t>& b) { resize(b, Stream::OpNChildren, -1); }, "ends"},
        {"data after the tree", [](std::vector<uint8_t>& b) { resize(b, Stream::OpIds0, 2), resize(b, Stream::OpIds1, 2); },
         "more than the tree"},
        {"parameters cut short", [](std::vector<uint8_t>& b) { resize(b, Stream::Bytes, -3); }, "end early"},
        {"parameters left over", [](std::vector<uint8_t>& b) { resize(b, Stream::Flt16_0, 1), resize(b, Stream::Flt16_1, 1); },
         "more than the parameters"},
        {"nine animations", [](std::vector<uint8_t>& b) { b[start(b, Stream::NAnims)] = 9; }, "8 at most"},
        {"a root naming another visit", [](std::vector<uint8_t>& b) { b[start(b, Stream::Roots0) + 1] = 1; }, "not its own"},
        {"a code element longer than code_bytes", [](std::vector<uint8_t>& b) { b[start(b, Stream::Dwords1)] = 0x40; },
         "ends early"},
    };
    for (const auto& c : kCases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        const std::string error = rebuild_error(bytes);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// An export whose inputs break their types' rules (an Engine fed a texture) is not played.
TEST_F(DamagedExport, RootsThatAreNotValidAreRefused) {
    std::vector<uint8_t> bytes = exported();
    // The Engine (visit 6) takes the TestModel (visit 7); make that a Material (neither
    // has parameters, so the streams still fit).
    const size_t ids = start(bytes, Stream::OpIds0), high = start(bytes, Stream::OpIds1);
    ASSERT_EQ(bytes[ids + 7], 0x03);
    bytes[ids + 7] = 0x01;
    bytes[high + 7] = 0x05;
    const std::string error = rebuild_error(bytes);
    EXPECT_NE(error.find("root 1 (Demo) is not valid"), std::string::npos) << error;
}

}  // namespace
