#include "bench/site_lookup.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "base/error.h"
#include "bench/child_process.h"
#include "export/site_files.h"
#include "support/loopback.h"

namespace marksend::bench {

namespace {

std::string Between(const std::string& text, size_t from, const std::string& open, const std::string& close) {
  const size_t start = text.find(open, from);
  if (start == std::string::npos) return {};
  const size_t end = text.find(close, start + open.size());
  if (end == std::string::npos) return {};
  return text.substr(start + open.size(), end - start - open.size());
}

}  // namespace

LookupResult MeasureLookup(const std::filesystem::path& folder, const std::filesystem::path& router,
                           int requests, const std::string& page) {
  std::ifstream in(folder / kResultsName, std::ios::binary);
  const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t last = document.rfind("<Std><Psn>");
  if (last == std::string::npos) throw Error("The export folder " + folder.string() + " holds no student.");
  const std::string code = Between(document, last, "<Co>", "</Co>");
  const std::string birth = Between(document, last, "<BD>", "</BD>");

  const int port = test::FreeLoopbackPort();
  const std::string host = "127.0.0.1:" + std::to_string(port);
  BackgroundProcess server({"php", "-S", host, "-t", folder.string(), router.string()});
  for (int attempt = 0; !test::AcceptsOnLoopback(port); ++attempt) {
    if (attempt > 200 || !server.Running()) throw Error("php -S did not start on " + host + ".");
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }

  const std::string url = "http://" + host + "/" + page;
  const std::vector<std::string> post{
      "curl", "-sS", "--fail", "--data-urlencode", "ID=" + code, "--data-urlencode", "BDate=" + birth, url};
  const std::string answer = RunCapture(post);
  if (answer.find("</Co>") != std::string::npos || answer.find(code) == std::string::npos ||
      answer.find("ไม่พบข้อมูล") != std::string::npos)
    throw Error("The grade viewer did not find the student " + code + ".");

  std::vector<double> times;
  std::vector<std::string> timed = post;
  timed.insert(timed.begin() + 1, {"-o", "/dev/null", "-w", "%{time_total}"});
  for (int i = 0; i < requests; ++i) times.push_back(std::stod(RunCapture(timed)));
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  return {median, requests, code, birth};
}

}  // namespace marksend::bench
