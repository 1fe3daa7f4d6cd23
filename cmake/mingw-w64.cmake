# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread model, for
# std::thread), against the libraries scripts/windows builds into TORTUOSITY_WINDOWS_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TORTUOSITY_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TORTUOSITY_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORTUOSITY_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TORTUOSITY_MINGW}-windres)

# The dependency prefix: a cache entry once configured, the environment the first time
# (try_compile projects see only the environment).
if(NOT TORTUOSITY_WINDOWS_DEPS AND DEFINED ENV{TORTUOSITY_WINDOWS_DEPS})
  set(TORTUOSITY_WINDOWS_DEPS "$ENV{TORTUOSITY_WINDOWS_DEPS}")
endif()
set(TORTUOSITY_WINDOWS_DEPS "${TORTUOSITY_WINDOWS_DEPS}" CACHE PATH "Prefix of the Windows libraries")
set(ENV{TORTUOSITY_WINDOWS_DEPS} "${TORTUOSITY_WINDOWS_DEPS}")

# Libraries come from the prefix alone: MinGW's own packages of them (libz-mingw-w64-dev's
# import library of zlib1.dll, say) are never taken, or a program would need DLLs that a
# Windows machine does not have. The compiler finds its own runtime without a search.
set(CMAKE_FIND_ROOT_PATH ${TORTUOSITY_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# One file a program: the C and C++ runtimes and the thread library linked in, so that
# a host needs nothing beside the executable but the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
