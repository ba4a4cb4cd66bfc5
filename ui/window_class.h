// Registering the program's own window classes.
#pragma once

#include <windows.h>

namespace autoreg {

// Registers the class `wanted` describes (its name, procedure, style, icon and cursor) for this
// program, once: a class already registered, by an earlier window of the same kind or by a
// test that makes several, is left as it is. Raises where Windows refuses it.
void RegisterWindowClassOnce(WNDCLASSEXW wanted);

}  // namespace autoreg
