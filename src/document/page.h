// Operator pages and the document: at most 128 pages, each holding operators on an
// 80 x 80 grid; name lookup; page operations.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/node_tree.h"
#include "document/operator.h"
#include "document/undo_history.h"

constexpr int kMaxPages = 128;

// The abstract container the page editor works on.
class OperatorContainer {
public:
    virtual ~OperatorContainer() = default;
    virtual void remove_operator(Operator* op) = 0;
    virtual void copy_selection() = 0;
    virtual void paste() = 0;
    virtual void relink() {}
};

class OperatorPage : public OperatorContainer {
public:
    OperatorPage();
    ~OperatorPage() override;

    // Removes op from the list, has the editor forget it (document_hooks) and destroys it.
    void remove_operator(Operator* op) override;
    void copy_selection() override;
    // Pastes the clipboard at the cursor.
    void paste() override;
    void relink() override;

    // Appends an operator the page then owns.
    Operator* add(std::unique_ptr<Operator> op);
    void set_name(const char* text);  // keeps at most 31 characters

    std::vector<std::unique_ptr<Operator>> operators;
    int32_t cursor_x = 0, cursor_y = 0;  // where paste puts the clipboard's top left
    char name[kNameSize] = "unnamed";
};

// What the document tells the editor, which sits above it (install_editor, editor/
// editor_state.h): a removed operator or page must be forgotten before it is destroyed.
struct DocumentHooks {
    void (*forget_operator)(Operator* op) = nullptr;
    void (*forget_page)(OperatorPage* page) = nullptr;
};
DocumentHooks& document_hooks();

struct DocumentState {
    std::vector<std::unique_ptr<OperatorPage>> pages;
    NodeTree clipboard;  // the page editor's copy buffer
    UndoHistory history;  // the document's changes, as project file bytes
    // Drops every page (the editor forgets them), the clipboard and the history.
    void reset();
};
DocumentState& document();

// Appends a new page ("unnamed"), or null when the document holds 128 pages.
OperatorPage* add_page();
// Removes every operator of the page (as remove_operator does) and destroys the page.
void remove_page(OperatorPage* page);

// A name as lookups compare it: a leading '.' is ignored.
const char* name_without_dot(const char* name);
// The last operator on the page (not a Load, named) whose name matches text, and the
// number of matches. A leading '.' is ignored on both sides.
Operator* find_on_page(const OperatorPage* page, const char* text, int* count);
// A ':' name is searched on every page (the last page with a match wins); any other only
// on the given page, and only a unique match counts.
Operator* find_operator(const char* text, const OperatorPage* page);
// A ':' name borne by more than one operator (Loads excepted): how many bear it and the
// one find_operator answers with, which every Load and the export use.
struct NameClash {
    std::string name;
    int count = 0;
    const Operator* used = nullptr;
    size_t used_page = 0;
};
std::vector<NameClash> global_name_clashes();
// "2 operators are named ':root'; the one on page 1 "intro" at 0,7 is used" (pages
// counted from 0, as corvane-cli lists them).
std::string name_clash_text(const NameClash& clash);
// Compiles every text row that has a compiler again.
void recompile_all();
