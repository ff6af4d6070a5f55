// The local calendar time of a moment, through the system's reentrant call.
// One file per system: posix/local_time.cpp, windows/local_time.cpp.
// Thread-safe.
#pragma once

#include <ctime>

namespace marksend {

std::tm LocalTime(std::time_t moment);

}  // namespace marksend
