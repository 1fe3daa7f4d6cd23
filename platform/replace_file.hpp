// Moving a finished file onto its final name.
#pragma once

#include <string_view>

namespace tort::platform {

// Moves from onto to, replacing a file there; from is gone either way. Linux: one
// rename. Windows: a file another process holds open cannot be renamed over, so the
// move is tried again for about two seconds while the file is held (a host reading the
// preview lets go of it within that time); false if it is still held then.
bool MoveReplacing(std::string_view from, std::string_view to);

// Moves from onto to only when nothing is at to (a file that appears meanwhile is kept
// too); from is gone either way.
bool MoveNoReplace(std::string_view from, std::string_view to);

}  // namespace tort::platform
