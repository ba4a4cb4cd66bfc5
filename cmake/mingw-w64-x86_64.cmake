# Cross build for 64-bit Windows with Debian's mingw-w64: the build the Windows-side and
# end-to-end tests run under Wine.
set(AUTOREG_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# Test executables run under Wine; the wrapper sets up the prefix and locale.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
