/*
 * Reads lines by index, splits a text into lines, and saves or loads the lines as numbered string
 * nodes through a tree cursor.
 */
#include "document/text_doc.h"

namespace {
const std::string empty_line;
constexpr int kLineBuffer = 1000;
}  // namespace

const std::string& text_line(const TextDoc& doc, int i) {
    if (i < 0 || i >= static_cast<int>(doc.lines.size())) return empty_line;
    return doc.lines[i];
}

void text_set(TextDoc& doc, const std::string& text) {
    doc.lines.clear();
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        doc.lines.push_back(text.substr(start, nl - start));
    // Example: "ab" followed by a line feed gives {"ab", ""}; an empty text gives one empty line,
    // never none.
    doc.lines.push_back(text.substr(start));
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
        // A missing node leaves this default, whose first byte 0x1A ends the loop.
        transfer_string(cursor, "line", line, kLineBuffer, "\x1A", i);
        if (!line.empty() && line[0] == '\x1A') break;
        doc.lines.push_back(line);
    }
}
