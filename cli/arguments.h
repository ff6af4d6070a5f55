// The command line of marksend-export: what to do, where and for which year.
// Thread rule: the main thread only.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "formats/date_format.h"

namespace marksend::cli {

// A command line that does not fit the usage; the program exits with 64.
class UsageError : public Error {
 public:
  using Error::Error;
};

// Both forms of the command, for messages and --help.
extern const char* const kUsage;
// Every option with a sentence, the exit codes and examples, for --help.
extern const char* const kHelp;

struct Arguments {
  enum class Mode { Export, PublishOnly, PrintYear, CheckUrl, Help, Version };
  Mode mode = Mode::Export;
  std::string outFolder;            // --out, trailing separators dropped
  std::optional<std::string> year;  // --year, an academic year (checked)
  bool allowEmpty = false;          // --allow-empty
  bool publish = false;             // --publish: upload after the export
  std::string url;                  // --check-url
  std::optional<DateTime> date;     // --date; today when absent
};

// Parses argv[1..argc-1]; throws UsageError naming what is wrong.
Arguments ParseArguments(int argc, const char* const argv[]);

}  // namespace marksend::cli
