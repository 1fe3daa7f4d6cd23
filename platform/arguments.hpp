// The command line as UTF-8 text, as the rest of the program takes every name.
#pragma once

#include <string>
#include <vector>

namespace tort::platform {

// Linux: argv as it is. Windows: the UTF-16 command line in UTF-8 (main's argv holds it
// in the ANSI code page, which loses every character outside it).
class Utf8Arguments {
  public:
    Utf8Arguments(int argc, char** argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int argc() const { return static_cast<int>(pointers_.size()) - 1; }
    char** argv() { return pointers_.data(); }

  private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;  // into words_, then a null pointer
};

}  // namespace tort::platform
