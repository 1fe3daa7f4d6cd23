#include "common/report_file.hpp"

#include "platform/exclusive_file.hpp"

namespace tort {

bool ReportFile::Open(const std::string& path) {
    file_.reset();
    if (path.empty()) return false;
    // A link at the name is replaced, as every other output's is, never written through.
    file_.reset(platform::OpenReplacingLink(path));
    return file_ != nullptr;
}

void ReportFile::Line(std::string_view text) {
    if (!file_) return;
    std::fwrite(text.data(), 1, text.size(), file_.get());
    std::fwrite("\r\n", 1, 2, file_.get());
    std::fflush(file_.get());
}

void ReportFile::Close() {
    file_.reset();
}

}  // namespace tort
