// marksend-export: the headless twin of the window. Reads Config.ini from the
// working directory, connects, and runs the export engine on its worker
// thread into an existing folder, or prints the default academic year.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/connection_settings.h"
#include "app/host_publish.h"
#include "app/school_record.h"
#include "base/path_text.h"
#include "cli/arguments.h"
#include "cli/console_host.h"
#include "cli/interrupt.h"
#include "cli/url_check.h"
#include "db/connection.h"
#include "db/query.h"
#include "export/export_thread.h"
#include "os/console.h"
#include "publish/publish_settings.h"

namespace marksend::cli {

namespace {

constexpr int kDone = 0;
constexpr int kExportFailed = 1;
constexpr int kNoConnection = 2;
constexpr int kStopped = 130;  // as a shell reports a program ended by Ctrl-C
constexpr int kBadArguments = 64;

constexpr const char* kNoConnectionCaption = "ไม่สามารถติดต่อฐานข้อมูลได้";
constexpr const char* kSuccessCaption = "ส่งออกข้อมูลผลการเรียนขึ้นเว็บไซต์สำเร็จ";

void Complain(const std::string& message) { std::cerr << "marksend-export: " << message << '\n'; }

// Runs the engine on its worker and waits for it to clear the running flag.
int RunExport(db::Connection& connection, const std::string& folder, const std::string& year,
              bool allowEmpty) {
  // Like a folder picked in the save dialog: it must be there already.
  std::error_code ec;
  const std::filesystem::path path = PathFromText(folder);
  if (!std::filesystem::is_directory(path, ec)) {
    Complain("the output folder " + folder + " does not exist; no file was written.");
    return kExportFailed;
  }

  ConsoleHost host(folder, year, StandardErrorIsTerminal(), allowEmpty);
  CatchInterrupts();
  const auto start = std::chrono::steady_clock::now();
  TExportThread::Start(std::make_unique<TExportThread>(host, connection));
  host.WaitCleared([&connection] { connection.Interrupt(); });
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  if (host.Failure()) {
    Complain(*host.Failure());
    return kExportFailed;
  }
  if (!host.Finished()) {
    Complain("the export was stopped; every file was left as it was.");
    return kStopped;
  }
  const auto& counts = host.Summary();
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", elapsed.count());
  std::cout << kSuccessCaption << '\n'
            << "students: " << counts.students << ", score rows: " << counts.scoreRows
            << ", subjects: " << counts.subjects << ", seconds: " << seconds << '\n';
  return kDone;
}

// Uploads the site exported into folder to Config.ini's web host, then, with
// Site URL set, asks the site for its private files.
int RunPublish(const std::string& folder) {
  std::optional<PublishSettings> settings;
  try {
    settings = LoadPublishSettings(std::filesystem::current_path());
  } catch (const std::exception& e) {
    Complain(e.what());
    return kNoConnection;
  }
  if (!settings) {
    Complain("Config.ini has no [Publish] section with a URL; nothing was uploaded.");
    return kNoConnection;
  }
  for (const auto& warning : settings->warnings) Complain(warning);
  try {
    // Progress in bytes on a terminal; a log gets the result only.
    const bool terminal = StandardErrorIsTerminal();
    PublishToHost(PathFromText(folder), *settings, [terminal](std::uint64_t sent, std::uint64_t total) {
      if (terminal)
        std::cerr << "\ruploaded " << sent << " of " << total << " bytes" << (sent == total ? "\n" : "");
    });
  } catch (const HostUnavailable& e) {
    Complain(e.what());
    return kNoConnection;
  } catch (const std::exception& e) {
    Complain(e.what());
    return kExportFailed;
  }
  std::cout << "published to " << settings->Describe() << '\n';
  if (settings->siteUrl.empty()) return kDone;
  return ReportProbes(ProbeSite(settings->siteUrl));
}

int Main(int argc, const char* const argv[]) {
  Arguments args;
  try {
    args = ParseArguments(argc, argv);
  } catch (const UsageError& e) {
    Complain(e.what());
    std::cerr << kUsage;
    return kBadArguments;
  }
  if (args.mode == Arguments::Mode::Help) {
    std::cout << kUsage << '\n' << kHelp;
    return kDone;
  }
  if (args.mode == Arguments::Mode::Version) {
    std::cout << "marksend-export " << MARKSEND_VERSION << '\n';
    return kDone;
  }
  if (args.mode == Arguments::Mode::CheckUrl) return ReportProbes(ProbeSite(args.url));
  if (args.mode == Arguments::Mode::PublishOnly) return RunPublish(args.outFolder);

  db::Connection connection;
  try {
    ConnectDatabase(connection, std::filesystem::current_path());
  } catch (const std::exception& e) {
    // The settings could not be read, or the database not opened.
    std::cerr << kNoConnectionCaption << '\n' << e.what() << '\n';
    return kNoConnection;
  }

  std::string year;
  if (args.year) {
    year = *args.year;
  } else {
    try {
      db::Query querySchool(connection);
      year = std::to_string(LoadSchoolRecord(querySchool, args.date.value_or(Today())));
    } catch (const std::exception& e) {
      Complain(std::string("cannot read the school record: ") + e.what());
      return kExportFailed;
    }
  }

  int code = kDone;
  if (args.mode == Arguments::Mode::PrintYear)
    std::cout << year << '\n';
  else
    code = RunExport(connection, args.outFolder, year, args.allowEmpty);
  DisconnectDatabase(connection);
  if (code == kDone && args.publish) code = RunPublish(args.outFolder);
  return code;
}

}  // namespace

}  // namespace marksend::cli

int main(int argc, char* argv[]) {
  marksend::UseUtf8Console();
  try {
    const marksend::ProgramArguments arguments(argc, argv);
    return marksend::cli::Main(arguments.argc(), arguments.argv());
  } catch (const std::exception& e) {
    marksend::cli::Complain(e.what());
    return 1;
  }
}
