// The one check that a file written on a web host arrived whole, whatever a
// server that drops writes said of it. Pure; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marksend {

// Throws WriteFailure naming file when the host holds another number of
// bytes than were sent, or shows none (held empty).
void CheckArrived(const std::string& file, std::uint64_t sent, std::optional<std::uint64_t> held);

}  // namespace marksend
