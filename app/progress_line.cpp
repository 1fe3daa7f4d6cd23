/*
 * Keeps a single line on stderr that tells how many points are done and estimates the time left.
 * It stays silent unless enabled and stderr is a console. Update composes the text and draws it;
 * Clear takes it off the screen but keeps the text, so Redraw can bring it back after other
 * output.
 */
#include "app/progress_line.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/console.hpp"

namespace tort {

namespace {

// Whole units are cut off, not rounded: 125.9 s reads "2 min 05 s" and 3725 s reads "1 h 02 min".
std::string Duration(double seconds) {
    char text[32];
    if (seconds < 60.0)
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    else if (seconds < 3600.0)
        std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(seconds / 60),
                      static_cast<int>(seconds) % 60);
    else
        std::snprintf(text, sizeof text, "%d h %02d min", static_cast<int>(seconds / 3600),
                      static_cast<int>(seconds / 60) % 60);
    return text;
}

}  // namespace

ProgressLine::ProgressLine(bool enabled)
    : shown_(enabled && platform::IsConsole(stderr)),
      erases_(shown_ && platform::ConsoleErasesLine(stderr)),
      start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() {
    Clear();
}

void ProgressLine::Update(std::int32_t done, std::int32_t total) {
    if (!shown_ || total <= 0) return;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string line = "point " + std::to_string(done) + "/" + std::to_string(total);
    if (done > 0) {
        // The mean runs from construction: 10 of 30 points after 50 s give 5.0 s per point and
        // about 1 min 40 s left. With no point done there is no mean, and the estimate is left
        // out.
        const double perPoint = elapsed / done;
        line += ", " + Duration(perPoint) + " per point, about " +
                Duration(perPoint * (total - done)) + " left";
    }
    text_ = std::move(line);
    Draw();
}

void ProgressLine::Draw() {
    // \r and erase-to-end-of-line: the line is redrawn in place, whatever its length was.
    // A console without the erase sequence gets blanks over the longer line drawn before.
    if (erases_) {
        std::fprintf(stderr, "\r%s\x1b[K", text_.c_str());
    } else {
        // The comparison comes first because the sizes are unsigned and a negative difference
        // would wrap. After a line of 46 characters, one of 40 gets 6 blanks.
        const std::size_t blanks = width_ > text_.size() ? width_ - text_.size() : 0;
        std::fprintf(stderr, "\r%s%s", text_.c_str(), std::string(blanks, ' ').c_str());
        // The width never shrinks, so Clear can blank the longest line drawn so far.
        width_ = std::max(width_, text_.size());
    }
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::Redraw() {
    if (shown_ && !text_.empty()) Draw();
}

void ProgressLine::Clear() {
    // Makes repeated calls harmless, such as the destructor's after an explicit one.
    if (!drawn_) return;
    if (erases_)
        std::fprintf(stderr, "\r\x1b[K");
    else
        std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace tort
