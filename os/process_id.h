// This process's id, for names that must differ between processes. One file
// per system: posix/process_id.cpp, windows/process_id.cpp. Thread-safe.
#pragma once

namespace marksend {

long ProcessId();

}  // namespace marksend
