#include "bench/bench_options.h"

#include <charconv>

#include "base/error.h"
#include "bench/child_process.h"

namespace marksend::bench {

namespace {

long long Number(const std::string& arg, const std::string& text, long long low, long long high) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw Error("Bad value for " + arg + ": \"" + text + "\".");
  return value;
}

std::vector<int> Sizes(const std::string& arg, const std::string& value, long long low) {
  std::vector<int> sizes;
  for (size_t start = 0; start <= value.size();) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    sizes.push_back(static_cast<int>(Number(arg, value.substr(start, comma - start), low, 1'000'000)));
    start = comma + 1;
  }
  return sizes;
}

}  // namespace

BenchOptions ParseBenchOptions(const std::vector<std::string>& args) {
  BenchOptions o;
  bool sizesGiven = false, runsGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i + 1 >= args.size()) throw Error("Unknown argument or missing value: " + arg + ".");
    const std::string& value = args[++i];
    if (arg == "--sizes") {
      sizesGiven = true;
      o.sizes = Sizes(arg, value, 1);
    } else if (arg == "--site-sizes" || arg == "--site-size") {
      o.siteSizes = Sizes(arg, value, 0);
    } else if (arg == "--only") {
      if (value != "site") throw Error("Bad value for --only: \"" + value + "\".");
      o.siteOnly = true;
    } else if (arg == "--json") {
      o.json = value;
    } else if (arg == "--runs") {
      runsGiven = true;
      o.runs = static_cast<int>(Number(arg, value, 1, 99));
    } else if (arg == "--seed") {
      o.seed = static_cast<std::uint64_t>(Number(arg, value, 0, 999'999'999));
    } else if (arg == "--year") {
      o.year = static_cast<int>(Number(arg, value, 2400, 2800));
    } else if (arg == "--upload-size") {
      o.uploadSize = static_cast<int>(Number(arg, value, 0, 1'000'000));
    } else if (arg == "--window-size") {
      o.windowSize = static_cast<int>(Number(arg, value, 0, 1'000'000));
    } else if (arg == "--requests") {
      o.requests = static_cast<int>(Number(arg, value, 1, 1000));
    } else if (arg == "--server") {
      if (value != "postgresql") throw Error("Bad value for --server: \"" + value + "\" (only postgresql).");
      o.server = value;
    } else if (arg == "--delay-us") {
      o.delaysMicroseconds = Sizes(arg, value, 0);
    } else if (arg == "--stops") {
      if (value != "yes" && value != "no")
        throw Error("Bad value for --stops: \"" + value + "\" (yes or no).");
      o.stops = value == "yes";
    } else if (arg == "--cache") {
      // The runs work in folders of their own, so a relative folder is fixed now.
      o.cacheDir = std::filesystem::absolute(value);
    } else {
      throw Error("Unknown argument: " + arg + ".");
    }
  }
  // A server run takes minutes for each school: the 3,000 school once by default.
  if (!o.server.empty() && !sizesGiven) o.sizes = {3000};
  if (!o.server.empty() && !runsGiven) o.runs = 1;
  if (o.cacheDir.empty()) o.cacheDir = SelfPath().parent_path().parent_path() / "bench-cache";
  return o;
}

}  // namespace marksend::bench
