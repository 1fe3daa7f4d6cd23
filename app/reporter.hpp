// Where a run's lines go: the console, the report file, or both, with numbers written
// in the user's locale.
#pragma once

#include <string>
#include <string_view>

#include "common/console.hpp"
#include "common/report_file.hpp"
#include "common/text.hpp"

namespace tort {

class Reporter {
  public:
    explicit Reporter(NumberStyle style) : style_(std::move(style)) {}

    bool OpenReport(const std::string& path) { return report_.Open(path); }
    void CloseReport() { report_.Close(); }

    template <class... A>
    std::string Text(std::string_view pattern, const A&... args) const {
        return Format(style_, pattern, args...);
    }
    template <class... A>
    void Console(std::string_view pattern, const A&... args) const {
        PrintLine(Text(pattern, args...));
    }
    template <class... A>
    void Report(std::string_view pattern, const A&... args) {
        report_.Line(Text(pattern, args...));
    }
    // Console first, then the report.
    template <class... A>
    void Both(std::string_view pattern, const A&... args) {
        const std::string line = Text(pattern, args...);
        PrintLine(line);
        report_.Line(line);
    }

  private:
    NumberStyle style_;
    ReportFile report_;
};

}  // namespace tort
