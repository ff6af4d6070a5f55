#include "cli/arguments.h"

#include <string_view>

#include "base/path_text.h"
#include "export/academic_year.h"

namespace marksend::cli {

const char* const kUsage =
    "usage: marksend-export --out FOLDER [--year YEAR] [--date YYYY-MM-DD] [--allow-empty] [--publish]\n"
    "       marksend-export --publish-only --out FOLDER\n"
    "       marksend-export --print-year [--date YYYY-MM-DD]\n"
    "       marksend-export --check-url URL\n";

const char* const kHelp =
    "marksend-export: exports a school's grades as the files of its grade-lookup site,\n"
    "as the Marksend window does, without a desktop. It reads Config.ini from the\n"
    "working directory.\n"
    "\n"
    "options:\n"
    "  --out FOLDER       the site's folder, which must exist. The run writes\n"
    "                     subjectxml.xml, tev10xml.xml, input.php, gradeviewer.php,\n"
    "                     .htaccess and the look-up index there, all or none of them.\n"
    "  --year YEAR        the Buddhist-era academic year (2400-2700); without it, the\n"
    "                     year in which today falls by the school's term dates.\n"
    "  --date YYYY-MM-DD  the day that chooses the year instead of today.\n"
    "  --allow-empty      publish a year without students even over a site that has\n"
    "                     students (otherwise such a run fails and changes nothing).\n"
    "  --publish          after the export, upload the folder's site to the web host\n"
    "                     of Config.ini's [Publish] section, all or nothing.\n"
    "  --publish-only     upload the site already exported into --out, without\n"
    "                     exporting again.\n"
    "  --print-year       print the academic year the export would take, and exit.\n"
    "  --check-url URL    ask the web server for the site's private files at URL (the\n"
    "                     site as students reach it) and name each one it serves.\n"
    "  --version          print the version and exit.\n"
    "  -h, --help         print this help and exit.\n"
    "\n"
    "exit codes:\n"
    "  0    done; --check-url: the server refuses every private file\n"
    "  1    the export failed and every old file is untouched (also: the upload\n"
    "       failed and the host's files are untouched, or the host serves a\n"
    "       private file);\n"
    "       --check-url: the server serves a private file\n"
    "  2    no database connection, or Config.ini cannot be read (also: the web\n"
    "       host cannot be reached, or refuses its key or the login);\n"
    "       --check-url: the server did not answer\n"
    "  64   bad arguments\n"
    "  130  stopped by Ctrl-C; every old file is untouched\n"
    "\n"
    "examples:\n"
    "  marksend-export --out /var/www/html/grades\n"
    "  marksend-export --out /var/www/html/grades --year 2567 &&\n"
    "    marksend-export --check-url https://school.example/grades/\n";

namespace {

DateTime ParseDay(const std::string& text) {
  DateTime day;
  // Exactly a calendar day: the parser would also take a time of day.
  if (text.size() != 10 || !TryParseIsoDateTime(text, day))
    throw UsageError("--date needs a real calendar day as YYYY-MM-DD, not \"" + text + "\".");
  return day;
}

// The engine adds one separator before each file name.
std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && IsFolderSeparator(folder.back())) folder.pop_back();
  return folder;
}

// The options as given, before they are checked against each other.
struct GivenOptions {
  std::optional<std::string> out;
  std::optional<std::string> year;
  std::optional<std::string> date;
  std::optional<std::string> url;
  bool allowEmpty = false;
  bool publish = false;
  bool publishOnly = false;
  bool printYear = false;
  bool help = false;
  bool version = false;
};

void SetOnce(bool& flag, std::string_view arg) {
  if (flag) throw UsageError(std::string(arg) + " is given twice.");
  flag = true;
}

// Reads argv[1..argc-1] into options; --help and --version end the reading.
GivenOptions ReadOptions(int argc, const char* const argv[]) {
  GivenOptions given;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      (arg == "--version" ? given.version : given.help) = true;
      return given;
    }
    const auto value = [&](std::optional<std::string>& slot) {
      if (slot) throw UsageError(std::string(arg) + " is given twice.");
      if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--"))
        throw UsageError(std::string(arg) + " needs a value.");
      slot = argv[++i];
    };
    if (arg == "--out") {
      value(given.out);
    } else if (arg == "--year") {
      value(given.year);
    } else if (arg == "--date") {
      value(given.date);
    } else if (arg == "--check-url") {
      value(given.url);
    } else if (arg == "--allow-empty") {
      SetOnce(given.allowEmpty, arg);
    } else if (arg == "--publish") {
      SetOnce(given.publish, arg);
    } else if (arg == "--publish-only") {
      SetOnce(given.publishOnly, arg);
    } else if (arg == "--print-year") {
      SetOnce(given.printYear, arg);
    } else {
      throw UsageError("unknown argument \"" + std::string(arg) + "\".");
    }
  }
  return given;
}

// The export, or --print-year, with the year and day they take.
Arguments ExportArguments(const GivenOptions& given) {
  Arguments args;
  args.year = given.year;
  args.allowEmpty = given.allowEmpty;
  args.publish = given.publish;
  if (given.printYear) {
    if (given.out || given.year || given.allowEmpty || given.publish)
      throw UsageError("--print-year takes only --date.");
    args.mode = Arguments::Mode::PrintYear;
  } else {
    if (!given.out) throw UsageError("--out FOLDER or --print-year is needed.");
    // An empty folder would put the files at the root of the file system.
    if (given.out->empty()) throw UsageError("--out needs a folder name.");
    args.outFolder = WithoutTrailingSeparators(*given.out);
  }
  if (args.year) {
    if (auto problem = AcademicYearProblem(*args.year)) throw UsageError(*problem);
  }
  if (given.date) args.date = ParseDay(*given.date);
  return args;
}

}  // namespace

Arguments ParseArguments(int argc, const char* const argv[]) {
  const GivenOptions given = ReadOptions(argc, argv);
  Arguments args;
  if (given.help || given.version) {
    args.mode = given.version ? Arguments::Mode::Version : Arguments::Mode::Help;
    return args;
  }
  if (given.url) {
    if (given.out || given.year || given.date || given.printYear || given.allowEmpty || given.publish ||
        given.publishOnly)
      throw UsageError("--check-url takes nothing else.");
    args.mode = Arguments::Mode::CheckUrl;
    args.url = *given.url;
    return args;
  }
  if (given.publishOnly) {
    if (given.year || given.date || given.printYear || given.allowEmpty || given.publish)
      throw UsageError("--publish-only takes only --out.");
    if (!given.out || given.out->empty())
      throw UsageError("--publish-only needs --out FOLDER, the exported site.");
    args.mode = Arguments::Mode::PublishOnly;
    args.outFolder = WithoutTrailingSeparators(*given.out);
    return args;
  }
  return ExportArguments(given);
}

}  // namespace marksend::cli
