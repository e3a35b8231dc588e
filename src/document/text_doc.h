// TextDoc: the value of text parameters (scripts, comments, strings), one string per
// line without line breaks, with the editor's cursor.
#pragma once
#include <string>
#include <vector>

#include "document/tree_cursor.h"

struct TextDoc {
    int line = 0;
    int column = 0;
    int desired_column = 0;
    std::vector<std::string> lines;
};

// The i-th line, or an empty string for an index outside the list.
const std::string& text_line(const TextDoc& doc, int i);

// Replaces the lines by the text cut at its line breaks (the part after the last break is
// the last line, even when empty).
void text_set(TextDoc& doc, const std::string& text);

// Writes the lines as "line" [1], [2], ... or, reading, empties the document and reads
// them back up to the first missing line (or one that begins with 0x1A); lines are cut
// to 999 characters.
void text_store(TextDoc& doc, TreeCursor cursor);
