# Cross build for 32-bit x86 Windows with Debian's mingw-w64: the program we ship. One 32-bit
# file runs on 32-bit Windows 7 and later and, through WOW64, on 64-bit Windows, beside the
# 32-bit invoicing system.
#
# No emulator here: a 32-bit PE needs the i386 half of Wine, which only some of our machines
# can run (their kernel must execute i386 Linux binaries; scripts/i386.sh tells). There
# scripts/test.sh runs the end-to-end tests against this build; everywhere the tests run the
# x64 build under Wine and check this one statically (packaging/check_exe.py).
set(AUTOREG_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
