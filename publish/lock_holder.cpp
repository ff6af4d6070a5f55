#include "publish/lock_holder.h"

#include "os/processes.h"

namespace marksend {

std::string LockHolderText() { return MachineName() + " " + std::to_string(ProcessId()) + "\n"; }

bool LockHolderEnded(const std::string& text) {
  const size_t space = text.rfind(' ');
  const std::string machine = MachineName();
  if (space == std::string::npos || machine.empty() || text.substr(0, space) != machine) return false;
  long pid = 0;
  for (size_t i = space + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    pid = pid * 10 + (text[i] - '0');
  return pid > 0 && !ProcessRunning(pid);
}

}  // namespace marksend
