#include "bench/site_measurement.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/path_text.h"
#include "bench/php_memory.h"
#include "bench/site_lookup.h"
#include "export/site_files.h"
#include "publish/site_publisher.h"
#include "support/loopback.h"
#include "support/server_process.h"
#include "web/page_texts.h"

namespace marksend::bench {

namespace {

constexpr int kClients = 16;
constexpr int kLoadRequests = 2000;
constexpr double kLoadSeconds = 60;

}  // namespace

SiteFigures MeasureSite(int size, const std::filesystem::path& folder, const std::filesystem::path& router,
                        int requests) {
  std::ifstream in(std::filesystem::path(MARKSEND_SOURCE_DIR) /
                   "tests/web/support/reference-gradeviewer.php");
  std::stringstream text;
  text << in.rdbuf();
  const auto reference = folder / "reference.php";
  {
    SitePublisher publisher(folder);
    publisher.Stage(PathText(reference.filename()), web::SplitLines(text.str()), ByteOrderMark::Write,
                    SitePublisher::Order::First);
    publisher.Publish();
  }
  struct Remove {
    std::filesystem::path path;
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  } removeReference{reference};

  SiteFigures figures;
  figures.size = size;
  figures.requests = requests;
  std::fprintf(stderr, "marksend-bench: %d students: the grade viewer on php -S\n", size);
  const LookupResult page = MeasureLookup(folder, router, requests);
  std::fprintf(stderr, "marksend-bench: %d students: the full-scan page on php -S\n", size);
  const LookupResult full = MeasureLookup(folder, router, requests, "reference.php");
  figures.pageSeconds = page.medianSeconds;
  figures.referenceSeconds = full.medianSeconds;

  std::fprintf(stderr, "marksend-bench: %d students: memory of one look-up\n", size);
  figures.idleKib = PhpLookupPeakKib(folder, "", "", "");
  figures.pageKib =
      PhpLookupPeakKib(folder, kGradeViewerPageName, page.studentCode, page.studentBirth) - figures.idleKib;
  figures.referenceKib =
      PhpLookupPeakKib(folder, "reference.php", page.studentCode, page.studentBirth) - figures.idleKib;

  {
    // Without the index, as for an older export or documents copied by hand.
    const auto index = folder / kLookupIndexName;
    const auto aside = folder / (std::string(kLookupIndexName) + ".aside");
    std::filesystem::rename(index, aside);
    struct PutBack {
      std::filesystem::path from, to;
      ~PutBack() {
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
      }
    } putBack{aside, index};
    std::fprintf(stderr, "marksend-bench: %d students: the grade viewer's fallback scan\n", size);
    figures.fallbackSeconds = MeasureLookup(folder, router, requests).medianSeconds;
    figures.fallbackKib =
        PhpLookupPeakKib(folder, kGradeViewerPageName, page.studentCode, page.studentBirth) - figures.idleKib;
  }

  std::fprintf(stderr, "marksend-bench: %d students: %d clients on Apache\n", size, kClients);
  figures.apache =
      MeasureApacheLoad(folder, page.studentCode, page.studentBirth, kClients, kLoadRequests, kLoadSeconds);

  std::fprintf(stderr, "marksend-bench: %d students: %d clients on Apache, the count in Redis\n", size,
               kClients);
  const int redisPort = test::FreeLoopbackPort();
  const auto redisLog =
      std::filesystem::temp_directory_path() / ("marksend-bench-redis-" + std::to_string(redisPort) + ".log");
  {
    // Keeps nothing on disk: every run starts from an empty count.
    test::ServerProcess redis(
        "redis-server",
        {"redis-server", "--port", std::to_string(redisPort), "--bind", "127.0.0.1", "--save", "",
         "--appendonly", "no", "--dir", std::filesystem::temp_directory_path().string()},
        redisPort, redisLog);
    figures.apacheRedis =
        MeasureApacheLoad(folder, page.studentCode, page.studentBirth, kClients, kLoadRequests, kLoadSeconds,
                          "tcp://127.0.0.1:" + std::to_string(redisPort));
  }
  std::error_code ec;
  std::filesystem::remove(redisLog, ec);
  return figures;
}

}  // namespace marksend::bench
