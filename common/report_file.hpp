// The report text file: UTF-8 without byte-order mark, every line ended by CR LF.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tort {

class ReportFile {
  public:
    ReportFile() = default;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    ReportFile(ReportFile&&) = default;
    ReportFile& operator=(ReportFile&&) = default;

    // Creates (or empties) the file; false when it cannot be created.
    bool Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    // The open file (nullptr when none), for the last words of a run a signal ends.
    std::FILE* Handle() const { return file_.get(); }

    // Writes one line and flushes it, so a run that stops keeps what it reported.
    void Line(std::string_view text);

    // Closes the file; also done by the destructor on every path.
    void Close();

  private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace tort
