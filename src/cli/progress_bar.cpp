/*
 * Draws a one-line bar only when the stream is a terminal, redrawing it in place with '\r'. finish
 * or the destructor ends that line once.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <unistd.h>

namespace cli {

namespace {

constexpr int kWidth = 40;

}  // namespace

ProgressBar::ProgressBar(const char* label, std::FILE* stream)
    : label_(label), stream_(stream), shown_(isatty(fileno(stream)) == 1) {}

ProgressBar::~ProgressBar() {
    if (open_) std::fputc('\n', stream_);
}

void ProgressBar::update(double fraction) {
    if (!shown_) return;
    // NaN fails the >= test and becomes 0.
    fraction = fraction >= 0.0 ? std::min(fraction, 1.0) : 0.0;  // not a number: 0
    const int percent = static_cast<int>(fraction * 100.0);
    // The bar has 40 cells, one per 2.5%, so it only moves when the whole percent changes.
    if (percent == last_percent_) return;  // the bar moves one step per 2.5%: never before the percentage
    last_percent_ = percent;
    // For example, 0.5 fills 20 of the 40 cells.
    const int filled = static_cast<int>(fraction * kWidth);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stream_, "\r%s [%s] %3d%%", label_, bar, percent);
    std::fflush(stream_);
    open_ = true;
}

void ProgressBar::finish() {
    update(1.0);
    if (open_) std::fputc('\n', stream_);
    // Cleared so that the destructor does not add a second newline.
    open_ = false;
}

}  // namespace cli
