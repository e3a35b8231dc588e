#include "document/undo_history.h"

#include <algorithm>
#include <cstring>

#include "document/page.h"
#include "document/project_file.h"

namespace {

// Replaces `length` bytes at `at` with `run`.
void splice(std::vector<uint8_t>& bytes, size_t at, size_t length, const std::vector<uint8_t>& run) {
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    const size_t common = std::min(length, run.size());
    std::copy_n(run.begin(), common, first);
    if (run.size() > length)
        bytes.insert(first + static_cast<std::ptrdiff_t>(common), run.begin() + static_cast<std::ptrdiff_t>(common),
                     run.end());
    else
        bytes.erase(first + static_cast<std::ptrdiff_t>(common), first + static_cast<std::ptrdiff_t>(length));
}

// The length of the common start of a and b (n bytes each), and of their common end;
// whole blocks are compared with memcmp, which is many times faster than byte loops on the
// megabytes of a large project.
constexpr size_t kBlock = 256;

size_t common_start(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    while (n - i >= kBlock && std::memcmp(a + i, b + i, kBlock) == 0) i += kBlock;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

size_t common_end(const uint8_t* a_end, const uint8_t* b_end, size_t n) {
    size_t i = 0;
    while (n - i >= kBlock && std::memcmp(a_end - i - kBlock, b_end - i - kBlock, kBlock) == 0) i += kBlock;
    while (i < n && a_end[-1 - static_cast<std::ptrdiff_t>(i)] == b_end[-1 - static_cast<std::ptrdiff_t>(i)]) ++i;
    return i;
}

}  // namespace

void UndoHistory::reset(std::vector<uint8_t> state) {
    current_ = std::move(state);
    steps_.clear();
    applied_ = 0;
    step_bytes_ = 0;
}

bool UndoHistory::record(const std::vector<uint8_t>& state, std::string label) {
    const size_t shorter = std::min(current_.size(), state.size());
    const size_t head = common_start(current_.data(), state.data(), shorter);
    if (head == shorter && current_.size() == state.size()) return false;
    const size_t tail =
        common_end(current_.data() + current_.size(), state.data() + state.size(), shorter - head);
    drop_redo();
    Step step;
    step.at = head;
    step.before.assign(current_.begin() + static_cast<std::ptrdiff_t>(head),
                       current_.end() - static_cast<std::ptrdiff_t>(tail));
    step.after.assign(state.begin() + static_cast<std::ptrdiff_t>(head),
                      state.end() - static_cast<std::ptrdiff_t>(tail));
    step.label = std::move(label);
    step_bytes_ += step.bytes();
    splice(current_, step.at, step.before.size(), step.after);
    steps_.push_back(std::move(step));
    ++applied_;
    keep_in_budget();
    return true;
}

bool UndoHistory::undo(std::string* label) {
    if (applied_ == 0) return false;
    const Step& step = steps_[--applied_];
    splice(current_, step.at, step.after.size(), step.before);
    if (label) *label = step.label;
    return true;
}

bool UndoHistory::redo(std::string* label) {
    if (applied_ == steps_.size()) return false;
    const Step& step = steps_[applied_++];
    splice(current_, step.at, step.before.size(), step.after);
    if (label) *label = step.label;
    return true;
}

void UndoHistory::drop_redo() {
    while (steps_.size() > applied_) {
        step_bytes_ -= steps_.back().bytes();
        steps_.pop_back();
    }
}

// Only steps that can be undone are left when this runs (record drops the others first),
// so dropping from the front forgets the oldest change.
void UndoHistory::keep_in_budget() {
    while (!steps_.empty() && step_bytes_ > budget_) {
        step_bytes_ -= steps_.front().bytes();
        steps_.pop_front();
        --applied_;
    }
}

namespace {

constexpr size_t kCompanionLength = 4;

std::vector<uint8_t> saved_document() {
    std::vector<uint8_t> bytes;
    project_save_bytes(bytes);
    const HistoryCompanion& companion = history_companion();
    if (!companion.save) return bytes;
    const size_t project = bytes.size();
    companion.save(bytes);
    const uint32_t length = static_cast<uint32_t>(bytes.size() - project);
    for (size_t i = 0; i < kCompanionLength; ++i) bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
    return bytes;
}

// The length of the companion's part of a state, 0 when it has none.
size_t companion_size(const std::vector<uint8_t>& state) {
    if (!history_companion().save || state.size() < kCompanionLength) return 0;
    uint32_t length = 0;
    for (size_t i = 0; i < kCompanionLength; ++i) length |= uint32_t{state[state.size() - kCompanionLength + i]} << (8 * i);
    return length <= state.size() - kCompanionLength ? length : 0;
}

// The companion's part of a state: its bytes stand before the length.
std::vector<uint8_t> companion_part(const std::vector<uint8_t>& state) {
    const size_t size = companion_size(state);
    if (!size) return {};
    const auto end = state.end() - static_cast<std::ptrdiff_t>(kCompanionLength);
    return {end - static_cast<std::ptrdiff_t>(size), end};
}

// Brings the document to the history's current state, which `move` makes the one
// before or after; the report also says whether the companion's part changed.
bool move_and_restore(bool (UndoHistory::*move)(std::string*), std::string* label, RestoreReport* report) {
    UndoHistory& history = document().history;
    const std::vector<uint8_t> companion_before = companion_part(history.current());
    if (!(history.*move)(label)) return false;
    const std::vector<uint8_t>& state = history.current();
    const size_t companion = companion_size(state);
    const size_t project = state.size() - (history_companion().save ? companion + kCompanionLength : 0);
    if (history_companion().restore) history_companion().restore(state.data() + project, companion);
    if (!project_restore_bytes(state.data(), project, report)) return false;
    if (report) report->companion_changed = companion_part(state) != companion_before;
    return true;
}

}  // namespace

HistoryCompanion& history_companion() {
    static HistoryCompanion companion;
    return companion;
}

std::vector<uint8_t> history_project_bytes(const std::vector<uint8_t>& state) {
    if (!history_companion().save || state.size() < kCompanionLength) return state;
    return {state.begin(), state.end() - static_cast<std::ptrdiff_t>(companion_size(state) + kCompanionLength)};
}

void history_restart() { document().history.reset(saved_document()); }

// A history never started (or emptied with the document) starts at the document as it is.
bool history_record(std::string label) {
    UndoHistory& history = document().history;
    if (history.current().empty()) {
        history.reset(saved_document());
        return false;
    }
    return history.record(saved_document(), std::move(label));
}

bool history_undo(std::string* label, RestoreReport* report) {
    return move_and_restore(&UndoHistory::undo, label, report);
}

bool history_redo(std::string* label, RestoreReport* report) {
    return move_and_restore(&UndoHistory::redo, label, report);
}
