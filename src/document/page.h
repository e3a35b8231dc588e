// Operator pages and the document: at most 128 pages, each holding operators on an
// 80 x 80 grid; name lookup; page operations.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "document/node_tree.h"
#include "document/operator.h"

constexpr int kMaxPages = 128;

// The abstract container the page editor works on.
class OperatorContainer {
public:
    virtual ~OperatorContainer() = default;
    virtual void remove_operator(Operator* op) = 0;
    virtual void copy_selection() = 0;
    virtual void paste() = 0;
    virtual void open_add_menu(int mode) { (void)mode; }
    virtual void relink() {}
    virtual void select_operator(Operator* op, int kind) { (void)op; (void)kind; }
};

class OperatorPage : public OperatorContainer {
public:
    OperatorPage();
    ~OperatorPage() override;

    // Removes op from the list, clears the global references to it and destroys it.
    void remove_operator(Operator* op) override;
    void copy_selection() override;
    void paste() override;
    // A mode >= 0 replaces add_menu_mode; -1 keeps it.
    void open_add_menu(int mode) override;
    void relink() override;
    // kind 1: show op in the parameter panel; kind 2: play op in the preview.
    void select_operator(Operator* op, int kind) override;

    // Appends an operator the page then owns.
    Operator* add(std::unique_ptr<Operator> op);
    void set_name(const char* text);  // keeps at most 31 characters

    std::vector<std::unique_ptr<Operator>> operators;
    int32_t drag_mode = 0;
    int32_t selection[4] = {};
    int32_t drag[3] = {};
    int32_t cursor_x = 0, cursor_y = 0;
    char name[kNameSize] = "unnamed";
    int32_t add_menu_mode = 1;
};

// Links from the document to the panels, installed by the user interface. A removed
// operator is forgotten by every panel; a panel is detached from an operator whose
// parameter panel is replaced.
struct DocumentHooks {
    void (*forget_operator)(Operator* op) = nullptr;
    void (*detach_panels)(Operator* op) = nullptr;
    void (*open_params_panel)(Operator* op) = nullptr;
    void (*open_add_menu)(OperatorPage* page) = nullptr;
};
DocumentHooks& document_hooks();

struct DocumentState {
    std::vector<std::unique_ptr<OperatorPage>> pages;
    Operator* preview_operator = nullptr;  // played by the preview
    Operator* params_operator = nullptr;   // shown in the parameter panel
    NodeTree clipboard;                    // the page editor's copy buffer
    void reset();
};
DocumentState& document();

// Appends a new page ("unnamed"), or null when the document holds 128 pages.
OperatorPage* add_page();
// Removes every operator of the page (as remove_operator does) and destroys the page.
void remove_page(OperatorPage* page);

// The last operator on the page (not a Load, named) whose name matches text, and the
// number of matches. A leading '.' is ignored on both sides.
Operator* find_on_page(const OperatorPage* page, const char* text, int* count);
// A ':' name is searched on every page (the last page with a match wins); any other only
// on the given page, and only a unique match counts.
Operator* find_operator(const char* text, const OperatorPage* page);
// Compiles every text row that has a compiler again.
void recompile_all();
