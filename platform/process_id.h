// This process's id, for names that must differ between processes. One file
// per system: process_id_posix.cpp, process_id_windows.cpp. Thread-safe.
#pragma once

namespace marksend {

long ProcessId();

}  // namespace marksend
