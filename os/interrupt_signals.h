// Ctrl-C and a polite kill, as the system delivers them. One file per
// system: posix/interrupt_signals.cpp, windows/interrupt_signals.cpp.
// Thread rule: install from the main thread.
#pragma once

namespace marksend {

// Calls handler (which may only set a lock-free flag) on the first SIGINT
// or SIGTERM; a second one takes its default course and ends the program.
void CatchInterruptSignals(void (*handler)(int));

}  // namespace marksend
