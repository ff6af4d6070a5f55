// Helpers of the ODBC provider's tests: a free loopback port (loopback.h),
// whether a message carries a driver diagnostic, and statements fetched ahead.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/session.h"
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

// What Session::Prefetch hands out for statements: each one's result, or
// nothing where it was not fetched; cut says whether it was cut off.
inline std::vector<std::optional<db::ResultSet>> FetchAhead(db::Session& session,
                                                            const std::vector<std::string>& statements,
                                                            size_t budget = size_t{64} << 20,
                                                            bool* cut = nullptr) {
  std::vector<std::optional<db::ResultSet>> fetched(statements.size());
  const bool wasCut = session.Prefetch(
      db::TextsOf(statements), budget,
      [&](size_t statement, db::ResultSet&& result) { fetched.at(statement) = std::move(result); });
  if (cut) *cut = wasCut;
  return fetched;
}

}  // namespace marksend::test
