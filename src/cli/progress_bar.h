// A progress bar for long commands: drawn on stderr and redrawn in place when stderr is
// a terminal, and nothing at all when it is not (a pipe or a file keeps clean output).
#pragma once
#include <cstdio>

namespace cli {

class ProgressBar {
public:
    // label: a word or two shown before the bar ("rendering").
    explicit ProgressBar(const char* label, std::FILE* stream = stderr);
    // Ends the line when the bar was drawn and not finished.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Shows fraction (0..1, clamped) done; redraws only when the bar or the percentage changes.
    void update(double fraction);
    // Shows 100% and ends the line.
    void finish();
    bool shown() const { return shown_; }

private:
    const char* label_;
    std::FILE* stream_;
    bool shown_;
    int last_percent_ = -1;
    bool open_ = false;  // a bar is on the current line
};

}  // namespace cli
