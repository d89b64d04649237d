// A one-line progress bar on stderr, shown only when stderr is a terminal and there is more than one image.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace qorvax_tool {

class ProgressBar {
public:
    explicit ProgressBar(std::size_t total);
    ~ProgressBar();
    void advance();
    // Writes text to stdout or stderr without tearing the bar (both may be the same terminal).
    void write(std::FILE* stream, const std::string& text);

private:
    void draw() const;
    void clear() const;

    std::size_t total_;
    std::size_t done_ = 0;
    bool shown_;
};

} // namespace qorvax_tool
