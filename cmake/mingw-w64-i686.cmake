# Cross build for 32-bit x86 Windows with Debian's mingw-w64: the program we ship. One 32-bit
# file runs on 32-bit Windows 7 and later and, through WOW64, on 64-bit Windows, beside the
# 32-bit invoicing system. The -posix compilers, as for the x64 build, so both builds use one
# thread model and one runtime.
#
# No emulator: a 32-bit PE needs the i386 half of Wine, which this project's build machines
# cannot run (their kernels do not execute i386 Linux binaries). The tests run the x64 build
# under Wine and check this one statically (packaging/check_exe.py).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
