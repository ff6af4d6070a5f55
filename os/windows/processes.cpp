#include "os/processes.h"

#include <process.h>
#include <windows.h>

#include <csignal>

namespace marksend {

long ProcessId() { return _getpid(); }

bool ProcessRunning(long pid) {
  if (pid <= 0) return false;
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

std::string MachineName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = "";
  DWORD size = sizeof name;
  return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

void LowerThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

void ShareOneHeapAcrossThreads() {}  // the process heap is shared already

void CatchInterruptSignals(void (*handler)(int)) {
  // The Windows C runtime resets the handler on delivery, as wanted here.
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
}

}  // namespace marksend
