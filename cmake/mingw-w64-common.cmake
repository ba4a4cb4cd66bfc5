# What both mingw-w64 toolchain files share; they set AUTOREG_MINGW_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR first. The -posix compilers are needed: GoogleTest wants std::mutex,
# which the win32 thread model lacks, and both builds use one thread model and one runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${AUTOREG_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AUTOREG_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${AUTOREG_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${AUTOREG_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
