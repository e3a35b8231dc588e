// The undo history of the document, kept as the project file's bytes. Each step holds only
// the run of bytes that differs between the file before and after it (what lies between
// the longest common start and end), so a parameter edit costs a few bytes and a removed
// page the page's bytes, and nothing here knows what an operator holds: whatever the
// project file saves, undo restores. Once the steps outgrow the byte budget the oldest go.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

constexpr size_t kUndoBudgetBytes = size_t{64} << 20;

class UndoHistory {
public:
    explicit UndoHistory(size_t budget_bytes = kUndoBudgetBytes) : budget_(budget_bytes) {}

    // Starts again from this state, with nothing to undo or redo.
    void reset(std::vector<uint8_t> state);
    // The state after a change: a new step (the steps that could be redone are dropped).
    // False, and nothing recorded, when the state equals the current one.
    bool record(const std::vector<uint8_t>& state, std::string label);
    // Moves the current state one step back or forward; false when there is none. `label`
    // gets the step's label.
    bool undo(std::string* label = nullptr);
    bool redo(std::string* label = nullptr);

    const std::vector<uint8_t>& current() const { return current_; }
    size_t undo_count() const { return applied_; }
    size_t redo_count() const { return steps_.size() - applied_; }
    // What the steps hold, in bytes (their changed runs and labels).
    size_t step_bytes() const { return step_bytes_; }

private:
    struct Step {
        size_t at = 0;               // where the changed run starts
        std::vector<uint8_t> before;  // the run before the step
        std::vector<uint8_t> after;   // and after it
        std::string label;
        size_t bytes() const { return before.size() + after.size() + label.size() + sizeof(Step); }
    };
    void drop_redo();
    void keep_in_budget();

    size_t budget_;
    std::vector<uint8_t> current_;
    std::deque<Step> steps_;
    size_t applied_ = 0;  // steps_[0 .. applied_) lead to current_
    size_t step_bytes_ = 0;
};

// The document's own history (document().history), holding what project_save_bytes
// writes and, when a companion is installed, what it keeps beside the project file (the
// editor's song): each state is the project bytes, the companion's bytes and their
// length as 4 bytes, little-endian. The editor decides when a change has ended and
// records it.
struct RestoreReport;

struct HistoryCompanion {
    void (*save)(std::vector<uint8_t>& bytes) = nullptr;        // appends its state
    void (*restore)(const uint8_t* bytes, size_t size) = nullptr;  // takes it back
};
HistoryCompanion& history_companion();
// The project file's part of a history state.
std::vector<uint8_t> history_project_bytes(const std::vector<uint8_t>& state);

// The document as it stands becomes the state nothing can be undone past.
void history_restart();
// Records the document as a step when it differs from the history's current state.
bool history_record(std::string label);
// Brings the document one step back or forward (project_restore_bytes); false when there
// is no such step. `report` says which pages changed.
bool history_undo(std::string* label, RestoreReport* report = nullptr);
bool history_redo(std::string* label, RestoreReport* report = nullptr);
