/*
 * Keeps one stderr line up to date by returning to its start and printing over it. Other output
 * must go through write, which wipes the bar, prints and draws it again. The counters have no
 * lock, so calls must not overlap.
 */
#include "progress_bar.h"

#include <unistd.h>


namespace qorvax_tool {

namespace {
constexpr std::size_t kBarWidth = 30;
}

ProgressBar::ProgressBar(std::size_t total) : total_(total), shown_(total > 1 && ::isatty(STDERR_FILENO) == 1) {
    if (shown_) {
        draw();
    }
}

ProgressBar::~ProgressBar() {
    if (shown_) {
        clear();
    }
}

void ProgressBar::advance() {
    ++done_;
    if (shown_) {
        draw();
    }
}

void ProgressBar::write(std::FILE* stream, const std::string& text) {
    if (shown_) {
        clear();
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    // Flushed before the bar returns, or buffered stdout text could land on top of it.
    std::fflush(stream);
    if (shown_) {
        draw();
    }
}

void ProgressBar::draw() const {
    // Multiplying first keeps the fraction: 1 of 4 gives 30 * 1 / 4 = 7 marks. done_ must not
    // exceed total_, or the padding below would wrap around.
    const std::size_t filled = total_ == 0 ? kBarWidth : kBarWidth * done_ / total_;
    std::string bar(filled, '#');
    bar.append(kBarWidth - filled, '.');
    std::fprintf(stderr, "\r[%s] %zu/%zu", bar.c_str(), done_, total_);
    std::fflush(stderr);
}

void ProgressBar::clear() const {
    // Blanks 60 columns: 33 for the bar, its brackets and the space, and 27 for the counts.
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(kBarWidth + 30), "");
    std::fflush(stderr);
}

} // namespace qorvax_tool
