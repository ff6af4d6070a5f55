// The resident memory of this process, from /proc/self/status (Linux), the
// processor time it has used, and wall-clock seconds.
// Thread-safe.
#pragma once

#include <chrono>

namespace marksend::bench {

// Resident set size now, in KiB; 0 where the system does not tell.
long ResidentKib();
// The highest resident set size of the process so far, in KiB; 0 where unknown.
long PeakResidentKib();
// Processor seconds (user and system, all threads) the process has used so far.
double ProcessorSeconds();
// Wall-clock seconds since start.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace marksend::bench
