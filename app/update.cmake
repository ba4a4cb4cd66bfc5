# The update command's portable rules (file name, texts, checks), built everywhere so that
# native unit tests cover them; the window-bound command itself is in the executable.
add_library(autoreg_update STATIC ${CMAKE_CURRENT_LIST_DIR}/RegistrationFile.cpp)
target_link_libraries(autoreg_update PUBLIC autoreg_core)
