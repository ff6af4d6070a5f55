// marksend-bench --server postgresql, second table: how soon marksend-export
// ends when asked to stop (Ctrl-C) while it exports from the server, and a
// heavy school (the school with thirty students of 200 terms more, five
// subjects retaken every term) beside the export from its file: time, peak
// memory, documents. Thread rule: one thread.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/postgres_cluster.h"

namespace marksend::bench {

struct StopFigures {
  std::string school;
  int delayUs = 0;
  double exportSeconds = 0;         // a run to its end
  long serverPeakKib = 0;           // of that run
  long filePeakKib = 0;             // of the export from the file; 0 where not measured
  std::vector<double> stopSeconds;  // from each Ctrl-C to the end
  bool same = true;                 // the documents are the file export's
};

// Where a server export runs: the cluster, its database, the account.
struct ServerPlace {
  test::PostgresCluster& cluster;
  std::string database;
  std::string user;
  std::string password;
};

// The plain school at each delay, then the heavy one straight. school is
// the SQLite file, its documents exported into fileSite; work a folder to
// run in.
std::vector<StopFigures> MeasureStops(const ServerPlace& place, const std::filesystem::path& school,
                                      const std::filesystem::path& fileSite,
                                      const std::filesystem::path& work, const std::string& year,
                                      const std::vector<int>& delaysMicroseconds);

void PrintStopTable(std::FILE* out, const std::vector<StopFigures>& figures);

}  // namespace marksend::bench
