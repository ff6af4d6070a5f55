#include <csignal>

#include "platform/interrupt_signals.h"

namespace marksend {

void CatchInterruptSignals(void (*handler)(int)) {
  // The Windows C runtime resets the handler on delivery, as wanted here.
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
}

}  // namespace marksend
