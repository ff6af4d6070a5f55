#include "os/interrupt_signals.h"

#include <csignal>

namespace marksend {

void CatchInterruptSignals(void (*handler)(int)) {
  // The Windows C runtime resets the handler on delivery, as wanted here.
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
}

}  // namespace marksend
