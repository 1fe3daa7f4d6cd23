// A progress line on a terminal: points done, time per point and an estimate of the
// time left, redrawn in place on standard error. Never written to a pipe or a file,
// where it would only be noise for the program reading it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tort {

class ProgressLine {
  public:
    // Draws only when enabled and standard error is a terminal.
    explicit ProgressLine(bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Update(std::int32_t done, std::int32_t total);
    // Clears the line, so the console's next line starts on a clean row.
    void Clear();
    // Draws the last line again, below a console line just printed.
    void Redraw();

  private:
    void Draw();

    bool shown_;
    bool erases_;            // the console takes the erase-to-end-of-line sequence
    std::size_t width_ = 0;  // without it, the longest line drawn
    bool drawn_ = false;
    std::string text_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace tort
