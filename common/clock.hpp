// The millisecond clock of a run: the report's timings and the per-point seconds.
#pragma once

#include <chrono>

namespace tort {

// Milliseconds since the clock was made; the run makes one at its start.
class MsClock {
  public:
    MsClock() : start_(std::chrono::steady_clock::now()) {}
    int ElapsedMs() const {
        const auto d = std::chrono::steady_clock::now() - start_;
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    }

  private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace tort
