/*
 * Writes by length, so the view needs no terminating null character.
 */
#include "common/console.hpp"

#include <cstdio>

namespace tort {

void PrintLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace tort
