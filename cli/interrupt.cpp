#include "cli/interrupt.h"

#include <atomic>

#include "os/processes.h"

namespace marksend::cli {

namespace {

// Lock-free, so the handler may set it.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) { interrupted.store(true); }

}  // namespace

void CatchInterrupts() { CatchInterruptSignals(OnInterrupt); }

bool InterruptRequested() { return interrupted.load(); }

}  // namespace marksend::cli
