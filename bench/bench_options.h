// The benchmark's command line. Thread-safe (pure).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace marksend::bench {

struct BenchOptions {
  std::vector<int> sizes{300, 3000, 10000};  // students per sample school
  std::uint64_t seed = 1;
  int year = 2567;
  int runs = 3;                             // each figure is the median of this many runs
  int windowSize = 3000;                    // the school the window is measured on (if in sizes)
  std::vector<int> siteSizes{3000, 10000};  // the schools the site is measured on (if in sizes)
  int uploadSize = 10000;                   // the school whose upload is measured (if in sizes)
  bool siteOnly = false;                    // only the site and the upload (each school exported once)
  int requests = 20;                        // POSTs timed for the site
  std::filesystem::path cacheDir;           // absolute; by default bench-cache beside the bin folder
  std::optional<std::filesystem::path> json;
  std::string server;                           // "postgresql": the export over ODBC from a server instead
  std::vector<int> delaysMicroseconds{0, 300};  // with --server, each way; 0: straight to the server
  bool stops = true;                            // with --server, the stops and the heavy school too
};

inline constexpr const char* kBenchUsage =
    "usage: marksend-bench [--sizes 300,3000,10000] [--json FILE] [--runs 3] [--seed 1] [--year 2567]\n"
    "                      [--window-size 3000] [--site-sizes 3000,10000] [--requests 20] [--cache DIR]\n"
    "                      [--upload-size 10000] [--only site]\n"
    "       marksend-bench --server postgresql [--sizes 3000] [--runs 1] [--delay-us 0,300] [--stops yes]\n"
    "                      [--cache DIR]\n"
    "  A size of 0 for --window-size, --site-sizes or --upload-size leaves that measurement out.\n"
    "  --server measures the export over ODBC from a throwaway PostgreSQL cluster against psql -f,\n"
    "  straight (a delay of 0) and through a proxy that delays each chunk by each --delay-us each way;\n"
    "  from a delay of 1000 on, psql -f and one by one are left out (each takes an hour). Then,\n"
    "  but with --stops no, marksend-export is stopped (Ctrl-C) at four points of a run at each\n"
    "  delay, and a heavy school (thirty students with 200 terms more) is exported from its file\n"
    "  and from the server.\n";

// Parses the arguments after the program name; throws Error naming a bad one.
BenchOptions ParseBenchOptions(const std::vector<std::string>& args);

}  // namespace marksend::bench
