// The site on results day, for one exported school: the grade viewer (which
// reads through the look-up index) beside the full-scan page it replaced and
// beside its own fallback scan (the index set aside), by the median time of a
// look-up on `php -S` and one look-up's peak memory; and look-ups per second
// with concurrent clients on Apache with mod_php, with the guess count on the
// server and in a Redis of its own.
// Thread rule: one thread.
#pragma once

#include <filesystem>

#include "bench/apache_load.h"

namespace marksend::bench {

struct SiteFigures {
  int size = 0;
  int requests = 0;             // timed per page
  double pageSeconds = 0;       // median
  double referenceSeconds = 0;  // median
  double fallbackSeconds = 0;   // median, the grade viewer without its index
  long pageKib = 0;             // peak resident, less an idle php's
  long referenceKib = 0;
  long fallbackKib = 0;
  long idleKib = 0;
  LoadResult apache;
  LoadResult apacheRedis;  // the guess count in Redis
};

// Puts the full-scan page beside the grade viewer as reference.php for the
// time of the measurement.
SiteFigures MeasureSite(int size, const std::filesystem::path& folder, const std::filesystem::path& router,
                        int requests);

}  // namespace marksend::bench
