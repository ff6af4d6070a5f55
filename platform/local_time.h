// The local calendar time of a moment, through the system's reentrant call.
// One file per system: local_time_posix.cpp, local_time_windows.cpp.
// Thread-safe.
#pragma once

#include <ctime>

namespace marksend {

std::tm LocalTime(std::time_t moment);

}  // namespace marksend
