// Where a run's lines go: the console, the report file, or both, with numbers written
// in the user's locale.
#pragma once

#include <string>
#include <string_view>

#include "app/progress_line.hpp"
#include "common/console.hpp"
#include "common/report_file.hpp"
#include "common/text.hpp"

namespace tort {

class Reporter {
  public:
    // quiet: only the console lines of errors and warnings are printed.
    explicit Reporter(NumberStyle style, bool quiet = false)
        : style_(std::move(style)), quiet_(quiet) {}

    ~Reporter() { CloseReport(); }
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    bool OpenReport(const std::string& path) { return report_.Open(path); }
    // A progress line kept below the console lines while it is attached.
    void Attach(ProgressLine* progress) { progress_ = progress; }
    void CloseReport();
    // A signal that ends the run at once leaves this line (the signal's number between
    // before and after) at the end of the report.
    void SetReportsLastWords(std::string_view before, std::string_view after);

    template <class... A>
    std::string Text(std::string_view pattern, const A&... args) const {
        return Format(style_, pattern, args...);
    }
    template <class... A>
    void Console(std::string_view pattern, const A&... args) const {
        Print(Text(pattern, args...));
    }
    template <class... A>
    void Report(std::string_view pattern, const A&... args) {
        report_.Line(Text(pattern, args...));
    }
    // Console first, then the report.
    template <class... A>
    void Both(std::string_view pattern, const A&... args) {
        const std::string line = Text(pattern, args...);
        Print(line);
        report_.Line(line);
    }

    // A console line of the run's result: printed even when quiet.
    template <class... A>
    void Result(std::string_view pattern, const A&... args) const {
        Print(Text(pattern, args...), true);
    }

  private:
    void Print(const std::string& line, bool always = false) const {
        if (quiet_ && !always && !line.starts_with("ERROR") && !line.starts_with("WARNING")) return;
        if (progress_) progress_->Clear();
        PrintLine(line);
        if (progress_) progress_->Redraw();
    }

    NumberStyle style_;
    bool quiet_ = false;
    ProgressLine* progress_ = nullptr;
    ReportFile report_;
};

}  // namespace tort
