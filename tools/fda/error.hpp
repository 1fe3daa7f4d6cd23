// The one kind of failure of the tool's readers, writers and commands: a message for
// the user. main reports it once and ends with a non-zero exit code.
#pragma once

#include <stdexcept>

namespace tort::fdatool {

class ToolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tort::fdatool
