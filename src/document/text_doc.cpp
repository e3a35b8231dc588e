#include "document/text_doc.h"

namespace {
const std::string empty_line;
constexpr int kLineBuffer = 1000;
}  // namespace

const std::string& text_line(const TextDoc& doc, int i) {
    if (i < 0 || i >= static_cast<int>(doc.lines.size())) return empty_line;
    return doc.lines[i];
}

void text_store(TextDoc& doc, TreeCursor cursor) {
    if (cursor.writing) {
        for (size_t i = 0; i < doc.lines.size(); ++i) {
            std::string line = doc.lines[i];
            transfer_string(cursor, "line", line, kLineBuffer, "", static_cast<int32_t>(i + 1));
        }
        return;
    }
    doc.lines.clear();
    for (int32_t i = 1;; ++i) {
        std::string line;
        transfer_string(cursor, "line", line, kLineBuffer, "\x1A", i);
        if (!line.empty() && line[0] == '\x1A') break;
        doc.lines.push_back(line);
    }
}
