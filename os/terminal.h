// Whether a standard stream is a terminal (a bar may then be drawn on it).
// One file per system: posix/terminal.cpp, windows/terminal.cpp. Thread-safe.
#pragma once

namespace marksend {

bool StandardErrorIsTerminal();

}  // namespace marksend
