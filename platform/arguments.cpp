/*
 * Builds an argv whose pointers lead into strings the object owns, so it must outlive their use.
 */
#include "platform/arguments.hpp"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/utf8_path.hpp"
#endif

namespace tort::platform {

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
    int n = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n)) {
        for (int i = 0; i < n; ++i)
            words_.push_back(Narrow(wide[i]));
        LocalFree(wide);
    } else {
        words_.assign(argv, argv + argc);
    }
#else
    words_.assign(argv, argv + argc);
#endif
    // Only once words_ is complete: growth moves the strings, and with them the text of short
    // ones.
    for (std::string& w : words_)
        pointers_.push_back(w.data());
    pointers_.push_back(nullptr);
}

}  // namespace tort::platform
