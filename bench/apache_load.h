// Look-ups per second against real Apache with mod_php: serves an export
// folder on a free loopback port and lets `clients` threads post look-ups of
// one student, each waiting for its answer before the next, until `requests`
// are done or the time is up; with a Redis URL the page keeps its guess
// count there (SetEnv MARKSEND_REDIS). Thread rule: call from one thread.
#pragma once

#include <filesystem>
#include <string>

namespace marksend::bench {

struct LoadResult {
  int clients = 0;
  int requests = 0;  // answered or failed
  int failures = 0;  // not 200, or without the student
  double seconds = 0;
  double PerSecond() const { return seconds > 0 ? requests / seconds : 0; }
};

// Throws Error when Apache or mod_php is missing or the server does not come up.
LoadResult MeasureApacheLoad(const std::filesystem::path& folder, const std::string& code,
                             const std::string& birth, int clients, int requests, double maxSeconds,
                             const std::string& redisUrl = "");

}  // namespace marksend::bench
