#include "bench/server_bench.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "base/error.h"
#include "bench/bench_host.h"
#include "bench/child_process.h"
#include "bench/figures.h"
#include "bench/measurements.h"
#include "bench/process_memory.h"
#include "bench/report.h"
#include "bench/sample_cache.h"
#include "bench/server_stops.h"
#include "bench/statement_file.h"
#include "db/connection.h"
#include "db/odbc/odbc_provider.h"
#include "export/export_thread.h"
#include "export/site_files.h"
#include "support/delaying_proxy.h"
#include "support/postgres_cluster.h"
#include "support/postgres_school.h"
#include "support/test_support.h"

namespace marksend::bench {

namespace fs = std::filesystem;

namespace {

const std::string kUser = "marksend";
const std::string kPassword = "bench-only";
const std::string kDatabase = "school";
constexpr const char* kDriver = "PostgreSQL Unicode";

std::string Fixed(const char* pattern, double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

// The recorded statements as a psql script: each ended by ";".
void WriteFloorScript(const fs::path& statementsFile, const fs::path& script) {
  std::ofstream out(script, std::ios::binary | std::ios::trunc);
  for (const std::string& statement : ReadStatements(statementsFile)) out << statement << ";\n";
  if (!out) throw Error("Cannot write " + script.string() + ".");
}

// psql sends each statement and waits for its rows before the next, as the
// export did before it batched; nothing is printed.
double MeasurePsqlFloor(int port, const fs::path& script) {
  const auto start = std::chrono::steady_clock::now();
  const test::RunResult result = test::Run(
      "PGPASSWORD='" + kPassword + "' psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + std::to_string(port) +
          " -U " + kUser + " -d " + kDatabase + " -o /dev/null -f '" + script.string() + "'",
      script.parent_path());
  const double seconds = SecondsSince(start);
  if (result.exitCode != 0) throw Error("psql -f failed: " + result.err);
  return seconds;
}

// batching: "fastest", "always" or "never".
Measurement MeasureServerExport(int port, const fs::path& out, const std::string& year,
                                const std::string& batching) {
  fs::remove_all(out);
  fs::create_directories(out);
  return MeasurementOf(
      ParseFigures(RunCapture({SelfPath().string(), "--child", "server-export",
                               "127.0.0.1," + std::to_string(port), out.string(), year, batching})));
}

bool SameDocuments(const fs::path& a, const fs::path& b) {
  for (const char* name : {kCatalogueName, kResultsName})
    if (test::ReadFile(a / name) != test::ReadFile(b / name)) return false;
  return true;
}

// psql -f and the export one by one wait for every statement's answer: from
// this delay on they would take an hour, and are left out.
constexpr int kLongDelayMicroseconds = 1000;

struct PathFigures {
  int delayUs = 0;
  std::vector<double> floor;              // psql -f, seconds; none on a long delay
  Series chosen;                          // the export as it runs: batched or not, whichever proves faster
  std::vector<std::uint64_t> roundTrips;  // requests the chosen export sent, counted by the proxy
  Series batched;                         // the export, statements always fetched ahead in batches
  Series oneByOne;                        // the export, every statement on its own; none on a long delay
  bool same = true;                       // every export's documents are the SQLite export's
};

struct ServerFigures {
  int size = 0;
  Recording recording;
  double loadSeconds = 0;
  std::vector<PathFigures> paths;
  std::vector<StopFigures> stops;  // the first school's
};

double MedianOf(std::vector<double> values) {
  Series s;
  for (const double v : values) s.runs.push_back({v, 0, 0, 0});
  return s.MedianSeconds();
}

std::string Cell(const char* pattern, bool measured, double value) {
  return measured ? Fixed(pattern, value) : "-";
}

double MedianPeakMib(const Series& series) {
  std::vector<double> peaks;
  for (const Measurement& m : series.runs) peaks.push_back(static_cast<double>(m.peakKib) / 1024.0);
  return MedianOf(peaks);
}

void PrintServerTable(std::FILE* out, const std::string& command, const std::vector<ServerFigures>& all,
                      int runs) {
  std::fprintf(out, "%s (medians of %d run%s)\n\n", command.c_str(), runs, runs == 1 ? "" : "s");
  std::fprintf(
      out,
      "| students | statements | network | psql -f floor s | export s | export/floor | export/straight | "
      "round trips | peak MiB | batched s | one by one s | one by one/floor | one by one peak MiB | "
      "same documents |\n"
      "|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  for (const auto& figures : all) {
    double straight = 0;
    for (const auto& path : figures.paths)
      if (path.delayUs == 0) straight = path.chosen.MedianSeconds();
    for (const auto& path : figures.paths) {
      const bool floorMeasured = !path.floor.empty();
      const double floor = floorMeasured ? MedianOf(path.floor) : 0;
      const double chosen = path.chosen.MedianSeconds();
      const bool aloneMeasured = !path.oneByOne.runs.empty();
      const double alone = aloneMeasured ? path.oneByOne.MedianSeconds() : 0;
      std::vector<double> trips(path.roundTrips.begin(), path.roundTrips.end());
      const std::string network =
          path.delayUs == 0 ? "straight" : "proxy, " + Fixed("%.1f", path.delayUs / 1000.0) + " ms each way";
      std::fprintf(out, "| %d | %zu | %s | %s | %.1f | %s | %s | %s | %.1f | %.1f | %s | %s | %s | %s |\n",
                   figures.size, figures.recording.statements, network.c_str(),
                   Cell("%.1f", floorMeasured, floor).c_str(), chosen,
                   Cell("%.3f", floorMeasured, chosen / floor).c_str(),
                   Cell("%.2f", straight > 0, chosen / straight).c_str(),
                   Cell("%.0f", !trips.empty(), trips.empty() ? 0 : MedianOf(trips)).c_str(),
                   MedianPeakMib(path.chosen), path.batched.MedianSeconds(),
                   Cell("%.1f", aloneMeasured, alone).c_str(),
                   Cell("%.2f", aloneMeasured && floorMeasured, alone / floor).c_str(),
                   Cell("%.1f", aloneMeasured, aloneMeasured ? MedianPeakMib(path.oneByOne) : 0).c_str(),
                   path.same ? "yes" : "NO");
    }
  }
}

}  // namespace

int ChildServerExport(int argc, char** argv) {
  if (argc != 4) throw Error("server-export takes: SERVER OUT YEAR fastest|always|never");
  db::Connection connection;
  const std::string batching = argv[3];
  const db::Batching how = batching == "always"  ? db::Batching::kAlways
                           : batching == "never" ? db::Batching::kNever
                                                 : db::Batching::kFastest;
  connection.Open(db::OpenOdbcSession({argv[0], kDatabase, kUser, kPassword, kDriver}, {how}));
  return PrintExportFigures(connection, argv[1], argv[2]);
}

int RunServerBench(const BenchOptions& options, const std::string& command) {
  if (options.server != "postgresql") throw Error("Only --server postgresql can be measured here.");
  const auto bin = test::PostgresBin();
  if (!bin) throw Error("The PostgreSQL server is not installed (scripts/test installs it).");
  const fs::path self = SelfPath().parent_path();
  const fs::path& cache = options.cacheDir;
  const std::string year = std::to_string(options.year);
  std::vector<ServerFigures> all;
  for (const int size : options.sizes) {
    const fs::path db = CachedSchool(cache, self / "marksend-sample", {size, options.seed, options.year});
    const std::string stem = (cache / db.stem()).string();
    ServerFigures figures;
    figures.size = size;
    std::fprintf(stderr, "marksend-bench: %d students: recording the statements\n", size);
    figures.recording = RecordRun(db, stem + ".site", year, stem + ".statements");
    WriteFloorScript(stem + ".statements", stem + ".floor.sql");

    std::fprintf(stderr, "marksend-bench: %d students: loading a PostgreSQL cluster\n", size);
    const test::TempDir clusterDir;
    test::PostgresCluster cluster(*bin, clusterDir.path(), kUser, kPassword);
    const auto loadStart = std::chrono::steady_clock::now();
    test::LoadSchool(cluster, kDatabase, db);
    figures.loadSeconds = SecondsSince(loadStart);

    for (const int delayUs : options.delaysMicroseconds) {
      PathFigures path;
      path.delayUs = delayUs;
      const bool longDelay = delayUs >= kLongDelayMicroseconds;
      // Straight to the server the round trips are counted on a run of their
      // own, through a proxy that holds nothing, so the timed runs go direct.
      test::DelayingProxy proxy(cluster.port(), std::chrono::microseconds(delayUs), std::chrono::hours(4),
                                4 * options.runs + 4);
      const int port = delayUs > 0 ? proxy.port() : cluster.port();
      for (int run = 1; run <= options.runs; ++run) {
        std::fprintf(stderr, "marksend-bench: %d students, %d us each way: run %d of %d\n", size, delayUs,
                     run, options.runs);
        if (!longDelay) path.floor.push_back(MeasurePsqlFloor(port, stem + ".floor.sql"));
        const std::uint64_t before = proxy.ChunksToServer();
        path.chosen.runs.push_back(MeasureServerExport(port, stem + ".server", year, "fastest"));
        path.same = path.same && SameDocuments(stem + ".server", stem + ".site");
        if (delayUs > 0) path.roundTrips.push_back(proxy.ChunksToServer() - before);
        path.batched.runs.push_back(MeasureServerExport(port, stem + ".server", year, "always"));
        path.same = path.same && SameDocuments(stem + ".server", stem + ".site");
        if (!longDelay) {
          path.oneByOne.runs.push_back(MeasureServerExport(port, stem + ".server", year, "never"));
          path.same = path.same && SameDocuments(stem + ".server", stem + ".site");
        }
      }
      if (delayUs == 0) {
        const std::uint64_t before = proxy.ChunksToServer();
        MeasureServerExport(proxy.port(), stem + ".server", year, "fastest");
        path.same = path.same && SameDocuments(stem + ".server", stem + ".site");
        path.roundTrips.push_back(proxy.ChunksToServer() - before);
      }
      figures.paths.push_back(std::move(path));
    }
    if (all.empty() && options.stops)
      figures.stops = MeasureStops({cluster, kDatabase, kUser, kPassword}, db, stem + ".site",
                                   stem + ".stops", year, options.delaysMicroseconds);
    all.push_back(std::move(figures));
  }
  PrintServerTable(stdout, command, all, options.runs);
  for (const auto& figures : all)
    if (!figures.stops.empty()) PrintStopTable(stdout, figures.stops);
  bool same = true;
  for (const auto& figures : all) {
    for (const auto& path : figures.paths) same = same && path.same;
    for (const auto& stop : figures.stops) same = same && stop.same;
  }
  if (!same) std::fprintf(stderr, "marksend-bench: an export over ODBC differs from the SQLite export\n");
  return same ? 0 : 1;
}

}  // namespace marksend::bench
