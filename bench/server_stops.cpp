#include "bench/server_stops.h"

#include <algorithm>
#include <chrono>

#include "base/error.h"
#include "bench/child_process.h"
#include "bench/report.h"
#include "export/site_files.h"
#include "support/delaying_proxy.h"
#include "support/postgres_school.h"
#include "support/test_support.h"

namespace marksend::bench {

namespace fs = std::filesystem;

namespace {

constexpr double kStopsAt[] = {0.2, 0.4, 0.6, 0.8};  // shares of a run's time
constexpr int kStoppedExit = 130;                    // marksend-export's exit when stopped
constexpr const char* kDriver = "PostgreSQL Unicode";

void WriteServerConfig(const fs::path& folder, int port, const ServerPlace& place,
                       const std::string& database) {
  fs::create_directories(folder);
  test::WriteFile(folder / "Config.ini",
                  "[Database]\r\nProvider=MSSQL\r\n[MSSQL]\r\nDatabase Server=127.0.0.1," +
                      std::to_string(port) + "\r\nDatabase Name=" + database + "\r\nUser ID=" + place.user +
                      "\r\nPassword=" + place.password + "\r\nDriver=" + kDriver + "\r\n");
}

bool SameDocuments(const fs::path& a, const fs::path& b) {
  for (const char* name : {kCatalogueName, kResultsName})
    if (test::ReadFile(a / name) != test::ReadFile(b / name)) return false;
  return true;
}

std::vector<std::string> ExportCommand(const std::string& year) {
  return {(SelfPath().parent_path() / "marksend-export").string(), "--out", "site", "--year", year};
}

// A run of marksend-export in folder to its end, then runs stopped at
// shares of its time.
StopFigures Measure(const fs::path& folder, const std::string& year, const fs::path& fileSite,
                    std::string school, int delayUs) {
  StopFigures figures;
  figures.school = std::move(school);
  figures.delayUs = delayUs;
  fs::remove_all(folder / "site");
  fs::create_directories(folder / "site");
  const ProgramRun full = RunInFolder(ExportCommand(year), folder);
  if (full.exitCode != 0) throw Error("marksend-export failed in " + folder.string() + ".");
  figures.exportSeconds = full.seconds;
  figures.serverPeakKib = full.peakKib;
  figures.same = SameDocuments(folder / "site", fileSite);
  for (const double share : kStopsAt) {
    std::fprintf(stderr, "marksend-bench: %s, %d us each way: a stop after %.1f s\n", figures.school.c_str(),
                 delayUs, full.seconds * share);
    const ProgramRun stopped = InterruptInFolder(ExportCommand(year), folder, full.seconds * share);
    if (stopped.exitCode == kStoppedExit) figures.stopSeconds.push_back(stopped.seconds);
  }
  return figures;
}

}  // namespace

std::vector<StopFigures> MeasureStops(const ServerPlace& place, const fs::path& school,
                                      const fs::path& fileSite, const fs::path& work, const std::string& year,
                                      const std::vector<int>& delaysMicroseconds) {
  std::vector<StopFigures> all;
  const fs::path plainFile = work / "plain-file";
  fs::remove_all(plainFile);
  fs::create_directories(plainFile / "site");
  fs::copy_file(school, plainFile / "school.db");
  test::WriteFile(plainFile / "Config.ini",
                  "[Database]\r\nProvider=MSAccess\r\n[MSAccess]\r\nDatabase File=school.db\r\n");
  const long plainFilePeak = RunInFolder(ExportCommand(year), plainFile).peakKib;
  for (const int delayUs : delaysMicroseconds) {
    // Every cancel of a stop is a connection of its own, through the proxy too.
    test::DelayingProxy proxy(place.cluster.port(), std::chrono::microseconds(delayUs), std::chrono::hours(1),
                              64);
    const fs::path folder = work / ("plain-" + std::to_string(delayUs));
    WriteServerConfig(folder, delayUs > 0 ? proxy.port() : place.cluster.port(), place, place.database);
    all.push_back(Measure(folder, year, fileSite, "the school", delayUs));
    all.back().filePeakKib = plainFilePeak;
  }

  std::fprintf(stderr, "marksend-bench: the heavy school: its file and its cluster database\n");
  const fs::path file = work / "heavy-file";
  fs::remove_all(file);
  fs::create_directories(file / "site");
  fs::copy_file(school, file / "school.db");
  test::WriteFile(file / "heavy.sql", test::HeavyStudents(year, 30, 200, 5));
  const test::RunResult heavy = test::Run("sqlite3 school.db '.read heavy.sql'", file);
  if (heavy.exitCode != 0) throw Error("sqlite3: " + heavy.err);
  test::WriteFile(file / "Config.ini",
                  "[Database]\r\nProvider=MSAccess\r\n[MSAccess]\r\nDatabase File=school.db\r\n");
  const ProgramRun fromFile = RunInFolder(ExportCommand(year), file);
  if (fromFile.exitCode != 0) throw Error("marksend-export failed on the heavy school's file.");
  const std::string database = place.database + "_heavy";
  test::LoadSchool(place.cluster, database, file / "school.db");
  const fs::path folder = work / "heavy-server";
  WriteServerConfig(folder, place.cluster.port(), place, database);
  all.push_back(Measure(folder, year, file / "site", "the heavy school", 0));
  all.back().filePeakKib = fromFile.peakKib;
  return all;
}

void PrintStopTable(std::FILE* out, const std::vector<StopFigures>& figures) {
  std::fprintf(
      out,
      "\n| school | network | export s | peak MiB | from the file, peak MiB | stops | stop ms, median | "
      "stop ms, most | same documents |\n|---|---|---:|---:|---:|---:|---:|---:|---|\n");
  for (const StopFigures& f : figures) {
    char network[48] = "straight";
    if (f.delayUs > 0) std::snprintf(network, sizeof network, "proxy, %.1f ms each way", f.delayUs / 1000.0);
    char file[32] = "-";
    if (f.filePeakKib > 0)
      std::snprintf(file, sizeof file, "%.1f", static_cast<double>(f.filePeakKib) / 1024.0);
    const double most =
        f.stopSeconds.empty() ? 0 : *std::max_element(f.stopSeconds.begin(), f.stopSeconds.end());
    std::fprintf(out, "| %s | %s | %.1f | %.1f | %s | %zu | %.0f | %.0f | %s |\n", f.school.c_str(), network,
                 f.exportSeconds, static_cast<double>(f.serverPeakKib) / 1024.0, file, f.stopSeconds.size(),
                 1000 * Median(f.stopSeconds), 1000 * most, f.same ? "yes" : "NO");
  }
}

}  // namespace marksend::bench
