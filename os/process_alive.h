// Whether a process of this machine still runs, and this machine's name: for
// telling a lock that a killed process left from one whose holder works on.
// One file per system: posix/process_alive.cpp, windows/process_alive.cpp.
// Thread-safe.
#pragma once

#include <string>

namespace marksend {

// False only when no process of that number runs (one of another user counts).
bool ProcessRunning(long pid);

// The machine's network name; empty when the system gives none.
std::string MachineName();

}  // namespace marksend
