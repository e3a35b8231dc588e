// Project files and the clipboard: the document mapped onto a node tree.
//   "Corvane Project" [0] / "Operator Pages" [0] / "OpPage" [i] / "Name", "Op" [k]
// An "Op" holds "_name", "_id" (the full type code), "_x", "_y", "_w", one node per
// parameter component ("Position.x", "Mode.0"), text and spline rows, and "_Anim" [i].
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/tree_cursor.h"

class Operator;
class OperatorPage;

// A page holds at most one operator per grid cell; further "Op" nodes are not read.
constexpr size_t kMaxOperatorsPerPage = 80 * 80;

// Reading returns the number of animation entries dropped for a target that is no value.
int operator_serialize(Operator& op, TreeCursor cursor);
// Writing: every operator (or only the selected ones, moved so that the smallest x and y
// are 0). Reading: replaces the page's operators (or, selection only, appends them at the
// page's cursor, selected), then relinks the document.
void page_serialize(OperatorPage& page, TreeCursor cursor, bool selection_only);
// What a load read and what it could not keep. Nothing is dropped silently: the editor
// shows the warnings in its status text, corvane-cli prints them.
struct LoadReport {
    std::string error;             // why the file could not be read as a node tree (empty when it was)
    size_t dropped_pages = 0;      // pages beyond the 128 a document holds
    size_t dropped_operators = 0;  // operators beyond a page's limit
    size_t unknown_types = 0;      // operators of a type this program does not know
    size_t dropped_animations = 0; // animations whose target is no parameter value
    // One line per kind of loss, empty when nothing was dropped.
    std::vector<std::string> warnings() const;
};

// Reading without merge replaces every page; at most 128 pages are held.
void serialize_pages(TreeCursor cursor, bool merge, LoadReport* report = nullptr);

// False, with the reason in `error`, when the file could not be written; an existing file
// is then left as it was.
bool project_save(const std::string& path, std::string& error);
// The same into memory: the bytes of the file.
bool project_save_bytes(std::vector<uint8_t>& out);
// Reading a project is two steps, so that a file is parsed once and the document changes
// only once the file is known to hold a project. project_read turns the file into a node
// tree; false, with the reason, for a file that cannot be read, is no node tree or whose
// tree holds no project ("Corvane Project" / "Operator Pages"). project_apply puts the
// tree's pages in place of the document's (or after them, to merge), relinks, and reports
// what it could not keep.
bool project_read(const std::string& path, NodeTree& tree, std::string& error);
LoadReport project_apply(NodeTree& tree, bool merge);

// Loads (or merges) a project. A file that cannot be read, or is not a node tree, loads
// as an empty tree: without merge the document is then empty. Returns whether the file
// was read as a node tree; `report` says why not (its error), and what was dropped.
bool project_load(const std::string& path, bool merge, LoadReport& report);
// The same for a file already in memory.
bool project_load_bytes(const uint8_t* bytes, size_t size, bool merge, LoadReport& report);

// Brings the document to a state saved before (by project_save_bytes), changing only what
// differs: pages whose saved form is equal stay as they are, with their operators and
// results, wherever they now stand; the pages in between are read again in place, and the
// pages missing or too many are inserted or removed there. False, and nothing changed,
// when the bytes are not a node tree.
struct RestoreReport {
    std::vector<std::string> changed, added, removed;  // page names
    bool companion_changed = false;  // what the history keeps beside the file (undo_history.h)
};
bool project_restore_bytes(const uint8_t* bytes, size_t size, RestoreReport* report = nullptr);

// The page editor's clipboard (a tree in memory, root "buffer" [0]).
void clipboard_copy(OperatorPage& page);
void clipboard_paste(OperatorPage& page);
