# The Python that runs the test FTP server: the one CMake found, when it has pyftpdlib. The
# distribution installs pyftpdlib for its own python3, and a Python of another origin that
# comes first on PATH (pyenv, a venv) may lack it; then the distribution's is looked for.
# Sets AUTOREG_FTPSERVER_PYTHON.
if(NOT DEFINED AUTOREG_FTPSERVER_PYTHON)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pyftpdlib"
                  RESULT_VARIABLE pyftpdlib_missing OUTPUT_QUIET ERROR_QUIET)
  if(pyftpdlib_missing)
    find_program(system_python3 NAMES python3 PATHS /usr/bin /usr/local/bin NO_DEFAULT_PATH)
    if(system_python3)
      set(candidate ${system_python3})
    else()
      set(candidate ${Python3_EXECUTABLE})
    endif()
  else()
    set(candidate ${Python3_EXECUTABLE})
  endif()
  set(AUTOREG_FTPSERVER_PYTHON ${candidate} CACHE FILEPATH "Python with pyftpdlib, for the test FTP server")
  message(STATUS "Test FTP server runs with ${AUTOREG_FTPSERVER_PYTHON}")
endif()
