// A one-line progress bar on stderr, shown only when stderr is a terminal and there is more than one image.
#pragma once

#include <cstddef>
#include <string>

namespace qorvax_tool {

class ProgressBar {
public:
    explicit ProgressBar(std::size_t total);
    ~ProgressBar();
    void advance();
    // Writes a message line to stderr without tearing the bar.
    void message(const std::string& line);

private:
    void draw() const;
    void clear() const;

    std::size_t total_;
    std::size_t done_ = 0;
    bool shown_;
};

} // namespace qorvax_tool
