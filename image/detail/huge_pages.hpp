// A hint to the operating system that a large buffer about to be written for the first
// time should be backed by huge pages: far fewer page faults on first touch.
#pragma once

#include <cstddef>

namespace tort {

// Applies to the whole pages inside [data, data + bytes); does nothing where the
// system offers no such hint or the buffer is small. Never changes the contents.
void AdviseHugePages(void* data, std::size_t bytes);

}  // namespace tort
