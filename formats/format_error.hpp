// The failure of a reader or writer of outside image files: a message for the user that
// names the file and the fault. The tool prints it; the program's loader turns it into a
// refusal.
#pragma once

#include <stdexcept>

namespace tort::formats {

class FormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A sample the target element type cannot hold exactly; the message names the first
// such voxel. Apart so that a caller offering clamping can say so.
class ValueDoesNotFit : public FormatError {
  public:
    using FormatError::FormatError;
};

}  // namespace tort::formats
