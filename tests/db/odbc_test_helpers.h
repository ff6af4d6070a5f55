// Helpers of the ODBC provider's tests: a free loopback port (loopback.h),
// and whether a message carries a driver diagnostic.
#pragma once

#include <string>

#include "support/loopback.h"

namespace marksend::test {

// Whether a message carries a driver diagnostic ("[SQLSTATE] text").
inline bool HasDiagnostic(const std::string& message) {
  for (size_t at = message.find('['); at != std::string::npos; at = message.find('[', at + 1)) {
    if (at + 9 > message.size()) return false;
    bool state = message[at + 6] == ']' && message[at + 7] == ' ' && message[at + 8] != ' ';
    for (size_t k = 1; k <= 5 && state; ++k)
      state = (message[at + k] >= '0' && message[at + k] <= '9') ||
              (message[at + k] >= 'A' && message[at + k] <= 'Z');
    if (state) return true;
  }
  return false;
}

}  // namespace marksend::test
