// COM on the main thread for as long as the kp module lives. Nothing of ours is a COM object,
// but the help link goes through ShellExecute, whose handlers may be COM objects and want COM
// initialised on the calling thread. Only Windows has COM; elsewhere there is nothing to do.
#pragma once

namespace autoreg {

#ifdef _WIN32
// Initialises COM (single-threaded apartment) once; a second start while it is on does nothing.
void StartComOnThisThread();
// Uninitialises what StartComOnThisThread initialised, if anything.
void StopComOnThisThread();
#else
inline void StartComOnThisThread() {}
inline void StopComOnThisThread() {}
#endif

}  // namespace autoreg
