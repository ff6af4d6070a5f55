// Whether a standard stream is a terminal (a bar may then be drawn on it).
// One file per system: terminal_posix.cpp, terminal_windows.cpp. Thread-safe.
#pragma once

namespace marksend {

bool StandardErrorIsTerminal();

}  // namespace marksend
