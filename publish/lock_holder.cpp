#include "publish/lock_holder.h"

#include <mutex>
#include <random>
#include <set>
#include <sstream>

#include "os/processes.h"

namespace marksend {

namespace {

std::mutex heldMutex;
std::set<std::string>& Held() {
  static std::set<std::string> held;  // guarded by heldMutex
  return held;
}

}  // namespace

std::string NewLockHolderText() {
  static std::mt19937_64 numbers{std::random_device{}()};
  const std::lock_guard lock(heldMutex);
  std::ostringstream text;
  text << MachineName() << ' ' << ProcessId() << ' ' << std::hex << numbers() << '\n';
  Held().insert(text.str());
  return text.str();
}

void LockLetGo(const std::string& text) {
  const std::lock_guard lock(heldMutex);
  Held().erase(text);
}

bool LockHolderEnded(const std::string& text) {
  // "machine pid number", or "machine pid" as earlier versions wrote it.
  std::istringstream words(text);
  std::string machine;
  long pid = 0;
  std::string number;
  if (!(words >> machine >> pid) || machine != MachineName() || machine.empty() || pid <= 0) return false;
  if (!ProcessRunning(pid)) return true;
  if (pid != ProcessId() || !(words >> number)) return false;
  const std::lock_guard lock(heldMutex);
  return Held().count(text) == 0;
}

}  // namespace marksend
