#include "bench/site_report.h"

#include <fstream>

#include "base/error.h"

namespace marksend::bench {

void PrintSiteTable(std::FILE* out, const std::vector<SiteFigures>& sites) {
  if (sites.empty()) return;
  std::fprintf(
      out,
      "\n| students | look-up ms | full scan ms | speed-up | look-up MiB | full scan MiB | fallback ms | "
      "fallback MiB | Apache clients | look-ups/s | requests | failed | with Redis: look-ups/s | requests | "
      "failed |\n"
      "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const auto& s : sites) {
    std::fprintf(
        out,
        "| %d | %.1f | %.1f | %.0f | %.1f | %.1f | %.1f | %.1f | %d | %.0f | %d | %d | %.0f | %d | %d |\n",
        s.size, s.pageSeconds * 1000, s.referenceSeconds * 1000,
        s.pageSeconds > 0 ? s.referenceSeconds / s.pageSeconds : 0, static_cast<double>(s.pageKib) / 1024.0,
        static_cast<double>(s.referenceKib) / 1024.0, s.fallbackSeconds * 1000,
        static_cast<double>(s.fallbackKib) / 1024.0, s.apache.clients, s.apache.PerSecond(),
        s.apache.requests, s.apache.failures, s.apacheRedis.PerSecond(), s.apacheRedis.requests,
        s.apacheRedis.failures);
  }
  std::fprintf(out, "\nMemory is one look-up's peak resident memory less that of an idle php (%.1f MiB).\n",
               static_cast<double>(sites.front().idleKib) / 1024.0);
}

void WriteSiteJson(const std::filesystem::path& path, const std::vector<SiteFigures>& sites) {
  std::ofstream out(path);
  out << "[";
  for (size_t i = 0; i < sites.size(); ++i) {
    const auto& s = sites[i];
    out << (i ? ",\n " : "\n ") << "{\"students\": " << s.size << ", \"requests\": " << s.requests
        << ", \"lookup_median_seconds\": " << s.pageSeconds
        << ", \"full_scan_median_seconds\": " << s.referenceSeconds << ", \"lookup_kib\": " << s.pageKib
        << ", \"full_scan_kib\": " << s.referenceKib << ", \"fallback_median_seconds\": " << s.fallbackSeconds
        << ", \"fallback_kib\": " << s.fallbackKib << ", \"idle_php_kib\": " << s.idleKib
        << ", \"apache_clients\": " << s.apache.clients << ", \"apache_requests\": " << s.apache.requests
        << ", \"apache_failures\": " << s.apache.failures << ", \"apache_seconds\": " << s.apache.seconds
        << ", \"apache_redis_requests\": " << s.apacheRedis.requests
        << ", \"apache_redis_failures\": " << s.apacheRedis.failures
        << ", \"apache_redis_seconds\": " << s.apacheRedis.seconds << "}";
  }
  out << "\n]\n";
  if (!out) throw Error("Cannot write " + path.string() + ".");
}

}  // namespace marksend::bench
