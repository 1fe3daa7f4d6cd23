// A host that holds a file open while the program runs, for the Windows tests: the file
// is opened for reading and shared for reading and writing but not for deletion, as most
// programs open a file they display, so that it cannot be renamed over.
//
//   hold_file FILE                       holds FILE until a line arrives on standard input
//   hold_file FILE --until-temporary     lets go as soon as a temporary file of the
//                                        program's appears beside FILE (FILE.tmp*)
//
// Prints "held" once the file is held, "released" when it lets go.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: hold_file FILE [--until-temporary]\n", stderr);
        return 2;
    }
    const std::wstring file = argv[1];
    const bool untilTemporary = argc > 2 && std::wstring(argv[2]) == L"--until-temporary";
    const HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file: cannot open the file (error %lu)\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    if (untilTemporary) {
        // Polled, with a bound: the program writes its temporary file within seconds.
        const std::wstring pattern = file + L".tmp*";
        bool seen = false;
        for (int i = 0; i < 6000 && !seen; ++i) {
            WIN32_FIND_DATAW found;
            const HANDLE h = FindFirstFileW(pattern.c_str(), &found);
            seen = h != INVALID_HANDLE_VALUE;
            if (seen)
                FindClose(h);
            else
                Sleep(10);
        }
        if (!seen) {
            std::fputs("hold_file: no temporary file appeared\n", stderr);
            CloseHandle(held);
            return 1;
        }
    } else {
        char line[16];
        (void)std::fgets(line, sizeof line, stdin);
    }
    CloseHandle(held);
    std::puts("released");
    std::fflush(stdout);
    return 0;
}
