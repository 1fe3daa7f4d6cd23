// The one kind of failure of the tool's readers, writers and commands: a message for
// the user. main reports it once and ends with a non-zero exit code. The readers of the
// formats library throw the same type.
#pragma once

#include "formats/format_error.hpp"

namespace tort::fdatool {

using ToolError = formats::FormatError;

}  // namespace tort::fdatool
