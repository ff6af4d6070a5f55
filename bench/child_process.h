// Runs other programs for the benchmark: a measurement in a fresh process of
// its own (so each has its own peak memory), and a server kept for a while.
// Thread rule: call from one thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace marksend::bench {

// This program's own file, for running a measurement in a child.
std::filesystem::path SelfPath();

// Runs argv[0] (a path, or a name looked up on PATH) with the rest as its arguments and returns what it
// wrote to standard output; its standard error passes through. Throws Error
// when it cannot start or does not exit with 0.
std::string RunCapture(const std::vector<std::string>& argv);

// A program run to its end: how long it took, its highest resident memory
// and its exit code.
struct ProgramRun {
  double seconds = 0;
  long peakKib = 0;
  int exitCode = -1;
};

// Runs argv in folder with its output discarded, its peak memory told by
// GNU time (a child of this process would count this one's memory too, its
// start's copy of it).
ProgramRun RunInFolder(const std::vector<std::string>& argv, const std::filesystem::path& folder);

// Runs argv in folder with its output discarded and sends it SIGINT (as
// from Ctrl-C) interruptAfter seconds after it started; seconds is then the
// time from that signal to its end (peakKib is not measured), and exitCode
// says whether it ended before.
ProgramRun InterruptInFolder(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                             double interruptAfter);

// A program running in the background with its output discarded; stopped
// (SIGTERM, then waited for) when the object goes.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& argv);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  // False once the program has exited.
  bool Running();

 private:
  pid_t pid_ = -1;
};

}  // namespace marksend::bench
