// Exhausted memory in a run, with what could not be allocated; the driver turns it
// into one ERROR line and a failed exit; other front doors into their own error.
#pragma once

#include <stdexcept>
#include <string>

namespace tort {

class OutOfMemory : public std::runtime_error {
  public:
    explicit OutOfMemory(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace tort
