#include "app/reporter.hpp"

#include "platform/interrupts.hpp"

namespace tort {

void Reporter::CloseReport() {
    // The descriptor may be reused once the file is closed: no last words into it.
    platform::SetLastWords(nullptr, {}, {});
    report_.Close();
}

void Reporter::SetReportsLastWords(std::string_view before, std::string_view after) {
    platform::SetLastWords(report_.Handle(), before, after);
}

}  // namespace tort
