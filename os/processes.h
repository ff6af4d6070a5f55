// This process and others, as each system sees them: this process's id, and
// whether another still runs (for telling a lock that a killed process left
// from one whose holder works on); the machine's name; the calling thread's
// priority; the heap the threads share; Ctrl-C and a polite kill. One file per system: posix/processes.cpp,
// windows/processes.cpp. Thread-safe, but for CatchInterruptSignals.
#pragma once

#include <string>

namespace marksend {

// For names that must differ between processes.
long ProcessId();

// False only when no process of that number runs (one of another user counts).
bool ProcessRunning(long pid);

// The machine's network name; empty when the system gives none.
std::string MachineName();

// One step below normal for the calling thread, so that a long export leaves
// the machine responsive; a refusal is ignored (the thread then runs as
// before).
void LowerThreadPriority();

// Makes the threads started from now on share the heap the process has: the
// C library may give each thread a heap of its own, where what one thread
// frees stays apart from the others (glibc: some 5 MiB more at the server
// export's peak, with two threads fetching beside the writer).
void ShareOneHeapAcrossThreads();

// Calls handler (which may only set a lock-free flag) on the first SIGINT
// or SIGTERM; a second one takes its default course and ends the program.
// Install from the main thread.
void CatchInterruptSignals(void (*handler)(int));

}  // namespace marksend
